// Pixels and world points through a view's matrices, the work plane
// parallel to the screen, and fitting a view to its selection or models.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <limits>
#include <vector>

#include "document/data_space.h"
#include "document/eye.h"
#include "document/model_status.h"
#include "document/selection_manager.h"
#include "document/settings.h"
#include "document/view.h"
#include "document/view_status.h"
#include "document/view_transform.h"
#include "platform/window.h"
#include "tests/document/document_fixture.h"
#include "tests/support/hook_doubles.h"
#include "tests/support/render_doubles.h"

namespace ulv {
namespace {

HWND Window(uintptr_t n) { return reinterpret_cast<HWND>(n); }

// A host's view that answers only the three slots the transforms may use,
// from matrices the test gives; every other matrix slot is garbage, so a
// transform reading one would go wrong.
class SlotView : public UlvViewInterface {
 public:
  SlotView(const EMatrix4& mvp, const EMatrix4& inverse, const CRect& viewport)
      : UlvViewInterface(true), m_mvp(mvp), m_inverse(inverse), m_viewport(viewport) {}
  UlvViewInterface* CreateInstance() override { return nullptr; }
  bool UlvIsRotateModelMode() override { return false; }
  void UlvSetRotateModelMode(bool) override {}
  void UlvSetRotateModelCenter(const ECoord3&) override {}
  ECoord3 UlvGetRotateModelCenter() override { return ECoord3(); }
  void UlvAutoScale(const EBox&, double) override {}
  EMatrix4 UlvGetModelviewProjectionMatrix() override { return m_mvp; }
  EMatrix4 UlvGetModelviewProjectionMatrixInv() override { return m_inverse; }
  EMatrix4 UlvGetModelviewMatrix() override { return Garbage(); }
  EMatrix4 UlvGetModelviewMatrixInv() override { return Garbage(); }
  EMatrix4 UlvGetProjectionMatrix() override { return Garbage(); }
  CRect UlvGetViewportRect() override { return m_viewport; }
  bool UlvGetWindowRect(CRect&) override { return false; }
  void UlvRedrawWindow() override {}
  bool UlvIsPerspectiveMode() override { return false; }
  bool UlvGetFrustum(double&, double&, double&, double&, double&, double&) override { return false; }
  void UlvSynchronizeView(UlvViewInterface*) override {}
  void UlvSetViewToEye(UlvEye&) override {}
  void UlvSetEyeToView(const UlvEye&) override {}

 private:
  static EMatrix4 Garbage() {
    EMatrix4 m;
    for (int i = 0; i < 16; ++i) m[i] = 7.0 + i;
    return m;
  }
  EMatrix4 m_mvp;
  EMatrix4 m_inverse;
  CRect m_viewport;
};

// A window view over a registered 200 x 100 window, one unit per pixel:
// the volume is 200 wide and 100 high.
class ViewTransformTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(plat::RegisterWindow(m_window, CRect(0, 0, 200, 100))); }
  void TearDown() override { EXPECT_TRUE(plat::UnregisterWindow(m_window)); }

  // Places the camera: rotation, then translation by move, and the volume.
  void Place(const EMatrix4& rotation, const EVector3& move, double l = -100, double r = 100, double b = -50,
             double t = 50) {
    UlvEye eye;
    eye.m_Rotation = rotation;
    eye.m_Translation.Translate(move);
    eye.m_dLeft = l, eye.m_dRight = r, eye.m_dBottom = b, eye.m_dTop = t;
    eye.m_dNear = -1000, eye.m_dFar = 1000;
    m_view.UlvSetEyeToView(eye);
  }
  // The direction from the scene towards the viewer, in world coordinates.
  EVector3 TowardsViewer() { return EVector3(0, 0, 1) * m_view.UlvGetModelviewMatrixInv(); }

  HWND m_window = Window(0x8100);
  UlvView m_view{m_window, true};
};

struct RotationCase {
  const char* name;
  EMatrix4 rotation;
};

