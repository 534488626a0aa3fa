// What the part-drawing benchmarks share: the process's GL context and
// work folder (removed at exit), the part scene of the drawing tests
// (tests/render/part_draw_scene.h) with one model of display blocks opened
// into its view, and the tessellated face they draw: a flat grid of 16 x 16
// quads (289 vertices, 512 triangles) with +z normals.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "bench/bench_work_folder.h"
#include "bench/gl_bench.h"
#include "outofcore/block_type.h"
#include "tests/render/part_draw_scene.h"
#include "tests/support/display_model.h"

namespace ulv::bench {

constexpr uint32_t kGridQuads = 16;
constexpr uint32_t kGridTriangles = 2 * kGridQuads * kGridQuads;

// Appends a face: the grid over the square from (x0, y0) of side size at
// height z, in colour.
inline void AddGridFace(UlvMemoryBlockFaceEdge* record, uint32_t id, uint32_t rgba, float x0, float y0, float size,
                        float z) {
  UlvFaceDispPolygon* face = test::AddSquare(record, id, test::GivenColor(rgba), x0, y0, x0 + size, y0 + size, z);
  constexpr uint32_t kSide = kGridQuads + 1;
  face->vertexNum = kSide * kSide;
  face->triangleNum = kGridTriangles;
  face->indexWidth = 2;
  face->coords.clear();
  face->normals.clear();
  face->indices.clear();
  for (uint32_t j = 0; j < kSide; ++j) {
    for (uint32_t i = 0; i < kSide; ++i) {
      face->coords.insert(face->coords.end(), {x0 + size * i / kGridQuads, y0 + size * j / kGridQuads, z});
      face->normals.insert(face->normals.end(), {0.0f, 0.0f, 1.0f});
    }
  }
  for (uint32_t j = 0; j < kGridQuads; ++j) {
    for (uint32_t i = 0; i < kGridQuads; ++i) {
      const uint32_t a = j * kSide + i, b = a + 1, c = a + kSide, d = c + 1;
      face->indices.insert(face->indices.end(), {a, b, d, a, d, c});
    }
  }
}

// The scene on the process's context, with the model of blocks opened.
class PartDrawBench {
 public:
  explicit PartDrawBench(const std::vector<test::DisplayModelBlock>& blocks) : m_folder("ulv-part-bench") {
    GlBenchContext();
    m_scene = std::make_unique<test::PartDrawScene>();
    m_bReady = m_scene->IsViewOpen() && m_scene->Open(CString(m_folder.File("parts.ulv").c_str()), blocks, {}, &m_error);
  }
  ~PartDrawBench() { m_scene.reset(); }
  PartDrawBench(const PartDrawBench&) = delete;
  PartDrawBench& operator=(const PartDrawBench&) = delete;

  bool IsReady() const { return m_bReady; }
  const std::string& Error() const { return m_error; }
  test::PartDrawScene& Scene() { return *m_scene; }
  UlvOpenGLDraw& Drawer() { return m_scene->Drawer(); }

 private:
  BenchWorkFolder m_folder;  // outlives the scene
  std::string m_error;
  std::unique_ptr<test::PartDrawScene> m_scene;
  bool m_bReady = false;
};

}  // namespace ulv::bench
