// UlvOutOfCoreData: the small, always-present object that stands for one
// data block of a model's container, and UlvOutOfCoreTreeNode, the base of
// every block class, which adds the tree-node interface and the position
// protocol.
//
// A block object knows its manager key, the raw position of its record in
// the container (0 while it has none), the logical id it was requested by (0
// when requested by raw position), the data size of its stored image and the
// slot size of the record that holds it. It is activated (its image read and
// decoded into a memory record by OnLoad) and inactivated (written back by
// OnStore when modified, then cleared by OnClear) under the control of its
// manager, which keeps at most its limit of blocks active.
//
// Ownership. A block object belongs either to its manager (made by the
// manager's factory, counted false, listed in the manager's block map; the
// manager destroys it), or to whoever constructed it: counted true, it holds
// a reference on its manager and frees its record when destroyed; counted
// false, a temporary of the code that made it. The memory record belongs to
// the block object or is its class's shared record (see block_class.h). The
// raw image and the storage unit belong to the object.
//
// Invariants:
//   - active <=> the object is the manager's current block (limit 1) or in
//     its active set (larger limits); its memory record exists while active;
//   - the modified flag is set by Modify and stays set through stores, a
//     failed one included, until the next successful load (LoadData);
//   - data size <= slot size while the object has a record; both are 0 when
//     the raw position is 0;
//   - the raw image, when not empty, is the image of the record as last read.
//
// Single-threaded, like the whole out-of-core layer.
#pragma once

#include <cstdint>
#include <map>
#include <vector>

#include "foundation/mm_box.h"
#include "outofcore/additional_data.h"
#include "outofcore/memory_block.h"
#include "platform/export.h"
#include "storage/fast_file_container.h"

namespace ulv {

class UlvModelStatus;
class UlvOutOfCoreManager;

class ULV_API UlvOutOfCoreData {
 public:
  UlvOutOfCoreData(uint32_t key, bool counted);
  // Outside an undo: an active object leaves its manager's active set
  // (without being stored or destroyed again); a counted object frees its
  // record (unless the manager is killed) and drops its manager reference.
  // While the data space is undoing only the raw image and storage unit go.
  virtual ~UlvOutOfCoreData();
  UlvOutOfCoreData(const UlvOutOfCoreData&) = delete;
  UlvOutOfCoreData& operator=(const UlvOutOfCoreData&) = delete;

  // Makes the object active and decodes its image (OnLoad with b). True
  // without effect when the key has no manager or a disabled one; an active
  // object only touches its recency. A failed load leaves the object active
  // with whatever its reader built, and returns false.
  bool Activate(bool b);
  // Stores a modified object (OnStore with b), clears it and leaves the
  // active set; the manager may then destroy a manager-owned object, so the
  // caller must not touch it after a true result. A failed store returns
  // false and leaves the object active and modified.
  bool Inactivate(bool b);
  bool InactivateIfModified(bool b);

  // The logical id when the object was requested by one, else the raw
  // position.
  uint64_t GetPosition() const { return m_iLogicalId != 0 ? m_iLogicalId : m_iRawPosition; }
  uint64_t GetRawPosition() const { return m_iRawPosition; }
  // Moves the record to the first fitting free slot at or after start (which
  // the container updates); position tables follow the move.
  bool DefragData(uint64_t& start);

  uint32_t GetKey() const { return m_iKey; }
  bool IsCounted() const { return m_bCounted; }
  bool IsActive() const { return m_bActive; }
  bool IsModified() const { return m_bModified; }

 protected:
  // Slot order: destructor, OnLoad, OnStore, OnClear, DecideFileSize,
  // PrepareMMB.
  // Reads and decodes the image into the memory record.
  virtual bool OnLoad(bool b) = 0;
  // Encodes and stores the memory record (through StoreData).
  virtual bool OnStore(bool b) = 0;
  // Releases the memory record.
  virtual bool OnClear() = 0;
  // The slot size to allot for an image of dataSize bytes; at least dataSize.
  virtual uint64_t DecideFileSize(uint64_t dataSize);
  // Fills the box corners from six floats (min x, y, z, max x, y, z).
  virtual void PrepareMMB(const float* box) = 0;

  // Marks the memory record as changed: the storage unit and the raw image
  // are dropped (the record may move).
  void Modify();
  // Reads length bytes of the record into buffer through the cached storage
  // unit (filled on the first read). Success clears modified.
  bool LoadData(void* buffer, uint64_t length);
  // Stores the finished image: in place when the slot holds it and is at
  // most twice its length, else as a new record (the old one freed).
  bool StoreData(const void* data, uint64_t length);
  uint64_t GetDataSize() const { return m_iDataSize; }
  uint64_t GetFileSize() const { return m_iFileSize; }
  // The manager's version-19 flag; false without an enabled manager.
  bool IsVer19Data() const;
  // The open model holding this key, looked up on every call (never kept).
  UlvModelStatus* GetModelStatus() const;
  // Stores the object (as a new record when it has none) and returns its
  // logical id in position-table mode, else its raw position; 0 on failure.
  uint64_t AddInstanceToFileImpl();