RotationCase Rotations(int i) {
  EMatrix4 m;
  switch (i) {
    case 0: return {"none", m};
    case 1: return {"about x", m.RotateX(0.5)};
    case 2: return {"about y, past a quarter turn", m.RotateY(-2.0)};
    case 3: return {"about a skew axis", m.Rotate(1.2, EVector3(1, 2, 3))};
    default: return {"turned over", m.RotateX(3.0).RotateZ(0.7)};
  }
}
constexpr int kRotationNum = 5;

TEST_F(ViewTransformTest, TheCentreOfTheVolumeIsTheCentreOfTheViewport) {
  Place(EMatrix4(), EVector3(0, 0, 0));
  EXPECT_EQ(UlvWorldToScreen(&m_view, ECoord3(0, 0, 0)), CPoint(100, 50));
  EXPECT_EQ(UlvWorldToScreen(&m_view, ECoord3(-100, 50, 7)), CPoint(0, 0));
  EXPECT_EQ(UlvWorldToScreen(&m_view, ECoord3(-99.5, -49.5, 0)), CPoint(0, 99));  // truncated
  // An off-centre volume and a moved camera: the volume's centre still maps
  // to the viewport's.
  // (Binary fractions throughout, so the centre is exact.)
  Place(EMatrix4(), EVector3(-5, 3, 0), -64, 192, -32, 96);
  EXPECT_EQ(UlvWorldToScreen(&m_view, ECoord3(69, 29, -3)), CPoint(100, 50));
}

TEST_F(ViewTransformTest, ScreenToWorldFindsThePointOfThePlaneAtAPixel) {
  const ECoord3 points[] = {ECoord3(0, 0, 0), ECoord3(30.25, -12.5, 4), ECoord3(-41, 17.75, -20)};
  for (int i = 0; i < kRotationNum; ++i) {
    const RotationCase rotation = Rotations(i);
    SCOPED_TRACE(rotation.name);
    Place(rotation.rotation, EVector3(0, 0, 0));
    for (const ECoord3& p : points) {
      const CPoint pixel = UlvWorldToScreen(&m_view, p);
      // The plane through p parallel to the screen: its point at the pixel is
      // p up to the truncation to whole pixels (one unit each way).
      EPlaneUV facing = UlvCreateTempWorkPlane(&m_view);
      facing.SetOrigin(p);
      ECoord3 found(1e9, 1e9, 1e9);
      ASSERT_TRUE(UlvScreenToWorld(&m_view, pixel, found, facing));
      EXPECT_LE(found.Distance(p), std::sqrt(2.0) + 1e-9);
      // A plane tilted by 45 degrees: the point found lies on it and shows at
      // the pixel.
      EPlaneUV tilted;
      tilted.SetOrigin(p);
      tilted.SetUV(facing.GetU(), facing.GetV() + facing.GetNormal() * facing.GetV().Length());
      ASSERT_TRUE(UlvScreenToWorld(&m_view, pixel, found, tilted));
      EXPECT_NEAR(tilted.GetNormal() % (found - p), 0.0, 1e-9);
      const CPoint back = UlvWorldToScreen(&m_view, found);
      EXPECT_LE(std::abs(back.x - pixel.x), 1);
      EXPECT_LE(std::abs(back.y - pixel.y), 1);
    }
  }
}

TEST_F(ViewTransformTest, TheWorkPlaneFacesTheViewer) {
  for (int i = 0; i < kRotationNum; ++i) {
    const RotationCase rotation = Rotations(i);
    SCOPED_TRACE(rotation.name);
    Place(rotation.rotation, EVector3(3, -4, 5));
    const EPlaneUV plane = UlvCreateTempWorkPlane(&m_view);
    EXPECT_NEAR(plane.GetNormal() % TowardsViewer(), 1.0, 1e-12);
    // Its axes are the device axes: half the volume's width and height.
    EXPECT_NEAR(plane.GetU().Length(), 100.0, 1e-9);
    EXPECT_NEAR(plane.GetV().Length(), 50.0, 1e-9);
  }
}

