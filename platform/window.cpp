/*
 * Keeps one record per registered window handle: its rectangles, its invalid mark and its paint
 * handler. The setters and getters look the record up and work on it alone. RedrawWindow is where
 * painting happens, using the mark to decide whether to paint and the painting flag to keep a
 * handler from being entered again for the same window.
 */
#include "platform/window.h"

#include <map>

namespace ulv::plat {

namespace {

struct WindowEntry {
  CRect client;
  CRect window;
  bool windowFollowsClient = true;
  bool invalid = false;
  bool painting = false;
  PaintHandler paint;
};

std::map<HWND, WindowEntry>& Windows() {
  static auto* const s_pWindows = new std::map<HWND, WindowEntry>();
  return *s_pWindows;
}

// The pointer stays valid while other windows are added or removed, but not once its own entry is
// erased.
WindowEntry* Find(HWND window) {
  auto it = Windows().find(window);
  return it != Windows().end() ? &it->second : nullptr;
}

}  // namespace

bool RegisterWindow(HWND window, const CRect& client) {
  // Indexing creates a default entry for a new handle. For a known one it discards a rectangle
  // given to SetWindowRect and leaves a paint in progress flagged.
  WindowEntry& entry = Windows()[window];
  entry.client = client;
  entry.window = client;
  entry.windowFollowsClient = true;
  return true;
}

bool UnregisterWindow(HWND window) { return Windows().erase(window) != 0; }

bool ResizeWindow(HWND window, const CRect& client) {
  WindowEntry* entry = Find(window);
  if (entry == nullptr) return false;
  entry->client = client;
  if (entry->windowFollowsClient) entry->window = client;
  return true;
}

bool SetWindowRect(HWND window, const CRect& rect) {
  WindowEntry* entry = Find(window);
  if (entry == nullptr) return false;
  entry->window = rect;
  entry->windowFollowsClient = false;
  return true;
}

bool SetPaintHandler(HWND window, PaintHandler handler) {
  WindowEntry* entry = Find(window);
  if (entry == nullptr) return false;
  entry->paint = std::move(handler);
  return true;
}

bool GetClientRect(HWND window, CRect& out) {
  const WindowEntry* entry = Find(window);
  if (entry == nullptr) return false;
  out = entry->client;
  return true;
}

bool GetWindowRect(HWND window, CRect& out) {
  const WindowEntry* entry = Find(window);
  if (entry == nullptr) return false;
  out = entry->window;
  return true;
}

bool InvalidateRect(HWND window, bool) {
  WindowEntry* entry = Find(window);
  if (entry == nullptr) return false;
  entry->invalid = true;
  return true;
}

bool IsWindowInvalid(HWND window) {
  const WindowEntry* entry = Find(window);
  return entry != nullptr && entry->invalid;
}

bool ValidateWindow(HWND window) {
  WindowEntry* entry = Find(window);
  if (entry == nullptr) return false;
  entry->invalid = false;
  return true;
}

bool RedrawWindow(HWND window, uint32_t flags) {
  WindowEntry* entry = Find(window);
  if (entry == nullptr) return false;
  if ((flags & kRedrawInvalidate) != 0) entry->invalid = true;
  // kRedrawUpdateNow alone paints only a window already marked; together with kRedrawInvalidate it
  // paints unless a paint is running.
  if ((flags & kRedrawUpdateNow) == 0 || !entry->invalid || entry->painting) return true;
  entry->invalid = false;
  // The handler may resize, re-register or remove the window: it runs on a
  // copy, and the entry is looked up again afterwards.
  const PaintHandler paint = entry->paint;
  entry->painting = true;
  // The destructor clears the flag even when the handler throws; a flag left set would make later
  // redraws return without painting.
  struct EndPaint {
    HWND window;
    ~EndPaint() {
      if (WindowEntry* after = Find(window)) after->painting = false;
    }
  } end{window};
  if (paint) paint(window);
  return true;
}

}  // namespace ulv::plat
