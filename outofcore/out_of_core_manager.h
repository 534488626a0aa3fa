// UlvOutOfCoreManager: one per open container file, addressed by a small
// integer key from a process-wide key table. It owns the file's storage
// (container, position-table manager, files), builds block objects from
// their block heads on demand (GetOutOfCoreData, its factory), keeps at most
// its limit of blocks active, places stored images through the container,
// and supports flush, kill, snapshot and undo, saving to a new file and the
// container header's table settings.
//
// Key table. Slot 0 is reserved (limit -1, never handed out). A key is
//   free      slot null, limit -1, in the free-key set (or beyond the table);
//   reserved  limit set by GetEmptyManagerKey, slot null;
//   live      a manager registered in its slot;
//   failed    its manager could not be created: every lookup of it yields
//             null until its last key owner ends, which frees it. A failed
//             open concerns its own key only: the managers of other keys
//             stay reachable.
// A live manager stays until its reference count (key owners and counted
// block objects) drops to zero; it then tears down and its key becomes free.
//
// Activation. With a limit of one, activating a block inactivates the
// current one (storing it when modified); inactive blocks stay in the block
// map as unloaded objects until teardown, undo or removal. With a larger
// limit the active blocks form a recency list; beyond the limit the least
// recently activated is inactivated and, when the map holds it, destroyed:
// a block object returned by GetOutOfCoreData stays valid under a larger
// limit only until it leaves the active set.
//
// Single-threaded: the key tables and the managers are unsynchronised
// process-wide state.
#pragma once

#include <cstdint>
#include <map>
#include <set>
#include <vector>

#include "outofcore/out_of_core_data.h"
#include "outofcore/out_of_core_memory_storage.h"
#include "platform/cstring.h"
#include "platform/export.h"
#include "storage/fast_file_container.h"

namespace ulv {

class UlvModelStatus;
class UlvOutOfCoreManager;
class UlvPositionTableManager;

// Holds one reference on the manager of its key for its whole life.
class ULV_API UlvOutOfCoreManagerKeyOwner {
 public:
  UlvOutOfCoreManagerKeyOwner(const UlvOutOfCoreManagerKeyOwner& other);
  UlvOutOfCoreManagerKeyOwner& operator=(const UlvOutOfCoreManagerKeyOwner&) = delete;
  virtual ~UlvOutOfCoreManagerKeyOwner();

  uint32_t GetKey() const { return m_iKey; }
  // Whether the key's lookup yields a manager.
  bool IsValidKey() const;

 private:
  friend class UlvOutOfCoreManager;
  UlvOutOfCoreManagerKeyOwner(uint32_t key, const CString& fileName, UlvOutOfCoreFileType type, void* image,
                              uint64_t imageSize);

  uint32_t m_iKey;
};

class ULV_API UlvOutOfCoreManager {
 public:
  virtual ~UlvOutOfCoreManager();
  UlvOutOfCoreManager(const UlvOutOfCoreManager&) = delete;
  UlvOutOfCoreManager& operator=(const UlvOutOfCoreManager&) = delete;

  // A new key with the given limit of active blocks, and its manager made for
  // (fileName, type, image, imageSize) as GetInstance does. The owner is
  // returned even when no manager could be made (IsValidKey is then false).
  static UlvOutOfCoreManagerKeyOwner GetEmptyManagerKey(const CString& fileName, UlvOutOfCoreFileType type,
                                                        int32_t limit, void* image, uint64_t imageSize);
  // The manager of key, made on the first lookup of a reserved key: with a
  // file name, over the storage of that file; without one and with the type
  // 0, over a new work container in the work-file folder (ten names tried).
  // Null for slot 0, a key beyond the table and a failed key: nothing is
  // made for them. A limit of 0 or less (a free key's -1 included) gives a
  // disabled manager: registered, so its key is valid, and gone again at
  // its next reference drop. The data space calls it with an empty name to
  // test a new key.
  static UlvOutOfCoreManager* GetInstance(uint32_t key, const CString& fileName, UlvOutOfCoreFileType type,
                                          void* image, uint64_t imageSize);