  // Reads the whole stored image (data size bytes) and points *data at it:
  // with useRawImage into the kept raw image, read only when its length
  // differs from the data size; otherwise into scratch. False, with the raw
  // image dropped, when the read fails or the image is 4 GiB or more.
  bool ReadStoredImage(bool useRawImage, std::vector<uint8_t>& scratch, const uint8_t** data);
  // Rebuilds the memory record from the file (OnLoad with b). Every change of
  // the record has been stored before a load starts, so when the load fails
  // the partial record it leaves is nobody's change: the modified flag is
  // cleared, and the next inactivation never writes that record over the
  // good image in the file.
  bool LoadRecord(bool b);
  // The kept raw image (empty when none).
  const std::vector<uint8_t>& GetRawImage() const { return m_vRawImage; }
  // Drops the raw image (a failed read or decode: the next activation reads
  // the file again).
  void DropRawImage();

 private:
  friend class UlvOutOfCoreManager;

  bool Load(bool b) { return LoadRecord(b); }
  bool Store(bool b) { return OnStore(b); }
  bool Clear() { return OnClear(); }
  // Links this object into a recency list after prev (null: as the only
  // element); false when it is already linked.
  bool InsertToList(UlvOutOfCoreData* prev);
  void RemoveFromList();
  UlvOutOfCoreData* GetNextInList() const { return m_pNext; }
  UlvOutOfCoreData* GetPrevInList() const { return m_pPrev; }
  // The manager's record moved: follow it in the position tables. The id
  // the object was requested by is updated (false when that fails), then
  // every other table entry naming the old position.
  bool FollowMove(UlvOutOfCoreManager* manager, uint64_t oldRaw, uint64_t newRaw);

  uint32_t m_iKey;
  uint64_t m_iRawPosition = 0;
  uint64_t m_iLogicalId = 0;
  uint64_t m_iDataSize = 0;
  uint64_t m_iFileSize = 0;
  bool m_bCounted;
  bool m_bActive = false;
  bool m_bModified = false;
  UlvFastFileContainerBase::StoregeUnit m_StoregeUnit;
  std::vector<uint8_t> m_vRawImage;
  UlvOutOfCoreData* m_pPrev = nullptr;
  UlvOutOfCoreData* m_pNext = nullptr;
};

// The tree-node interface every block class implements.
class ULV_API UlvTreeNodeInterface {
 public:
  virtual ~UlvTreeNodeInterface() = default;
  // Activates the block (result ignored) and returns its memory record, or
  // null when it has none.
  virtual const UlvMemoryBlock* GetBlock() = 0;
  // The same, and marks the block modified.
  virtual UlvMemoryBlock* ModifyBlock() = 0;
  virtual const UlvMMBoxCorner* GetMMBCorner() const = 0;
  virtual uint32_t GetBlockType() = 0;
};

class ULV_API UlvOutOfCoreTreeNode : public UlvOutOfCoreData, public UlvTreeNodeInterface {
 public:
  UlvOutOfCoreTreeNode(uint32_t key, bool counted) : UlvOutOfCoreData(key, counted) {}

  // 0 here; the display blocks report their transparency.
  virtual uint32_t GetTransParentDataStatus() const { return 0; }
  // Empties positions and appends the non-zero links 0, 1, 2 of the block
  // (activating it); false without a memory record. Block classes add their
  // records' positions.
  virtual bool GetAllPosition(std::vector<uint64_t>& positions);
  // Replaces every non-zero link through mapping (activating the block and
  // marking it modified); false when a link is not a key of mapping.
  virtual bool ReplaceAllPosition(const std::map<uint64_t, uint64_t>& mapping);

 protected:
  // Calls the model's collect (replace) function of row for every entry of
  // data; a missing function is skipped, a false result fails. False when no
  // open model holds the key.
  bool CollectAttributePositions(uint32_t row, const UlvAdditionalData& data, std::vector<uint64_t>& positions) const;
  bool ReplaceAttributePositions(uint32_t row, UlvAdditionalData& data,
                                 const std::map<uint64_t, uint64_t>& mapping) const;
  // True when an open model holds the key (the position protocol's "model
  // status exists").
  bool HasModel() const;
  // Replaces a non-zero position by its value in mapping; false when it is
  // not a key there. A position of 0 (none) stays and passes.
  static bool MapPosition(uint64_t& position, const std::map<uint64_t, uint64_t>& mapping);
};

}  // namespace ulv
