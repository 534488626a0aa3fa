// Icon textures: the 71 small PNG pictures the host carries as resources
// ("RT_RCDATA", each named after its file: "BG.png" is BG_png), copied out
// into the work folder's shader_resource folder on the first bind of the
// process and loaded as GL textures into the caller's icon cache (a loaded
// flag and one texture name per icon, 0 for an icon that failed to load;
// normally the drawer's state cache). The library draws icon 0 as the tiled
// background, 28 as the texture test, 8 as the debug sprite and 50 as the
// rotation-centre marker.
//
// Extraction runs once per process, whichever view asks first, and never
// rewrites a file that exists: a file deleted afterwards stays missing. An
// icon cache loads all 71 textures on its first bind and never deletes them.
// A file name given to a call names a PNG that is loaded into a texture for
// that call only; a capture into a hidden view loads its icon that way
// too, from the extracted file. Every failure only leaves the drawing out.
//
// Everything runs on the thread whose GL context is current; the process
// flags are not locked.
#pragma once

#include <cstdint>
#include <vector>

#include "foundation/vector3.h"
#include "platform/cstring.h"
#include "platform/export.h"

namespace ulv {

class UlvOpenGLDraw;

inline constexpr int32_t c_iIconCount = 71;

// The icon's file name ("BG.png" for 0), null outside 0..70.
const char* UlvGetIconFileName(int32_t index);

// Binds icon index to GL_TEXTURE_2D and writes its texture name to
// *texture: true, or false with nothing bound while icon drawing is
// disabled, for a missing or unloadable icon, or without a drawer. With an
// empty fileName the icon comes from the cache (loaded, ids), loading it
// on its first use, unless the drawer is capturing into a hidden view: then
// fileName becomes the extracted file's path and the icon is loaded as from
// a file name. A texture loaded from a file name is the caller's to delete.
// Textures get wrap GL_REPEAT, GL_LINEAR magnification and
// GL_LINEAR_MIPMAP_LINEAR minification (in the cache only the last icon
// loaded does; the others keep GL_LINEAR).
bool UlvBindIconTexture(UlvOpenGLDraw* drawer, int32_t index, bool* loaded, std::vector<uint32_t>& ids,
                        CString& fileName, uint32_t* texture);

// Switches all icon drawing (and the extraction and loading behind it) off
// or on; on at start.
ULV_API void vyx_enable_texture_test(bool on);

// Draws icon index (or the PNG fileName) over the window rectangle between
// the corners rect[0] and rect[1] (window pixels of the viewport, y down),
// multiplied by colour (RGBA, set as the current colour without highlight),
// repeated every tile width x tile height pixels (a tile side not above 0.5:
// once, inset by half a rectangle pixel at each edge). Depth writes, depth
// test, lighting and the section planes are off for the call and restored;
// the icon's texture stays bound (a file's texture is deleted).
ULV_API void vyx_texture_test(UlvOpenGLDraw* drawer, int32_t index, const float color[4], const float rect[2][2],
                              float tileWidth, float tileHeight, bool& loaded, std::vector<uint32_t>& ids,
                              const CString& fileName);

// The same as a quad of the current model space: origin with texture
// coordinates (0, 0), origin + u (1, 0), origin + u + v (1, -1), origin + v
// (0, -1); the depth test as asked (restored after), depth writes and
// lighting off.
ULV_API void UlvSet3DTexture(UlvOpenGLDraw* drawer, int32_t index, const float color[4], ECoord3 origin,
                             EVector3 u, EVector3 v, bool& loaded, std::vector<uint32_t>& ids, bool depthTest,
                             const CString& fileName);

}  // namespace ulv