  // The block object at a raw position or logical id, made from its block
  // head on first request (types 1 to 10, and host types through the open
  // model's factory for the type's byte), returned unloaded; null when the
  // record is missing, free, shorter than a block head or of an unknown
  // type. Later requests of the same record give the same object.
  static UlvOutOfCoreData* GetOutOfCoreData(uint32_t key, uint64_t position);
  // The same without the block map: unit (reset first, may be null) and head
  // receive what the debug read finds; the caller owns the returned object.
  static UlvOutOfCoreData* GetOutOfCoreDataForDebug(uint32_t key, uint64_t position,
                                                    UlvFastFileContainerBase::StoregeUnitForDebug* unit,
                                                    uint8_t (&head)[s_iBlockHeadSize]);
  // Destroys the map's object at the raw position (if any) and frees the
  // record (a killed manager keeps it and returns true).
  static bool RemoveOutOfCoreData(uint32_t key, uint64_t rawPosition);
  // Destroys *block and frees its record; the map must hold exactly this
  // object under its raw position and it must not be counted. Clears
  // *block. True for a null *block.
  static bool RemoveOutOfCoreData(uint32_t key, UlvOutOfCoreData** block);
  // Inactivates (storing when modified) every active block.
  static void FlushManager(uint32_t key);
  // From now on no record of this manager is freed in the file.
  static void KillManager(uint32_t key);

  // A killed, unregistered copy of the manager with its storage's snapshot
  // (file type 1) or no storage; null without a manager. The caller owns it.
  static UlvOutOfCoreManager* SnapShot(uint32_t key);
  // Restores the container from snapshot and forgets every block object:
  // 0; 10 no manager; 20 not file type 1 or the container undo failed.
  static int32_t Undo(uint32_t key, UlvOutOfCoreManager* snapShot);

  // One time slice of saving the container to path (file type 1): 0 done or
  // still running, 10 no manager, 20 any failure.
  static int32_t Save(uint32_t key, const CString& path, uint32_t milliseconds);
  static bool IsSaveDone(uint32_t key, const CString& path);
  static void CleanUpSaveFileName(uint32_t key, const CString& path);
  int32_t Save(const CString& path, uint32_t milliseconds);
  bool IsSaveDone(const CString& path);
  void CleanUpSaveFileName(const CString& path);

  // One time-sliced step of filling the base file's cache (file type 1).
  static bool DecompressMainFile(uint32_t key, uint32_t milliseconds);
  static void GetDecompressMainFileProgress(uint32_t key, double (&cells)[100]);

  static UlvModelStatus* GetModelStatus(uint32_t key);
  static UlvPositionTableManager* GetPositionTableManager(uint32_t key);

  // Container header access; nothing without a manager, storage or
  // container.
  static void GetUlvTime(uint32_t key, uint32_t (&time)[2]);
  static void SetTableSetting(uint32_t key, uint32_t multiFileExtension, uint32_t index, uint32_t mode);
  static void SetRawRootPositionTablePosition(uint32_t key, uint64_t rawPosition);
  static uint64_t GetRawRootPositionTablePosition(uint32_t key);

  // The folder of new work containers. Always true.
  static bool SetOutOfCoreFileBase(const CString& folder);
  // The container's text dump (see the container) into textFile.
  static bool DumpBlockInfoForDebug(uint32_t key, const CString& textFile, std::map<uint64_t, bool>& used);

  // Introspection for the host's diagnostics and the tests.
  int32_t GetKeyValue() const { return m_iKey; }
  int32_t GetLimit() const { return m_iLimit; }
  uint64_t GetReferenceCount() const { return m_iReferences; }
  bool IsKilled() const { return m_bKilled; }
  bool IsVer19Data() const { return m_bVer19; }
  bool IsEnable() const { return m_iLimit > 0; }
  size_t GetBlockCount() const { return m_mapBlock.size(); }
  UlvOutOfCoreMemoryStorage* GetStorage() const { return m_pStorage; }

 private:
  friend class UlvOutOfCoreData;
  friend class UlvOutOfCoreManagerKeyOwner;

  explicit UlvOutOfCoreManager(int32_t limit);

