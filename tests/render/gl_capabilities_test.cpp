// The drawer's process-wide GL capability state: the high- and middle-level flags from the
// drawing mode, the version and the renderer; the profile answer; the query
// entry points and target. The state is read once per process, so every
// case runs in a child process of its own, over a seam of the three GL
// strings and of the entry-point getter, or over a real context.
#include <GL/gl.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "document/data_space.h"
#include "platform/gl_entry_points.h"
#include "render/open_gl_draw.h"
#include "tests/render/open_gl_draw_peer.h"
#include "tests/support/child_process.h"
#include "tests/support/gl_fixture.h"

namespace ulv {
namespace {

using Peer = UlvOpenGLDrawTestPeer;

// ---------------------------------------------------------------- seams

// The strings the fake driver gives, and how often each was asked for.
struct FakeStrings {
  // A null string makes the getter return null, which is what glGetString gives when it cannot
  // answer, for example without a current context.
  const char* version = nullptr;
  const char* renderer = nullptr;
  const char* extensions = nullptr;
  int versionReads = 0;
  int rendererReads = 0;
  int extensionReads = 0;
  // Counts requests for names other than the three above, so a case can require that none is made.
  int otherReads = 0;
};
// Global because the getter is a plain function pointer and has no other way to reach its state.
FakeStrings g_strings;

// The counter goes up even when the string is null, so repeated attempts that get nothing can
// still be counted.
const unsigned char* FakeGlString(uint32_t name) {
  const char* s = nullptr;
  switch (name) {
    case GL_VERSION:
      ++g_strings.versionReads;
      s = g_strings.version;
      break;
    case GL_RENDERER:
      ++g_strings.rendererReads;
      s = g_strings.renderer;
      break;
    case GL_EXTENSIONS:
      ++g_strings.extensionReads;
      s = g_strings.extensions;
      break;
    default:
      ++g_strings.otherReads;
      break;
  }
  return reinterpret_cast<const unsigned char*>(s);
}

// Replacing the whole struct also sets the four counters back to zero. Only the pointers are kept,
// so the strings must outlive the reads. A test that wants to change a string and keep the counts
// assigns to g_strings directly.
void UseFakeStrings(const char* version, const char* renderer, const char* extensions) {
  g_strings = FakeStrings{version, renderer, extensions};
  plat::SetGlStringGetter(&FakeGlString);
}

// A getter that knows every name but the hidden ones (and never gives a
// callable function), and the names it was asked for.
std::set<std::string> g_hidden;
// Holds the names in the order of asking, with repeats kept.
std::vector<std::string> g_asked;

// Only its address matters, as a non-null answer for names that are not hidden.
void FakeProc() {}

plat::GlProc FakeGetter(const char* name) {
  // Recorded before the hidden check, so a name that gets null appears in the list as well.
  g_asked.emplace_back(name);
  return g_hidden.count(name) != 0 ? nullptr : &FakeProc;
}

// Clearing the list lets a test call this again midway and see only the requests made after that.
void UseFakeGetter(std::set<std::string> hidden) {
  g_hidden = std::move(hidden);
  g_asked.clear();
  plat::SetGlProcAddressGetter(&FakeGetter);
}

// ---------------------------------------------------------------- level flags

TEST(GlCapabilitiesTest, SpecFlagsFollowTheModeTheVersionAndTheRenderer) {
  // These two differ only in GL_ARB_compatibility, which decides the high flag for 4.5 on a plain
  // renderer.
  const char* const kCompat = "GL_ARB_multitexture GL_ARB_compatibility GL_ARB_vertex_buffer_object";
  const char* const kNoCompat = "GL_ARB_multitexture GL_ARB_vertex_buffer_object";
  struct Case {
    const char* name;
    int32_t mode;
    const char* version;
    const char* renderer;
    const char* extensions;
    bool high;
    bool middle;
    // False for the fixed modes 1 to 3, which settle both flags without asking GL. True for mode
    // 0, even when the version comes back null.
    bool readsStrings;  // whether any GL string is asked for
  };
  // In mode 0 the version is weighed first. "3.0" is above 1.95, so middle is set, and high then
  // depends on the renderer: Quadro gets it, llvmpipe does not. From 3.95 a plain renderer gets
  // high too if the profile is compatible, so llvmpipe with kCompat is middle at 3.9 and high at
  // 4.5. The 4.5 row with a null renderer stays middle despite kCompat.
  const Case cases[] = {
      {"mode 1 is high whatever the context", 1, "1.1", nullptr, nullptr, true, true, false},
      {"mode 2 is neither", 2, "4.5", "Quadro", kCompat, false, false, false},
      {"mode 3 on GL 1.1 is middle only", 3, "1.1", "Quadro", kCompat, false, true, false},
      {"auto 1.1: neither", 0, "1.1 Mesa", "Quadro", kCompat, false, false, true},
      {"auto 1.5: neither", 0, "1.5", "llvmpipe", kCompat, false, false, true},
      {"auto 2.0 reads above 1.95: middle", 0, "2.0", "llvmpipe", kCompat, false, true, true},
      {"auto 2.1 takes no renderer into account", 0, "2.1", "GeForce 6800", kCompat, false, true, true},
      {"auto 3.0 on a plain renderer: middle", 0, "3.0 Mesa 22.3.6", "llvmpipe (LLVM 15.0.6)", kCompat, false,
       true, true},
      {"auto 3.0 on Quadro: high", 0, "3.0", "NVIDIA Quadro K2000/PCIe/SSE2", nullptr, true, true, true},
      {"auto 3.0 on GEFORCE in capitals: high", 0, "3.0", "GEFORCE GTX 1080", nullptr, true, true, true},
      {"auto 3.9 compatible but below 3.95: middle", 0, "3.9", "llvmpipe", kCompat, false, true, true},
      {"auto 4.5 compatible: high", 0, "4.5 (Compatibility Profile) Mesa", "llvmpipe", kCompat, true, true,
       true},
      {"auto 4.5 without the extension: middle", 0, "4.5", "llvmpipe", kNoCompat, false, true, true},
      {"auto 4.5 core, no extension string: middle", 0, "4.5 (Core Profile)", "llvmpipe", nullptr, false, true,
       true},
      {"auto 4.5 without a renderer: middle", 0, "4.5", nullptr, kCompat, false, true, true},
      {"auto 4.6.0 reads as 4.6", 0, "4.6.0 NVIDIA 535.54", "Radeon", kCompat, true, true, true},
      {"auto without a version: neither", 0, nullptr, "Quadro", kCompat, false, false, true},
      {"auto with a version that is no number: neither", 0, "OpenGL ES 3.2", "Quadro", kCompat, false, false,
       true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(test::RunInChildProcess([&] {
                // The seam must be in place before the drawer asks for anything, because what is
                // read first is kept for the life of the process.
                UseFakeStrings(c.version, c.renderer, c.extensions);
                UlvDataSpace::GetStatus().SetDrawingMode(c.mode);
                // An assertion, since the expected flags mean nothing if the mode was not taken.
                // It leaves only the lambda, and the child then ends.
                ASSERT_EQ(UlvDataSpace::GetStatus().GetDrawingMode(), c.mode);
                UlvOpenGLDraw drawer(nullptr);
                // A drawer that has not drawn reports both flags.
                EXPECT_TRUE(drawer.IsDrawnHighSpec());
                // Both flags start true, so a row that expects false also shows that the update
                // below really changed them.
                EXPECT_TRUE(drawer.IsDrawnMiddleSpec());
                Peer::UpdateDrawSpec(drawer);
                EXPECT_EQ(Peer::IsHighSpecDraw(drawer), c.high);
                EXPECT_EQ(Peer::IsMiddleSpecDraw(drawer), c.middle);
                EXPECT_EQ(drawer.IsDrawnHighSpec(), c.high);
                EXPECT_EQ(drawer.IsDrawnMiddleSpec(), c.middle);
                // Only zero or non-zero is compared, because the number of strings needed varies
                // with the path taken.
                const int reads = g_strings.versionReads + g_strings.rendererReads + g_strings.extensionReads;
                EXPECT_EQ(reads != 0, c.readsStrings);
                EXPECT_EQ(g_strings.otherReads, 0);
              }),
              0);
  }
}

TEST(GlCapabilitiesTest, AModeChangeTakesEffectAtTheNextUpdate) {
  EXPECT_EQ(test::RunInChildProcess([] {
              UseFakeStrings("3.0", "llvmpipe", nullptr);
              UlvOpenGLDraw drawer(nullptr);
              // Starting with mode 2 makes the flags drop from their initial true. The later steps
              // then raise them again, middle first and high after it.
              UlvDataSpace::GetStatus().SetDrawingMode(2);
              Peer::UpdateDrawSpec(drawer);
              EXPECT_FALSE(drawer.IsDrawnMiddleSpec());
              // Back to automatic: 3.0 is above 1.95 and llvmpipe earns no high flag, so middle
              // alone is expected.
              UlvDataSpace::GetStatus().SetDrawingMode(0);
              Peer::UpdateDrawSpec(drawer);
              EXPECT_TRUE(drawer.IsDrawnMiddleSpec());
              EXPECT_FALSE(drawer.IsDrawnHighSpec());
              UlvDataSpace::GetStatus().SetDrawingMode(1);
              Peer::UpdateDrawSpec(drawer);
              EXPECT_TRUE(drawer.IsDrawnHighSpec());
              // Every drawer of the process shares the flags.
              UlvOpenGLDraw other(nullptr);
              EXPECT_TRUE(other.IsDrawnHighSpec());
            }),
            0);
}

// ---------------------------------------------------------------- version and profile

TEST(GlCapabilitiesTest, VersionAndProfileAreReadOnce) {
  struct Case {
    const char* name;
    const char* version;
    const char* extensions;
    float number;
    bool compatible;
    // Zero where the version is below 3.05, since the profile is then taken as compatible without
    // looking. Otherwise one, even when the string is null.
    int extensionReads;
  };
  // The number ends where the text stops being one, so "4.5.0" gives 4.5. The extension is found
  // by plain substring search, which is why GL_ARB_compatibility_x counts as a match.
  const Case cases[] = {
      {"below 3.05 is compatible unread", "3.0", nullptr, 3.0f, true, 0},
      {"4.5 naming the extension", "4.5.0", "GL_A GL_ARB_compatibility", 4.5f, true, 1},
      {"a longer name holding it counts", "4.5.0", "GL_ARB_compatibility_x GL_B", 4.5f, true, 1},
      {"the search is case-sensitive", "4.5.0", "GL_arb_compatibility", 4.5f, false, 1},
      {"a core context gives no string", "4.5.0", nullptr, 4.5f, false, 1},
      {"no version reads as 0, compatible", nullptr, nullptr, 0.0f, true, 0},
      {"leading blanks and a sign are skipped", "  +3.3", "GL_ARB_compatibility", 3.3f, true, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(test::RunInChildProcess([&] {
                UseFakeStrings(c.version, "r", c.extensions);
                UlvOpenGLDraw drawer(nullptr);
                // Repeating both questions shows that the later rounds are answered from stored
                // values.
                for (int i = 0; i < 3; ++i) {
                  // An exact comparison: 3.0 and 4.5 have exact float values, while "+3.3" must
                  // parse to the same nearest float as the literal 3.3f.
                  EXPECT_EQ(Peer::GetGLVersion(drawer), c.number);
                  EXPECT_EQ(Peer::IsCompatibleProf(drawer), c.compatible);
                }
                // One read covers both the number and the profile answer. It holds for the null
                // version too, where the resulting 0 is kept like any other number.
                EXPECT_EQ(g_strings.versionReads, 1);
                EXPECT_EQ(g_strings.extensionReads, c.extensionReads);
              }),
              0);
  }
}

TEST(GlCapabilitiesTest, TheVersionStringIsReadUntilAContextGivesOne) {
  EXPECT_EQ(test::RunInChildProcess([] {
              UseFakeStrings(nullptr, nullptr, nullptr);
              EXPECT_EQ(UlvOpenGLDraw::GetGLVersionString(), "");
              EXPECT_EQ(UlvOpenGLDraw::GetGLVersionString(), "");
              // An empty answer is not kept, so each of the two calls asked the getter again.
              EXPECT_EQ(g_strings.versionReads, 2);
              g_strings.version = "2.1 Mesa";
              EXPECT_EQ(UlvOpenGLDraw::GetGLVersionString(), "2.1 Mesa");
              g_strings.version = "4.5";
              EXPECT_EQ(UlvOpenGLDraw::GetGLVersionString(), "2.1 Mesa");
              // The third read gave "2.1 Mesa" and was kept. The fourth call never reached the
              // getter, so the change to "4.5" went unseen.
              EXPECT_EQ(g_strings.versionReads, 3);
              // The number read without a string stays, a later string
              // notwithstanding.
              UlvOpenGLDraw drawer(nullptr);
              EXPECT_FLOAT_EQ(Peer::GetGLVersion(drawer), 2.1f);
            }),
            0);
  // Needs a fresh process, because here the number is asked for before any string exists.
  EXPECT_EQ(test::RunInChildProcess([] {
              UseFakeStrings(nullptr, nullptr, nullptr);
              UlvOpenGLDraw drawer(nullptr);
              EXPECT_EQ(Peer::GetGLVersion(drawer), 0.0f);
              g_strings.version = "4.5";
              EXPECT_EQ(Peer::GetGLVersion(drawer), 0.0f);
              Peer::InitQueryFunc(drawer);
              // The target follows the stored number 0, not the "4.5" now on offer, so it is the
              // one used below 3.3.
              EXPECT_EQ(Peer::QueryTarget(), static_cast<GLenum>(0x8914));
            }),
            0);
}

// ---------------------------------------------------------------- query entry points

TEST(GlCapabilitiesTest, QueryEntryPointsAndTarget) {
  struct Case {
    const char* name;
    const char* version;
    std::set<std::string> hidden;
    // Hiding glEndQuery or glDeleteQueries makes this false, while hiding the conditional render
    // pair does not.
    bool ready;
    // Chosen by version alone, changing at 3.3. It is set even when the entry points are not
    // ready, as the 4.5 row without glEndQuery shows.
    GLenum target;
  };
  const Case cases[] = {
      {"3.2 has all, counts samples", "3.2", {}, true, 0x8914},
      {"3.3 asks for any sample", "3.3", {}, true, 0x8C2F},
      {"no conditional render is still ready", "4.5",
       {"glBeginConditionalRender", "glEndConditionalRender"}, true, 0x8C2F},
      {"no glEndQuery is not ready", "4.5", {"glEndQuery"}, false, 0x8C2F},
      {"no glDeleteQueries is not ready", "1.5", {"glDeleteQueries"}, false, 0x8914},
  };
  // Compared as a whole, so the order and the number of requests both matter. A missing function
  // does not cut the fetching short: all seven names are asked for in every case.
  const std::vector<std::string> order = {"glGenQueries",          "glBeginQuery",     "glEndQuery",
                                          "glGetQueryObjectiv",    "glDeleteQueries",  "glBeginConditionalRender",
                                          "glEndConditionalRender"};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(test::RunInChildProcess([&] {
                UseFakeStrings(c.version, nullptr, nullptr);
                UseFakeGetter(c.hidden);
                UlvOpenGLDraw drawer(nullptr);
                Peer::InitQueryFunc(drawer);
                EXPECT_EQ(g_asked, order);
                EXPECT_EQ(Peer::QueryReady(), c.ready);
                EXPECT_EQ(Peer::QueryTarget(), c.target);
                EXPECT_EQ(Peer::BeginConditionalRender() != nullptr,
                          c.hidden.count("glBeginConditionalRender") == 0);
                // Only the first call fetches.
                UseFakeGetter({});
                // The new getter hides nothing, so fetching again would turn the glEndQuery row
                // ready and fill g_asked.
                Peer::InitQueryFunc(drawer);
                EXPECT_TRUE(g_asked.empty());
                EXPECT_EQ(Peer::QueryReady(), c.ready);
              }),
              0);
  }
}

// ---------------------------------------------------------------- real contexts

// A context of the given version override (null: the driver's own). A
// child without any EGL display ends with kNoDisplay and the test skips.
constexpr int kNoDisplay = 77;

// The scenario is a plain function pointer, so the lambdas passed in cannot capture anything.
void WithContext(const char* versionOverride, void (*scenario)()) {
  const int result = test::RunInChildProcess([&] {
    // Mesa's version override has to be set before the context is created. Setting it in the child
    // keeps it out of the other tests' environment.
    if (versionOverride != nullptr) setenv("MESA_GL_VERSION_OVERRIDE", versionOverride, 1);
    test::GlContext gl;
    const test::GlContext::Result created = gl.Create(64, 64);
    // Ends the child at once with a code the parent can tell from a pass, without running exit
    // handlers or static destructors.
    if (created == test::GlContext::Result::NoDisplay) std::_Exit(kNoDisplay);
    ASSERT_EQ(created, test::GlContext::Result::Ok) << gl.error();
    // Runs while gl is still in scope, so the context exists for the whole scenario.
    scenario();
  });
  // The skip has to happen in the parent, where the test is reported. It returns from this
  // function only, so callers should do nothing after the call.
  if (result == kNoDisplay) GTEST_SKIP() << "no EGL display";
  EXPECT_EQ(result, 0);
}

TEST(GlCapabilitiesTest, ARealContextOfVersion32CountsSamples) {
  WithContext("3.2COMPAT", [] {
    UlvOpenGLDraw drawer(nullptr);
    // Confirms that the override took effect. Only the first three characters are compared, as
    // drivers add their own text after the number.
    EXPECT_EQ(std::string(UlvOpenGLDraw::GetGLVersionString().GetString()).substr(0, 3), "3.2");
    Peer::InitQueryFunc(drawer);
    EXPECT_TRUE(Peer::QueryReady());
    EXPECT_EQ(Peer::QueryTarget(), static_cast<GLenum>(0x8914));
  });
}

TEST(GlCapabilitiesTest, ARealContextOfVersion33AsksForAnySample) {
  // One minor version above the previous test, which is enough to switch the target.
  WithContext("3.3COMPAT", [] {
    UlvOpenGLDraw drawer(nullptr);
    EXPECT_EQ(std::string(UlvOpenGLDraw::GetGLVersionString().GetString()).substr(0, 3), "3.3");
    Peer::InitQueryFunc(drawer);
    EXPECT_TRUE(Peer::QueryReady());
    EXPECT_EQ(Peer::QueryTarget(), static_cast<GLenum>(0x8C2F));
  });
}

// One quad over the whole viewport at depth z under identity matrices,
// inside a query of the fetched entry points; the query's answer.
GLint QuadUnderQuery(float z) {
  // Peer::InitQueryFunc must have run and QueryReady must be true, because the fetched pointers
  // are called here unchecked.
  GLuint query = 0;
  Peer::GenQueries()(1, &query);
  Peer::BeginQuery()(Peer::QueryTarget(), query);
  glBegin(GL_QUADS);
  // With identity matrices the corners at -1 and 1 reach the viewport's edges, and under the
  // default depth range z maps to (z + 1) / 2.
  glVertex3f(-1, -1, z);
  glVertex3f(1, -1, z);
  glVertex3f(1, 1, z);
  glVertex3f(-1, 1, z);
  glEnd();
  Peer::EndQuery()(Peer::QueryTarget());
  // If the result were never written, -1 would fail both the "greater than 0" and the "equal to 0"
  // checks.
  GLint passed = -1;
  // Asking for GL_QUERY_RESULT waits until the result is available, so no polling is needed.
  Peer::GetQueryObjectiv()(query, GL_QUERY_RESULT, &passed);
  Peer::DeleteQueries()(1, &query);
  return passed;
}

TEST(GlCapabilitiesTest, TheDefaultContextIsHighSpecAndItsQueriesWork) {
  WithContext(nullptr, [] {
    UlvDataSpace::GetStatus().SetDrawingMode(0);
    UlvOpenGLDraw drawer(nullptr);
    Peer::UpdateDrawSpec(drawer);
    EXPECT_TRUE(drawer.IsDrawnHighSpec()) << UlvOpenGLDraw::GetGLVersionString().GetString();
    EXPECT_TRUE(drawer.IsDrawnMiddleSpec());
    Peer::InitQueryFunc(drawer);
    // An assertion, because QuadUnderQuery would otherwise call through null pointers.
    ASSERT_TRUE(Peer::QueryReady());

    glEnable(GL_DEPTH_TEST);
    glDepthFunc(GL_LESS);
    // The clear depth must be set before glClear, which writes it to the whole buffer.
    glClearDepth(1.0);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    // Stored depth is 1.0 and the quad lies at 0.5, so it passes GL_LESS and writes 0.5. The check
    // is only for more than 0, since an any-sample query answers yes or no instead of giving a
    // count.
    EXPECT_GT(QuadUnderQuery(0.0f), 0);  // in front of the cleared depth
    // Relies on the depth left by the call before: this quad lies at 0.75, which is not less than
    // 0.5, so no sample passes.
    EXPECT_EQ(QuadUnderQuery(0.5f), 0);  // behind the first quad
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
  });
}

}  // namespace
}  // namespace ulv
