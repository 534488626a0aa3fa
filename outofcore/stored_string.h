// The strings stored inside block images (node names and texts of the
// assembly tree, permanent ids, PMI texts): a u32 byte length L, then L
// bytes, the text in UTF-8 with its terminating zero.
//
//   size  field
//   4     L
//   L     the UTF-8 bytes and one zero byte
//
// Writers store the empty string as L = 1, the zero alone. Readers take L = 0
// as the empty string, and bytes without a zero are converted by their
// length: a reader never looks past the L bytes.
#pragma once

#include <cstdint>

#include "foundation/byte_io.h"
#include "platform/cstring.h"

namespace ulv {

// 4 + L for text: its UTF-8 bytes, their zero and the length word.
uint64_t UlvGetStoredStringSize(const CString& text);
// Writes text at the writer's position and advances past it; false, the
// position unchanged, when it does not fit.
bool UlvStoreString(UlvByteWriter& image, const CString& text);
// Replaces text with the string at the reader's position and advances past
// it; false, the position unchanged and text empty, when the length word or
// the bytes it counts run past the image. The caller reports the structure.
bool UlvLoadString(UlvByteReader& image, CString& text);

}  // namespace ulv
