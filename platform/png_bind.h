// PNG files as mipmapped OpenGL textures.
#pragma once

#include "platform/export.h"

namespace ulv {

// Loads the PNG file at path into a new GL_TEXTURE_2D texture of the current
// context and returns its name, left bound to GL_TEXTURE_2D; 0 on any
// failure (no context, no file, not a PNG, a damaged or truncated one, a side
// of 0 or above GL_MAX_TEXTURE_SIZE), with nothing created, nothing leaked
// and the earlier binding restored.
//
// Every colour type and depth becomes RGBA with 8 bits a channel: palettes
// and grey expanded, 16-bit samples scaled to 8, transparency (tRNS) as
// alpha, opaque where the file has none; no gamma correction. The file's
// first row is the texture's row t = 0. A side that is not a power of two is
// scaled up to the next one (gluScaleImage); the mipmaps come from
// gluBuild2DMipmaps. Wrap S and T, the minification and the magnification
// filters are set to the values given. The pixel-store state is left as it
// was.
ULV_API unsigned int pngBind(const char* path, int wrap, int minFilter, int magFilter);

}  // namespace ulv
