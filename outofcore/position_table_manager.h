// UlvPositionTableManager: translates the logical ids of a container into raw
// positions through its position tables, registers new ids, keeps its own
// copy of every table it has read and writes the copies back on flush. One
// per storage; the container hands it its header's table settings when it
// opens.
//
// Positions (u64):
//   0                 no block;
//   bit 63 clear      a raw position in the container;
//   bit 63 set        a logical id: the table index (0 the root table,
//                     counting along the chain) in bits 15 to 62, the slot in
//                     bits 0 to 14. The id of table t, slot s is
//                     0x8000000000000000 + t * 32768 + s; ids are handed out
//                     in order, so the n-th registered id (from 0) is
//                     0x8000000000000000 + n.
//
// Table settings (u32 each, from the container header): the multi-file
// extension (not 0: positions refer to several files, and this library
// resolves none of them: every translation gives 0 and registration fails),
// its index (kept, not used), and the position-table mode (0 off: positions
// are raw and every logical id is unknown).
//
// The chain. The container header holds the raw position of the root table;
// each table's link 1 holds the next one's, link 0 the previous one's.
// Tables are read lazily, in chain order, each once, through the
// out-of-core manager of the key; the walk ends at a link of 0, at a table
// that cannot be read or decoded whole (such a table is never used), and at
// a link back to a table already read (a loop in the file).
//
// Invariants: the copies, their table positions and the count agree (one
// entry each per table present); a table position of 0 marks a table added
// here and not yet written. Registering an id changes only the copy until
// the next Flush; the blocks in the file are written only by Flush and
// ReSaveAllTableCacheToFile.
//
// Moves. When a block's record moves, every entry that named its old raw
// position follows (MoveRawPosition). Tables not read yet cannot be changed
// at that moment (reading one would activate a block while another is being
// stored), so the move is remembered and applied to every table read later:
// the tables in the file that no flush of this manager has written all
// predate the moves it has seen.
//
// Single-threaded, like the whole out-of-core layer.
#pragma once

#include <cstdint>
#include <map>
#include <vector>

#include "platform/export.h"
#include "storage/table_setting_sink.h"

namespace ulv {

class UlvMemoryBlockPositionTable;

class ULV_API UlvPositionTableManager : public UlvTableSettingSink {
 public:
  static constexpr uint64_t s_iLogicalIdBit = 0x8000000000000000ull;
  static constexpr uint64_t s_iSlotBits = 15;
  static constexpr uint64_t s_iSlotsPerTable = uint64_t{1} << s_iSlotBits;

  explicit UlvPositionTableManager(uint32_t key) : m_iKey(key) {}
  // Destroys the table copies.
  virtual ~UlvPositionTableManager();
  // The library copies a manager only through SnapShot.
  UlvPositionTableManager(const UlvPositionTableManager&) = delete;
  UlvPositionTableManager& operator=(const UlvPositionTableManager&) = delete;

  static bool IsLogicalId(uint64_t position) { return (position & s_iLogicalIdBit) != 0; }
  static uint64_t MakeLogicalId(uint64_t table, uint64_t slot) {
    return s_iLogicalIdBit + table * s_iSlotsPerTable + slot;
  }

  // The container hands its header settings over when it opens.
  void SetTableSetting(uint32_t multiFileExtension, uint32_t index, uint32_t mode) override;
  // Each pointer may be null.
  void GetTableSetting(uint32_t* multiFileExtension, uint32_t* index, uint32_t* mode) const;
  bool IsPositionTableMode() const { return m_iMode != 0; }

  // The raw position of a position: raw positions pass through (mode on or
  // off), logical ids are translated with the mode on (tables read as
  // needed); 0 for 0, an unknown id, an id with the mode off, and anything
  // in a multi-file container.
  uint64_t GetRawPosition(uint64_t position);
  // The id under which rawPosition is to be known: 0 for a raw position of
  // 0; the raw position itself with the mode off; else the next logical id,
  // whose entry is appended to the last table (a new table is added when
  // the last is full). False (id 0 unless the step that failed says
  // otherwise) for a null out pointer, a multi-file container, a chain
  // without a root table, a table that cannot be read, a full table, or an
  // entry whose slot does not match the id count.
  bool RegisterPosition(uint64_t rawPosition, uint64_t* id);
  // Points the logical id at rawPosition (a registered block moved). False
  // for an id of 0, a multi-file container, the mode off, an id that is not
  // logical, a raw position with bit 63 set, or an id beyond its table.
  bool UpdateRawPosition(uint64_t rawPosition, uint64_t logicalId);
  // Points every entry that names oldRaw at newRaw, however the block was
  // reached, in the tables read and (when read later) those still in the
  // file; the table positions and the chain follow a table's own move.
  // Reads nothing. True.
  bool MoveRawPosition(uint64_t oldRaw, uint64_t newRaw);

