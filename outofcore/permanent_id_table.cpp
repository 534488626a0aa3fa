/*
 * Turns the list of id strings into a block image and back. GetSizeToStore gives the size the
 * writer needs, Store writes the head and then the body, and Load empties the record before
 * reading both. The body functions work from the current position of the reader or writer, so the
 * head must have been handled first.
 */
#include "outofcore/permanent_id_table.h"

#include <limits>

#include "foundation/corruption.h"
#include "outofcore/stored_string.h"

namespace ulv {
namespace {

const char* const kTable = "permanent-id table";

constexpr uint64_t kMaxImageSize = static_cast<uint64_t>(std::numeric_limits<int32_t>::max());
// The least bytes of one id: its length word.
constexpr uint64_t kLeastIdSize = 4;

}  // namespace

// ---- UlvMemoryBlockPermanentIdTable

void UlvMemoryBlockPermanentIdTable::InitializeToEmptyData() {
  InitializeHead(eBlockTypePermanentId, s_iImageSize);
  m_vIds.clear();
}

int32_t UlvMemoryBlockPermanentIdTable::GetSizeToStore() const {
  if (m_base.blockType != eBlockTypePermanentId) return -10;
  if (m_node.splitAxis > 2) return -50;
  if (m_vIds.size() > std::numeric_limits<uint32_t>::max()) return -60;
  // Each id adds its length word and its bytes with the zero: one id "AB" adds 4 + 3, giving 72 +
  // 7 = 79.
  uint64_t size = s_iEmptyImageSize;
  for (const CString& id : m_vIds) {
    size += UlvGetStoredStringSize(id);
    // Tested after each id, so the sum stops once it passes the 32-bit limit and the cast below
    // loses nothing.
    if (size > kMaxImageSize) return -60;
  }
  return static_cast<int32_t>(size);
}

bool UlvMemoryBlockPermanentIdTable::Store(UlvByteWriter& image) const {
  if (m_base.objectVersion != s_iObjectVersion) return false;
  if (m_base.blockType != eBlockTypePermanentId || m_base.headerSize < s_iImageSize || m_node.splitAxis > 2) {
    return false;
  }
  return image.Seek(0) && UlvWriteBlockHead(image, m_base, m_node) && StoreBody(image);
}

bool UlvMemoryBlockPermanentIdTable::StoreBody(UlvByteWriter& image) const {
  if (m_vIds.size() > std::numeric_limits<uint32_t>::max()) return false;
  if (!image.Write(static_cast<uint32_t>(m_vIds.size()))) return false;
  for (const CString& id : m_vIds) {
    if (!UlvStoreString(image, id)) return false;
  }
  return true;
}

bool UlvMemoryBlockPermanentIdTable::Load(UlvByteReader& image, bool ver19) {
  // Done before the head is read, so a damaged head leaves an empty list and not the ids of an
  // earlier load.
  InitializeToEmptyData();
  return UlvReadBlockHead(image, ver19, eBlockTypePermanentId, s_iImageSize, &m_base, &m_node) && LoadBody(image);
}

bool UlvMemoryBlockPermanentIdTable::LoadBody(UlvByteReader& image) {
  uint32_t count = 0;
  if (!image.Read(&count)) return UlvReportCorruption(kTable, "id count beyond the image");
  // Refuses an impossible count before the resize allocates for it: 10 bytes left can hold at most
  // two ids, so a count of 3 fails.
  if (!UlvFitsCount(count, image.GetRemaining(), kLeastIdSize)) {
    return UlvReportCorruption(kTable, "id count above the ids the image can hold");
  }
  m_vIds.resize(count);
  for (CString& id : m_vIds) {
    // The list already has its full length here, so after a failure the entries from the failing
    // one on are not validly filled.
    if (!UlvLoadString(image, id)) return UlvReportCorruption(kTable, "id beyond the image");
  }
  return true;
}

// ---- ExternalIndexInfo

ExternalIndexInfo::ExternalIndexInfo() = default;
ExternalIndexInfo::ExternalIndexInfo(const ExternalIndexInfo&) = default;
ExternalIndexInfo::ExternalIndexInfo(ExternalIndexInfo&&) noexcept = default;
ExternalIndexInfo& ExternalIndexInfo::operator=(const ExternalIndexInfo&) = default;
ExternalIndexInfo& ExternalIndexInfo::operator=(ExternalIndexInfo&&) noexcept = default;
ExternalIndexInfo::~ExternalIndexInfo() = default;

// ---- UlvPermanentIdTable

UlvPermanentIdTable::UlvPermanentIdTable(uint32_t key, bool counted) : UlvOutOfCoreBlock(key, counted) {}

UlvPermanentIdTable::~UlvPermanentIdTable() = default;

}  // namespace ulv
