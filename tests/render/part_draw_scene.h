// A scene for drawing part records on the current GL context (tests and
// benchmarks): a host view opened in the data space with a 16 x 16 world
// unit orthographic camera on a 256 x 256 viewport (16 pixels a unit, z
// from -10 far to 10 near) or a perspective one, a model of display blocks
// (tests/support/display_model.h) opened into it, and what the frame and
// the model's start do before parts are drawn: the draw info and state
// cache initialised, one light along +z with no ambient or specular part
// (a face towards +z reads back as its material colour), buffers cleared.
// The part records are built as the instance walk collects them.
// Header-only; the view takes clones of the draw objects the data space has
// when the scene is made.
#pragma once

#include <GL/gl.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "document/data_space.h"
#include "document/model_status.h"
#include "document/open_model_option.h"
#include "outofcore/out_of_core_manager.h"
#include "render/open_gl_draw.h"
#include "render/open_gl_draw_assembly_tree.h"
#include "tests/render/open_gl_draw_peer.h"
#include "tests/support/display_model.h"
#include "tests/support/tree_model.h"

namespace ulv::test {

class PartDrawScene {
 public:
  using Peer = UlvOpenGLDrawTestPeer;
  static constexpr int kSize = 256;      // viewport pixels across
  static constexpr double kWorld = 16.0;  // world units across

  PartDrawScene() : m_view(std::make_unique<TestHostView>()) {
    m_view->m_Viewport = CRect(0, 0, kSize, kSize);
    m_bOpen = UlvDataSpace::GetInstance()->OpenView(m_view.get(), {}) == 0;
    SetOrtho();
  }
  ~PartDrawScene() {
    UlvDataSpace::GetInstance()->CloseAllModel();
    if (m_bOpen) UlvDataSpace::GetInstance()->CloseView(m_view->GetViewStatus());
  }
  PartDrawScene(const PartDrawScene&) = delete;
  PartDrawScene& operator=(const PartDrawScene&) = delete;

  bool IsViewOpen() const { return m_bOpen; }
  TestHostView& View() { return *m_view; }
  UlvOpenGLDraw& Drawer() { return *m_view->GetOpenGLDraw(); }
  UlvModelStatus* Model() const { return m_pModel; }
  uint32_t Key() const { return m_pModel->GetKey()->GetKey(); }
  uint64_t BlockPosition(size_t i) const { return m_vBlocks.at(i); }
  UlvOutOfCoreTreeNode* Block(size_t i) const {
    return dynamic_cast<UlvOutOfCoreTreeNode*>(UlvOutOfCoreManager::GetOutOfCoreData(Key(), m_vBlocks.at(i)));
  }

  // The orthographic camera, or a perspective one looking down -z from eye
  // (0, 0, eyeZ) through the frustum (-1, 1, -1, 1) at near 1, far 100.
  void SetOrtho() {
    m_view->m_bPerspective = false;
    m_view->m_Modelview = EMatrix4();
    m_view->m_Projection = GlMatrix([] { glOrtho(0.0, kWorld, 0.0, kWorld, -10.0, 10.0); });
  }
  void SetPerspective(double eyeZ) {
    m_view->m_bPerspective = true;
    m_view->m_Modelview = EMatrix4();
    m_view->m_Modelview.Translate(EVector3(0.0, 0.0, -eyeZ));
    m_view->m_Projection = GlMatrix([] { glFrustum(-1.0, 1.0, -1.0, 1.0, 1.0, 100.0); });
    const double frustum[6] = {-1, 1, -1, 1, 1, 100};
    std::copy(frustum, frustum + 6, m_view->m_adFrustum);
  }

  // Writes blocks (and tree) as a model at path and opens it into the view.
  bool Open(const CString& path, const std::vector<DisplayModelBlock>& blocks,
            const std::vector<UlvAssemblyTreeData>& tree, std::string* error) {
    if (!WriteDisplayModel(path, blocks, tree, &m_vBlocks, error)) return false;
    m_pModel = nullptr;
    if (UlvDataSpace::GetInstance()->OpenModel(path, {m_view->GetViewStatus()}, UlvOpenModelOption(), &m_pModel) != 0 ||
        m_pModel == nullptr) {
      *error = "the model does not open";
      return false;
    }
    return true;
  }

