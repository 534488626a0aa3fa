// Views: the window view's camera and frame set-up, the view interface's
// hook clones, symbols, draw-time window, snapshot and undo.
#include <GL/gl.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <set>
#include <vector>

#include "document/data_space.h"
#include "document/eye.h"
#include "document/model_status.h"
#include "document/selection_manager.h"
#include "document/symbol.h"
#include "document/view.h"
#include "document/view_status.h"
#include "platform/window.h"
#include "tests/support/gl_fixture.h"
#include "tests/support/hook_doubles.h"
#include "tests/support/render_doubles.h"

namespace ulv {
namespace {

// Makes a handle out of a plain number. It names a window once plat::RegisterWindow has been given
// it, and each test that registers one uses its own number.
HWND Window(uintptr_t n) { return reinterpret_cast<HWND>(n); }

// The planes stand in the argument order of GetOrtho and SetOrtho, so a braced list reads like a
// SetOrtho call.
struct Volume {
  double l, r, b, t, n, f;
};

Volume OrthoOf(const UlvView& view) {
  Volume v{};
  view.GetOrtho(v.l, v.r, v.b, v.t, v.n, v.f);
  return v;
}

// EXPECT_DOUBLE_EQ accepts a difference of up to four units in the last place, which leaves room
// for rounding in computed planes.
void ExpectVolume(const Volume& got, const Volume& want) {
  EXPECT_DOUBLE_EQ(got.l, want.l);
  EXPECT_DOUBLE_EQ(got.r, want.r);
  EXPECT_DOUBLE_EQ(got.b, want.b);
  EXPECT_DOUBLE_EQ(got.t, want.t);
  EXPECT_DOUBLE_EQ(got.n, want.n);
  EXPECT_DOUBLE_EQ(got.f, want.f);
}

// Taking the array by reference fixes its length at 16, so an array of another length does not
// compile.
void ExpectMatrix(const EMatrix4& got, const double (&want)[16]) {
  for (int i = 0; i < 16; ++i) EXPECT_DOUBLE_EQ(got[i], want[i]) << "element " << i;
}

// ---------------------------------------------------------------- camera

TEST(ViewCameraTest, ANewWindowViewAndTheVolumeClamps) {
  // The window is null and the second argument makes the view detached, so the camera is tested
  // here without a platform window or a view status.
  UlvView view(nullptr, true);
  ExpectVolume(OrthoOf(view), {-100, 100, -100, 100, -10000, 10000});
  const double identity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
  ExpectMatrix(view.UlvGetModelviewMatrix(), identity);
  // The scene box starts as the unit cube from 0 to 1, which PreDraw later uses for the depth.
  EXPECT_EQ(view.GetSceneBox().GetMax().x, 1.0);
  EXPECT_EQ(view.GetSceneBox().GetMin().z, 0.0);
  EXPECT_EQ(view.GetViewStatus(), nullptr);  // detached
  EXPECT_FALSE(view.UlvIsPerspectiveMode());

  // SetOrtho keeps each extent between 1e-4 and 1e7. Width and height are adjusted about their
  // centre, and that centre is held within 1e7: 2e7 to 5e7 has its centre at 3.5e7, which becomes
  // 1e7, and the width of 3e7 becomes 1e7, giving 5e6 to 1.5e7. Depth is adjusted from the near
  // plane instead: -3e7 to 3e7 keeps -3e7 and ends at -2e7.
  const struct {
    const char* name;
    Volume given;
    Volume stored;
  } cases[] = {
      {"a point grows to the least extent", {0, 0, 0, 0, 5, 5}, {-5e-5, 5e-5, -5e-5, 5e-5, 5, 5 + 1e-4}},
      {"a huge width is cut about its centre", {-1e9, 1e9, -1, 1, 0, 1}, {-5e6, 5e6, -1, 1, 0, 1}},
      {"a far centre is brought to 1e7", {2e7, 5e7, 3e7, 6e7, 0, 1}, {5e6, 1.5e7, 5e6, 1.5e7, 0, 1}},
      {"a deep volume keeps its near", {-1, 1, -1, 1, -3e7, 3e7}, {-1, 1, -1, 1, -3e7, -2e7}},
      {"an ordinary volume is kept", {-3, 5, -2, 4, -7, 9}, {-3, 5, -2, 4, -7, 9}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    view.SetOrtho(c.given.l, c.given.r, c.given.b, c.given.t, c.given.n, c.given.f);
    ExpectVolume(OrthoOf(view), c.stored);
  }
}

TEST(ViewCameraTest, EyesSaveAndRestoreTheCamera) {
  UlvView view(nullptr, true);
  view.SetOrtho(-3, 5, -2, 4, -7, 9);
  // Gives the camera a rotation, so that the eye saved below carries more than identity matrices.
  view.RotateTest();
  UlvEye eye;
  EXPECT_FALSE(eye.IsValid());
  view.UlvSetViewToEye(eye);
  EXPECT_TRUE(eye.IsValid());
  EXPECT_EQ(eye.m_dTop, 4.0);
  EXPECT_EQ(eye.m_dNear, -7.0);

  UlvView other(nullptr, true);
  other.UlvSetEyeToView(UlvEye());  // six zeros: ignored
  ExpectVolume(OrthoOf(other), {-100, 100, -100, 100, -10000, 10000});
  other.UlvSetEyeToView(eye);
  ExpectVolume(OrthoOf(other), {-3, 5, -2, 4, -7, 9});
  UlvEye back;
  // A full round trip: the eye goes from one view into another and is read back, and must still
  // compare equal.
  other.UlvSetViewToEye(back);
  EXPECT_TRUE(back == eye);
  // The modelview follows the eye's rotation at once.
  EXPECT_TRUE(other.UlvGetModelviewMatrix().IsSameMatrix(eye.m_Rotation * eye.m_Translation, 0.0));
  // Guards the check above against passing trivially with an unrotated camera.
  EXPECT_FALSE(other.UlvGetModelviewMatrix().IsSameMatrix(EMatrix4(), 1e-3));
}

TEST(ViewCameraTest, EyeEqualityCountsNanPairsAsEqual) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  UlvEye a;
  UlvEye b;
  EXPECT_TRUE(a == b);
  a.m_dFar = nan;
  EXPECT_TRUE(a == b);  // NaN against 0: neither less nor greater
  // Matrix elements follow the same comparison as the planes, so a NaN there does not make the
  // eyes differ either.
  a.m_Rotation[5] = nan;
  EXPECT_TRUE(a == b);
  // A real difference still counts although NaNs remain in other members; they do not hide it.
  a.m_dLeft = -1;
  EXPECT_TRUE(a != b);
  a.m_dLeft = 0;
  a.m_Translation[12] = 2;
  EXPECT_FALSE(a == b);
  a.Initialize();
  EXPECT_TRUE(a == b);
}

TEST(ViewCameraTest, AutoScaleFitsABoxToTheViewport) {
  const struct {
    const char* name;
    CRect client;
    Volume volume;
  } cases[] = {
      // Box extents 4 x 1 x 2 at scale 1.5.
      {"wider than the window per pixel", {0, 0, 200, 100}, {-3, 3, -1.5, 1.5, -1, 1}},
      {"a zero height counts as 2", {0, 0, 200, 0}, {-75, 75, -0.75, 0.75, -1, 1}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The same handle serves each case, so the window has to be unregistered at the end of the
    // pass before it can be registered with the next client area.
    const HWND window = Window(0x5100);
    ASSERT_TRUE(plat::RegisterWindow(window, c.client));
    // Clears the pending repaint, so the invalid state found further down must come from
    // UlvAutoScale.
    ASSERT_TRUE(plat::ValidateWindow(window));
    UlvView view(window, true);
    // Deliberately not the box's centre, which is (2, 0.5, 1).
    view.UlvSetRotateModelCenter(ECoord3(1, 1, 1));
    view.UlvAutoScale(EBox(ECoord3(0, 0, 0), ECoord3(4, 1, 2)), 1.5);
    ExpectVolume(OrthoOf(view), c.volume);
    // The box's centre went to the eye origin, and the eye-space centre
    // follows.
    const ECoord3 centre = ECoord3(2, 0.5, 1) * view.UlvGetModelviewMatrix();
    EXPECT_DOUBLE_EQ(centre.x, 0.0);
    EXPECT_DOUBLE_EQ(centre.y, 0.0);
    EXPECT_DOUBLE_EQ(centre.z, 0.0);
    // Fitting also stores the client area as the viewport; it was not set by hand.
    EXPECT_EQ(view.UlvGetViewportRect(), c.client);
    EXPECT_TRUE(plat::IsWindowInvalid(window));
    ASSERT_TRUE(plat::UnregisterWindow(window));
  }
}

TEST(ViewCameraTest, RotateCentreAndWindowRectangles) {
  const HWND window = Window(0x5200);
  ASSERT_TRUE(plat::RegisterWindow(window, CRect(0, 0, 30, 20)));
  // The window rectangle is kept apart from the client rectangle, and the two differ here so that
  // a mix-up would show.
  ASSERT_TRUE(plat::SetWindowRect(window, CRect(5, 6, 40, 30)));
  UlvView view(window, true);
  CRect rect;
  ASSERT_TRUE(view.UlvGetWindowRect(rect));
  EXPECT_EQ(rect, CRect(5, 6, 40, 30));
  EXPECT_EQ(view.RecalcViewport(), CRect(0, 0, 30, 20));
  EXPECT_EQ(view.UlvGetViewportRect(), CRect());  // RecalcViewport stores nothing
  view.UlvSetRotateModelCenter(ECoord3(1, 2, 3));
  EXPECT_EQ(view.UlvGetRotateModelCenter().y, 2.0);
  // Setting the rotate centre stored the viewport, which RecalcViewport had only returned.
  EXPECT_EQ(view.UlvGetViewportRect(), CRect(0, 0, 30, 20));

  UlvView windowless(nullptr, true);
  EXPECT_FALSE(windowless.UlvGetWindowRect(rect));
  windowless.UlvRedrawWindow();  // nothing to repaint
  EXPECT_TRUE(plat::UnregisterWindow(window));
  // The view still holds the handle, but it names no window any more, so the call has to fail
  // instead of returning the old rectangle.
  EXPECT_FALSE(view.UlvGetWindowRect(rect));
}

// ---------------------------------------------------------------- the frame set-up

class ViewPreDrawTest : public test::GlFixture {};

TEST_F(ViewPreDrawTest, FitsTheVolumeToTheWindowAndLoadsMatricesAndLight) {
  const HWND window = Window(0x6100);
  ASSERT_TRUE(plat::RegisterWindow(window, CRect(0, 0, 200, 100)));
  UlvView view(window, true);
  // Depth, traced: the cube's z range 0 to 1 grows by 100 at both ends to -100 to 101, then by
  // half of that length, 100.5, at both ends. That gives -200.5 to 201.5.
  view.PreDraw();
  // Aspect 2: the vertical extent stays, the horizontal one doubles; the
  // unit cube's depth with 100 units and half the depth again each side.
  ExpectVolume(OrthoOf(view), {-200, 200, -100, 100, -200.5, 201.5});

  double projection[16];
  double modelview[16];
  glGetDoublev(GL_PROJECTION_MATRIX, projection);
  glGetDoublev(GL_MODELVIEW_MATRIX, modelview);
  // The near and far values are eye-space z coordinates, not distances in front of the eye, which
  // is why element 14 is +(f + n) / (f - n). With f - n = 402 and f + n = 1, z = 201.5 maps to
  // (-403 + 1) / 402 = -1, the front of the depth range, and z = -200.5 maps to 1.
  const double f = 201.5, n = -200.5;
  const double want[16] = {2.0 / 400, 0, 0, 0, 0, 2.0 / 200, 0, 0, 0, 0, -2 / (f - n), 0, 0, 0, (f + n) / (f - n), 1};
  for (int i = 0; i < 16; ++i) {
    EXPECT_FLOAT_EQ(static_cast<float>(projection[i]), static_cast<float>(want[i])) << i;  // GL keeps floats
    EXPECT_DOUBLE_EQ(view.UlvGetProjectionMatrix()[i], want[i]) << i;
    // Indices 0, 5, 10 and 15 are the diagonal, so this expects the identity of a camera that was
    // not turned.
    EXPECT_EQ(modelview[i], (i % 5 == 0) ? 1.0 : 0.0) << i;
  }
  const EMatrix4 product = view.UlvGetModelviewProjectionMatrix() * view.UlvGetModelviewProjectionMatrixInv();
  EXPECT_TRUE(product.IsSameMatrix(EMatrix4(), 1e-12));

  GLfloat position[4], ambient[4], diffuse[4], specular[4];
  glGetLightfv(GL_LIGHT0, GL_POSITION, position);
  glGetLightfv(GL_LIGHT0, GL_AMBIENT, ambient);
  glGetLightfv(GL_LIGHT0, GL_DIFFUSE, diffuse);
  glGetLightfv(GL_LIGHT0, GL_SPECULAR, specular);
  // A fourth component of 0 makes the light directional, so it shines from the upper left front at
  // the same angle everywhere. GL keeps the position in eye coordinates, after the modelview
  // matrix current when it was set.
  const GLfloat wantPosition[4] = {-100, 100, 100, 0};
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(position[i], wantPosition[i]) << i;
    EXPECT_FLOAT_EQ(ambient[i], i < 3 ? 0.3f : 1.0f);
    EXPECT_FLOAT_EQ(diffuse[i], i < 3 ? 0.8f : 1.0f);
    EXPECT_FLOAT_EQ(specular[i], i < 3 ? 0.7f : 1.0f);
  }
  for (GLenum cap : {GL_DEPTH_TEST, GL_LIGHTING, GL_LIGHT0, GL_POLYGON_OFFSET_FILL}) EXPECT_TRUE(glIsEnabled(cap));
  // Each variable starts with a value other than the expected one, so a query that wrote nothing
  // would fail the checks.
  GLint twoSided = 0, localViewer = 1, shading = 0;
  glGetIntegerv(GL_LIGHT_MODEL_TWO_SIDE, &twoSided);
  glGetIntegerv(GL_LIGHT_MODEL_LOCAL_VIEWER, &localViewer);
  glGetIntegerv(GL_SHADE_MODEL, &shading);
  EXPECT_EQ(twoSided, GL_TRUE);
  EXPECT_EQ(localViewer, GL_FALSE);
  EXPECT_EQ(shading, GL_SMOOTH);
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));

