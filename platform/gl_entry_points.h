// The GL driver as the drawer asks it: entry points beyond OpenGL 1.1 by
// name, and the driver's identification strings.
//
// Entry points come from an installed getter. The default one answers with
// the linked GL library's exported function of that name, or null when the
// library exports none; a host may install its own (one that asks its
// windowing system, say). Getters of windowing systems tend to answer
// non-null for any name, so a missing entry point shows only where the
// getter knows what the driver has.
//
// The strings come from glGetString of the current context unless a test
// has installed a getter of its own.
//
// Single-threaded: install getters before the first frame, on the thread
// that draws.
#pragma once

#include <cstdint>

#include "platform/export.h"

namespace ulv::plat {

using GlProc = void (*)();
using GlProcGetter = GlProc (*)(const char* name);
using GlStringGetter = const unsigned char* (*)(uint32_t name);

// The entry point called name, or null.
ULV_API GlProc GetGlProcAddress(const char* name);
// Installs getter; null goes back to the default.
ULV_API void SetGlProcAddressGetter(GlProcGetter getter);

// glGetString(name) of the current context, or the installed getter's
// answer (null when there is no such string or no context).
ULV_API const unsigned char* GetGlString(uint32_t name);
// Test seam: installs getter; null goes back to glGetString.
ULV_API void SetGlStringGetter(GlStringGetter getter);

}  // namespace ulv::plat