  // The frame's and the model's initialisers of drawer (one drawing into
  // the view) with the view's settings as they are now, the camera loaded,
  // the light, the buffers cleared to black.
  void BeginModel(UlvOpenGLDraw& drawer) {
    UlvDrawInfo& info = Peer::DrawInfo(drawer);
    info.FrameInitialize(m_view.get());
    Peer::Status(drawer).FrameInitialize(m_view.get());
    info.m_Viewport = CRect(0, 0, kSize, kSize);
    info.m_pKeyOwner = m_pModel != nullptr ? m_pModel->GetKey() : nullptr;
    info.m_pModel = m_pModel;
    info.ModelInitialize();
    Peer::Status(drawer).ModelInitialize(m_view.get());
    Peer::InitQueryFunc(drawer);
    Peer::DebugInfo(drawer).ResetAllValue();
    if (UlvOpenGLDrawAssemblyTree* head = m_view->GetOpenGLDrawAssemblyTree()) head->PrepareForDraw();

    glViewport(0, 0, kSize, kSize);
    glMatrixMode(GL_PROJECTION);
    glLoadMatrixd(&m_view->m_Projection[0]);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    const float zero[4] = {0, 0, 0, 1}, one[4] = {1, 1, 1, 1}, towardsViewer[4] = {0, 0, 1, 0};
    glLightModelfv(GL_LIGHT_MODEL_AMBIENT, zero);
    glLightfv(GL_LIGHT0, GL_POSITION, towardsViewer);
    glLightfv(GL_LIGHT0, GL_AMBIENT, zero);
    glLightfv(GL_LIGHT0, GL_DIFFUSE, one);
    glLightfv(GL_LIGHT0, GL_SPECULAR, zero);
    glEnable(GL_LIGHT0);
    glLoadMatrixd(&m_view->m_Modelview[0]);
    glClearColor(0, 0, 0, 1);
    glClearDepth(1.0);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
  }

  // A part record of block i placed by matrix, as the walk collects it:
  // path (id, id), the block's world corners, their screen area in the
  // viewport, its transparency from the loaded block, grey, visible.
  ToBeDrawPartInstanceInfo Part(uint32_t id, size_t block, const EMatrix4& matrix = EMatrix4()) {
    ToBeDrawPartInstanceInfo part;
    UlvOutOfCoreTreeNode* node = Block(block);
    if (node == nullptr) return part;
    node->GetBlock();
    part.m_u64BlockPosition = m_vBlocks[block];
    part.m_PathInfo = PathOf(id);
    part.m_Matrix = EFixedMatrix4(matrix);
    part.m_uColor = 0x808080FFu;
    part.m_bHasTransparent = node->GetTransParentDataStatus() != 2;
    UlvMMBoxCorner world;
    part.m_Matrix.MultMatrix(node->GetMMBCorner(), &world);
    std::copy(&world.v[0][0], &world.v[0][0] + 24, &part.m_afCorner[0][0]);
    double lo[2] = {1e30, 1e30}, hi[2] = {-1e30, -1e30};
    const EMatrix4 mvp = m_view->UlvGetModelviewProjectionMatrix();
    for (const auto& c : world.v) {
      const ECoord3 ndc = ECoord3(c[0], c[1], c[2]) * mvp;
      const double p[2] = {ndc.x * kSize / 2, -ndc.y * kSize / 2};
      for (int a = 0; a < 2; ++a) {
        lo[a] = std::min(lo[a], p[a]);
        hi[a] = std::max(hi[a], p[a]);
      }
    }
    part.m_iScreenArea = static_cast<int32_t>((hi[0] - lo[0]) * (hi[1] - lo[1]));
    return part;
  }
  static UlvParentInstancePathInfo PathOf(uint32_t id) { return UlvParentInstancePathInfo{id, id}; }

  // Tree nodes under a root, one per part id, placing the part with its
  // colour record (visible).
  static std::vector<UlvAssemblyTreeData> PartTree(const std::vector<std::pair<uint32_t, UlvColor>>& parts) {
    TreeBuilder tree;
    tree.Add(0, "model");
    for (const auto& [id, color] : parts) {
      UlvAssemblyTreeData& node = tree.Node(tree.Add(1, "part"));
      node.geometryReference = id;
      node.thirdReference = id;
      node.color = color;
      node.color.flags |= 1;
    }
    return tree.Nodes();
  }

 private:
  template <class Load>
  static EMatrix4 GlMatrix(Load load) {
    glMatrixMode(GL_PROJECTION);
    glPushMatrix();
    glLoadIdentity();
    load();
    double m[16];
    glGetDoublev(GL_PROJECTION_MATRIX, m);
    glPopMatrix();
    return EMatrix4(m);
  }

  std::unique_ptr<TestHostView> m_view;
  bool m_bOpen = false;
  UlvModelStatus* m_pModel = nullptr;
  std::vector<uint64_t> m_vBlocks;
};

}  // namespace ulv::test