  // A box deeper than 2e7 is fitted as reaching from -1e7 to 1e7.
  view.SetSceneBox(EBox(ECoord3(0, 0, 0), ECoord3(1, 1, 3e7)));
  view.PreDraw();
  Volume v = OrthoOf(view);
  // The range -1e7 to 1e7 grows by 100 at both ends, then by half of 2e7 + 200, which puts near at
  // -2e7 - 200. SetOrtho's limit on depth keeps near and moves far to near + 1e7.
  EXPECT_DOUBLE_EQ(v.n, -2e7 - 200);
  EXPECT_DOUBLE_EQ(v.f, -1e7 - 200);  // then cut to 1e7 deep
  // 1.5e7 is below the 2e7 limit, so the box's own range 0 to 1.5e7 is used and near follows the
  // formula of the unit cube.
  view.SetSceneBox(EBox(ECoord3(0, 0, 0), ECoord3(1, 1, 1.5e7)));
  view.PreDraw();
  v = OrthoOf(view);
  EXPECT_DOUBLE_EQ(v.n, -100 - (1.5e7 + 200) / 2);
  EXPECT_TRUE(plat::UnregisterWindow(window));
}

TEST_F(ViewPreDrawTest, AnEmptyViewportSetsNothingUp) {
  const HWND window = Window(0x6200);
  // A width of 0 makes the viewport empty. PreDraw must then leave the volume at its initial
  // values and GL lighting off, since there is no aspect ratio worth fitting to.
  ASSERT_TRUE(plat::RegisterWindow(window, CRect(0, 0, 0, 100)));
  glMatrixMode(GL_PROJECTION);
  glLoadIdentity();
  UlvView view(window, true);
  view.PreDraw();
  ExpectVolume(OrthoOf(view), {-100, 100, -100, 100, -10000, 10000});
  EXPECT_FALSE(glIsEnabled(GL_LIGHTING));
  EXPECT_TRUE(plat::UnregisterWindow(window));
}