TEST_F(ViewTransformTest, NoPointWithoutAPlaneAViewportOrUsableMatrices) {
  Place(Rotations(3).rotation, EVector3(0, 0, 0));
  const ECoord3 untouched(1, 2, 3);
  ECoord3 out = untouched;
  // Edge-on: the plane holds the viewing direction.
  const EPlaneUV facing = UlvCreateTempWorkPlane(&m_view);
  EPlaneUV edgeOn;
  edgeOn.SetUV(facing.GetU(), facing.GetNormal());
  EXPECT_FALSE(UlvScreenToWorld(&m_view, CPoint(10, 10), out, edgeOn));
  EXPECT_EQ(out.x, untouched.x);

  const EMatrix4 mvp = m_view.UlvGetModelviewProjectionMatrix();
  const EMatrix4 inverse = m_view.UlvGetModelviewProjectionMatrixInv();
  EMatrix4 zero;
  zero.SetZero();
  EMatrix4 nan;
  for (int i = 0; i < 16; ++i) nan[i] = std::numeric_limits<double>::quiet_NaN();
  const struct {
    const char* name;
    EMatrix4 mvp, inverse;
    CRect viewport;
  } cases[] = {
      {"no width", mvp, inverse, CRect(5, 0, 5, 100)},
      {"no height", mvp, inverse, CRect(0, 7, 200, 7)},
      {"a singular matrix", zero, zero, CRect(0, 0, 200, 100)},
      {"a non-finite matrix", nan, nan, CRect(0, 0, 200, 100)},
      {"a non-finite inverse", mvp, nan, CRect(0, 0, 200, 100)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    SlotView view(c.mvp, c.inverse, c.viewport);
    EXPECT_FALSE(UlvScreenToWorld(&view, CPoint(10, 10), out, facing));
    EXPECT_EQ(out.x, untouched.x);
    EXPECT_EQ(out.z, untouched.z);
  }

  // A null view.
  EXPECT_FALSE(UlvScreenToWorld(nullptr, CPoint(), out, facing));
  EXPECT_EQ(UlvWorldToScreen(nullptr, ECoord3(1, 1, 1)), CPoint(0, 0));
  const EPlaneUV plain = UlvCreateTempWorkPlane(nullptr);
  EXPECT_EQ(plain.GetOrigin().x, 0.0);
  EXPECT_EQ(plain.GetU().x, 1.0);
  EXPECT_EQ(plain.GetV().y, 1.0);
  EXPECT_EQ(plain.GetNormal().z, 1.0);
}

TEST_F(ViewTransformTest, PixelsFarOutsideSaturateAndNanGivesZero) {
  Place(EMatrix4(), EVector3(0, 0, 0));
  constexpr int32_t kMin = std::numeric_limits<int32_t>::min();
  constexpr int32_t kMax = std::numeric_limits<int32_t>::max();
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const struct {
    const char* name;
    ECoord3 world;
    CPoint pixel;
  } cases[] = {
      {"far right and below", ECoord3(1e12, -1e12, 0), CPoint(kMax, kMax)},
      {"far left and above", ECoord3(-1e12, 1e12, 0), CPoint(kMin, kMin)},
      {"just inside the range", ECoord3(2.1e9, 0, 0), CPoint(2100000100, 50)},
      {"just past it", ECoord3(2.2e9, 0, 0), CPoint(kMax, 50)},
      {"not a number", ECoord3(nan, 0, 0), CPoint(0, 0)},
      {"infinite, which no matrix maps to a number", ECoord3(std::numeric_limits<double>::infinity(), 0, 0),
       CPoint(0, 0)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(UlvWorldToScreen(&m_view, c.world), c.pixel);
  }
}

TEST_F(ViewTransformTest, AHostViewAnsweringThreeSlotsGivesTheSameResults) {
  Place(Rotations(4).rotation, EVector3(8, 1, -2), -70, 130, -40, 60);
  SlotView host(m_view.UlvGetModelviewProjectionMatrix(), m_view.UlvGetModelviewProjectionMatrixInv(),
                m_view.UlvGetViewportRect());
  const EPlaneUV mine = UlvCreateTempWorkPlane(&m_view);
  const EPlaneUV theirs = UlvCreateTempWorkPlane(&host);
  EXPECT_EQ(mine.GetOrigin().Distance(theirs.GetOrigin()), 0.0);
  EXPECT_EQ((mine.GetNormal() - theirs.GetNormal()).Length(), 0.0);
  for (const ECoord3& p : {ECoord3(1, 2, 3), ECoord3(-60, 20, 9)}) {
    const CPoint pixel = UlvWorldToScreen(&m_view, p);
    EXPECT_EQ(UlvWorldToScreen(&host, p), pixel);
    ECoord3 a, b;
    ASSERT_TRUE(UlvScreenToWorld(&m_view, pixel, a, mine));
    ASSERT_TRUE(UlvScreenToWorld(&host, pixel, b, mine));
    EXPECT_EQ(a.Distance(b), 0.0);
  }
}

// ---------------------------------------------------------------- auto-scale

// A host's view that writes down each fit it is asked for, with the scene
// box it had at that moment.
class FittingView : public SlotView {
 public:
  struct Fit {
    EBox box;
    double scale;
    EBox sceneBox;
  };
  FittingView() : SlotView(EMatrix4(), EMatrix4(), CRect(0, 0, 200, 100)) {}
  void UlvAutoScale(const EBox& box, double scale) override { fits.push_back({box, scale, GetSceneBox()}); }

  std::vector<Fit> fits;
};

// A view action that supplies a box to UlvCalcMMBox, answering as told.
class BoxAction : public test::NullViewAction {
 public:
  BoxAction(int* calls, bool answer) : m_pCalls(calls), m_bAnswer(answer) {}
  UlvViewAction* CreateForView(UlvViewActionInfo&) override { return new BoxAction(m_pCalls, m_bAnswer); }
  void OnCalcMMBox(UlvViewActionInfo& info) override {
    ++*m_pCalls;
    const float box[6] = {-2, -2, -2, 2, 2, 2};
    std::memcpy(static_cast<UlvMMBox*>(info.m_pExtra)->v, box, sizeof box);
    info.m_bContinue = info.m_bDoDefault = false;
    info.SetBoolResult(m_bAnswer);
  }

 private:
  int* m_pCalls;
  bool m_bAnswer;
};

// The sample model's root box: the three cubes over [0, 5] x [0, 1] x [0, 1]
// on the ground square over [-1, 6] x [-3, 4] at z = 0.
const EBox kSampleBox(ECoord3(-1, -3, 0), ECoord3(6, 4, 1));

void ExpectBox(const EBox& got, const EBox& want) {
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(got.GetMin()[i], want.GetMin()[i]) << "min " << i;
    EXPECT_EQ(got.GetMax()[i], want.GetMax()[i]) << "max " << i;
  }
}

class AutoScaleTest : public test::DocumentTest {
 protected:
  void SetUp() override { ASSERT_EQ(m_pSpace->OpenView(&m_view, {}), 0); }
  void TearDown() override {
    test::DocumentTest::TearDown();
    UlvSetSimpleMode(0);
    UlvSetCaptureMode(false);
    UlvSetDebugSymbolLevel(nullptr, 1);
  }

  // The sample model written at name and opened into view.
  UlvModelStatus* OpenSample(const char* name, UlvViewInterface& view, test::SampleModelPositions* at = nullptr) {
    return Open(WriteSample(name, at), {view.GetViewStatus()});
  }
  // Writes six floats over the root instance block's box in the file.
  static void PatchRootBox(const CString& path, uint64_t instance, const float (&box)[6]) {
    std::fstream file(path.GetString(), std::ios::in | std::ios::out | std::ios::binary);
    file.seekp(static_cast<std::streamoff>(instance + 16 + 40));  // the record's data, then the head's box
    for (float f : box) {
      uint32_t bits = 0;
      std::memcpy(&bits, &f, sizeof bits);
      for (int i = 0; i < 4; ++i) file.put(static_cast<char>(bits >> (8 * i)));
    }
    ASSERT_TRUE(file.good());
  }

  test::RenderDoubles m_doubles;  // before the views, which make their overlay at once
  FittingView m_view;
};

TEST_F(AutoScaleTest, TheMarginFollowsTheSimpleAndCaptureModes) {
  ASSERT_NE(OpenSample("sample.ulv", m_view), nullptr);
  const struct {
    int32_t simple;
    bool capture;
    double margin;
  } cases[] = {{0, false, 1.2}, {1, false, 3}, {2, false, 3}, {3, false, 1.2},
               {1, true, 1.2},  {2, true, 1.2}, {0, true, 1.2}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "simple " << c.simple << (c.capture ? " with capture" : ""));
    UlvSetSimpleMode(c.simple);
    UlvSetCaptureMode(c.capture);
    m_view.fits.clear();
    UlvAutoScale(&m_view, true, nullptr);
    ASSERT_EQ(m_view.fits.size(), 1u);
    EXPECT_EQ(m_view.fits[0].scale, c.margin);
    ExpectBox(m_view.fits[0].box, kSampleBox);  // nothing selected, no box: the models'
    ExpectBox(m_view.GetSceneBox(), kSampleBox);
  }
  // Without scaling only the scene box is set.
  m_view.SetSceneBox(EBox());
  m_view.fits.clear();
  UlvAutoScale(&m_view, false, nullptr);
  EXPECT_TRUE(m_view.fits.empty());
  ExpectBox(m_view.GetSceneBox(), kSampleBox);
}