  // The number of ids registered so far, which is also the table and slot of
  // the next id: (n - 1) * 32768 + the count of the last table for n tables
  // (every table of the chain is read first); 0 without tables.
  uint64_t GetLastTableIndex();
  // The raw positions of the chain in the file, from the header's root by
  // link 1, while each block and its record can be had (a loop ends the
  // walk).
  std::vector<uint64_t> GetAllTableRawPosition();

  // Writes the table copies into their blocks: 0; with the multi-file
  // extension set or the mode off, 0 and nothing written; 10 copies and
  // positions disagree; 20 no table; 30 the root table is not in the file;
  // 40 a new table's block could not be stored; 50 a table's block is not a
  // position table; 60 a table's store failed. Earlier steps stay done.
  int32_t Flush();
  // Writes every table copy into a new block (the old blocks are left in the
  // file) and points the header's root at the first: 0; 10 copies and
  // positions disagree; 20 no table; 30 a new block could not be stored; 40
  // a block is not a position table; 50 a store failed.
  int32_t ReSaveAllTableCacheToFile();
  // Reads and flushes every table, then frees every table block of the
  // chain: 0; 10 the flush failed; 20 a block could not be removed. The
  // copies, their positions and the header's root stay as they are.
  int32_t RemoveAllTableFormFile();

  // A new manager of the same key holding copies of this manager's tables,
  // positions, count, chain link, settings and remembered moves; its origin
  // is this manager. The caller owns it.
  UlvPositionTableManager* SnapShot() const;
  // Takes the snapshot's tables, positions, count, chain link and moves in
  // place of this manager's (the settings stay). Always 0.
  int32_t Undo(const UlvPositionTableManager* snapShot);

  uint32_t GetKey() const { return m_iKey; }
  // Tables present (read or added).
  uint64_t GetTableCount() const { return m_iCount; }
  // The copy of table index, or null beyond the count.
  const UlvMemoryBlockPositionTable* GetTableCopy(uint64_t index) const;
  uint64_t GetTablePosition(uint64_t index) const;
  const UlvPositionTableManager* GetOrigin() const { return m_pOrigin; }

 private:
  // Reads tables along the chain until table index is present. False when
  // the chain ends first.
  bool GetCache(uint64_t index);
  // Appends an empty, unwritten table index, which must follow the last
  // present table. False for the root table or a gap.
  bool AddTable(uint64_t index);
  // Where a position read from the file lies now.
  uint64_t Moved(uint64_t rawPosition) const;
  // Stores a new empty table block; its raw position, or 0.
  uint64_t StoreNewTableBlock();
  // Copies table index into its block (links from the neighbours' positions)
  // and stores it: 0, notTable when the block is missing or of another
  // class, storeFailed when the store fails.
  int32_t WriteTable(uint64_t index, int32_t notTable, int32_t storeFailed);
  void ClearTables();
  void CopyTablesFrom(const UlvPositionTableManager& other);

  uint32_t m_iKey;
  // Owned copies, in chain order.
  std::vector<UlvMemoryBlockPositionTable*> m_vpTables;
  // Raw position of each table's block; 0 for a table not yet written.
  std::vector<uint64_t> m_viTablePositions;
  uint64_t m_iCount = 0;
  // Raw position of the next table to read: link 1 of the last table read
  // (the header's root while none has been read).
  uint64_t m_iNext = 0;
  uint32_t m_iMultiFileExtension = 0;
  uint32_t m_iExtensionIndex = 0;
  uint32_t m_iMode = 0;
  const UlvPositionTableManager* m_pOrigin = nullptr;
  // Moves seen, old raw position to where its record lies now.
  std::map<uint64_t, uint64_t> m_mapMoves;
};

}  // namespace ulv