// ---------------------------------------------------------------- the view interface

// A host's own view: every camera slot trivial, its own state bytes.
class HostView : public UlvViewInterface {
 public:
  HostView() : UlvViewInterface(true) {}
  // The caller receives a new object to delete. Returning null simulates a host that cannot be
  // copied, which makes SnapShot return null.
  UlvViewInterface* CreateInstance() override { return m_bCanCopy ? new HostView() : nullptr; }
  bool UlvIsRotateModelMode() override { return false; }
  void UlvSetRotateModelMode(bool) override {}
  void UlvSetRotateModelCenter(const ECoord3&) override {}
  ECoord3 UlvGetRotateModelCenter() override { return ECoord3(); }
  void UlvAutoScale(const EBox&, double) override {}
  EMatrix4 UlvGetModelviewProjectionMatrix() override { return EMatrix4(); }
  EMatrix4 UlvGetModelviewProjectionMatrixInv() override { return EMatrix4(); }
  EMatrix4 UlvGetModelviewMatrix() override { return EMatrix4(); }
  EMatrix4 UlvGetModelviewMatrixInv() override { return EMatrix4(); }
  EMatrix4 UlvGetProjectionMatrix() override { return EMatrix4(); }
  CRect UlvGetViewportRect() override { return CRect(); }
  bool UlvGetWindowRect(CRect&) override { return false; }
  void UlvRedrawWindow() override {}
  bool UlvIsPerspectiveMode() override { return true; }
  bool UlvGetFrustum(double&, double&, double&, double&, double&, double&) override { return false; }
  void UlvSynchronizeView(UlvViewInterface*) override {}
  void UlvSetViewToEye(UlvEye&) override {}
  void UlvSetEyeToView(const UlvEye&) override {}

