/*
 * Sizing and storing run the same UTF-8 conversion, so a block sized by the first fits what the
 * second writes; loading reverses it.
 */
#include "outofcore/stored_string.h"

#include <vector>

#include "foundation/text_encoding.h"

namespace ulv {

uint64_t UlvGetStoredStringSize(const CString& text) {
  std::vector<char> utf8;
  UlvConvertToUTF8(text, utf8);
  return 4 + static_cast<uint64_t>(utf8.size());
}

bool UlvStoreString(UlvByteWriter& image, const CString& text) {
  std::vector<char> utf8;
  UlvConvertToUTF8(text, utf8);
  const uint64_t length = utf8.size();
  // Both tests precede the first write, so a refusal leaves no stray length word and the cast
  // below cannot truncate.
  if (length > 0xFFFFFFFFu || !image.Has(4 + length)) return false;
  image.Write(static_cast<uint32_t>(length));
  return image.WriteBytes(utf8.data(), length);
}

bool UlvLoadString(UlvByteReader& image, CString& text) {
  text.Empty();
  uint32_t length = 0;
  if (!image.Has(4)) return false;
  const uint64_t start = image.GetPosition();
  image.Read(&length);
  if (!image.Has(length)) {
    image.Seek(start);
    return false;
  }
  // Convert before skipping: the source pointer comes from the current position, just past the
  // length word.
  UlvConvertFromUTF8(reinterpret_cast<const char*>(image.GetData() + image.GetPosition()), length, text);
  image.Skip(length);
  return true;
}

}  // namespace ulv