TEST_F(AutoScaleTest, AWindowViewIsFittedToTheModels) {
  const HWND window = Window(0x8200);
  ASSERT_TRUE(plat::RegisterWindow(window, CRect(0, 0, 200, 100)));
  UlvView view(window, false);
  ASSERT_NE(OpenSample("sample.ulv", view), nullptr);
  UlvAutoScale(&view, true, nullptr);
  // Extents 7 x 7 x 1 in a window twice as wide as high, margin 1.2.
  double l, r, b, t, n, f;
  view.GetOrtho(l, r, b, t, n, f);
  EXPECT_DOUBLE_EQ(r, 8.4);
  EXPECT_DOUBLE_EQ(l, -8.4);
  EXPECT_DOUBLE_EQ(t, 4.2);
  EXPECT_DOUBLE_EQ(n, -0.5);
  // The box's centre is at the centre of the viewport.
  EXPECT_EQ(UlvWorldToScreen(&view, kSampleBox.GetCenter()), CPoint(100, 50));
  ExpectBox(view.GetSceneBox(), kSampleBox);
  m_pSpace->CloseAllView();
  EXPECT_TRUE(plat::UnregisterWindow(window));
}

TEST_F(AutoScaleTest, NothingAtLevelFiveWithoutAStatusOrWithoutModels) {
  m_view.SetSceneBox(EBox(ECoord3(0, 0, 0), ECoord3(9, 9, 9)));
  UlvAutoScale(&m_view, true, nullptr);  // no model
  FittingView unopened;
  UlvAutoScale(&unopened, true, nullptr);
  UlvAutoScale(nullptr, true, nullptr);
  EXPECT_TRUE(unopened.fits.empty());
  EXPECT_TRUE(unopened.GetSceneBox().IsEmpty());

  // A model without a key owner has no box to give.
  UlvModelStatus keyless;
  m_view.GetViewStatus()->GetModel().insert(&keyless);
  UlvAutoScale(&m_view, true, nullptr);
  m_view.GetViewStatus()->GetModel().erase(&keyless);

  ASSERT_NE(OpenSample("sample.ulv", m_view), nullptr);
  UlvSetDebugSymbolLevel(m_view.GetViewStatus(), 5);
  UlvAutoScale(&m_view, true, nullptr);
  EXPECT_TRUE(m_view.fits.empty());
  EXPECT_EQ(m_view.GetSceneBox().GetMax().x, 9.0);
  UlvSetDebugSymbolLevel(m_view.GetViewStatus(), 4);
  UlvAutoScale(&m_view, true, nullptr);
  EXPECT_EQ(m_view.fits.size(), 1u);
}