  int m_iState = 0;
  uint64_t m_iReadShort = 0;  // bytes LoadState leaves unread
  bool m_bCanCopy = true;

 protected:
  // Writes the int at the front of the buffer as raw bytes; LoadState must read the same size
  // back.
  void StoreState(std::vector<uint8_t>& state) override {
    state.resize(sizeof m_iState);
    std::memcpy(state.data(), &m_iState, sizeof m_iState);
  }
  // The offset is both input and output: reading starts there, and it must end just past the bytes
  // consumed. A buffer that is too short leaves the member and the offset unchanged. With
  // m_iReadShort = 1 the int is read whole but the offset advances by 3 instead of 4.
  void LoadState(uint64_t& offset, const std::vector<uint8_t>& state) override {
    if (state.size() < offset + sizeof m_iState) return;
    std::memcpy(&m_iState, state.data() + offset, sizeof m_iState);
    offset += sizeof m_iState - m_iReadShort;
  }
};

TEST(ViewInterfaceTest, TheBaseSlots) {
  UlvSetDrawerSeam(nullptr);  // no drawing layer
  UlvSetAssemblyTreeSeam(nullptr);
  HostView view;
  EXPECT_TRUE(view.GetSceneBox().IsEmpty());
  EXPECT_FALSE(view.UlvIsWindowVisible());
  EXPECT_TRUE(view.UlvGetModelForDraw().empty());
  // The view has not been opened yet, so it has no draw status; OpenView below supplies one.
  EXPECT_EQ(view.GetDrawStatus(), nullptr);
  // Without a status the data space's defaults answer.
  EXPECT_TRUE(view.UlvIsDrawTriangle());
  EXPECT_FALSE(view.UlvIsDrawLine());
  ASSERT_EQ(UlvDataSpace::GetInstance()->OpenView(&view, {}), 0);
  // Both flags are set to the opposite of the defaults seen above, so the answers that follow can
  // only come from the view's own status.
  view.GetDrawStatus()->m_bDrawLine = true;
  view.GetDrawStatus()->m_bDrawTriangle = false;
  EXPECT_TRUE(view.UlvIsDrawLine());
  EXPECT_FALSE(view.UlvIsDrawTriangle());
  // Compares addresses: the view must hand out the status's own model list and not a copy of it.
  EXPECT_EQ(&view.UlvGetModelForDraw(), &view.GetViewStatus()->GetModel());
  // No drawing layer: no drawer or overlay, and nothing can be selected.
  EXPECT_EQ(view.GetOpenGLDraw(), nullptr);
  EXPECT_EQ(view.GetOpenGLDrawAssemblyTree(), nullptr);
  // With neither a drawer nor a window this has nothing to act on and must simply return.
  view.UlvInvalidate();
  UlvModelStatus model;
  UlvSelectionBase face;
  face.m_pModel = &model;
  face.m_uKind = eDataObjectFace;
  EXPECT_EQ(view.GetSelectionManager()->CreateSelection(face), nullptr);
}

