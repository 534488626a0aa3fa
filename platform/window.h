// Windows as the views see them. The host owns its windows and their paint
// loop; it registers each window handle here with the client rectangle it
// has (and tells again when it resizes), a window rectangle when it differs
// from the client's, and the paint handler that draws the window.
//
// Handles are keys only: never dereferenced. Every call on a handle that is
// not registered (or was removed) fails and changes nothing.
//
// Repaints: InvalidateRect marks the window invalid; the host's loop reads
// the mark (IsWindowInvalid) and clears it when it paints (ValidateWindow).
// RedrawWindow paints at once: it runs the paint handler on this thread,
// having cleared the mark first, so a repaint asked for inside the handler
// is not nested but leaves the window marked for the host's loop.
//
// Single-threaded: called from the host's GUI thread only.
#pragma once

#include <cstdint>
#include <functional>

#include "platform/export.h"
#include "platform/geometry.h"
#include "platform/handles.h"

namespace ulv::plat {

using PaintHandler = std::function<void(HWND window)>;

// Registers window (again: replaces its rectangles and keeps its handler and
// mark). The window rectangle follows the client's until SetWindowRect.
ULV_API bool RegisterWindow(HWND window, const CRect& client);
ULV_API bool UnregisterWindow(HWND window);
// A new client rectangle (and window rectangle, while it follows).
ULV_API bool ResizeWindow(HWND window, const CRect& client);
ULV_API bool SetWindowRect(HWND window, const CRect& rect);
// An empty handler paints nothing.
ULV_API bool SetPaintHandler(HWND window, PaintHandler handler);

ULV_API bool GetClientRect(HWND window, CRect& out);
ULV_API bool GetWindowRect(HWND window, CRect& out);

// Marks the whole window invalid (erasing is a request the stand-in does not
// distinguish).
ULV_API bool InvalidateRect(HWND window, bool erase);
ULV_API bool IsWindowInvalid(HWND window);
// Clears the mark; false for an unknown window.
ULV_API bool ValidateWindow(HWND window);

// RedrawWindow flags.
inline constexpr uint32_t kRedrawInvalidate = 1u;  // mark the window first
inline constexpr uint32_t kRedrawErase = 2u;       // accepted, not distinguished
inline constexpr uint32_t kRedrawUpdateNow = 4u;   // paint now when marked
// With kRedrawUpdateNow and the window marked, clears the mark and runs the
// paint handler; inside the handler it only marks the window.
ULV_API bool RedrawWindow(HWND window, uint32_t flags);

}  // namespace ulv::plat
