// The models of the frame benchmarks, written through the blocks' own API:
// a grid of columns x rows part instances in the plane z = 0, each part a
// face/edge block of its own holding two faces of a wavy patch (16 x 8
// quads: 256 triangles each), placed by one instance record; the instance
// records sit in leaf instance blocks of up to 64 records under a balanced
// two-child tree of instance blocks split along the longer side. Further
// levels of detail name two shared blocks of coarser patches (6 x 3 quads
// at level 1, 4 x 2 at level 2: coarse enough to fit the frame budget of
// the level-of-detail benchmark, not so cheap that its frame-time rule
// steps back to level 0). Header-only.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "foundation/matrix4.h"
#include "foundation/mm_box.h"
#include "outofcore/face_edge_data.h"
#include "outofcore/instance.h"
#include "outofcore/model.h"
#include "outofcore/model_note.h"
#include "outofcore/out_of_core_manager.h"
#include "platform/cstring.h"

namespace ulv::bench {

// A part's footprint and the grid's pitch.
constexpr float kPartWidth = 2.0f, kPartHeight = 1.0f, kPartDepth = 0.3f;
constexpr float kPitchX = 2.25f, kPitchY = 1.25f;
constexpr uint32_t kRecordsPerLeaf = 64;
constexpr uint32_t kFacesPerPart = 2;

// The quads of a face along u and v at level l.
inline uint32_t QuadsU(uint32_t level) { return level == 0 ? 16 : level == 1 ? 6 : 4; }
inline uint32_t QuadsV(uint32_t level) { return level == 0 ? 8 : level == 1 ? 3 : 2; }
inline uint64_t PartTriangles(uint32_t level) { return 2ull * kFacesPerPart * QuadsU(level) * QuadsV(level); }

// Face f of a part at level l: the upper or the lower half of the part's
// wavy patch, as a grid of shared vertices with their surface normals.
inline void FillPatchFace(UlvFaceDispPolygon* face, uint32_t f, uint32_t level, uint32_t id) {
  *face = UlvFaceDispPolygon();
  face->kind = 10001;
  face->id = id;
  face->color.flags = UlvColor::s_iRgbGiven | UlvColor::s_iAlphaGiven;
  face->color.rgba = f == 0 ? 0x8090A0FFu : 0xA09080FFu;
  const uint32_t nu = QuadsU(level), nv = QuadsV(level);
  const float y0 = static_cast<float>(f) * kPartHeight / kFacesPerPart;
  for (uint32_t j = 0; j <= nv; ++j) {
    for (uint32_t i = 0; i <= nu; ++i) {
      const float x = kPartWidth * static_cast<float>(i) / static_cast<float>(nu);
      const float y = y0 + kPartHeight / kFacesPerPart * static_cast<float>(j) / static_cast<float>(nv);
      face->coords.insert(face->coords.end(), {x, y, kPartDepth * std::sin(3.0f * x) * std::cos(5.0f * y)});
      const float nx = -3.0f * kPartDepth * std::cos(3.0f * x) * std::cos(5.0f * y);
      const float ny = 5.0f * kPartDepth * std::sin(3.0f * x) * std::sin(5.0f * y);
      const float length = std::sqrt(nx * nx + ny * ny + 1.0f);
      face->normals.insert(face->normals.end(), {nx / length, ny / length, 1.0f / length});
    }
  }
  for (uint32_t j = 0; j < nv; ++j) {
    for (uint32_t i = 0; i < nu; ++i) {
      const uint32_t a = j * (nu + 1) + i, b = a + 1, c = a + nu + 1, d = c + 1;
      face->indices.insert(face->indices.end(), {a, b, d, a, d, c});
    }
  }
  face->vertexNum = (nu + 1) * (nv + 1);
  face->triangleNum = 2 * nu * nv;
  face->indexWidth = face->vertexNum <= 256 ? 1 : 2;
}

// A new face/edge block of a part at level l; its position, 0 on failure.
inline uint64_t WritePartBlock(uint32_t key, uint32_t level) {
  const uint64_t created = UlvFaceEdgeData::AddNewInstanceToFile(key);
  auto* block = dynamic_cast<UlvFaceEdgeData*>(UlvOutOfCoreManager::GetOutOfCoreData(key, created));
  UlvMemoryBlockFaceEdge* record = block != nullptr ? block->ModifyFaceEdge() : nullptr;
  if (record == nullptr) return 0;
  record->InitializeDisplayHead(1);
  record->ClearFace();
  record->ClearEdge();
  const float box[6] = {0.0f, 0.0f, -kPartDepth, kPartWidth, kPartHeight, kPartDepth};
  for (int i = 0; i < 6; ++i) record->m_node.box.v[i] = box[i];
  record->m_iCoordinateWidth = 2;
  record->m_afGridOrigin[0] = 0.0f;
  record->m_afGridOrigin[1] = 0.0f;
  record->m_afGridOrigin[2] = -kPartDepth;
  record->m_fGridStep = 0.001f;
  for (uint32_t f = 0; f < kFacesPerPart; ++f) FillPatchFace(record->PushBackFace(), f, level, f + 1);
  record->m_base.recordNum = kFacesPerPart;
  if (!block->Inactivate(false)) return 0;
  return block->GetRawPosition();
}

// What WriteFrameBenchModel wrote.
struct FrameBenchModel {
  uint32_t columns = 0;  // instance k at (kPitchX (k % columns), kPitchY (k / columns), 0)
  uint32_t instances = 0;
  uint64_t triangles = 0;  // at level 0
  UlvMMBox box{nullptr};
};

namespace frame_bench_detail {

struct Placed {
  EMatrix4 matrix;
  UlvMMBox box{nullptr};
  std::vector<UlvOneResolutionBlock> levels;
  uint32_t pathNumber = 0;
};

// The instance block over placed[first, last): a leaf with their records,
// or a node over two halves. Its position, 0 on failure.
inline uint64_t WriteInstanceTree(uint32_t key, const std::vector<Placed>& placed, size_t first, size_t last,
                                  uint32_t levelNum) {
  UlvMMBox box(nullptr);
  for (size_t i = first; i < last; ++i) box.Grow(placed[i].box);
  uint64_t children[2] = {0, 0};
  uint32_t axis = 0;
  if (last - first > kRecordsPerLeaf) {
    const size_t middle = first + (last - first) / 2;
    children[0] = WriteInstanceTree(key, placed, first, middle, levelNum);
    children[1] = WriteInstanceTree(key, placed, middle, last, levelNum);
    if (children[0] == 0 || children[1] == 0) return 0;
    axis = box.v[4] - box.v[1] > box.v[3] - box.v[0] ? 1 : 0;
  }
  const uint64_t created = UlvInstance::AddNewInstanceToFile(key);
  auto* block = dynamic_cast<UlvInstance*>(UlvOutOfCoreManager::GetOutOfCoreData(key, created));
  UlvMemoryBlockInstance* record = block != nullptr ? block->ModifyInstance() : nullptr;
  if (record == nullptr) return 0;
  record->m_vLevelValues.assign(levelNum, 0.5f);
  record->m_node.box = box;
  record->m_node.splitAxis = axis;
  record->m_node.link[1] = children[0];
  record->m_node.link[2] = children[1];
  if (children[0] == 0) {
    for (size_t i = first; i < last; ++i) {
      UlvInstanceData& instance = record->PushBackInstance();
      instance = UlvInstanceData();
      instance.head.kind = 10003;
      instance.pathNumber = placed[i].pathNumber;
      instance.matrix = placed[i].matrix;
      instance.matrixClass = 0;
      instance.resolutionBlocks = placed[i].levels;
    }
    record->m_base.recordNum = static_cast<uint32_t>(last - first);
  }
  if (!block->Inactivate(false)) return 0;
  return block->GetRawPosition();
}

}  // namespace frame_bench_detail

// Writes the grid model as a new container at path (the container version
// information and the work folder must be set); levelNum levels of detail
// (1 to 3), each instance's level 0 block its own. False on any failure.
inline bool WriteFrameBenchModel(const CString& path, uint32_t columns, uint32_t rows, uint32_t levelNum,
                                 FrameBenchModel* out) {
  using frame_bench_detail::Placed;
  UlvOutOfCoreManagerKeyOwner owner = UlvOutOfCoreManager::GetEmptyManagerKey(path, eOutOfCoreFileNew, 1, nullptr, 0);
  if (!owner.IsValidKey()) return false;
  const uint32_t key = owner.GetKey();
  {
    UlvModel model(key, false);
    if (model.ModifyModel() == nullptr || !model.Inactivate(false)) return false;
  }
  const uint64_t note = UlvModelNote::AddNewInstanceToFile(key);
  std::vector<uint64_t> shared;  // levels 1 and 2
  for (uint32_t level = 1; level < levelNum; ++level) {
    shared.push_back(WritePartBlock(key, level));
    if (shared.back() == 0) return false;
  }
  std::vector<Placed> placed(static_cast<size_t>(columns) * rows);
  FrameBenchModel model;
  for (uint32_t r = 0; r < rows; ++r) {
    for (uint32_t c = 0; c < columns; ++c) {
      Placed& p = placed[static_cast<size_t>(r) * columns + c];
      p.pathNumber = r * columns + c + 1;
      p.matrix.Translate(EVector3(kPitchX * c, kPitchY * r, 0.0));
      const float b[6] = {kPitchX * c, kPitchY * r, -kPartDepth, kPitchX * c + kPartWidth, kPitchY * r + kPartHeight,
                          kPartDepth};
      p.box = UlvMMBox(b);
      model.box.Grow(p.box);
      UlvOneResolutionBlock level;
      level.elementKind = 10001;
      level.firstPosition = WritePartBlock(key, 0);
      if (level.firstPosition == 0) return false;
      p.levels.push_back(level);
      for (uint64_t position : shared) {
        level.firstPosition = position;
        p.levels.push_back(level);
      }
    }
  }
  const uint64_t root = frame_bench_detail::WriteInstanceTree(key, placed, 0, placed.size(), levelNum);
  if (root == 0) return false;
  auto* noteBlock = dynamic_cast<UlvModelNote*>(UlvOutOfCoreManager::GetOutOfCoreData(key, note));
  UlvMemoryBlockModelNote* fields = noteBlock != nullptr ? noteBlock->ModifyModelNote() : nullptr;
  if (fields == nullptr) return false;
  fields->m_iNoteWord[6] = levelNum;
  if (!noteBlock->Inactivate(false)) return false;
  auto* modelBlock = dynamic_cast<UlvModel*>(UlvOutOfCoreManager::GetOutOfCoreData(key, UlvModel::s_iModelBlockPosition));
  UlvMemoryBlockModel* head = modelBlock != nullptr ? modelBlock->ModifyModel() : nullptr;
  if (head == nullptr) return false;
  head->m_node.link[1] = root;
  head->m_node.link[2] = noteBlock->GetRawPosition();
  head->m_node.box = model.box;
  if (!modelBlock->Inactivate(false)) return false;
  model.columns = columns;
  model.instances = static_cast<uint32_t>(placed.size());
  model.triangles = model.instances * PartTriangles(0);
  if (out != nullptr) *out = model;
  return true;
}

}  // namespace ulv::bench