TEST_F(AutoScaleTest, TheSelectionOrTheGivenBoxIsFittedAndTheSceneKeepsTheModels) {
  test::SampleModelPositions at;
  UlvModelStatus* model = OpenSample("sample.ulv", m_view, &at);
  ASSERT_NE(model, nullptr);
  // Tree node k + 1 is the root instance block's record k, with no box of
  // its own.
  m_doubles.trees.nodes[model] = {{}, {{1, 0}, "A"}, {{2, 1}, "B"}, {{3, 2}, "C"}};
  UlvSelectionBase face;
  face.m_pModel = model;
  face.m_PathInfo = {3, 2};
  face.m_u64BlockPosition = at.instance;
  face.m_uKind = eDataObjectFace;
  face.m_u64Id = 1;
  ASSERT_NE(m_view.GetSelectionManager()->CreateSelection(face), nullptr);

  // The third cube lies over [4, 5] on x.
  UlvAutoScale(&m_view, true, nullptr);
  ASSERT_EQ(m_view.fits.size(), 1u);
  const EBox cube(ECoord3(4, 0, 0), ECoord3(5, 1, 1));
  ExpectBox(m_view.fits[0].box, cube);
  ExpectBox(m_view.fits[0].sceneBox, cube);  // the scene box while fitting
  ExpectBox(m_view.GetSceneBox(), kSampleBox);

  // A box given wins over the selection.
  UlvMMBox given(nullptr);
  given.Grow(1, 2, 3);
  given.Grow(4, 5, 6);
  UlvAutoScale(&m_view, true, &given);
  ASSERT_EQ(m_view.fits.size(), 2u);
  ExpectBox(m_view.fits[1].box, EBox(ECoord3(1, 2, 3), ECoord3(4, 5, 6)));
  ExpectBox(m_view.GetSceneBox(), kSampleBox);
  // An empty box given falls back to the models.
  UlvMMBox empty(nullptr);
  UlvAutoScale(&m_view, true, &empty);
  ExpectBox(m_view.fits.back().box, kSampleBox);
}

