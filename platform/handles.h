// Opaque handle types of the host's windowing and drawing objects. The library
// only passes them through to the platform layer and the host's hooks.
#pragma once

#include <cstdint>

namespace ulv {

struct UlvWindowObject;
struct UlvDeviceContextObject;
struct UlvGlContextObject;
struct UlvBitmapObject;
struct UlvFontObject;

using HWND = UlvWindowObject*;
using HDC = UlvDeviceContextObject*;
using HGLRC = UlvGlContextObject*;
using HBITMAP = UlvBitmapObject*;
using HFONT = UlvFontObject*;

// A file handle is an open descriptor. A file object given one takes it over
// and closes it when destroyed; INVALID_HANDLE_VALUE means none.
using HANDLE = int;
inline constexpr HANDLE INVALID_HANDLE_VALUE = -1;

}  // namespace ulv
