// The scoped state guards against a real GL context: each one changes its
// item and restores it, reaches GL only on a change (a value set behind the
// cache's back survives a guard that asks for the cached value), and nested
// or unwound scopes come back to where they started.
#include <GL/gl.h>

#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <vector>

#include "document/data_space.h"
#include "render/auto_restore.h"
#include "render/open_gl_status.h"
#include "tests/render/open_gl_status_peer.h"
#include "tests/support/gl_fixture.h"

namespace ulv {
namespace {

using Peer = UlvOpenGLStatusTestPeer;
using Guard = std::unique_ptr<UlvAutoRestore_GLStatusBase>;
using Values = std::vector<double>;
using test::GlEnabled;
using test::GlFloat4;
using test::GlInt;
using test::GlMaterial4;

// Flags and enums become doubles so that every kind of state fits into one vector and can be
// compared in one loop.
double B(bool b) { return b ? 1.0 : 0.0; }
double E(GLenum cap) { return B(GlEnabled(cap)); }
double I(GLenum name) { return static_cast<double>(GlInt(name)); }

// A pure scale. A negative factor mirrors that axis, and a factor other than 1 or -1 changes the
// length of normals.
EFixedMatrix4 MatrixOf(double sx, double sy, double sz) {
  EMatrix4 m;
  m.Scale(sx, sy, sz);
  return EFixedMatrix4(m);
}

// Every item a guard can touch, in GL and in the cache.
Values Snapshot(UlvOpenGLStatus& s) {
  GLint viewport[4];
  glGetIntegerv(GL_VIEWPORT, viewport);
  GLboolean mask[4];
  glGetBooleanv(GL_COLOR_WRITEMASK, mask);
  // The mask has 32 rows of 4 bytes, so bytes 0 and 4 start the first two rows. Those two are
  // enough to tell the 25, 50 and 75 percent patterns apart.
  const std::vector<GLubyte> stipple = test::GlPolygonStipple();
  const auto color = GlFloat4(GL_CURRENT_COLOR);
  const auto front = GlMaterial4(GL_FRONT, GL_DIFFUSE);
  const auto back = GlMaterial4(GL_BACK, GL_DIFFUSE);
  // GL returns the plane in eye coordinates, as it was transformed when it was set, so a plane
  // sent again under another matrix would show up as a difference.
  double plane[4];
  glGetClipPlane(GL_CLIP_PLANE0, plane);
  float c[4];
  bool h;
  s.GetLastColor(c[0], c[1], c[2], c[3], h);
  // First what GL reports, then what the cache believes, so that a guard restoring only one of the
  // two is caught. A failing test names just the index into this list, so the order here is the
  // key to reading it.
  Values v = {double(viewport[0]), double(viewport[1]), double(viewport[2]), double(viewport[3]),
              double(mask[0]), E(GL_BLEND), I(GL_SHADE_MODEL), E(GL_CULL_FACE), E(GL_NORMAL_ARRAY),
              E(GL_LINE_SMOOTH), I(GL_DEPTH_FUNC), E(GL_VERTEX_ARRAY), GlFloat4(GL_LINE_WIDTH)[0],
              E(GL_POLYGON_STIPPLE), double(stipple[0]), double(stipple[4]), E(GL_LINE_STIPPLE),
              I(GL_LINE_STIPPLE_PATTERN), E(GL_LIGHTING), color[0], color[1], color[2], color[3], front[0],
              front[1], back[0], GlMaterial4(GL_BACK, GL_SHININESS)[0], E(GL_CLIP_PLANE0), plane[0], plane[3],
              I(GL_FRONT_FACE), E(GL_DEPTH_TEST), I(GL_DEPTH_WRITEMASK), I(GL_PROJECTION_STACK_DEPTH),
              I(GL_MODELVIEW_STACK_DEPTH), I(GL_MATRIX_MODE), E(GL_NORMALIZE), I(GL_BLEND_SRC), I(GL_BLEND_DST),
              E(GL_POLYGON_SMOOTH), E(GL_COLOR_ARRAY), E(GL_POINT_SMOOTH), GlFloat4(GL_POINT_SIZE)[0],
              // The cache.
              B(Peer::ColorMask(s)), B(Peer::Blend(s)), double(Peer::ShadeModel(s)), B(Peer::CullFace(s)),
              B(Peer::NormalArray(s)), B(Peer::LineSmooth(s)), double(Peer::DepthFunc(s)), B(Peer::VertexArray(s)),
              Peer::LineWidth(s), B(Peer::PolygonStipple(s)), double(Peer::PolygonStippleType(s)),
              B(Peer::LineStipple(s)), double(Peer::LineStipplePattern(s)), B(Peer::Lighting(s)), c[0], c[3], B(h),
              B(Peer::UseBackColor(s)), B(s.IsEnableClipPlane()), double(Peer::FrontFace(s)), B(Peer::DepthTest(s)),
              B(Peer::DepthMask(s)), B(Peer::ScreenMode(s)), B(Peer::Normalize(s)), double(Peer::BlendSource(s)),
              double(Peer::BlendDestination(s)), B(Peer::PolygonSmooth(s)), B(Peer::ColorArray(s)),
              B(Peer::PointSmooth(s)), Peer::PointSize(s), B(Peer::CullFaceLock(s)),
              s.GetClipPlane(0).m_Normal.x, B(s.GetClipPlane(4).m_bEnable)};
  // The viewport comes last because it is held as four numbers; GL's own four stand at the front.
  for (int i = 0; i < 4; ++i) v.push_back(Peer::Viewport(s)[i]);
  return v;
}

// Each test starts from one known state, with GL and the cache in agreement. The tests then move
// GL, the cache or both, and watch what the guards do about it.
class AutoRestoreGlTest : public test::GlFixture {
 protected:
  // A started frame with one section plane on, a red material and a grey
  // colour, so the colour and plane guards have something to restore.
  void SetUp() override {
    test::GlFixture::SetUp();
    // A skip or fatal failure in the base SetUp only ends that function. Without this check the GL
    // calls of StartFrame would run without a usable context.
    if (IsSkipped() || HasFatalFailure()) return;
    StartFrame();
  }