TEST(ViewInterfaceTest, TheDrawTimeWindowKeepsTheLastTen) {
  HostView view;
  // Adds 10, 20 up to 110, eleven values in all. The window holds ten, so the oldest, 10, drops
  // out and 20 becomes the front.
  for (uint32_t t = 1; t <= 11; ++t) UlvAddDrawTimeInfo(&view, t * 10);
  ASSERT_EQ(view.GetDrawTimeInfo().size(), 10u);
  EXPECT_EQ(view.GetDrawTimeInfo().front(), 20.0);
  EXPECT_EQ(view.GetDrawTimeInfo().back(), 110.0);
  UlvResetDrawTimeInfo(&view);
  EXPECT_TRUE(view.GetDrawTimeInfo().empty());
  // Both functions accept a null view and do nothing.
  UlvAddDrawTimeInfo(nullptr, 5);
  UlvResetDrawTimeInfo(nullptr);
}

// A view action whose clones say who made them and which view asked.
class CloningAction : public test::NullViewAction {
 public:
  CloningAction(int id, std::vector<int>* order, bool clones) : m_id(id), m_pOrder(order), m_bClones(clones) {}
  // Records the prototype's id at the moment it is asked. A clone gets that id plus 100, so a test
  // can tell it from its prototype and see which one made it.
  UlvViewAction* CreateForView(UlvViewActionInfo& info) override {
    m_pOrder->push_back(m_id);
    EXPECT_NE(info.m_pView, nullptr);
    return m_bClones ? new CloningAction(m_id + 100, m_pOrder, false) : nullptr;
  }
  int m_id;

