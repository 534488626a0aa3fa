/*
 * Keeps keyed byte strings in a vector and turns them into a stored image and back. Lookups and
 * edits scan from the front, so when loaded data repeats a key, the first entry is the one found,
 * replaced or erased. Writer and reader agree on a least size, which one pads and the other skips.
 */
#include "outofcore/additional_data.h"

#include <algorithm>

#include "foundation/corruption.h"

namespace ulv {

uint64_t UlvAdditionalData::GetSizeToStore() const {
  uint64_t size = 1;
  for (const Entry& entry : m_vEntries) size += 5 + static_cast<uint64_t>(entry.bytes.size());
  // One entry of 3 bytes needs 1 + 5 + 3 = 9 and is raised to 14; one of 20 bytes needs 26 and
  // stays.
  return std::max(size, s_iLeastImageSize);
}

bool UlvAdditionalData::Store(UlvByteWriter& image) const {
  if (m_vEntries.size() > s_iMaxEntryNum) return false;
  const uint64_t size = GetSizeToStore();
  if (!image.Has(size)) return false;
  // Lengths are tested before the first write, so a refusal leaves the writer where it was.
  for (const Entry& entry : m_vEntries) {
    if (entry.bytes.size() > 0xFFFFFFFFu) return false;
  }
  const uint64_t start = image.GetPosition();
  image.Write(static_cast<uint8_t>(m_vEntries.size()));
  for (const Entry& entry : m_vEntries) {
    image.Write(entry.key);
    image.Write(static_cast<uint32_t>(entry.bytes.size()));
    image.WriteBytes(entry.bytes.data(), entry.bytes.size());
  }
  // Measured from start, since the list may sit inside a larger record; the 9-byte case gets 5
  // zeros.
  return image.FillZero(start + size - image.GetPosition());
}

bool UlvAdditionalData::Load(UlvByteReader& image) {
  const uint64_t start = image.GetPosition();
  m_vEntries.clear();
  auto fail = [&](const char* reason) {
    m_vEntries.clear();
    image.Seek(start);
    return UlvReportCorruption("attribute data", reason);
  };
  if (!image.Has(s_iLeastImageSize)) return fail("shorter than 14 bytes");
  uint8_t count = 0;
  image.Read(&count);
  m_vEntries.reserve(count);
  for (uint32_t i = 0; i < count; ++i) {
    Entry entry;
    uint32_t length = 0;
    if (!image.Read(&entry.key) || !image.Read(&length)) return fail("entry head beyond the image");
    if (!image.ReadBytes(&entry.bytes, length)) return fail("entry bytes beyond the image");
    m_vEntries.push_back(std::move(entry));
  }
  // Skips the padding of a short list without looking at its contents.
  if (image.GetPosition() < start + s_iLeastImageSize) image.Seek(start + s_iLeastImageSize);
  return true;
}

void UlvAdditionalData::GetData(uint8_t key, std::vector<uint8_t>& bytes) const {
  for (const Entry& entry : m_vEntries) {
    if (entry.key == key) {
      bytes = entry.bytes;
      return;
    }
  }
  bytes.clear();
}

bool UlvAdditionalData::SetData(uint8_t key, const std::vector<uint8_t>& bytes) {
  auto it = std::find_if(m_vEntries.begin(), m_vEntries.end(), [key](const Entry& e) { return e.key == key; });
  if (it != m_vEntries.end()) {
    if (bytes.empty()) {
      m_vEntries.erase(it);
    } else {
      it->bytes = bytes;
    }
    return true;
  }
  if (bytes.empty()) return true;
  if (m_vEntries.size() >= s_iMaxEntryNum) return false;
  m_vEntries.push_back(Entry{key, bytes});
  return true;
}

}  // namespace ulv
