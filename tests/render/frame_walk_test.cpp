// The frame routine and the model and instance walk against the sample
// model in a GL context: what the walk collects, the frame's result codes,
// the hook chains in order with their vetoes, the passes over several
// models, the level of detail under the frame-time budget, and damaged
// instance trees.
#include <GL/gl.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <iterator>
#include <list>
#include <limits>
#include <map>
#include <set>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "document/data_space_status.h"
#include "document/selection_manager.h"
#include "outofcore/model.h"
#include "outofcore/poly_elem_data.h"
#include "platform/clock.h"
#include "tests/render/frame_fixture.h"
#include "tests/render/frame_hooks.h"

namespace ulv::test {
namespace {

using Peer = UlvOpenGLDrawTestPeer;

// The slots of the walk that were called, in order.
std::vector<std::string> WalkCalls(const FrameHookLog& log) {
  static const std::set<std::string> kWalk = {"OnBeginDrawModel", "OnBeginDrawInstanceNode", "OnDrawInstanceRecord",
                                              "OnEndDrawInstanceRecord", "OnEndDrawInstanceNode"};
  std::vector<std::string> walk;
  for (const std::string& call : log.calls) {
    if (kWalk.count(call) != 0) walk.push_back(call);
  }
  return walk;
}

// ---------------------------------------------------------------- model edits

// Gives every record of the root instance block levels resolution blocks
// naming its display block, and the note that level count; the block grows,
// so the model block's link follows it.
void GiveLevels(uint32_t key, const SampleModelPositions& at, uint32_t levels) {
  UlvMemoryBlockInstance* instances = ModifyInstances(key, at);
  ASSERT_NE(instances, nullptr);
  instances->m_vLevelValues.assign(levels, kSampleLevelValue);
  for (uint64_t i = 0; i < instances->GetInstanceSize(); ++i) {
    UlvInstanceData& record = *instances->GetInstanceAt(i);
    const UlvOneResolutionBlock first = record.resolutionBlocks.at(0);
    record.resolutionBlocks.assign(levels, first);
  }
  UlvInstance* block = FrameBlockAt<UlvInstance>(key, at.instance);
  ASSERT_TRUE(block->Inactivate(false));
  UlvModel* model = FrameBlockAt<UlvModel>(key, UlvModel::s_iModelBlockPosition);
  ASSERT_NE(model, nullptr);
  model->ModifyModel()->m_node.link[1] = block->GetRawPosition();
  StoreBlock(key, UlvModel::s_iModelBlockPosition);
  SetDrawLevelCount(key, at, levels);
}

// Appends a chain of length empty instance blocks under the root (each the
// first child of the one before), every one with the root's box.
void AppendInstanceChain(uint32_t key, const SampleModelPositions& at, int length) {
  UlvMemoryBlockInstance* root = ModifyInstances(key, at);
  ASSERT_NE(root, nullptr);
  const UlvMMBox box = root->m_node.box;
  std::vector<uint64_t> chain;
  for (int i = 0; i < length; ++i) {
    const uint64_t position = UlvInstance::AddNewInstanceToFile(key);
    ASSERT_NE(position, 0u);
    FrameBlockAt<UlvInstance>(key, position)->ModifyInstance()->m_node.box = box;
    StoreBlock(key, position);
    chain.push_back(position);
  }
  uint64_t parent = at.instance;
  for (uint64_t child : chain) {
    FrameBlockAt<UlvInstance>(key, parent)->ModifyInstance()->m_node.link[1] = child;
    StoreBlock(key, parent);
    parent = child;
  }
}

// Moves the root instance block's box by dz along z: towards the eye,
// which looks down -z, for dz above 0.
void LiftRoot(uint32_t key, const SampleModelPositions& at, float dz) {
  UlvMemoryBlockInstance* root = ModifyInstances(key, at);
  root->m_node.box.v[2] += dz;
  root->m_node.box.v[5] += dz;
  StoreBlock(key, at.instance);
}

// Sets the root instance block's first child link.
void LinkRootTo(uint32_t key, const SampleModelPositions& at, uint64_t position) {
  ModifyInstances(key, at)->m_node.link[1] = position;
  StoreBlock(key, at.instance);
}

// ---------------------------------------------------------------- what the walk collects

TEST_F(FrameTest, TheWalkCollectsEveryPartOfTheSampleModel) {
  SampleModelPositions at;
  ASSERT_NE(OpenSample({}, &at), nullptr);
  FitToModels();
  EXPECT_EQ(Peer::DrawFrame(Drawer()), 0);

  const std::vector<ToBeDrawPartInstanceInfo>& parts = Peer::PartList();
  ASSERT_EQ(parts.size(), kSampleInstanceRecordNum);
  const uint32_t defaultAlpha = Info().m_Settings.m_uDefaultFaceColor & 0xFFu;
  for (const ToBeDrawPartInstanceInfo& part : parts) {
    const uint32_t k = static_cast<uint32_t>(part.m_PathInfo.m_uIndex);
    SCOPED_TRACE(k);
    ASSERT_LT(k, kSampleInstanceRecordNum);
    EXPECT_EQ(part.m_PathInfo.m_u64PathValue, k + 1);
    EXPECT_EQ(part.m_u64NodePosition, at.instance);
    EXPECT_TRUE(part.m_bVisible);
    EXPECT_TRUE(part.m_bAllInside) << "the fitted view holds the whole root box";
    const bool ground = k == kSampleInstanceNum;
    EXPECT_EQ(part.m_u64BlockPosition, ground ? at.polyElem : at.faceEdge);
    // The record's colour over the default face colour's alpha.
    EXPECT_EQ(part.m_uColor, ((ground ? 0x406040FFu : 0x808080FFu) & ~0xFFu) | defaultAlpha);
    // The block's box under the record's matrix.
    const UlvMMBox box = ground ? UlvMMBox(std::vector<float>{kSampleGroundMin[0], kSampleGroundMin[1], 0,
                                                              kSampleGroundMax[0], kSampleGroundMax[1], 0}
                                               .data())
                                : SamplePlacedCubeBox(SampleInstanceMatrix(k));
    float lo[3] = {part.m_afCorner[0][0], part.m_afCorner[0][1], part.m_afCorner[0][2]};
    float hi[3] = {lo[0], lo[1], lo[2]};
    for (const auto& corner : part.m_afCorner) {
      for (int a = 0; a < 3; ++a) {
        lo[a] = std::min(lo[a], corner[a]);
        hi[a] = std::max(hi[a], corner[a]);
      }
    }
    for (int a = 0; a < 3; ++a) {
      EXPECT_NEAR(lo[a], box.v[a], 1e-6);
      EXPECT_NEAR(hi[a], box.v[a + 3], 1e-6);
    }
    // The screen rectangle's area: the fitted view's pixels per unit,
    // squared, times the box's footprint seen from +z.
    const double pixelsPerUnit = 1.0 / Info().m_fPixelSize;
    const double area = (box.v[3] - box.v[0]) * (box.v[4] - box.v[1]) * pixelsPerUnit * pixelsPerUnit;
    EXPECT_NEAR(part.m_iScreenArea, area, area * 0.01 + 2.0);
  }

  const UlvDrawDebugInfo& debug = Debug();
  EXPECT_EQ(debug.m_uLevel, 0u);
  EXPECT_GE(debug.m_uNodeCount, 1u);
  EXPECT_FLOAT_EQ(debug.m_fPixelSize, Info().m_fPixelSize);
  EXPECT_FALSE(Drawer().IsDrawnRough());
  EXPECT_EQ(m_pView->GetDrawTimeInfo().size(), 1u);
}

TEST_F(FrameTest, AViewTurnedAwayWalksTheRootOnlyAndDrawsNothing) {
  ASSERT_NE(OpenSample(), nullptr);
  // The camera fitted to a box far beside the model.
  FitTo(EBox(ECoord3(1000, 1000, 0), ECoord3(1010, 1010, 1)), 1.0);
  EXPECT_EQ(Peer::DrawFrame(Drawer()), 0);
  EXPECT_EQ(Debug().m_uNodeCount, 1u);
  EXPECT_TRUE(Peer::PartList().empty());
  Paint();
  EXPECT_EQ(DrawnPixelCount(), 0u);
}

TEST_F(FrameTest, ARootBoxThatCannotBeDrawnSkipsTheModel) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const struct {
    const char* name;
    float min[3], max[3];
  } boxes[] = {
      {"inverted", {1, 0, 0}, {0, 1, 1}},
      {"NaN", {0, nan, 0}, {1, 1, 1}},
  };
  for (const auto& b : boxes) {
    SCOPED_TRACE(b.name);
    UlvModelStatus* model = OpenSample([&](uint32_t key, const SampleModelPositions& at) {
      UlvMemoryBlockInstance* root = ModifyInstances(key, at);
      for (int a = 0; a < 3; ++a) {
        root->m_node.box.v[a] = b.min[a];
        root->m_node.box.v[a + 3] = b.max[a];
      }
      StoreBlock(key, at.instance);
    });
    ASSERT_NE(model, nullptr);
    // The view on where the sample's parts lie (the model's box is the
    // root's).
    FitTo(EBox(ECoord3(kSampleGroundMin[0], kSampleGroundMin[1], 0.0),
               ECoord3(kSampleGroundMax[0], kSampleGroundMax[1], 1.0)),
          1.25);
    EXPECT_EQ(Peer::DrawFrame(Drawer()), 0);
    EXPECT_EQ(Debug().m_uNodeCount, 0u);
    EXPECT_TRUE(Peer::PartList().empty());
    Paint();
    EXPECT_EQ(DrawnPixelCount(), 0u);
    ASSERT_EQ(m_pSpace->CloseModel(model), 0);
  }
}

TEST_F(FrameTest, AScreenRectangleBeyondTheLargestAreaIsStoredAsIt) {
  ASSERT_NE(OpenSample(), nullptr);
  // A view a thousandth of a unit across on the first cube's top: every
  // part's screen rectangle, a quarter of a million pixels or more on a
  // side, is far larger than the largest area stored.
  FitTo(EBox(ECoord3(0.4995, 0.4995, 1.0), ECoord3(0.5005, 0.5005, 1.0)), 1.0);
  EXPECT_EQ(Peer::DrawFrame(Drawer()), 0);
  ASSERT_EQ(Peer::PartList().size(), kSampleInstanceRecordNum);
  for (const ToBeDrawPartInstanceInfo& part : Peer::PartList()) {
    EXPECT_EQ(part.m_iScreenArea, ToBeDrawPartInstanceInfo::s_iMaxScreenArea) << part.m_PathInfo.m_uIndex;
  }
}

TEST_F(HookedFrameTest, TheAssemblyTreeFiltersAndMarksTheRecords) {
  ASSERT_NE(OpenSample(), nullptr);
  FitToModels();
  Paint();  // builds the tree
  // Into the root's children (cube records 0 to 2, then the ground, on rows
  // 0 to 3), and the first of them hidden.
  UlvOpenGLDrawAssemblyTree* tree = m_pView->GetOpenGLDrawAssemblyTree();
  ASSERT_TRUE(tree->MoveTree(7, false));
  ASSERT_TRUE(tree->MoveTree(8, false));
  int32_t point[2] = {kWidth / 2, kHeight / 2};
  const struct {
    const char* name;
    bool treeShown;
    int32_t mode;
    bool pick;
    size_t recordsMet;
  } cases[] = {
      {"a hidden record is left out", false, 2, false, 3},
      {"while the tree is shown it is kept, marked hidden", true, 2, false, 4},
      {"a pick leaves it out however the tree is shown", true, 2, true, 3},
      {"without the tree mode nothing is filtered or marked", false, 0, false, 4},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    m_pView->SetCurTreeDisp(c.treeShown);
    UlvSetShowAsmTreeMode(m_pView->GetViewStatus(), c.mode);
    m_log.calls.clear();
    if (c.pick) {
      EXPECT_EQ(Drawer().DrawForPick(point), 10);
    } else {
      EXPECT_EQ(Peer::DrawFrame(Drawer()), 0);
    }
    EXPECT_EQ(m_log.Count("OnDrawInstanceRecord"), c.recordsMet);
    if (c.pick) continue;
    ASSERT_EQ(Peer::PartList().size(), c.recordsMet);
    for (const ToBeDrawPartInstanceInfo& part : Peer::PartList()) {
      const uint32_t k = part.m_PathInfo.m_uIndex;
      EXPECT_EQ(part.m_bVisible, k != 0 || c.mode == 0) << k;
      EXPECT_EQ(part.m_iTreeRow, c.mode == 0 ? -1 : static_cast<int32_t>(k)) << k;
    }
  }
}

TEST_F(FrameTest, TheDefaultColourSwitchColoursEveryPart) {
  ASSERT_NE(OpenSample(), nullptr);
  FitToModels();
  UlvSetDrawWithDefaultColor(m_pView->GetViewStatus(), true);
  const struct {
    uint32_t color;
    bool transparent;
  } colors[] = {{0x11223380u, true}, {0x445566FFu, false}};
  for (const auto& c : colors) {
    UlvSetDefaultFaceColor(m_pView->GetViewStatus(), c.color);
    EXPECT_EQ(Peer::DrawFrame(Drawer()), 0);
    ASSERT_EQ(Peer::PartList().size(), kSampleInstanceRecordNum);
    for (const ToBeDrawPartInstanceInfo& part : Peer::PartList()) {
      EXPECT_EQ(part.m_uColor, c.color & ~0xFFu);
      EXPECT_EQ(part.m_uAlpha, c.color & 0xFFu);
      EXPECT_EQ(part.m_bHasTransparent, c.transparent);
    }
  }
}

// ---------------------------------------------------------------- results

TEST_F(FrameTest, AMissingLevelEntryFailsTheFrameButNotThePick) {
  // The note's default of ten levels: the first frame, with no time booked,
  // asks for level 1, which the records lack.
  ASSERT_NE(OpenSample([](uint32_t key, const SampleModelPositions& at) { SetDrawLevelCount(key, at, 10); }),
            nullptr);
  FitToModels();
  EXPECT_EQ(Peer::DrawFrame(Drawer()), 70);
  EXPECT_TRUE(Peer::PartList().empty());
  EXPECT_TRUE(m_pView->GetDrawTimeInfo().empty());
  // A pick draws the asked level, and a failed walk still ends the pick.
  int32_t point[2] = {kWidth / 2, kHeight / 2};
  ASSERT_TRUE(plat::ValidateWindow(Window()));
  EXPECT_EQ(Drawer().DrawForPick(point), 10);
  EXPECT_TRUE(plat::IsWindowInvalid(Window())) << "the pick invalidates the view";
}

TEST_F(FrameTest, AViewportWithoutHeightGives60AndOneWithoutWidthAPixelScaleOf1) {
  ASSERT_NE(OpenSample(), nullptr);
  FitToModels();
  int32_t point[2] = {0, 0};
  // The host's paint step reads the new client rectangle.
  ASSERT_TRUE(plat::ResizeWindow(Window(), CRect(0, 0, kWidth, 0)));
  m_pView->PreDraw();
  EXPECT_EQ(Drawer().DrawForPick(point), 60);
  ASSERT_TRUE(plat::ResizeWindow(Window(), CRect(0, 0, 0, kHeight)));
  m_pView->PreDraw();
  EXPECT_EQ(Drawer().DrawForPick(point), 1);
}

TEST_F(HookedFrameTest, AFrameOfADegeneratePixelScaleKeepsNoCountOfTheFrameBefore) {
  ASSERT_NE(OpenSample(), nullptr);
  FitToModels();
  plat::UseFakeClock(true, 1000);
  m_log.onCall = [&](const std::string& slot, UlvHookInfo&) {
    if (slot == "OnDrawOverlay") plat::AdvanceFakeClock(3);
  };
  Paint();
  ASSERT_NE(Debug().m_uNodeCount, 0u);
  ASSERT_EQ(Debug().m_uOverlayTime, 3u);
  // A window without width: the frame cannot be drawn, and neither the
  // frame before's counts nor its overlay time stay or pile up.
  ASSERT_TRUE(plat::ResizeWindow(Window(), CRect(0, 0, 0, kHeight)));
  for (int frame = 0; frame < 2; ++frame) {
    SCOPED_TRACE(frame);
    Paint();
    const UlvDrawDebugInfo& debug = Debug();
    EXPECT_EQ(debug.m_uNodeCount, 0u);
    EXPECT_EQ(debug.m_fPixelSize, 0.0f);
    EXPECT_EQ(debug.m_uOverlayTime, 0u);
    EXPECT_EQ(debug.m_uFrameTime, 0u);
  }
  int32_t point[2] = {0, kHeight / 2};
  ASSERT_TRUE(plat::ResizeWindow(Window(), CRect(0, 0, kWidth, kHeight)));
  Paint();
  ASSERT_NE(Debug().m_uNodeCount, 0u);
  ASSERT_TRUE(plat::ResizeWindow(Window(), CRect(0, 0, 0, kHeight)));
  m_pView->PreDraw();
  EXPECT_EQ(Drawer().DrawForPick(point), 1);
  EXPECT_EQ(Debug().m_uNodeCount, 0u);
}

TEST_F(FrameTest, ADegeneratePixelScaleGives1) {
  UlvModelStatus* model = OpenSample();
  ASSERT_NE(model, nullptr);
  TestHostView host;
  ASSERT_EQ(m_pSpace->OpenView(&host, {model}), 0);
  host.m_Projection.Scale(1e-40);
  int32_t point[2] = {50, 50};
  EXPECT_EQ(host.GetOpenGLDraw()->DrawForPick(point), 1);
  EXPECT_EQ(Peer::DrawFrame(*host.GetOpenGLDraw()), 1);
  ASSERT_EQ(m_pSpace->CloseView(host.GetViewStatus()), 0);
}

TEST_F(HookedFrameTest, AThrowingHookEndsTheFrameWith99AndRestoresTheTreePointer) {
  ASSERT_NE(OpenSample(), nullptr);
  ASSERT_NE(OpenSample(), nullptr);
  FitToModels();
  UlvOpenGLDrawAssemblyTree* head = m_pView->GetOpenGLDrawAssemblyTree();
  // Throws while the view shows the other model's tree.
  m_log.onCall = [&](const std::string& slot, UlvHookInfo&) {
    if (slot == "OnBeginDrawInstanceNode" && m_pView->GetOpenGLDrawAssemblyTree() != head) {
      throw std::runtime_error("host");
    }
  };
  int32_t point[2] = {kWidth / 2, kHeight / 2};
  EXPECT_EQ(Drawer().DrawForPick(point), 99);
  EXPECT_EQ(m_pView->GetOpenGLDrawAssemblyTree(), head);
  EXPECT_FALSE(Info().m_bDrawPick);
  m_log.calls.clear();
  Paint();
  EXPECT_EQ(m_pView->GetOpenGLDrawAssemblyTree(), head);
  EXPECT_EQ(m_log.Count("OnDrawFinished"), 1u) << "the frame still ends";
}

TEST_F(FrameTest, DisabledDrawingAndAMissingViewDoNothing) {
  ASSERT_NE(OpenSample(), nullptr);
  FitToModels();
  UlvSetDebugSymbolLevel(m_pView->GetViewStatus(), 5);
  std::multimap<double, UlvSimpleSelection> hits = {{0.5, UlvSimpleSelection()}};
  int32_t point[2] = {kWidth / 2, kHeight / 2};
  Paint();
  EXPECT_TRUE(m_pView->GetDrawTimeInfo().empty());
  EXPECT_EQ(Drawer().DrawForPick(point), 0);
  EXPECT_EQ(Drawer().DrawForSimplePick(point, hits, false), 0);
  EXPECT_TRUE(hits.empty());

  UlvOpenGLDraw detached(nullptr);
  hits.emplace(0.5, UlvSimpleSelection());
  detached.Draw();
  EXPECT_EQ(detached.DrawForPick(point), 1);
  EXPECT_EQ(detached.DrawForSimplePick(point, hits, false), 1);
  EXPECT_TRUE(hits.empty());
}

TEST_F(HookedFrameTest, AViewWithoutModelsBooksNoTimeAndStillTellsItsHooks) {
  Paint();
  EXPECT_TRUE(m_pView->GetDrawTimeInfo().empty());
  EXPECT_EQ(m_log.Count("OnDrawFinished"), 1u);
  std::multimap<double, UlvSimpleSelection> hits;
  int32_t point[2] = {1, 1};
  EXPECT_EQ(Drawer().DrawForSimplePick(point, hits, false), 0);
  EXPECT_TRUE(hits.empty());
  EXPECT_EQ(m_log.Count("OnSimplePickResult"), 1u);
  EXPECT_EQ(Drawer().DrawForSimplePick(point, hits, true), 0);
  EXPECT_EQ(m_log.Count("OnSimplePickResult"), 1u);
  // A hook that stops without default answers with its result's low byte.
  m_log.stops["OnSimplePickResult"] = {false, 0x1234};
  EXPECT_EQ(Drawer().DrawForSimplePick(point, hits, false), 0x34);
}

// ---------------------------------------------------------------- hook chains

TEST_F(HookedFrameTest, TheFramesChainsComeInOrder) {
  ASSERT_NE(OpenSample(), nullptr);
  FitToModels();
  UlvSetDrawLine(m_pView->GetViewStatus(), true);
  Paint();
  // The first frame builds the model's tree.
  ASSERT_GE(m_log.calls.size(), 2u);
  EXPECT_EQ(m_log.calls[1], "OnBuildTreeData");
  std::vector<std::string> expected = {"OnBeginDrawModel", "OnBeginDrawInstanceNode"};
  for (uint32_t i = 0; i < kSampleInstanceRecordNum; ++i) {
    expected.push_back("OnDrawInstanceRecord");
    expected.push_back("OnEndDrawInstanceRecord");
  }
  expected.push_back("OnEndDrawInstanceNode");
  EXPECT_EQ(WalkCalls(m_log), expected);

  // Every slot a frame with the tree shown meets, where it first meets it:
  // the walk, the parts' blocks and elements, the thumbnails, the
  // highlight, the end. (The overlays' slot is the overlays' own.)
  m_pView->SetCurTreeDisp(true);
  m_log.calls.clear();
  Paint();
  std::vector<std::string> first;
  for (const std::string& call : m_log.calls) {
    if (call != "OnDrawOverlay" && std::find(first.begin(), first.end(), call) == first.end()) first.push_back(call);
  }
  EXPECT_EQ(first, (std::vector<std::string>{"OnBeginDrawModel", "OnBeginDrawInstanceNode", "OnDrawInstanceRecord",
                                             "OnEndDrawInstanceRecord", "OnEndDrawInstanceNode", "OnSetupBlockColor",
                                             "OnSetupBlockStipple", "OnSetupElementColor", "OnDrawFaceElement",
                                             "OnDrawEdgeElement", "OnDrawTreeThumbnails", "OnDrawHighlight",
                                             "OnDrawFinished"}));
  EXPECT_EQ(m_log.Count("OnDrawTreeThumbnails"), 1u);
  EXPECT_EQ(WalkCalls(m_log), expected);
  ASSERT_FALSE(m_log.calls.empty());
  EXPECT_EQ(m_log.calls.back(), "OnDrawFinished");
}

TEST_F(HookedFrameTest, EachWalkSlotVetoesItsStep) {
  const struct {
    const char* name;
    const char* slot;
    FrameHookLog::Stop stop;
    int32_t result;
    size_t parts;
    size_t recordsMet;  // OnDrawInstanceRecord calls
    size_t recordsEnded;
  } cases[] = {
      {"the model start ends the model with its result", "OnBeginDrawModel", {false, 7}, 7, 0, 0, 0},
      {"the model start with default goes on", "OnBeginDrawModel", {true, 7}, 0, 4, 4, 4},
      {"the node start ends the node: true", "OnBeginDrawInstanceNode", {false, 1}, 0, 0, 0, 0},
      {"the node start ends the node: false fails", "OnBeginDrawInstanceNode", {false, 0x100}, 70, 0, 0, 0},
      {"a record hook skips the record", "OnDrawInstanceRecord", {false, 0}, 0, 0, 4, 0},
      {"the record's end ends the node", "OnEndDrawInstanceRecord", {false, 0}, 70, 0, 1, 1},
      {"the node's end ends it before its parts", "OnEndDrawInstanceNode", {false, 1}, 0, 0, 4, 4},
      {"the node's end with default goes on", "OnEndDrawInstanceNode", {true, 0}, 0, 4, 4, 4},
  };
  ASSERT_NE(OpenSample(), nullptr);
  FitToModels();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    m_log.calls.clear();
    m_log.stops = {{c.slot, c.stop}};
    EXPECT_EQ(Peer::DrawFrame(Drawer()), c.result);
    EXPECT_EQ(Peer::PartList().size(), c.parts);
    EXPECT_EQ(m_log.Count("OnDrawInstanceRecord"), c.recordsMet);
    EXPECT_EQ(m_log.Count("OnEndDrawInstanceRecord"), c.recordsEnded);
  }
}