 private:
  std::vector<int>* m_pOrder;
  bool m_bClones;
};

class CloningDrawObject : public test::NullDrawObject {
 public:
  UlvDrawObject* CreateForView(UlvDrawObjectInfo&) override { return new test::NullDrawObject(); }
};

TEST(ViewInterfaceTest, HookClonesInPrototypeOrderWithoutTheNullOnes) {
  std::vector<int> order;
  // The data space is a single shared instance. The prototypes put into it hold a pointer to the
  // local vector above, so they have to be taken out again before the test ends.
  UlvDataSpace* space = UlvDataSpace::GetInstance();
  space->SetViewAction({new CloningAction(1, &order, true), new CloningAction(2, &order, false),
                        new CloningAction(3, &order, true)});
  space->SetDrawObject({new CloningDrawObject()});
  {
    HostView view;
    // Constructing the view is what asks the prototypes, each once and in the order of the list.
    // Number 2 is asked too, although it gives no clone.
    EXPECT_EQ(order, std::vector<int>({1, 2, 3}));
    // The null answer leaves no gap: the clone of prototype 3 moves up to index 1.
    ASSERT_EQ(view.GetViewActions().size(), 2u);
    EXPECT_EQ(static_cast<CloningAction*>(view.GetViewActions()[0])->m_id, 101);
    EXPECT_EQ(static_cast<CloningAction*>(view.GetViewActions()[1])->m_id, 103);
    EXPECT_EQ(view.GetDrawObjects().size(), 1u);
    // Replacing the prototypes leaves the view its clones.
    space->SetViewAction({});
    EXPECT_EQ(view.GetViewActions().size(), 2u);
  }
  space->SetDrawObject({});
}

class ListedSymbol : public UlvSymbol {
 protected:
  bool OnDraw() override { return true; }
};

TEST(ViewInterfaceTest, SymbolsBelongToOneViewAtATime) {
  // Declared before both views, so it outlives them and can be checked after one of them has gone.
  ListedSymbol symbol;
  EXPECT_EQ(symbol.GetView(), nullptr);
  EXPECT_TRUE(symbol.Draw());
  EXPECT_TRUE(symbol.IsDrawOnCapture());
  HostView first;
  {
    HostView second;
    first.UlvAddSymbol(&symbol);
    EXPECT_EQ(symbol.GetView(), &first);
    // Adding to a second view takes the symbol off the first one's list as well as changing its
    // view pointer; the empty range below shows this.
    second.UlvAddSymbol(&symbol);  // moves it
    EXPECT_EQ(symbol.GetView(), &second);
    EXPECT_EQ(first.UlvGetBeginSymbol(), first.UlvGetEndSymbol());
    ASSERT_NE(second.UlvGetBeginSymbol(), second.UlvGetEndSymbol());
    EXPECT_EQ(*second.UlvGetBeginSymbol(), &symbol);
    // A copy names the same view but is listed nowhere.
    const ListedSymbol copy(static_cast<const ListedSymbol&>(symbol));
    EXPECT_EQ(copy.GetView(), &second);
  }
  EXPECT_EQ(symbol.GetView(), nullptr);  // the view that went cleared it
  // Works again after the other view's destruction, because the symbol no longer points to that
  // view.
  first.UlvAddSymbol(&symbol);
  first.UlvRemoveSymbol(&symbol);
  EXPECT_EQ(symbol.GetView(), nullptr);
  EXPECT_EQ(first.UlvGetBeginSymbol(), first.UlvGetEndSymbol());
}

TEST(ViewInterfaceTest, ASymbolDeletedWhileListedLeavesItsView) {
  HostView view;
  ListedSymbol kept;
  view.UlvAddSymbol(&kept);
  {
    // Destroyed at the end of this block while still listed. Its destructor must take it off the
    // list, or the view would keep a dangling pointer.
    ListedSymbol gone;
    view.UlvAddSymbol(&gone);
  }
  std::vector<UlvSymbol*> listed(view.UlvGetBeginSymbol(), view.UlvGetEndSymbol());
  EXPECT_EQ(listed, std::vector<UlvSymbol*>{&kept});
}

