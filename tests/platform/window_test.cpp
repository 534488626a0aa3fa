// The window registry that stands in for the host's windows: rectangles,
// the invalid mark and the synchronous repaint.
#include "platform/window.h"

#include <gtest/gtest.h>

#include <cstdint>

namespace ulv::plat {
namespace {

// The handles are plain numbers that stand for no real window. Each test takes a number of its
// own.
HWND Window(uintptr_t n) { return reinterpret_cast<HWND>(n); }

TEST(WindowTest, UnknownHandlesFailEveryCall) {
  const HWND unknown = Window(0x10);
  CRect rect(1, 2, 3, 4);
  EXPECT_FALSE(GetClientRect(unknown, rect));
  EXPECT_FALSE(GetWindowRect(unknown, rect));
  // The failed calls must leave the caller's rectangle as it was.
  EXPECT_EQ(rect, CRect(1, 2, 3, 4));
  EXPECT_FALSE(ResizeWindow(unknown, CRect()));
  EXPECT_FALSE(SetWindowRect(unknown, CRect()));
  EXPECT_FALSE(SetPaintHandler(unknown, [](HWND) {}));
  EXPECT_FALSE(InvalidateRect(unknown, true));
  EXPECT_FALSE(IsWindowInvalid(unknown));
  EXPECT_FALSE(ValidateWindow(unknown));
  EXPECT_FALSE(RedrawWindow(unknown, kRedrawInvalidate | kRedrawUpdateNow));
  EXPECT_FALSE(UnregisterWindow(unknown));
  EXPECT_FALSE(GetClientRect(nullptr, rect));

  // A removed handle is unknown again.
  ASSERT_TRUE(RegisterWindow(unknown, CRect(0, 0, 5, 5)));
  ASSERT_TRUE(UnregisterWindow(unknown));
  EXPECT_FALSE(GetClientRect(unknown, rect));
}

// Until SetWindowRect is called, the window rectangle equals the client rectangle and changes with
// it. After that the two are separate: shrinking the client to 64 x 32 leaves the window at 10,
// 20, 320, 190.
TEST(WindowTest, TheWindowRectangleFollowsTheClientUntilSet) {
  const HWND w = Window(0x20);
  ASSERT_TRUE(RegisterWindow(w, CRect(0, 0, 200, 100)));
  CRect client, window;
  ASSERT_TRUE(GetClientRect(w, client));
  ASSERT_TRUE(GetWindowRect(w, window));
  EXPECT_EQ(client, CRect(0, 0, 200, 100));
  EXPECT_EQ(window, client);
  ASSERT_TRUE(ResizeWindow(w, CRect(0, 0, 300, 150)));
  ASSERT_TRUE(GetWindowRect(w, window));
  EXPECT_EQ(window, CRect(0, 0, 300, 150));
  ASSERT_TRUE(SetWindowRect(w, CRect(10, 20, 320, 190)));
  ASSERT_TRUE(ResizeWindow(w, CRect(0, 0, 64, 32)));
  ASSERT_TRUE(GetClientRect(w, client));
  ASSERT_TRUE(GetWindowRect(w, window));
  EXPECT_EQ(client, CRect(0, 0, 64, 32));
  EXPECT_EQ(window, CRect(10, 20, 320, 190));
  ASSERT_TRUE(UnregisterWindow(w));
}

TEST(WindowTest, RepaintRules) {
  const HWND w = Window(0x30);
  ASSERT_TRUE(RegisterWindow(w, CRect(0, 0, 8, 8)));
  int paints = 0;
  // Starts as true, so the first false seen below can only have been written by the handler.
  bool invalidDuringPaint = true;
  bool askAgain = false;
  // The handler holds references to the locals of this test, and is replaced further down before
  // they go out of scope.
  ASSERT_TRUE(SetPaintHandler(w, [&](HWND window) {
    EXPECT_EQ(window, w);
    ++paints;
    invalidDuringPaint = IsWindowInvalid(window);
    if (askAgain) {
      // A request from inside the handler succeeds but does not call the handler again, so paints
      // stays at 1. It only sets the mark, which is why the last case expects the window to be
      // marked afterwards.
      EXPECT_TRUE(RedrawWindow(window, kRedrawInvalidate | kRedrawErase | kRedrawUpdateNow));  // not nested
      EXPECT_EQ(paints, 1);
    }
  }));

  // The host's loop reads and clears the mark.
  EXPECT_FALSE(IsWindowInvalid(w));
  ASSERT_TRUE(InvalidateRect(w, false));
  EXPECT_TRUE(IsWindowInvalid(w));
  ASSERT_TRUE(ValidateWindow(w));
  EXPECT_FALSE(IsWindowInvalid(w));

  // paints and markedAfter are the expected results. Updating at once paints only if the window is
  // marked, by the same call or earlier; invalidating alone leaves the mark for later.
  const struct {
    const char* name;
    bool markedBefore;
    uint32_t flags;
    bool again;
    int paints;
    bool markedAfter;
  } cases[] = {
      {"invalidate and update now", false, kRedrawInvalidate | kRedrawErase | kRedrawUpdateNow, false, 1, false},
      {"update now on a marked window", true, kRedrawUpdateNow, false, 1, false},
      {"update now on a valid window", false, kRedrawUpdateNow, false, 0, false},
      {"invalidate only", false, kRedrawInvalidate, false, 0, true},
      {"a repaint asked for inside the handler", false, kRedrawInvalidate | kRedrawUpdateNow, true, 1, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Some cases end with the mark set, so it is cleared before each one.
    ASSERT_TRUE(ValidateWindow(w));
    if (c.markedBefore) {
      ASSERT_TRUE(InvalidateRect(w, true));
    }
    paints = 0;
    askAgain = c.again;
    EXPECT_TRUE(RedrawWindow(w, c.flags));
    EXPECT_EQ(paints, c.paints);
    if (c.paints > 0) {
      EXPECT_FALSE(invalidDuringPaint);  // cleared before the handler runs
    }
    EXPECT_EQ(IsWindowInvalid(w), c.markedAfter);
  }

  // A handler may remove its window; a window without one paints nothing.
  ASSERT_TRUE(SetPaintHandler(w, [](HWND window) { EXPECT_TRUE(UnregisterWindow(window)); }));
  // The handler removes the window in the middle of this call, which must still finish and return
  // true. The check after it then asks about an unknown handle, for which the answer is false.
  EXPECT_TRUE(RedrawWindow(w, kRedrawInvalidate | kRedrawUpdateNow));
  EXPECT_FALSE(IsWindowInvalid(w));
  // The handler removed the window, so it has to be registered again before the case without a
  // handler.
  ASSERT_TRUE(RegisterWindow(w, CRect(0, 0, 8, 8)));
  ASSERT_TRUE(SetPaintHandler(w, nullptr));
  EXPECT_TRUE(RedrawWindow(w, kRedrawInvalidate | kRedrawUpdateNow));
  // The mark is cleared even though there was no handler to call.
  EXPECT_FALSE(IsWindowInvalid(w));
  ASSERT_TRUE(UnregisterWindow(w));
}

}  // namespace
}  // namespace ulv::plat
