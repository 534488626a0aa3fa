// Part drawing against a real GL context: a host view opened in the data
// space with a 16 x 16 world unit orthographic camera on the 256 x 256
// pbuffer (16 pixels a unit, z from -10 far to 10 near), a model of display
// blocks (tests/support/display_model.h) opened into it, one light along
// +z with no ambient or specular part (a face towards +z reads back as its
// material colour), and a draw object on every block and element hook that
// records each call with the current part and pass, and can veto.
#pragma once

#include <GL/gl.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "document/data_space.h"
#include "document/draw_status.h"
#include "document/model_status.h"
#include "document/open_model_option.h"
#include "document/selection_manager.h"
#include "outofcore/out_of_core_manager.h"
#include "render/open_gl_draw.h"
#include "render/open_gl_draw_assembly_tree.h"
#include "tests/render/open_gl_draw_peer.h"
#include "tests/support/display_model.h"
#include "tests/support/gl_fixture.h"
#include "tests/support/hook_doubles.h"
#include "tests/support/temp_dir.h"
#include "tests/support/tree_model.h"

namespace ulv::test {

// One call of a draw-object hook.
struct HookCall {
  enum Slot { kBlockColor, kBlockStipple, kElementColor, kDrawFace, kDrawEdge };
  Slot slot;
  uint32_t part;  // the current part's path index
  bool transparentPass;
  uint32_t kind;
  uint32_t id;
};

// What the recording hooks saw, and the vetoes they make.
struct HookScript {
  std::vector<HookCall> calls;
  // OnSetupBlockStipple stops the chain without default with this result.
  std::optional<bool> stippleVeto;
  // OnDrawEdgeElement stops the chain without default: no edge is drawn.
  bool suppressEdges = false;

  // The parts whose blocks were drawn (OnSetupBlockColor), in order.
  std::vector<uint32_t> BlockParts(std::optional<bool> transparentPass = std::nullopt) const {
    std::vector<uint32_t> parts;
    for (const HookCall& c : calls) {
      if (c.slot == HookCall::kBlockColor && (!transparentPass || *transparentPass == c.transparentPass)) {
        parts.push_back(c.part);
      }
    }
    return parts;
  }
  size_t Count(HookCall::Slot slot) const {
    return static_cast<size_t>(std::count_if(calls.begin(), calls.end(), [&](const HookCall& c) { return c.slot == slot; }));
  }
};

class RecordingDrawObject : public NullDrawObject {
 public:
  explicit RecordingDrawObject(HookScript* script) : m_pScript(script) {}
  UlvDrawObject* CreateForView(UlvDrawObjectInfo&) override { return new RecordingDrawObject(m_pScript); }
  void OnSetupBlockColor(UlvDrawObjectInfo& info, bool&, bool&, UlvColorF&) override {
    Record(info, HookCall::kBlockColor, 0, 0);
  }
  void OnSetupBlockStipple(UlvDrawObjectInfo& info, uint32_t&, bool&) override {
    Record(info, HookCall::kBlockStipple, 0, 0);
    if (m_pScript->stippleVeto) {
      info.m_bContinue = false;
      info.m_bDoDefault = false;
      info.SetBoolResult(*m_pScript->stippleVeto);
    }
  }
  void OnSetupElementColor(UlvDrawObjectInfo& info, uint32_t&, uint32_t&, uint32_t kind, uint32_t id,
                           const UlvInstColorInfo&, const UlvColor&) override {
    Record(info, HookCall::kElementColor, kind, id);
  }
  void OnDrawFaceElement(UlvDrawObjectInfo& info, const UlvFaceDispPolygon& face, uint32_t, uint32_t id) override {
    Record(info, HookCall::kDrawFace, face.kind, id);
  }
  void OnDrawEdgeElement(UlvDrawObjectInfo& info, const UlvEdgeDispLine& edge, uint32_t, uint32_t id) override {
    Record(info, HookCall::kDrawEdge, edge.kind, id);
    if (m_pScript->suppressEdges) {
      info.m_bContinue = false;
      info.m_bDoDefault = false;
    }
  }

 private:
  void Record(UlvDrawObjectInfo& info, HookCall::Slot slot, uint32_t kind, uint32_t id) {
    const UlvDrawInfo& drawInfo = info.m_pView->GetOpenGLDraw()->GetDrawInfo();
    m_pScript->calls.push_back(
        {slot, drawInfo.m_CurrentPart.m_PathInfo.m_uIndex, drawInfo.m_bTransparentPass, kind, id});
  }

  HookScript* m_pScript;
};

class PartDrawTest : public GlFixture {
 protected:
  using Peer = UlvOpenGLDrawTestPeer;
  static constexpr double kWorld = 16.0;  // world units across the view
  static constexpr double kPixelsPerUnit = kWidth / kWorld;

  void SetUp() override {
    GlFixture::SetUp();
    if (HasFatalFailure() || IsSkipped()) return;
    UlvDataSpace::GetInstance()->SetDrawObject({new RecordingDrawObject(&m_hooks)});
    m_view = std::make_unique<TestHostView>();
    m_view->m_Viewport = CRect(0, 0, kWidth, kHeight);
    ASSERT_EQ(UlvDataSpace::GetInstance()->OpenView(m_view.get(), {}), 0);
    SetOrtho();
  }
  void TearDown() override {
    if (m_view != nullptr) {
      UlvDataSpace::GetInstance()->CloseAllModel();
      UlvDataSpace::GetInstance()->CloseView(m_view->GetViewStatus());
      m_view.reset();
    }
    UlvDataSpace::GetInstance()->SetDrawObject({});
    GlFixture::TearDown();
  }