TEST(ViewInterfaceTest, InvalidateAndRedrawReachTheDrawerAndTheWindow) {
  // Declared ahead of the view, so the fakes are in place when the view is made and the counters
  // can still be read once it is gone.
  test::RenderDoubles doubles;
  const HWND window = Window(0x7100);
  ASSERT_TRUE(plat::RegisterWindow(window, CRect(0, 0, 10, 10)));
  int paints = 0;
  ASSERT_TRUE(plat::SetPaintHandler(window, [&](HWND) { ++paints; }));
  {
    UlvView view(window, true);
    ASSERT_NE(view.GetOpenGLDraw(), nullptr);
    view.UlvInvalidate();
    EXPECT_EQ(test::FakeDrawerSeam::Of(view.GetOpenGLDraw())->redrawFlags, 1);
    // Invalidating marks the window but paints nothing yet. UlvRedrawWindow then runs the paint
    // handler at once, which is why the count becomes 1 and the mark is cleared.
    EXPECT_TRUE(plat::IsWindowInvalid(window));
    view.UlvRedrawWindow();
    EXPECT_EQ(paints, 1);
    EXPECT_FALSE(plat::IsWindowInvalid(window));
  }
  // Checked after the view's scope has closed: each drawer that was created has to be deleted
  // again.
  EXPECT_EQ(doubles.drawers.deleted, doubles.drawers.created);
  EXPECT_TRUE(plat::UnregisterWindow(window));
}

// ---------------------------------------------------------------- snapshot and undo

// A view action with configurable answers on the snapshot, undo and box
// slots.
class UndoAction : public test::NullViewAction {
 public:
  // The prototype and its clones share one Config through a pointer, so a test can change the
  // answers after a view has made its clones. The vetoes are off by default, and the hook then
  // only counts the call.
  struct Config {
    bool vetoSnapShot = false;
    UlvViewInterface* snapShot = nullptr;
    bool vetoUndo = false;
    int32_t undo = 0;
    bool supplyBox = false;
    bool boxAnswer = false;
    int calls = 0;
  };
  explicit UndoAction(Config* config) : m_pConfig(config) {}
  UlvViewAction* CreateForView(UlvViewActionInfo&) override { return new UndoAction(m_pConfig); }
  void OnSnapShot(UlvViewActionInfo& info) override {
    ++m_pConfig->calls;
    if (!m_pConfig->vetoSnapShot) return;
    // Clearing both flags ends the hook chain and suppresses the view's own work, so the result
    // set next is what the caller receives.
    info.m_bContinue = info.m_bDoDefault = false;
    info.SetPointerResult(m_pConfig->snapShot);
  }
  void OnUndo(UlvViewActionInfo& info) override {
    ++m_pConfig->calls;
    if (!m_pConfig->vetoUndo) return;
    info.m_bContinue = info.m_bDoDefault = false;
    info.SetLongResult(m_pConfig->undo);
  }
  // m_pExtra carries a box the view has emptied beforehand, not the caller's values: the caller
  // below passes 42 in v[0], yet the hook sees s_fEmptyMin.
  void OnCalcMMBox(UlvViewActionInfo& info) override {
    ++m_pConfig->calls;
    auto* box = static_cast<UlvMMBox*>(info.m_pExtra);
    EXPECT_EQ(box->v[0], UlvMMBox::s_fEmptyMin);
    EXPECT_EQ(box->v[5], UlvMMBox::s_fEmptyMax);
    if (!m_pConfig->supplyBox) return;
    for (int i = 0; i < 6; ++i) box->v[i] = static_cast<float>(i);
    info.m_bContinue = info.m_bDoDefault = false;
    info.SetBoolResult(m_pConfig->boxAnswer);
  }

 private:
  Config* m_pConfig;
};

class ViewSnapShotTest : public ::testing::Test {
 protected:
  void SetUp() override { UlvDataSpace::GetInstance()->SetViewAction({new UndoAction(&m_config)}); }
  // Takes the prototype out of the shared data space while m_config, which it points to, still
  // exists.
  void TearDown() override { UlvDataSpace::GetInstance()->SetViewAction({}); }
  UndoAction::Config m_config;
};