TEST_F(HookedFrameTest, TheThumbnailSlotVetoesTheThumbnails) {
  ASSERT_NE(OpenSample(), nullptr);
  FitToModels();
  Paint();  // builds the tree
  m_pView->SetCurTreeDisp(true);
  // The thumbnails mark their areas in the stencil.
  auto marked = [] {
    std::vector<uint8_t> stencil(static_cast<size_t>(kWidth) * kHeight);
    glReadPixels(0, 0, kWidth, kHeight, GL_STENCIL_INDEX, GL_UNSIGNED_BYTE, stencil.data());
    return std::count(stencil.begin(), stencil.end(), 1);
  };
  const struct {
    const char* name;
    bool stops;
    FrameHookLog::Stop stop;
    bool drawn;
  } cases[] = {
      {"no veto", false, {}, true},
      {"a stop with default still draws them", true, {true, 0}, true},
      {"a stop without default skips them", true, {false, 0}, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    m_log.stops.clear();
    if (c.stops) m_log.stops["OnDrawTreeThumbnails"] = c.stop;
    m_log.calls.clear();
    Paint();
    EXPECT_EQ(m_log.Count("OnDrawTreeThumbnails"), 1u);
    EXPECT_EQ(marked() != 0, c.drawn);
  }
}

// ---------------------------------------------------------------- passes

TEST_F(HookedFrameTest, SeveralModelsAreDrawnFarToNearTwiceAndOneOnce) {
  // The second model's root lifted towards the eye.
  UlvModelStatus* far = OpenSample();
  UlvModelStatus* near = OpenSample([](uint32_t key, const SampleModelPositions& at) { LiftRoot(key, at, 5.0f); });
  ASSERT_NE(far, nullptr);
  ASSERT_NE(near, nullptr);
  FitToModels();
  std::vector<UlvModelStatus*> order;
  m_log.onCall = [&](const std::string& slot, UlvHookInfo&) {
    if (slot == "OnBeginDrawModel") order.push_back(Info().m_pModel);
  };
  Paint();
  EXPECT_EQ(order, (std::vector<UlvModelStatus*>{far, near, far, near}));

  ASSERT_EQ(m_pSpace->CloseModel(near), 0);
  order.clear();
  Paint();
  EXPECT_EQ(order, std::vector<UlvModelStatus*>{far});
}

TEST_F(HookedFrameTest, TransparentPartsFollowTheOpaquePartsOfEveryModelFarToNear) {
  // The ground's section half transparent (its block marked as holding a
  // transparent element), the cubes opaque; the second model's root lifted
  // towards the eye, so it is the nearer.
  auto transparentGround = [](uint32_t key, const SampleModelPositions& at) {
    UlvPolyElemData* block = FrameBlockAt<UlvPolyElemData>(key, at.polyElem);
    ASSERT_NE(block, nullptr);
    UlvMemoryBlockPolyElem* record = block->ModifyPolyElem();
    record->GetMTriSectionAt(0)->color.rgba = 0x60806080u;
    record->m_iTransparencyWord = 1;
    StoreBlock(key, at.polyElem);
  };
  UlvModelStatus* far = OpenSample(transparentGround);
  UlvModelStatus* near = OpenSample([&](uint32_t key, const SampleModelPositions& at) {
    transparentGround(key, at);
    LiftRoot(key, at, 5.0f);
  });
  ASSERT_NE(far, nullptr);
  ASSERT_NE(near, nullptr);
  FitToModels();
  // The elements drawn, as runs of (model, transparent pass), and the
  // transparent pass's parts.
  struct Run {
    UlvModelStatus* model;
    bool transparent;
    bool operator==(const Run&) const = default;
  };
  std::vector<Run> runs;
  std::vector<uint32_t> transparentParts;
  m_log.onCall = [&](const std::string& slot, UlvHookInfo&) {
    if (slot != "OnDrawFaceElement") return;
    const Run run{Info().m_pModel, Info().m_bTransparentPass};
    if (runs.empty() || !(runs.back() == run)) runs.push_back(run);
    if (run.transparent) transparentParts.push_back(Info().m_CurrentPart.m_PathInfo.m_uIndex);
  };
  Paint();
  EXPECT_EQ(runs, (std::vector<Run>{{far, false}, {near, false}, {far, true}, {near, true}}));
  EXPECT_EQ(transparentParts, (std::vector<uint32_t>{kSampleInstanceNum, kSampleInstanceNum}));

  // One model draws its transparent parts in its own pass.
  ASSERT_EQ(m_pSpace->CloseModel(near), 0);
  runs.clear();
  m_log.calls.clear();
  Paint();
  EXPECT_EQ(runs, (std::vector<Run>{{far, false}, {far, true}}));
  EXPECT_EQ(m_log.Count("OnBeginDrawModel"), 1u);
}

TEST_F(HookedFrameTest, APickWithinASelectionWalksOnlyTheSelectionsModel) {
  SampleModelPositions at;
  UlvModelStatus* selected = OpenSample({}, &at);
  UlvModelStatus* other = OpenSample();
  ASSERT_NE(selected, nullptr);
  ASSERT_NE(other, nullptr);
  FitToModels();
  std::vector<UlvModelStatus*> walked;
  m_log.onCall = [&](const std::string& slot, UlvHookInfo&) {
    if (slot == "OnBeginDrawModel") walked.push_back(Info().m_pModel);
  };
  int32_t point[2] = {0, 0};
  EXPECT_EQ(Drawer().DrawForPick(point), 10);
  EXPECT_EQ(walked.size(), 2u);

  // The view's tree pointer on the selected model's tree, with a face of
  // its first cube selected.
  UlvOpenGLDrawAssemblyTree* tree = m_pView->GetOpenGLDrawAssemblyTree()->GetTreeOfModel(selected);
  m_pView->SetOpenGLDrawAssemblyTree(tree);
  UlvSelectionBase face;
  face.m_pModel = selected;
  face.m_PathInfo.m_u64PathValue = 1;
  face.m_PathInfo.m_uIndex = 0;
  face.m_u64BlockPosition = at.instance;
  face.m_uKind = eDataObjectFace;
  face.m_u64Id = kSampleFirstFaceId;
  ASSERT_NE(m_pView->GetSelectionManager()->CreateSelection(face), nullptr);
  walked.clear();
  EXPECT_EQ(Drawer().DrawForPick(point), 10);
  EXPECT_EQ(walked, std::vector<UlvModelStatus*>{selected});
  EXPECT_EQ(m_pView->GetOpenGLDrawAssemblyTree(), tree);

  // With the view on the other model's tree the pick walks that model only,
  // misses, and then puts the view on the selection's tree.
  m_pView->SetOpenGLDrawAssemblyTree(tree->GetTreeOfModel(other));
  const uint64_t selections = m_pView->GetSelectionManager()->GetNumSelected();
  walked.clear();
  EXPECT_EQ(Drawer().DrawForPick(point), 10);
  EXPECT_EQ(walked, std::vector<UlvModelStatus*>{other});
  EXPECT_EQ(m_pView->GetOpenGLDrawAssemblyTree(), tree);
  EXPECT_EQ(m_pView->GetSelectionManager()->GetNumSelected(), selections);
}

TEST_F(FrameTest, APickTogglesTheNearestHitOnceOrTwiceByItsKind) {
  SampleModelPositions at;
  UlvModelStatus* model = OpenSample({}, &at);
  ASSERT_NE(model, nullptr);
  FitToModels();
  UlvSetDrawLine(m_pView->GetViewStatus(), true);
  UlvSelectionManager* selection = m_pView->GetSelectionManager();
  const uint32_t topFace = kSampleFirstFaceId + 5;  // the face on axis z at its far side
  const ECoord3 cubeTop(0.5, 0.5, 1.0), groundInside(-0.5, -2.5, 0.0), groundBorder(kSampleGroundMin[0], 0.5, 0.0),
      miss(kSampleGroundMin[0] - 0.5, kSampleGroundMin[1] - 0.5, 0.0);
  // In order: each row picks once, from an empty selection when it says
  // so; a first element also selects its occurrence's tree node.
  const struct {
    const char* name;
    ECoord3 point;
    bool pickRule;
    bool fromEmpty;
    uint32_t kind;  // of the hit; eDataObjectFree for none
    uint64_t id;
    uint32_t record;
    bool elementSelected;
    uint64_t selected;
  } steps[] = {
      {"a face toggles once", cubeTop, false, true, eDataObjectFace, topFace, 0, true, 2},
      {"a miss leaves the selection", miss, false, false, eDataObjectFree, 0, 0, false, 2},
      {"the face again toggles it off", cubeTop, false, false, eDataObjectFace, topFace, 0, false, 1},
      {"a triangle section toggles twice", groundInside, false, true, eDataObjectTriSection, 0, 3, false, 1},
      {"a polyline toggles twice", groundBorder, false, true, eDataObjectPolyline, kSampleGroundPolylineId, 3, false,
       1},
      {"under the pick rule a face toggles twice", cubeTop, true, true, eDataObjectFace, topFace, 0, false, 1},
      {"under the pick rule a miss clears the selection", miss, true, false, eDataObjectFree, 0, 0, false, 0},
  };
  for (const auto& s : steps) {
    SCOPED_TRACE(s.name);
    if (s.fromEmpty) selection->DeleteAllSelection();
    Info().m_bPickRule = s.pickRule;
    int32_t point[2];
    PickPointOf(s.point, point);
    EXPECT_EQ(Drawer().DrawForPick(point), 10);
    const st_PickResult& hit = Info().m_PickResult;
    if (s.kind == eDataObjectFree) {
      EXPECT_GE(hit.m_dDepth, 2.0);
    } else {
      EXPECT_LT(hit.m_dDepth, 2.0);
      EXPECT_EQ(hit.m_Selection.m_uKind, s.kind);
      EXPECT_EQ(hit.m_Selection.m_u64Id, s.id);
      EXPECT_EQ(hit.m_Selection.m_PathInfo.m_uIndex, s.record);
      EXPECT_EQ(hit.m_Selection.m_u64BlockPosition, at.instance);
      EXPECT_EQ(selection->GetSelectedElement(model, hit.m_Selection.m_PathInfo, s.kind, s.id) != nullptr,
                s.elementSelected);
    }
    EXPECT_EQ(selection->GetNumSelected(), s.selected);
  }
}

TEST_F(HookedFrameTest, ASimplePickGivesEveryHitByDepthThroughItsHook) {
  ASSERT_NE(OpenSample(), nullptr);
  FitToModels();
  int32_t point[2];
  PickPointOf(ECoord3(0.5, 0.5, 1.0), point);
  std::multimap<double, UlvSimpleSelection> hits;
  EXPECT_EQ(Drawer().DrawForSimplePick(point, hits, true), 10);
  EXPECT_EQ(m_log.Count("OnSimplePickResult"), 0u);
  // The cube's top, its bottom, then the ground under it.
  std::vector<std::pair<uint32_t, uint64_t>> byDepth;  // kind, id
  for (const auto& [depth, hit] : hits) byDepth.emplace_back(hit.m_uKind, hit.m_u64Id);
  EXPECT_EQ(byDepth, (std::vector<std::pair<uint32_t, uint64_t>>{{eDataObjectFace, kSampleFirstFaceId + 5},
                                                                 {eDataObjectFace, kSampleFirstFaceId + 4},
                                                                 {eDataObjectTriSection, 0}}));
  ASSERT_FALSE(hits.empty());
  const UlvSimpleSelection& nearest = hits.begin()->second;
  EXPECT_EQ(nearest.m_uPathIndex, 0u);
  double world[3];
  ASSERT_TRUE(nearest.GetNearWorldCod(world));
  EXPECT_NEAR(world[0], 0.5, 0.05);
  EXPECT_NEAR(world[1], 0.5, 0.05);
  EXPECT_NEAR(world[2], 1.0, 0.01);  // the grid's step
  EXPECT_EQ(m_pView->GetSelectionManager()->GetNumSelected(), 0u) << "a simple pick selects nothing";

  // The hook sees the same hits, and what it leaves is the answer.
  size_t seen = 0;
  m_log.onHits = [&](std::multimap<double, UlvSimpleSelection>& h) {
    seen = h.size();
    h.erase(std::next(h.begin()), h.end());
  };
  EXPECT_EQ(Drawer().DrawForSimplePick(point, hits, false), 10);
  EXPECT_EQ(seen, byDepth.size());
  ASSERT_EQ(hits.size(), 1u);
  EXPECT_EQ(hits.begin()->second.m_u64Id, kSampleFirstFaceId + 5);
}

// ---------------------------------------------------------------- level of detail

TEST_F(HookedFrameTest, TheLevelFollowsTheFrameTimes) {
  ASSERT_NE(OpenSample([](uint32_t key, const SampleModelPositions& at) { GiveLevels(key, at, 3); }), nullptr);
  FitToModels();
  ASSERT_TRUE(plat::SetPaintHandler(Window(), [this](HWND) { Paint(); }));
  UlvSetFPSKeepMode(20);  // 50 ms a frame
  plat::UseFakeClock(true, 1000);
  uint32_t frameMs = 0;
  m_log.onCall = [&](const std::string& slot, UlvHookInfo&) {
    if (slot == "OnBeginDrawModel") plat::AdvanceFakeClock(frameMs);
  };
  const struct {
    const char* name;
    uint32_t ms;
    bool onIdle;
    uint32_t level;
    double booked;
  } frames[] = {
      {"nothing booked yet: one level coarser, booked twice", 40, false, 1, 80},
      {"below twice the budget: one coarser", 60, false, 1, 120},
      {"past twice the budget: two coarser, booked four times", 120, false, 2, 480},
      {"never past the last level", 40, false, 2, 160},
      {"on idle: the asked level, booked as it took", 40, true, 0, 40},
  };
  size_t booked = 0;
  for (const auto& f : frames) {
    SCOPED_TRACE(f.name);
    frameMs = f.ms;
    if (f.onIdle) {
      Drawer().DrawForOnIdle();
    } else {
      Paint();
    }
    EXPECT_EQ(Debug().m_uLevel, f.level);
    EXPECT_EQ(Drawer().IsDrawnRough(), f.level != 0);
    ASSERT_EQ(m_pView->GetDrawTimeInfo().size(), ++booked);
    EXPECT_EQ(m_pView->GetDrawTimeInfo().back(), f.booked);
  }
  // A pick draws the asked level and books nothing.
  int32_t point[2] = {kWidth / 2, kHeight / 2};
  EXPECT_EQ(Drawer().DrawForPick(point), 10);
  EXPECT_EQ(Debug().m_uLevel, 0u);
  EXPECT_EQ(m_pView->GetDrawTimeInfo().size(), booked);
}

TEST_F(FrameTest, AFrameIsDrawnRoughWhenAnyModelWasDrawnCoarser) {
  // The far model has three levels and, with no time booked, is drawn one
  // coarser; the near one, drawn last, has a single level, drawn as asked.
  ASSERT_NE(OpenSample([](uint32_t key, const SampleModelPositions& at) { GiveLevels(key, at, 3); }), nullptr);
  ASSERT_NE(OpenSample([](uint32_t key, const SampleModelPositions& at) { LiftRoot(key, at, 5.0f); }), nullptr);
  FitToModels();
  Paint();
  EXPECT_EQ(Debug().m_uLevel, 0u) << "the level of the model drawn last";
  EXPECT_TRUE(Drawer().IsDrawnRough());
  ASSERT_EQ(m_pView->GetDrawTimeInfo().size(), 1u);
}

TEST_F(HookedFrameTest, AFinerLevelThanAskedBooksThePlainTime) {
  // Three levels in the records, but a note that knows one: the resolution
  // asks for the last, the budget gives level 0.
  ASSERT_NE(OpenSample([](uint32_t key, const SampleModelPositions& at) {
              GiveLevels(key, at, 3);
              SetDrawLevelCount(key, at, 1);
            }),
            nullptr);
  UlvDataSpace::GetStatus().SetResolutionMode(UlvDataSpaceStatus::eResolutionFull);
  FitToModels();
  UlvSetFPSKeepMode(20);
  plat::UseFakeClock(true, 1000);
  m_log.onCall = [&](const std::string& slot, UlvHookInfo&) {
    if (slot == "OnBeginDrawModel") plat::AdvanceFakeClock(40);
  };
  Paint();
  EXPECT_EQ(Debug().m_uLevel, 0u);
  EXPECT_TRUE(Drawer().IsDrawnRough());
  ASSERT_EQ(m_pView->GetDrawTimeInfo().size(), 1u);
  EXPECT_EQ(m_pView->GetDrawTimeInfo().back(), 40.0);
}

TEST_F(HookedFrameTest, EachStepOfTheFrameBooksItsMilliseconds) {
  ASSERT_NE(OpenSample(), nullptr);
  FitToModels();
  Paint();  // builds the tree
  // Thumbnails without parts in them: the tree's rows show no part.
  m_pView->SetCurTreeDisp(true);
  UlvSetShowAsmTreeMode(m_pView->GetViewStatus(), 0);
  plat::UseFakeClock(true, 1000);
  const struct {
    const char* slot;
    uint32_t UlvDrawDebugInfo::*word;
  } steps[] = {
      {"OnBeginDrawInstanceNode", &UlvDrawDebugInfo::m_uWalkTime},
      {"OnSetupBlockColor", &UlvDrawDebugInfo::m_uPartTime},
      {"OnDrawTreeThumbnails", &UlvDrawDebugInfo::m_uTreeThumbnailTime},
      {"OnDrawHighlight", &UlvDrawDebugInfo::m_uHighlightTime},
  };
  for (const auto& step : steps) {
    SCOPED_TRACE(step.slot);
    m_log.calls.clear();
    m_log.onCall = [&](const std::string& slot, UlvHookInfo&) {
      if (slot == step.slot) plat::AdvanceFakeClock(3);
    };
    EXPECT_EQ(Peer::DrawFrame(Drawer()), 0);
    const uint32_t ms = 3 * static_cast<uint32_t>(m_log.Count(step.slot));
    ASSERT_NE(ms, 0u);
    const UlvDrawDebugInfo& debug = Debug();
    for (const auto& other : steps) EXPECT_EQ(debug.*other.word, other.word == step.word ? ms : 0u) << other.slot;
    EXPECT_EQ(debug.m_uPmiTime, 0u);
    EXPECT_EQ(debug.m_uFrameTime, ms);
    EXPECT_EQ(m_pView->GetDrawTimeInfo().back(), ms);
  }
}

// ---------------------------------------------------------------- damaged trees

TEST_F(FrameTest, ADamagedInstanceTreeFailsTheWalk) {
  const struct {
    const char* name;
    ModelEdit edit;
    int32_t result;
  } trees[] = {
      {"a root linking to itself",
       [](uint32_t key, const SampleModelPositions& at) { LinkRootTo(key, at, at.instance); }, 70},
      {"a child link naming the note", [](uint32_t key, const SampleModelPositions& at) { LinkRootTo(key, at, at.note); },
       70},
      {"a child link naming nothing", [](uint32_t key, const SampleModelPositions& at) { LinkRootTo(key, at, 8); }, 70},
      {"a resolution naming the note",
       [](uint32_t key, const SampleModelPositions& at) {
         ModifyInstances(key, at)->GetInstanceAt(0)->resolutionBlocks[0].firstPosition = at.note;
         StoreBlock(key, at.instance);
       },
       70},
      {"a path as deep as the walk follows",
       [](uint32_t key, const SampleModelPositions& at) {
         AppendInstanceChain(key, at, UlvOpenGLDraw::s_iMaxInstanceDepth - 1);
       },
       0},
      {"a chain of 2000", [](uint32_t key, const SampleModelPositions& at) { AppendInstanceChain(key, at, 2000); }, 70},
      // Both children of every block the next block: a walk that checked
      // only its path would visit the last block 2^40 times.
      {"a chain whose blocks share their children",
       [](uint32_t key, const SampleModelPositions& at) {
         AppendInstanceChain(key, at, 40);
         for (uint64_t position = at.instance; position != 0;) {
           UlvMemoryBlockInstance* block = FrameBlockAt<UlvInstance>(key, position)->ModifyInstance();
           block->m_node.link[2] = block->m_node.link[1];
           const uint64_t next = block->m_node.link[1];
           StoreBlock(key, position);
           position = next;
         }
       },
       70},
  };
  for (const auto& t : trees) {
    SCOPED_TRACE(t.name);
    UlvModelStatus* model = OpenSample(t.edit);
    ASSERT_NE(model, nullptr);
    FitToModels();
    EXPECT_EQ(Peer::DrawFrame(Drawer()), t.result);
    int32_t point[2] = {kWidth / 2, kHeight / 2};
    EXPECT_EQ(Drawer().DrawForPick(point), 10);
    ASSERT_EQ(m_pSpace->CloseModel(model), 0);
  }
}

TEST_F(FrameTest, APartPlacedByANaNMatrixIsNotCollected) {
  ASSERT_NE(OpenSample([](uint32_t key, const SampleModelPositions& at) {
              UlvInstanceData& record = *ModifyInstances(key, at)->GetInstanceAt(0);
              record.matrix[12] = std::numeric_limits<double>::quiet_NaN();
              record.matrixClass = 0;
              StoreBlock(key, at.instance);
            }),
            nullptr);
  FitToModels();
  EXPECT_EQ(Peer::DrawFrame(Drawer()), 0);
  EXPECT_EQ(Peer::PartList().size(), kSampleInstanceRecordNum - 1);
  for (const ToBeDrawPartInstanceInfo& part : Peer::PartList()) EXPECT_NE(part.m_PathInfo.m_uIndex, 0u);
}

}  // namespace
}  // namespace ulv::test