  // The registered manager of key, never making one.
  static UlvOutOfCoreManager* FindManager(uint32_t key);
  // Makes and registers the manager of a reserved key (GetInstance step 3).
  static UlvOutOfCoreManager* CreateInstance(uint32_t key, const CString& fileName, UlvOutOfCoreFileType type,
                                             void* image, uint64_t imageSize);
  // Reserves slot 0 on the very first use of the tables.
  static void ReserveSlotZero();
  // A key owner of a failed key is made or copied, or ends (the last one
  // frees the key). Nothing for a key that is not failed.
  static void HoldFailedKey(uint32_t key);
  static void ReleaseFailedKey(uint32_t key);

  void IncCount() { ++m_iReferences; }
  void DecCount();
  // Inactivates and destroys every block of the map, frees the key and
  // destroys this manager.
  void TearDown();
  // Inactivates (storing when modified) every active block; results are
  // ignored.
  void InactivateAll();

  UlvFastFileContainerBase* GetContainer() const;
  UlvPositionTableManager* GetPositionTables() const;
  UlvOutOfCoreFileType GetFileType() const;

  bool Activate(UlvOutOfCoreData* block);
  bool Inactivate(UlvOutOfCoreData* block);
  // A block object being destroyed leaves the active set, the recency list
  // and the map (when the map holds exactly it); it is never destroyed here.
  void ForgetBlock(UlvOutOfCoreData* block);
  // Stores length bytes of data and padding zero bytes as a new record; the
  // map entry of block moves from oldRaw to the new position.
  bool AddData(const void* data, uint64_t length, uint64_t padding, uint64_t* rawPosition, uint64_t oldRaw,
               UlvOutOfCoreData* block);
  // Writes data over the start of the record's data when the record holds
  // at least length bytes.
  bool ReplaceData(uint64_t rawPosition, const void* data, uint64_t length);
  bool ReadData(uint64_t rawPosition, void* buffer, uint64_t length, UlvFastFileContainerBase::StoregeUnit* unit);
  // Frees a used record; true without freeing for a killed manager.
  bool RemoveData(uint64_t rawPosition);
  // Moves the record to the first fitting free slot at or after start; the
  // map's object follows. 0 when the move fails.
  uint64_t DefragData(uint64_t rawPosition, uint64_t& start);
  // Whether rawPosition is a used record of the container.
  bool HasUsedRecord(uint64_t rawPosition) const;
  // The container's own structure check; false without a container.
  bool CheckDataForDebug() const;
  // Makes the block object for a record whose head is head.
  UlvOutOfCoreData* MakeBlock(uint32_t key, const uint8_t* head, uint64_t dataSize);
  void RemoveFromActive(UlvOutOfCoreData* block);

  int32_t m_iKey = -1;
  CString m_csWorkFolder;
  UlvOutOfCoreMemoryStorage* m_pStorage = nullptr;
  bool m_bKilled = false;
  std::map<uint64_t, UlvOutOfCoreData*> m_mapBlock;
  // Manager-owned objects the map no longer lists: a store freed the record
  // under one, could not add the new record, and the container then handed
  // the freed position to another block. Each stays valid until teardown or
  // undo, which destroy these with the listed ones.
  std::vector<UlvOutOfCoreData*> m_vUnlisted;
  bool m_bVer19 = false;
  int32_t m_iLimit;
  uint64_t m_iReferences = 0;
  int32_t m_iActiveCount = 0;
  std::set<UlvOutOfCoreData*> m_setActive;
  UlvOutOfCoreData* m_pHead = nullptr;
  UlvOutOfCoreData* m_pTail = nullptr;
  bool m_bSnapShot = false;
  bool m_bTearingDown = false;

  // The process-wide tables. Made once and never destroyed, so managers
  // still registered at process exit stay reachable.
  // Manager by key; null: no manager.
  static std::vector<UlvOutOfCoreManager*>& s_vpzInstance;
  // Limit by key; -1: free.
  static std::vector<int32_t>& s_viMaxActiveOutOfCoreElement;
  // Free keys for reuse.
  static std::set<uint32_t>& s_siEmptyKey;
  // Keys whose manager could not be created, with the number of key owners
  // holding each; the last owner's end frees the key.
  static std::map<uint32_t, uint64_t>& s_mapFailedKeyOwners;
  // The folder of new work containers; empty until SetOutOfCoreFileBase.
  static CString& s_strOutOfCoreFileBase;
  // The last manager creation failed (cleared by GetEmptyManagerKey).
  static bool s_bFailed;
};

}  // namespace ulv