  // The camera: the orthographic one of the fixture, or a perspective one
  // looking down -z from eye (0, 0, eyeZ) with the frustum at near 1.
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

  // Writes blocks (and tree) as a model and opens it into the view.
  void OpenModel(const std::vector<DisplayModelBlock>& blocks, const std::vector<UlvAssemblyTreeData>& tree = {}) {
    const CString path(m_dir.File("parts" + std::to_string(m_iModels++) + ".ulv").c_str());
    std::string error;
    ASSERT_TRUE(WriteDisplayModel(path, blocks, tree, &m_vBlocks, &error)) << error;
    ASSERT_EQ(UlvDataSpace::GetInstance()->OpenModel(path, {m_view->GetViewStatus()}, UlvOpenModelOption(), &m_pModel),
              0);
    ASSERT_NE(m_pModel, nullptr);
  }
  uint32_t Key() const { return m_pModel->GetKey()->GetKey(); }
  UlvOutOfCoreTreeNode* Block(size_t i) const {
    return dynamic_cast<UlvOutOfCoreTreeNode*>(UlvOutOfCoreManager::GetOutOfCoreData(Key(), m_vBlocks.at(i)));
  }

  UlvOpenGLDraw& Drawer() { return *m_view->GetOpenGLDraw(); }
  UlvDrawInfo& Info() { return Peer::DrawInfo(Drawer()); }
  UlvOpenGLStatus& Status() { return Peer::Status(Drawer()); }
  const UlvDrawDebugInfo& Debug() { return Peer::DebugInfo(Drawer()); }
  UlvDrawStatus& Settings() { return *m_view->GetDrawStatus(); }

  // What the frame and the model's start do before parts are drawn (by
  // drawer, the view's own by default), with the view's settings as they
  // are now; clears the buffers to black.
  void BeginModel() { BeginModel(Drawer()); }
  void BeginModel(UlvOpenGLDraw& drawer) {
    UlvDrawInfo& info = Peer::DrawInfo(drawer);
    info.FrameInitialize(m_view.get());
    Peer::Status(drawer).FrameInitialize(m_view.get());
    info.m_Viewport = CRect(0, 0, kWidth, kHeight);
    info.m_pKeyOwner = m_pModel != nullptr ? m_pModel->GetKey() : nullptr;
    info.m_pModel = m_pModel;
    info.ModelInitialize();
    Peer::Status(drawer).ModelInitialize(m_view.get());
    Peer::InitQueryFunc(drawer);
    Peer::DebugInfo(drawer).ResetAllValue();
    if (UlvOpenGLDrawAssemblyTree* head = m_view->GetOpenGLDrawAssemblyTree()) head->PrepareForDraw();

    glViewport(0, 0, kWidth, kHeight);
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
    m_hooks.calls.clear();
  }

  // A part record of block i placed by matrix, as the walk collects it:
  // path (id, id), the block's world corners, its screen area in the
  // viewport, its transparency from the loaded block.
  ToBeDrawPartInstanceInfo Part(uint32_t id, size_t block, const EMatrix4& matrix = EMatrix4()) {
    ToBeDrawPartInstanceInfo part;
    UlvOutOfCoreTreeNode* node = Block(block);
    EXPECT_NE(node, nullptr);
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
      const double p[2] = {ndc.x * kWidth / 2, -ndc.y * kHeight / 2};
      for (int a = 0; a < 2; ++a) {
        lo[a] = std::min(lo[a], p[a]);
        hi[a] = std::max(hi[a], p[a]);
      }
    }
    part.m_iScreenArea = static_cast<int32_t>((hi[0] - lo[0]) * (hi[1] - lo[1]));
    return part;
  }
  static UlvParentInstancePathInfo PathOf(uint32_t id) { return UlvParentInstancePathInfo{id, id}; }

  // Tree nodes under a root: one per part id, placing it with its colour
  // record (flags with bit 0 for visible).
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

  // Selects element (kind, id) of part in the view's selection manager.
  void Select(uint32_t part, uint32_t kind, uint64_t id) {
    UlvSelectionBase base;
    base.m_pModel = m_pModel;
    base.m_PathInfo = PathOf(part);
    base.m_uKind = kind;
    base.m_u64Id = id;
    ASSERT_NE(m_view->GetSelectionManager()->CreateSelection(base), nullptr);
  }

  // The pixel at world point (x, y), as 0xRRGGBBAA.
  static uint32_t PixelAt(double x, double y) {
    return ReadPixel(static_cast<int>(x * kPixelsPerUnit), static_cast<int>(y * kPixelsPerUnit));
  }

  HookScript m_hooks;
  std::unique_ptr<TestHostView> m_view;
  UlvModelStatus* m_pModel = nullptr;
  std::vector<uint64_t> m_vBlocks;
  TempDir m_dir;
  int m_iModels = 0;
};

}  // namespace ulv::test
