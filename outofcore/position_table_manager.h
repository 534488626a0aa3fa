// UlvPositionTableManager: translates the logical ids of a container into raw
// positions through its position tables, registers new ids and follows
// records that move.
//
// Positions (u64): 0 no block; bit 63 clear: a raw position in the
// container; bit 63 set: a logical id, table index in bits 15 to 62, slot in
// bits 0 to 14 (32768 slots a table).
//
// Table settings (from the container header): multi-file extension (not 0:
// positions refer to several files, which this library does not resolve), its
// index, and the position-table mode (0 off: positions are raw).
//
// This is the part the out-of-core manager and the block objects rely on;
// the position tables themselves (reading, adding, flushing) are built on
// it.
#pragma once

#include <cstdint>

#include "platform/export.h"
#include "storage/table_setting_sink.h"

namespace ulv {

class ULV_API UlvPositionTableManager : public UlvTableSettingSink {
 public:
  static constexpr uint64_t s_iLogicalIdBit = 0x8000000000000000ull;

  explicit UlvPositionTableManager(uint32_t key) : m_iKey(key) {}
  virtual ~UlvPositionTableManager() = default;
  UlvPositionTableManager(const UlvPositionTableManager&) = delete;
  UlvPositionTableManager& operator=(const UlvPositionTableManager&) = delete;

  static bool IsLogicalId(uint64_t position) { return (position & s_iLogicalIdBit) != 0; }

  // The container hands its header settings over when it opens.
  void SetTableSetting(uint32_t multiFileExtension, uint32_t index, uint32_t mode) override;
  // Each pointer may be null.
  void GetTableSetting(uint32_t* multiFileExtension, uint32_t* index, uint32_t* mode) const;
  bool IsPositionTableMode() const { return m_iMode != 0; }

  // The raw position of a position: raw positions pass through, logical ids
  // are translated, unknown ids and anything in a multi-file container give
  // 0.
  uint64_t GetRawPosition(uint64_t position);
  // The id under which rawPosition is to be known: the raw position itself
  // with the mode off, else a newly registered logical id. False on failure
  // (id 0).
  bool RegisterPosition(uint64_t rawPosition, uint64_t* id);
  // Points the logical id at rawPosition (a registered block moved).
  bool UpdateRawPosition(uint64_t rawPosition, uint64_t logicalId);
  // Points every table entry that names oldRaw at newRaw, however the block
  // was reached (a block moved in the file). False when a table that may
  // hold such an entry cannot be read.
  bool MoveRawPosition(uint64_t oldRaw, uint64_t newRaw);

  uint32_t GetKey() const { return m_iKey; }

 private:
  uint32_t m_iKey;
  uint32_t m_iMultiFileExtension = 0;
  uint32_t m_iExtensionIndex = 0;
  uint32_t m_iMode = 0;
};

}  // namespace ulv
