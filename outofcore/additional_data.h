// UlvAdditionalData: the attribute data every record carries, a list of
// entries {key byte, bytes} in insertion order, with at most one entry per
// key as long as entries are made through SetData.
//
// Stored form:
//
//   size  field
//   1     n, the number of entries (so at most 255)
//   n times:
//     1   key
//     4   byte length L (u32)
//     L   bytes
//   rest  zero bytes up to 14 bytes in all when the above is shorter
//
// The stored size is 1 + the sum of (5 + L) over the entries, at least 14.
#pragma once

#include <cstdint>
#include <vector>

#include "foundation/byte_io.h"
#include "platform/export.h"

namespace ulv {

class ULV_API UlvAdditionalData {
 public:
  static constexpr uint64_t s_iLeastImageSize = 14;
  // The count byte's limit.
  static constexpr uint64_t s_iMaxEntryNum = 255;

  struct Entry {
    uint8_t key = 0;
    std::vector<uint8_t> bytes;
  };

  UlvAdditionalData() = default;
  UlvAdditionalData(const UlvAdditionalData&) = default;
  UlvAdditionalData(UlvAdditionalData&&) noexcept = default;
  UlvAdditionalData& operator=(const UlvAdditionalData&) = default;
  UlvAdditionalData& operator=(UlvAdditionalData&&) noexcept = default;

  uint64_t GetSizeToStore() const;
  // Writes the stored form at the writer's position and advances past it;
  // false (the position unchanged) when it does not fit or the list holds
  // more than 255 entries.
  bool Store(UlvByteWriter& image) const;
  // Replaces the whole list with the stored form at the reader's position
  // and advances past it, to at least the start plus 14. Every length is
  // checked against the image before it is used; a failure reports the
  // corruption, leaves the list empty and the position unchanged.
  bool Load(UlvByteReader& image);

  // The bytes of the first entry with key, or an empty vector.
  void GetData(uint8_t key, std::vector<uint8_t>& bytes) const;
  // An existing key: non-empty bytes replace its bytes, empty bytes remove
  // the entry. A new key: non-empty bytes append an entry, empty bytes do
  // nothing. False when a new entry would be the 256th (the count is one
  // byte); the list is then unchanged.
  bool SetData(uint8_t key, const std::vector<uint8_t>& bytes);

  const std::vector<Entry>& GetEntries() const { return m_vEntries; }
  // For the position-replace callbacks, which rewrite entries' bytes in place.
  std::vector<Entry>& ModifyEntries() { return m_vEntries; }
  bool IsEmpty() const { return m_vEntries.empty(); }
  void Clear() { m_vEntries.clear(); }

 private:
  std::vector<Entry> m_vEntries;
};

}  // namespace ulv
