#include "platform/gl_entry_points.h"

#include <GL/gl.h>
#include <dlfcn.h>

namespace ulv::plat {

namespace {

// The process's global symbols: the GL library the library was linked
// with exports every entry point it implements.
GlProc ExportedGlProc(const char* name) {
  if (name == nullptr) return nullptr;
  return reinterpret_cast<GlProc>(dlsym(RTLD_DEFAULT, name));
}

const unsigned char* CurrentContextString(uint32_t name) { return glGetString(static_cast<GLenum>(name)); }

GlProcGetter g_procGetter = &ExportedGlProc;
GlStringGetter g_stringGetter = &CurrentContextString;

}  // namespace

GlProc GetGlProcAddress(const char* name) { return g_procGetter(name); }

void SetGlProcAddressGetter(GlProcGetter getter) { g_procGetter = getter != nullptr ? getter : &ExportedGlProc; }

const unsigned char* GetGlString(uint32_t name) { return g_stringGetter(name); }

void SetGlStringGetter(GlStringGetter getter) {
  g_stringGetter = getter != nullptr ? getter : &CurrentContextString;
}

}  // namespace ulv::plat