TEST_F(AutoScaleTest, AViewActionHookMaySupplyTheBox) {
  int calls = 0;
  for (bool answer : {true, false}) {
    SCOPED_TRACE(answer ? "the hook answers true" : "the hook answers false");
    m_pSpace->SetViewAction({new BoxAction(&calls, answer)});
    FittingView view;  // clones the hook
    ASSERT_EQ(m_pSpace->OpenView(&view, {}), 0);
    ASSERT_NE(OpenSample(answer ? "a.ulv" : "b.ulv", view), nullptr);
    calls = 0;
    UlvAutoScale(&view, true, nullptr);
    EXPECT_EQ(calls, 1);
    ASSERT_EQ(view.fits.size(), 1u);
    ExpectBox(view.fits[0].box, answer ? EBox(ECoord3(-2, -2, -2), ECoord3(2, 2, 2)) : kSampleBox);
    // Given a box, the hook is not asked.
    UlvMMBox given(nullptr);
    given.Grow(0, 0, 0);
    UlvAutoScale(&view, true, &given);
    EXPECT_EQ(calls, 1);
    m_pSpace->CloseAllView();
    m_pSpace->CloseAllModel();
  }
  m_pSpace->SetViewAction({});
}

TEST_F(AutoScaleTest, AModelWithADamagedOrEmptyRootBoxCountsForNothing) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float inf = std::numeric_limits<float>::infinity();
  const struct {
    const char* name;
    const char* file;
    float box[6];
  } damaged[] = {
      {"not a number", "nan", {-100, nan, 0, 100, 4, 1}},
      {"infinite", "inf", {-100, -3, -inf, 100, 4, 1}},
      {"empty", "empty", {50, -3, 0, 10, 4, 1}},
  };
  for (const auto& d : damaged) {
    SCOPED_TRACE(d.name);
    test::SampleModelPositions at;
    const CString path = WriteSample(std::string(d.file) + ".ulv", &at);
    PatchRootBox(path, at.instance, d.box);
    ASSERT_NE(Open(path, {m_view.GetViewStatus()}), nullptr);
    // Alone it gives no box: nothing is fitted.
    m_view.fits.clear();
    UlvAutoScale(&m_view, true, nullptr);
    EXPECT_TRUE(m_view.fits.empty());
    // Beside a sound model only that model's box counts.
    ASSERT_NE(OpenSample((std::string(d.file) + "-sound.ulv").c_str(), m_view), nullptr);
    UlvAutoScale(&m_view, true, nullptr);
    ASSERT_EQ(m_view.fits.size(), 1u);
    ExpectBox(m_view.fits[0].box, kSampleBox);
    ExpectBox(m_view.GetSceneBox(), kSampleBox);
    m_pSpace->CloseAllModel();
  }
}

}  // namespace
}  // namespace ulv