  // Also called again inside tests to bring GL and the cache back into agreement. FrameInitialize
  // comes first, since the plane and the colours are set on top of the state it leaves.
  void StartFrame() {
    m_status.FrameInitialize(nullptr);
    st_SectionInfo section;
    section.m_bEnable = true;
    section.m_Point.SetComponents(0.25, 0, 0);
    section.m_Normal.SetComponents(1, 0, 0);
    // This call alone only records the plane in the cache; EnableClipPlane after it is what brings
    // it to GL. The SectionInfo row below depends on that difference.
    m_status.SetClipPlane(0, section);
    m_status.EnableClipPlane(true);
    m_status.SetMaterialColor(1, 0, 0, 1, false);
    m_status.SetColor(0.5f, 0.5f, 0.5f, 1, false);
    // Makes sure that an error found later comes from a guard and not from the setup.
    ASSERT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
  }

  // Under identity matrices, in device coordinates, lighting off.
  static void DrawTriangle(float x0, float y0, float x1, float y1, float x2, float y2) {
    glBegin(GL_TRIANGLES);
    glVertex2f(x0, y0);
    glVertex2f(x1, y1);
    glVertex2f(x2, y2);
    glEnd();
  }

  UlvOpenGLStatus m_status;
};

// One row per guard, shared by two tests. The functions are lambdas without captures, so they
// convert to plain function pointers and take all their state from the argument.
struct GuardCase {
  const char* name;
  // Builds the guard wanting a changed value (and, for guards that set
  // nothing themselves, changes the item inside the scope).
  Guard (*change)(UlvOpenGLStatus&);
  // For guards that have a poke, the item must be read from GL as well as the cache, since the
  // poke changes GL alone.
  Values (*read)(UlvOpenGLStatus&);  // the item in GL and in the cache
  // What read returns while the guard is alive, in the same order and number.
  Values inside;
  // For guards of the compare rule: sets GL behind the cache's back, then
  // builds a guard asking for the cached value; read must keep showing the
  // poked value inside the scope and after it.
  void (*poke)();
  Guard (*same)(UlvOpenGLStatus&);
};

// Each change asks for a value other than the one StartFrame leaves, or the first test would prove
// nothing: blending starts on, so its row asks for off, while culling starts off and its row asks
// for on. Rows with null for the last two entries are passed over by the test for unneeded GL
// calls.
const GuardCase kGuardCases[] = {
    {"SetViewport", [](UlvOpenGLStatus& s) -> Guard { return std::make_unique<UlvAutoRestore_SetViewport>(s, 10, 20, 30, 40); },
     [](UlvOpenGLStatus& s) -> Values {
       GLint v[4];
       glGetIntegerv(GL_VIEWPORT, v);
       // The last value is the cached width. It stays at 256 while GL holds 30, because this guard
       // changes GL and leaves the cache alone.
       return {double(v[0]), double(v[1]), double(v[2]), double(v[3]), double(Peer::Viewport(s)[2])};
     },
     {10, 20, 30, 40, 256}, nullptr, nullptr},
    {"UseBackColor", [](UlvOpenGLStatus& s) -> Guard { return std::make_unique<UlvAutoRestore_UseBackColor>(s); },
     [](UlvOpenGLStatus& s) -> Values {
       // The first value is 1 because the back side takes on the red material from StartFrame
       // while the guard is alive.
       return {GlMaterial4(GL_BACK, GL_DIFFUSE)[0], GlMaterial4(GL_BACK, GL_SHININESS)[0], B(Peer::UseBackColor(s))};
     },
     {1, 29, 0}, nullptr, nullptr},
    {"CullFaceTransparentProtect", [](UlvOpenGLStatus& s) -> Guard { return std::make_unique<UlvAutoRestore_CullFaceTransparentProtect>(s, true); },
     [](UlvOpenGLStatus& s) -> Values { return {B(Peer::CullFaceLock(s))}; }, {1}, nullptr, nullptr},
    {"SetColorMask", [](UlvOpenGLStatus& s) -> Guard { return std::make_unique<UlvAutoRestore_SetColorMask>(s, false); },
     [](UlvOpenGLStatus& s) -> Values {
       // The guard switches all four channels together, so the first and the last stand for the
       // rest.
       GLboolean m[4];
       glGetBooleanv(GL_COLOR_WRITEMASK, m);
       return {double(m[0]), double(m[3]), B(Peer::ColorMask(s))};
     },
     {0, 0, 0}, [] { glColorMask(0, 0, 0, 0); },
     [](UlvOpenGLStatus& s) -> Guard { return std::make_unique<UlvAutoRestore_SetColorMask>(s, true); }},
    {"Blend", [](UlvOpenGLStatus& s) -> Guard { return std::make_unique<UlvAutoRestore_Blend>(s, false); },
     [](UlvOpenGLStatus& s) -> Values { return {E(GL_BLEND), B(Peer::Blend(s))}; }, {0, 0}, [] { glDisable(GL_BLEND); },
     [](UlvOpenGLStatus& s) -> Guard { return std::make_unique<UlvAutoRestore_Blend>(s, true); }},
    {"ShadeModel", [](UlvOpenGLStatus& s) -> Guard { return std::make_unique<UlvAutoRestore_ShadeModel>(s, GL_FLAT); },
     [](UlvOpenGLStatus& s) -> Values { return {I(GL_SHADE_MODEL), double(Peer::ShadeModel(s))}; }, {GL_FLAT, GL_FLAT},
     [] { glShadeModel(GL_FLAT); },
     [](UlvOpenGLStatus& s) -> Guard { return std::make_unique<UlvAutoRestore_ShadeModel>(s, GL_SMOOTH); }},
    {"CullFace", [](UlvOpenGLStatus& s) -> Guard { return std::make_unique<UlvAutoRestore_CullFace>(s, true); },
     [](UlvOpenGLStatus& s) -> Values { return {E(GL_CULL_FACE), B(Peer::CullFace(s))}; }, {1, 1},
     [] { glEnable(GL_CULL_FACE); },
     [](UlvOpenGLStatus& s) -> Guard { return std::make_unique<UlvAutoRestore_CullFace>(s, false); }},
    {"NormalArray", [](UlvOpenGLStatus& s) -> Guard { return std::make_unique<UlvAutoRestore_NormalArray>(s, true); },
     [](UlvOpenGLStatus& s) -> Values { return {E(GL_NORMAL_ARRAY), B(Peer::NormalArray(s))}; }, {1, 1},
     [] { glEnableClientState(GL_NORMAL_ARRAY); },
     [](UlvOpenGLStatus& s) -> Guard { return std::make_unique<UlvAutoRestore_NormalArray>(s, false); }},
    {"LineSmooth", [](UlvOpenGLStatus& s) -> Guard { return std::make_unique<UlvAutoRestore_LineSmooth>(s, true); },
     [](UlvOpenGLStatus& s) -> Values { return {E(GL_LINE_SMOOTH), B(Peer::LineSmooth(s))}; }, {1, 1},
     [] { glEnable(GL_LINE_SMOOTH); },
     [](UlvOpenGLStatus& s) -> Guard { return std::make_unique<UlvAutoRestore_LineSmooth>(s, false); }},
    {"SetDepthFunc", [](UlvOpenGLStatus& s) -> Guard { return std::make_unique<UlvAutoRestore_SetDepthFunc>(s, GL_ALWAYS); },
     [](UlvOpenGLStatus& s) -> Values { return {I(GL_DEPTH_FUNC), double(Peer::DepthFunc(s))}; }, {GL_ALWAYS, GL_ALWAYS},
     [] { glDepthFunc(GL_GREATER); },
     [](UlvOpenGLStatus& s) -> Guard { return std::make_unique<UlvAutoRestore_SetDepthFunc>(s, GL_LESS); }},
    {"VertexArray", [](UlvOpenGLStatus& s) -> Guard { return std::make_unique<UlvAutoRestore_VertexArray>(s, true); },
     [](UlvOpenGLStatus& s) -> Values { return {E(GL_VERTEX_ARRAY), B(Peer::VertexArray(s))}; }, {1, 1},
     [] { glEnableClientState(GL_VERTEX_ARRAY); },
     [](UlvOpenGLStatus& s) -> Guard { return std::make_unique<UlvAutoRestore_VertexArray>(s, false); }},
    {"LineWidth", [](UlvOpenGLStatus& s) -> Guard { return std::make_unique<UlvAutoRestore_LineWidth>(s, 3.0f); },
     [](UlvOpenGLStatus& s) -> Values { return {GlFloat4(GL_LINE_WIDTH)[0], Peer::LineWidth(s)}; }, {3, 3},
     [] { glLineWidth(5.0f); },
     // Within 1e-6 of the cached width: the same.
     [](UlvOpenGLStatus& s) -> Guard { return std::make_unique<UlvAutoRestore_LineWidth>(s, 1.0000005f); }},
    {"PolygonStipple", [](UlvOpenGLStatus& s) -> Guard { return std::make_unique<UlvAutoRestore_PolygonStipple>(s, 50, true); },
     [](UlvOpenGLStatus& s) -> Values {
       // In the 50 percent mask neighbouring rows alternate between 0xAA and 0x55, so bytes 0 and
       // 4 must differ.
       const std::vector<GLubyte> m = test::GlPolygonStipple();
       return {E(GL_POLYGON_STIPPLE), double(m[0]), double(m[4]), B(Peer::PolygonStipple(s)),
               double(Peer::PolygonStippleType(s))};
     },
     {1, 0xAA, 0x55, 1, 50},
     [] {
       // Both the switch and the mask are changed, so a guard that touched either of them would be
       // noticed.
       glEnable(GL_POLYGON_STIPPLE);
       const GLubyte zeros[128] = {};
       glPolygonStipple(zeros);
     },
     // Off as cached; the type is left alone when off.
     [](UlvOpenGLStatus& s) -> Guard { return std::make_unique<UlvAutoRestore_PolygonStipple>(s, 999, false); }},
    {"LineStipple", [](UlvOpenGLStatus& s) -> Guard { return std::make_unique<UlvAutoRestore_LineStipple>(s, 0xAAAA, true); },
     [](UlvOpenGLStatus& s) -> Values {
       return {E(GL_LINE_STIPPLE), I(GL_LINE_STIPPLE_PATTERN), I(GL_LINE_STIPPLE_REPEAT), B(Peer::LineStipple(s)),
               double(Peer::LineStipplePattern(s))};
     },
     {1, 0xAAAA, 1, 1, 0xAAAA},
     [] {
       glEnable(GL_LINE_STIPPLE);
       // The guard below asks for off, as cached, but with another pattern, 0x1234. The pattern
       // must be ignored in that case, so GL keeps 0x00FF and the cache keeps its old one.
       glLineStipple(1, 0x00FF);
     },
     [](UlvOpenGLStatus& s) -> Guard { return std::make_unique<UlvAutoRestore_LineStipple>(s, 0x1234, false); }},
    {"Light", [](UlvOpenGLStatus& s) -> Guard { return std::make_unique<UlvAutoRestore_Light>(s, false); },
     [](UlvOpenGLStatus& s) -> Values { return {E(GL_LIGHTING), B(Peer::Lighting(s))}; }, {0, 0},
     [] { glDisable(GL_LIGHTING); },
     [](UlvOpenGLStatus& s) -> Guard { return std::make_unique<UlvAutoRestore_Light>(s, true); }},
    {"Color",
     [](UlvOpenGLStatus& s) -> Guard {
       // This guard only saves. It has to be built before the two calls, or it would save the new
       // colours and bring those back.
       Guard g = std::make_unique<UlvAutoRestore_Color>(s);
       s.SetColor(0, 1, 0, 1, false);
       s.SetMaterialColor(0, 0, 1, 1, true);
       return g;
     },
     [](UlvOpenGLStatus& s) -> Values {
       float c[4];
       bool h;
       // The material was set last, to blue with the flag on, so the cached blue and the flag are
       // both 1. The first two values check green as the current colour and blue as the front
       // material in GL.
       s.GetLastMaterialColor(c[0], c[1], c[2], c[3], h);
       return {GlFloat4(GL_CURRENT_COLOR)[1], GlMaterial4(GL_FRONT, GL_DIFFUSE)[2], c[2], B(h)};
     },
     {1, 1, 1, 1}, nullptr, nullptr},
    {"ClipPlane", [](UlvOpenGLStatus& s) -> Guard { return std::make_unique<UlvAutoRestore_ClipPlane>(s, false); },
     [](UlvOpenGLStatus& s) -> Values { return {E(GL_CLIP_PLANE0), B(s.IsEnableClipPlane())}; }, {0, 0},
     [] { glDisable(GL_CLIP_PLANE0); },
     [](UlvOpenGLStatus& s) -> Guard { return std::make_unique<UlvAutoRestore_ClipPlane>(s, true); }},
    {"FrontFace",
     [](UlvOpenGLStatus& s) -> Guard {
       Guard g = std::make_unique<UlvAutoRestore_FrontFace>(s);
       // Goes through the peer because the guard takes no value; it saves the winding at
       // construction and restores it at the end.
       Peer::SetFrontFace(s, GL_CW);
       return g;
     },
     [](UlvOpenGLStatus& s) -> Values { return {I(GL_FRONT_FACE), double(Peer::FrontFace(s))}; }, {GL_CW, GL_CW},
     nullptr, nullptr},
    {"DepthTest", [](UlvOpenGLStatus& s) -> Guard { return std::make_unique<UlvAutoRestore_DepthTest>(s, false); },
     [](UlvOpenGLStatus& s) -> Values { return {E(GL_DEPTH_TEST), B(Peer::DepthTest(s))}; }, {0, 0},
     [] { glDisable(GL_DEPTH_TEST); },
     [](UlvOpenGLStatus& s) -> Guard { return std::make_unique<UlvAutoRestore_DepthTest>(s, true); }},
    {"SetDepthMask", [](UlvOpenGLStatus& s) -> Guard { return std::make_unique<UlvAutoRestore_SetDepthMask>(s, false); },
     [](UlvOpenGLStatus& s) -> Values { return {I(GL_DEPTH_WRITEMASK), B(Peer::DepthMask(s))}; }, {0, 0},
     [] { glDepthMask(GL_FALSE); },
     [](UlvOpenGLStatus& s) -> Guard { return std::make_unique<UlvAutoRestore_SetDepthMask>(s, true); }},
    {"ScreenMode", [](UlvOpenGLStatus& s) -> Guard { return std::make_unique<UlvAutoRestore_ScreenMode>(s); },
     [](UlvOpenGLStatus& s) -> Values {
       // Both stacks start at depth 1, so 2 means a single push on each. The clip planes must be
       // off, in GL and in the cache, while drawing in screen coordinates.
       return {I(GL_PROJECTION_STACK_DEPTH), I(GL_MODELVIEW_STACK_DEPTH), I(GL_MATRIX_MODE), E(GL_CLIP_PLANE0),
               B(Peer::ScreenMode(s)), B(s.IsEnableClipPlane())};
     },
     {2, 2, GL_MODELVIEW, 0, 1, 0}, nullptr, nullptr},
    {"PushModelViewMatrix",
     [](UlvOpenGLStatus& s) -> Guard {
       // The factor -2 does two things at once: its sign turns the winding to GL_CW, and its size
       // makes normals need normalizing.
       return std::make_unique<UlvAutoRestore_PushModelViewMatrix>(s, MatrixOf(-2, 1, 1));
     },
     [](UlvOpenGLStatus& s) -> Values {
       double m[16];
       glGetDoublev(GL_MODELVIEW_MATRIX, m);
       // m[0] is the x scale. It reads exactly -2 because the matrix below it on the stack is
       // still the identity.
       return {I(GL_MODELVIEW_STACK_DEPTH), m[0], I(GL_FRONT_FACE), E(GL_NORMALIZE), double(Peer::FrontFace(s)),
               B(Peer::Normalize(s))};
     },
     {2, -2, GL_CW, 1, GL_CW, 1}, nullptr, nullptr},
    {"BlendFunc", [](UlvOpenGLStatus& s) -> Guard { return std::make_unique<UlvAutoRestore_BlendFunc>(s, GL_SRC_ALPHA, GL_ONE); },
     [](UlvOpenGLStatus& s) -> Values {
       return {I(GL_BLEND_SRC), I(GL_BLEND_DST), double(Peer::BlendSource(s)), double(Peer::BlendDestination(s))};
     },
     {GL_SRC_ALPHA, GL_ONE, GL_SRC_ALPHA, GL_ONE}, [] { glBlendFunc(GL_ONE, GL_ONE); },
     [](UlvOpenGLStatus& s) -> Guard {
       // The pair the cache already holds after StartFrame, so nothing may be sent to GL.
       return std::make_unique<UlvAutoRestore_BlendFunc>(s, GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
     }},
    {"PolygonSmooth", [](UlvOpenGLStatus& s) -> Guard { return std::make_unique<UlvAutoRestore_PolygonSmooth>(s, true); },
     [](UlvOpenGLStatus& s) -> Values { return {E(GL_POLYGON_SMOOTH), B(Peer::PolygonSmooth(s))}; }, {1, 1},
     [] { glEnable(GL_POLYGON_SMOOTH); },
     [](UlvOpenGLStatus& s) -> Guard { return std::make_unique<UlvAutoRestore_PolygonSmooth>(s, false); }},
    {"SectionInfo",
     [](UlvOpenGLStatus& s) -> Guard {
       // Saves the planes before they are overwritten. Plane 4 was off before, so the guard also
       // has to bring back a plane that was not in use.
       Guard g = std::make_unique<UlvAutoRestore_SectionInfo>(s);
       st_SectionInfo other;
       other.m_bEnable = true;
       other.m_Normal.SetComponents(0, 1, 0);
       s.SetClipPlane(0, other);
       s.SetClipPlane(4, other);
       return g;
     },
     [](UlvOpenGLStatus& s) -> Values {
       // Reads GL to show that SetClipPlane did not reach it: x is still -1, the negated normal of
       // the first plane, and plane 4 is not enabled in GL.
       double plane[4];
       glGetClipPlane(GL_CLIP_PLANE0, plane);
       return {s.GetClipPlane(0).m_Normal.y, B(s.GetClipPlane(4).m_bEnable), plane[0], E(GL_CLIP_PLANE4)};
     },
     // No GL call: the plane GL holds is still the first one.
     {1, 1, -1, 0}, nullptr, nullptr},
    {"ColorArray", [](UlvOpenGLStatus& s) -> Guard { return std::make_unique<UlvAutoRestore_ColorArray>(s, true); },
     [](UlvOpenGLStatus& s) -> Values { return {E(GL_COLOR_ARRAY), B(Peer::ColorArray(s))}; }, {1, 1},
     [] { glEnableClientState(GL_COLOR_ARRAY); },
     [](UlvOpenGLStatus& s) -> Guard { return std::make_unique<UlvAutoRestore_ColorArray>(s, false); }},
    {"PointSmooth", [](UlvOpenGLStatus& s) -> Guard { return std::make_unique<UlvAutoRestore_PointSmooth>(s, true); },
     [](UlvOpenGLStatus& s) -> Values { return {E(GL_POINT_SMOOTH), B(Peer::PointSmooth(s))}; }, {1, 1},
     [] { glEnable(GL_POINT_SMOOTH); },
     [](UlvOpenGLStatus& s) -> Guard { return std::make_unique<UlvAutoRestore_PointSmooth>(s, false); }},
    {"PointSize", [](UlvOpenGLStatus& s) -> Guard { return std::make_unique<UlvAutoRestore_PointSize>(s, 4.0f); },
     [](UlvOpenGLStatus& s) -> Values { return {GlFloat4(GL_POINT_SIZE)[0], Peer::PointSize(s)}; }, {4, 4},
     [] { glPointSize(6.0f); },
     [](UlvOpenGLStatus& s) -> Guard { return std::make_unique<UlvAutoRestore_PointSize>(s, 0.9999995f); }},
};
// Adding or removing a row breaks the build until the count is adjusted, so a row cannot get lost
// unnoticed.
static_assert(std::size(kGuardCases) == 28);

// Compares the whole snapshot and not just the guard's own item, so a guard that disturbs some
// other state fails too.
TEST_F(AutoRestoreGlTest, EveryGuardChangesItsItemAndRestoresEverything) {
  for (const GuardCase& c : kGuardCases) {
    SCOPED_TRACE(c.name);
    // Taken anew for each row, so that state left behind by one guard is not reported again for
    // all the rows after it.
    const Values before = Snapshot(m_status);
    {
      // The guard has to be a named variable in a block of its own: it lives through the read
      // below and restores at the closing brace, before the second snapshot.
      Guard guard = c.change(m_status);
      const Values inside = c.read(m_status);
      ASSERT_EQ(inside.size(), c.inside.size());
      // Many of the values pass through float on their way, so they are compared with a small
      // tolerance.
      for (size_t i = 0; i < inside.size(); ++i) EXPECT_NEAR(inside[i], c.inside[i], 1e-6) << "value " << i;
    }
    const Values after = Snapshot(m_status);
    ASSERT_EQ(after.size(), before.size());
    for (size_t i = 0; i < after.size(); ++i) EXPECT_NEAR(after[i], before[i], 1e-6) << "snapshot value " << i;
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
  }
}

// Once GL and the cache disagree, any GL call by a guard becomes visible, since it would overwrite
// the poked value. For Blend the cache says on and GL is off; a guard asking for on must leave GL
// off.
TEST_F(AutoRestoreGlTest, AGuardAskingForTheCachedValueMakesNoGlCall) {
  for (const GuardCase& c : kGuardCases) {
    if (!c.poke) continue;
    SCOPED_TRACE(c.name);
    // The poke of the previous row is still in GL, where no guard has undone it. Starting the
    // frame again resets it, and has to come before the next poke.
    StartFrame();
    c.poke();
    // Read back from GL and not written out in the table, so the row needs no second list of
    // expected values.
    const Values poked = c.read(m_status);
    {
      Guard guard = c.same(m_status);
      EXPECT_EQ(c.read(m_status), poked) << "inside";
    }
    // The destructor must not reach GL either, as the guard had changed nothing.
    EXPECT_EQ(c.read(m_status), poked) << "after";
  }
}

// These two guards are the exception to the compare rule: they send the saved value to GL at the
// end of the scope even if nothing seems to have changed.
TEST_F(AutoRestoreGlTest, ViewportAndFrontFaceGuardsAlwaysReachGl) {
  // Behind the cache's back, which still holds 0, 0, 256, 256: a guard
  // comparing before it restores would find nothing to do.
  glViewport(1, 2, 3, 4);
  { UlvAutoRestore_SetViewport viewport(m_status, 1, 2, 3, 4); }
  GLint v[4];
  glGetIntegerv(GL_VIEWPORT, v);
  // The guard asked for just what GL already had, so the return to 0 and 256 can only come from
  // its destructor.
  EXPECT_EQ(v[0], 0);
  EXPECT_EQ(v[2], 256);

  glFrontFace(GL_CW);  // behind the cache, which holds GL_CCW
  { UlvAutoRestore_FrontFace frontFace(m_status); }
  EXPECT_EQ(GlInt(GL_FRONT_FACE), GL_CCW);
}

TEST_F(AutoRestoreGlTest, CullFaceLockFreezesTheCullFaceAndDepthMaskGuards) {
  const Values before = Snapshot(m_status);
  {
    // Declared first and so destroyed last: the two guards below are both built and destroyed
    // under the lock. Neither changes anything at the start, so neither has anything to restore.
    UlvAutoRestore_CullFaceTransparentProtect lock(m_status, true);
    UlvAutoRestore_CullFace cull(m_status, true);
    UlvAutoRestore_SetDepthMask depthMask(m_status, false);
    EXPECT_FALSE(GlEnabled(GL_CULL_FACE));
    EXPECT_EQ(GlInt(GL_DEPTH_WRITEMASK), GL_TRUE);
    EXPECT_FALSE(Peer::CullFace(m_status));
    EXPECT_TRUE(Peer::DepthMask(m_status));
  }
  // Exact equality works here because nothing was changed and converted back.
  EXPECT_EQ(Snapshot(m_status), before);

  // A guard set up before the lock restores after it ends.
  {
    // Here the lock is declared after the guard and ends before it, so the outer restore is no
    // longer held back and culling goes off again.
    UlvAutoRestore_CullFace cull(m_status, true);
    UlvAutoRestore_CullFaceTransparentProtect lock(m_status, true);
    // Asks for off under the lock and is ignored, so culling stays on.
    UlvAutoRestore_CullFace inner(m_status, false);
    EXPECT_TRUE(GlEnabled(GL_CULL_FACE));
  }
  EXPECT_FALSE(GlEnabled(GL_CULL_FACE));
  EXPECT_FALSE(Peer::CullFace(m_status));
}

TEST_F(AutoRestoreGlTest, PolygonStippleResolvesTheCurrentTypeAndOffLeavesTheType) {
  UlvDataSpace::GetDrawStatus().m_iMainStippleType = 75;
  StartFrame();  // loads the main type's mask: 75 %
  // Makes the type to be restored differ from the main type. The guard then has to load the 25
  // percent mask again at the end, and not simply leave the 75 percent one in place.
  Peer::SetPolygonStippleType(m_status, 25);
  {
    // The special value stands for the main stipple type, so the cache must end up holding 75 and
    // not the placeholder.
    UlvAutoRestore_PolygonStipple stipple(m_status, UlvOpenGLStatus::s_iCurrnetStippleType, true);
    EXPECT_TRUE(GlEnabled(GL_POLYGON_STIPPLE));
    EXPECT_EQ(Peer::PolygonStippleType(m_status), 75u);
    const std::vector<GLubyte> mask = test::GlPolygonStipple();
    // 0xAA sets 4 of 8 bits and 0xFF all 8, which over the two rows makes 12 of 16, or 75 percent.
    EXPECT_EQ(mask[0], 0xAA);
    EXPECT_EQ(mask[4], 0xFF);
    {
      // Since the guard asks for off, the 875 is not looked at: neither the cached type nor the
      // mask in GL changes.
      UlvAutoRestore_PolygonStipple off(m_status, 875, false);
      EXPECT_FALSE(GlEnabled(GL_POLYGON_STIPPLE));
      EXPECT_EQ(Peer::PolygonStippleType(m_status), 75u);
      EXPECT_EQ(test::GlPolygonStipple()[4], 0xFF);
    }
    EXPECT_TRUE(GlEnabled(GL_POLYGON_STIPPLE));
  }
  EXPECT_FALSE(GlEnabled(GL_POLYGON_STIPPLE));
  EXPECT_EQ(Peer::PolygonStippleType(m_status), 25u);
  EXPECT_EQ(test::GlPolygonStipple()[0], 0xAA);
  // The 25 percent pattern: 4 bits in the first row and none in the second make 4 of 16. It is
  // loaded although stippling is off again.
  EXPECT_EQ(test::GlPolygonStipple()[4], 0x00);
}

TEST_F(AutoRestoreGlTest, NestedScreenModesPushOnceAndBringThePlanesBackInSceneCoordinates) {
  // A scene model-view matrix under which the plane was applied.
  glMatrixMode(GL_MODELVIEW);
  // GL transforms a plane by the model-view matrix current when the plane is set. With this shift
  // in place, a plane sent while the screen matrices are still active would come back with other
  // numbers, so the matrices must be popped first.
  glTranslated(0.5, 0, 0);
  m_status.EnableClipPlane(true);
  double scenePlane[4];
  glGetClipPlane(GL_CLIP_PLANE0, scenePlane);
  // With lighting off the pixels take the plain colour and can be compared exactly.
  Peer::EnableLight(m_status, false);
  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  {
    // Declared before the screen mode, which takes its size from the viewport in GL at that
    // moment, and destroyed after it.
    UlvAutoRestore_SetViewport viewport(m_status, 0, 0, 128, 128);
    UlvAutoRestore_ScreenMode outer(m_status);
    EXPECT_EQ(GlInt(GL_PROJECTION_STACK_DEPTH), 2);
    EXPECT_EQ(GlInt(GL_MODELVIEW_STACK_DEPTH), 2);
    {
      UlvAutoRestore_ScreenMode inner(m_status);
      // Still 2: an inner guard finds the mode already on and pushes nothing.
      EXPECT_EQ(GlInt(GL_PROJECTION_STACK_DEPTH), 2);
      EXPECT_EQ(GlInt(GL_MODELVIEW_STACK_DEPTH), 2);
      EXPECT_FALSE(GlEnabled(GL_CLIP_PLANE0));
      // Pixels of the 128 x 128 viewport GL holds (not the cached 256 x
      // 256), y down from the top: a triangle in the top-left corner.
      m_status.SetColor(1, 1, 1, 1, false);
      // Uses pixel coordinates from the top left: the corner itself, 20 down and 20 to the right.
      DrawTriangle(0, 0, 0, 20, 20, 0);
    }
    // The end of the inner guard must not end the mode of the outer one, which still needs its
    // matrices and the planes off.
    EXPECT_TRUE(Peer::ScreenMode(m_status));
    EXPECT_FALSE(GlEnabled(GL_CLIP_PLANE0));
  }
  // The read-back counts y from the bottom, so 128 - 3 = 125 lies just under the top edge of the
  // small viewport, inside the triangle. The pixel at y = 3 is near the bottom and must be empty,
  // which shows that y does run down.
  EXPECT_EQ(test::ReadPixel(3, 128 - 3), test::PackRgba(255, 255, 255, 255));
  EXPECT_EQ(test::ReadPixel(3, 3), 0u);
  EXPECT_EQ(GlInt(GL_PROJECTION_STACK_DEPTH), 1);
  EXPECT_EQ(GlInt(GL_MODELVIEW_STACK_DEPTH), 1);
  EXPECT_EQ(GlInt(GL_MATRIX_MODE), GL_MODELVIEW);
  EXPECT_FALSE(Peer::ScreenMode(m_status));
  EXPECT_TRUE(m_status.IsEnableClipPlane());
  EXPECT_TRUE(GlEnabled(GL_CLIP_PLANE0));
  double plane[4];
  glGetClipPlane(GL_CLIP_PLANE0, plane);
  // Exact equality is fair here, since the same plane is sent under the same matrix both times.
  for (int i = 0; i < 4; ++i) EXPECT_EQ(plane[i], scenePlane[i]) << i;
}

TEST_F(AutoRestoreGlTest, MirrorMatrixTurnsTheFrontFaceAndAScaledOneNormalizes) {
  Peer::EnableLight(m_status, false);
  // The section plane from StartFrame would otherwise cut away some of the triangles. Without
  // lighting or planes, culling alone decides whether a pixel is lit.
  UlvAutoRestore_ClipPlane noPlanes(m_status, false);
  UlvAutoRestore_CullFace cull(m_status, true);  // back faces culled
  const auto drawCounterClockwise = [&](float x) {
    // Counter-clockwise in object space.
    DrawTriangle(x, -0.5f, x + 0.5f, -0.5f, x + 0.25f, 0.5f);
  };
  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  m_status.SetColor(1, 1, 1, 1, false);
  {
    // x mirrored: the triangle from x = 0.25 lands at -0.75 .. -0.25,
    // clockwise on screen, and is still drawn.
    EFixedMatrix4 mirror = MatrixOf(-1, 1, 1);
    UlvAutoRestore_PushModelViewMatrix push(m_status, mirror);
    EXPECT_EQ(GlInt(GL_FRONT_FACE), GL_CW);
    // Factors of 1 and -1 keep normals at unit length, so a mirror alone needs no normalizing.
    EXPECT_FALSE(GlEnabled(GL_NORMALIZE));
    drawCounterClockwise(0.25f);
    // Each property has a two-bit field in the flags, hence the shift and the mask of 3. The
    // mirror is recorded as yes and the scaling as no, in line with the GL state checked above.
    EXPECT_EQ((mirror.GetFlags() >> EFixedMatrix4::s_iMirrorShift) & 3u, EFixedMatrix4::s_iFlagYes);
    EXPECT_EQ((mirror.GetFlags() >> EFixedMatrix4::s_iScaledShift) & 3u, EFixedMatrix4::s_iFlagNo);
  }
  EXPECT_EQ(GlInt(GL_FRONT_FACE), GL_CCW);
  // In the 256-pixel window, 64 is x = 64 / 128 - 1 = -0.5, the middle of the mirrored triangle,
  // and 128 is y = 0. Had the front face not been turned, the triangle would have been culled and
  // the pixel left empty.
  EXPECT_EQ(test::ReadPixel(64, 128), test::PackRgba(255, 255, 255, 255));
  // After it, counter-clockwise is front again and clockwise is culled.
  drawCounterClockwise(0.25f);
  // Pixel 192 is x = 0.5, the middle of the same triangle without the mirror.
  EXPECT_EQ(test::ReadPixel(192, 128), test::PackRgba(255, 255, 255, 255));
  DrawTriangle(-0.25f, 0.6f, -0.5f, 0.6f, -0.375f, 0.9f);  // clockwise
  // This is x = -0.375 and y of about 0.7, well inside the clockwise triangle. It stays empty only
  // because the front face is counter-clockwise again.
  EXPECT_EQ(test::ReadPixel(80, 218), 0u);

  {
    // The opposite case: three positive factors of 2 stretch the normals without mirroring, so
    // normalizing goes on and the winding stays.
    UlvAutoRestore_PushModelViewMatrix push(m_status, MatrixOf(2, 2, 2));
    EXPECT_TRUE(GlEnabled(GL_NORMALIZE));
    EXPECT_TRUE(Peer::Normalize(m_status));
    EXPECT_EQ(GlInt(GL_FRONT_FACE), GL_CCW);
  }
  EXPECT_FALSE(GlEnabled(GL_NORMALIZE));
  EXPECT_FALSE(Peer::Normalize(m_status));
}

// Leaving by an exception destroys the guards in reverse order, before the handler runs, so each
// one finds the state it left behind. The mix is chosen to include nested screen modes, a matrix
// push and a lock.
TEST_F(AutoRestoreGlTest, AnExceptionLeavingNestedScopesRestoresEverything) {
  const Values before = Snapshot(m_status);
  try {
    UlvAutoRestore_Blend blend(m_status, false);
    UlvAutoRestore_LineWidth width(m_status, 4.0f);
    UlvAutoRestore_PolygonStipple stipple(m_status, 50, true);
    UlvAutoRestore_ScreenMode screen(m_status);
    UlvAutoRestore_ScreenMode nested(m_status);
    UlvAutoRestore_PushModelViewMatrix push(m_status, MatrixOf(-3, 1, 1));
    UlvAutoRestore_Color color(m_status);
    // The guard above saved the old colour; this gives it something to restore.
    m_status.SetColor(0, 0, 1, 1, true);
    UlvAutoRestore_CullFaceTransparentProtect lock(m_status, true);
    // Built and destroyed under the lock, so it leaves the depth mask alone throughout.
    UlvAutoRestore_SetDepthMask depthMask(m_status, false);
    UlvAutoRestore_BlendFunc blendFunc(m_status, GL_ONE, GL_ONE);
    throw std::runtime_error("drawing failed");
  } catch (const std::runtime_error&) {
  }
  const Values after = Snapshot(m_status);
  ASSERT_EQ(after.size(), before.size());
  // The same whole-state comparison as for single guards, now after ten of them were unwound at
  // once.
  for (size_t i = 0; i < after.size(); ++i) EXPECT_NEAR(after[i], before[i], 1e-6) << "snapshot value " << i;
}

}  // namespace
}  // namespace ulv
