// Part drawing against a real GL context: the scene of part_draw_scene.h
// on the 256 x 256 pbuffer, and a draw object on every block and element
// hook that records each call with the current part and pass, and can
// veto.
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
#include "document/selection_manager.h"
#include "render/open_gl_draw.h"
#include "tests/render/open_gl_draw_peer.h"
#include "tests/render/part_draw_scene.h"
#include "tests/support/display_model.h"
#include "tests/support/gl_fixture.h"
#include "tests/support/hook_doubles.h"
#include "tests/support/temp_dir.h"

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
  static constexpr double kPixelsPerUnit = PartDrawScene::kSize / PartDrawScene::kWorld;
  static_assert(PartDrawScene::kSize == kWidth && PartDrawScene::kSize == kHeight);

  void SetUp() override {
    GlFixture::SetUp();
    if (HasFatalFailure() || IsSkipped()) return;
    UlvDataSpace::GetInstance()->SetDrawObject({new RecordingDrawObject(&m_hooks)});
    m_scene = std::make_unique<PartDrawScene>();
    ASSERT_TRUE(m_scene->IsViewOpen());
    m_view = &m_scene->View();
  }
  void TearDown() override {
    m_scene.reset();
    UlvDataSpace::GetInstance()->SetDrawObject({});
    GlFixture::TearDown();
  }

  void SetPerspective(double eyeZ) { m_scene->SetPerspective(eyeZ); }
  // Writes blocks (and tree) as a model and opens it into the view.
  void OpenModel(const std::vector<DisplayModelBlock>& blocks, const std::vector<UlvAssemblyTreeData>& tree = {}) {
    const CString path(m_dir.File("parts" + std::to_string(m_iModels++) + ".ulv").c_str());
    std::string error;
    ASSERT_TRUE(m_scene->Open(path, blocks, tree, &error)) << error;
    m_pModel = m_scene->Model();
  }
  UlvOutOfCoreTreeNode* Block(size_t i) const { return m_scene->Block(i); }
  ToBeDrawPartInstanceInfo Part(uint32_t id, size_t block, const EMatrix4& matrix = EMatrix4()) {
    EXPECT_NE(Block(block), nullptr);
    return m_scene->Part(id, block, matrix);
  }
  static UlvParentInstancePathInfo PathOf(uint32_t id) { return PartDrawScene::PathOf(id); }
  static std::vector<UlvAssemblyTreeData> PartTree(const std::vector<std::pair<uint32_t, UlvColor>>& parts) {
    return PartDrawScene::PartTree(parts);
  }

  UlvOpenGLDraw& Drawer() { return m_scene->Drawer(); }
  UlvDrawInfo& Info() { return Peer::DrawInfo(Drawer()); }
  UlvOpenGLStatus& Status() { return Peer::Status(Drawer()); }
  const UlvDrawDebugInfo& Debug() { return Peer::DebugInfo(Drawer()); }
  UlvDrawStatus& Settings() { return *m_view->GetDrawStatus(); }

  // The frame's and model's start for drawer (the view's own by default);
  // forgets the hook calls made so far.
  void BeginModel() { BeginModel(Drawer()); }
  void BeginModel(UlvOpenGLDraw& drawer) {
    m_scene->BeginModel(drawer);
    m_hooks.calls.clear();
  }

  // Enables section plane 0 far above everything: it cuts nothing away.
  void EnableHarmlessSectionPlane() {
    st_SectionInfo plane;
    plane.m_bEnable = true;
    plane.m_Point = ECoord3(0, 0, 100);
    plane.m_Normal = EVector3(0, 0, 1);
    Status().SetClipPlane(0, plane);
    Status().EnableClipPlane(true);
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
  std::unique_ptr<PartDrawScene> m_scene;
  TestHostView* m_view = nullptr;
  UlvModelStatus* m_pModel = nullptr;
  TempDir m_dir;
  int m_iModels = 0;
};

}  // namespace ulv::test