TEST_F(ViewSnapShotTest, SnapShotAndUndoCarryTheViewsState) {
  test::RenderDoubles doubles;
  // Not detached this time, so the view has a status of its own that the snapshot can share.
  UlvView view(nullptr, false);
  UlvAddDrawTimeInfo(&view, 30);
  view.SetSceneBox(EBox(ECoord3(1, 2, 3), ECoord3(4, 5, 6)));
  view.SetCurTreeDisp(true);
  test::FakeDrawerSeam::Of(view.GetOpenGLDraw())->state = 7;

  // The copy belongs to the caller, who deletes it at the end of the test.
  UlvViewInterface* copy = view.SnapShot();
  ASSERT_NE(copy, nullptr);
  EXPECT_EQ(m_config.calls, 1);
  EXPECT_NE(dynamic_cast<UlvView*>(copy), nullptr);
  EXPECT_TRUE(copy->IsDetached());
  EXPECT_EQ(copy->GetSnapShotSource(), &view);
  // The status is shared by pointer. The copy is detached, so it is not the view that the status
  // refers back to.
  EXPECT_EQ(copy->GetViewStatus(), view.GetViewStatus());
  EXPECT_EQ(test::FakeDrawerSeam::Of(copy->GetOpenGLDraw())->state, 7);
  EXPECT_EQ(doubles.trees.snapShots, 1);

  // Changes after the snapshot, then the undo.
  UlvAddDrawTimeInfo(&view, 60);
  view.SetSceneBox(EBox());
  view.SetCurTreeDisp(false);
  view.SetCurTreeDispInitialized(true);
  test::FakeDrawerSeam::Of(view.GetOpenGLDraw())->state = 9;
  EXPECT_EQ(view.Undo(copy), 0);
  // The list is replaced, not merged: the 60 added after the snapshot is gone and the 30 from
  // before it is back.
  EXPECT_EQ(view.GetDrawTimeInfo(), std::vector<double>({30.0}));
  EXPECT_EQ(view.GetSceneBox().GetMax().y, 5.0);
  EXPECT_TRUE(view.IsCurTreeDisp());
  EXPECT_FALSE(view.IsCurTreeDispInitialized());
  EXPECT_EQ(test::FakeDrawerSeam::Of(view.GetOpenGLDraw())->state, 7);
  EXPECT_EQ(test::FakeDrawerSeam::Of(view.GetOpenGLDraw())->undos, 1);
  // Undo must leave the status pointing at the live view and not at the copy it read from.
  EXPECT_EQ(view.GetViewStatus()->GetUlvViewInterface(), &view);

  // Failures of the parts, in order.
  doubles.drawers.failUndo = true;
  // The return value names the part that failed: 10 for the drawer, 20 for the assembly tree, 0
  // for success. One failure is switched on at a time, so the codes do not mask each other. A null
  // snapshot also gives 10.
  EXPECT_EQ(view.Undo(copy), 10);
  doubles.drawers.failUndo = false;
  doubles.trees.failUndo = true;
  EXPECT_EQ(view.Undo(copy), 20);
  doubles.trees.failUndo = false;
  EXPECT_EQ(view.Undo(nullptr), 10);
  delete copy;  // a snapshot copy never closes the live view's status
  EXPECT_EQ(view.GetViewStatus()->GetUlvViewInterface(), &view);
}

TEST_F(ViewSnapShotTest, HooksTakeOverSnapShotUndoAndTheBox) {
  HostView view;
  HostView* given = new HostView();
  m_config.vetoSnapShot = true;
  m_config.snapShot = given;
  // The hook's pointer is passed on as it is, without a copy being made, so the test deletes that
  // very object.
  EXPECT_EQ(view.SnapShot(), given);
  delete given;
  m_config.vetoSnapShot = false;

  UlvViewInterface* copy = view.SnapShot();
  ASSERT_NE(dynamic_cast<HostView*>(copy), nullptr);  // the host's CreateInstance
  m_config.vetoUndo = true;
  m_config.undo = 77;
  view.m_iState = 5;
  // The hook's number comes back unchanged as the result of Undo.
  EXPECT_EQ(view.Undo(copy), 77);
  EXPECT_EQ(view.m_iState, 5);  // nothing restored
  m_config.vetoUndo = false;
  EXPECT_EQ(view.Undo(copy), 0);
  // The copy was taken while m_iState was still 0, so a real undo replaces the 5.
  EXPECT_EQ(view.m_iState, 0);
  // The load now ends one byte before the end of the saved state. Undo compares the two and
  // answers 40.
  view.m_iReadShort = 1;
  EXPECT_EQ(view.Undo(copy), 40);
  delete copy;

  view.m_bCanCopy = false;
  EXPECT_EQ(view.SnapShot(), nullptr);

  UlvMMBox box(nullptr);
  // A marker value, used to see whether the caller's box is written to.
  box.v[0] = 42;
  EXPECT_FALSE(view.UlvCalcMMBox(box));  // the hook continues: box untouched
  EXPECT_EQ(box.v[0], 42.0f);
  m_config.supplyBox = true;
  m_config.boxAnswer = true;
  EXPECT_TRUE(view.UlvCalcMMBox(box));
  EXPECT_EQ(box.v[0], 0.0f);
  EXPECT_EQ(box.v[5], 5.0f);
  // The hook still fills the box, but its answer is false, and UlvCalcMMBox returns that answer.
  m_config.boxAnswer = false;
  EXPECT_FALSE(view.UlvCalcMMBox(box));
}

}  // namespace
}  // namespace ulv
