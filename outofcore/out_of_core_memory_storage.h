// UlvOutOfCoreMemoryStorage: what an out-of-core manager owns to reach its
// file: the record container, the position-table manager and the files under
// the container, built in one of three ways by file type.
//
// Ownership: the storage owns its container and, unless it is a snapshot
// copy, its position-table manager; it shares the base file and the
// unused-record file. A snapshot copy (file type 1 only) owns a snapshot of
// the container and shares everything else with the storage it was taken of,
// which must outlive it.
//
// The operations report result codes: 0 ok, 1 bad argument, 2 no container,
// 3 absent or too small, 4 short read, 5 wrong file type, 10 undo failed.
#pragma once

#include <cstdint>
#include <map>

#include "foundation/shared_ptr.h"
#include "platform/cstring.h"
#include "platform/export.h"
#include "storage/fast_file_container.h"
#include "storage/file_interfaces.h"

namespace ulv {

class UlvPositionTableManager;

// How a manager's file is opened.
enum UlvOutOfCoreFileType : uint32_t {
  // A new work container created by the library, with an unused-record file
  // (".urf") beside it.
  eOutOfCoreFileNew = 0,
  // An existing file or a host's memory image, read-only; changes go to the
  // copy-on-write cache and the snapshot history.
  eOutOfCoreFileReadOnly = 1,
  // An existing plain container opened writable; changes go into the file.
  eOutOfCoreFileWritable = 2,
};

class ULV_API UlvOutOfCoreMemoryStorage {
 public:
  // Builds the storage for key, by file type:
  //   0  fileName created exclusively as a new work container, with
  //      fileName + ".urf" (deleted when closed) as its unused-record file;
  //   1  the memory image when one is given (it stays the caller's), else
  //      fileName opened for shared reading and mapped, with the
  //      copy-on-write cache; an attached container inside is unwrapped,
  //      then a compressed one; the snapshot-capable container opens there;
  //   2  fileName opened unshared for writing; an attached or compressed
  //      container is refused; the container opens there.
  // Without success the storage has no container and keeps no file. Only a
  // container whose building throws is reported, by the message "Fail to
  // create file" (type 0) or "Incompatible file" (types 1 and 2).
  UlvOutOfCoreMemoryStorage(const CString& fileName, UlvOutOfCoreFileType type, uint32_t key, void* image,
                            uint64_t imageSize);
  // Everything null.
  UlvOutOfCoreMemoryStorage() = default;
  virtual ~UlvOutOfCoreMemoryStorage();
  UlvOutOfCoreMemoryStorage(const UlvOutOfCoreMemoryStorage&) = delete;
  UlvOutOfCoreMemoryStorage& operator=(const UlvOutOfCoreMemoryStorage&) = delete;

  // True for a storage with a container; false for a null one.
  static bool HasContainer(const UlvOutOfCoreMemoryStorage* storage);
  // 1 null out pointer; 2 no container could be built (nothing is kept);
  // 0 with *storage the new storage (the caller owns it).
  static int32_t CreateStorage(const CString& fileName, UlvOutOfCoreMemoryStorage** storage,
                               UlvOutOfCoreFileType type, uint32_t key, void* image, uint64_t imageSize);
  // 1 null pointer; 0: *storage destroyed (when any) and cleared.
  static int32_t DeleteStorage(UlvOutOfCoreMemoryStorage** storage);

  // 1 null out; 2 no container; 3 the record is free or absent; 0 with the
  // record's stored data size.
  int32_t GetStoredDataSize(uint64_t rawPosition, uint64_t* dataSize) const;
  // Reads length bytes of the record's data. With unit, the unit is filled
  // from the container on first use and reused after. 1 null buffer or out;
  // 2 no container; 3 no record or its data is shorter than length; 4 fewer
  // bytes read; 0.
  int32_t ReadBlock(uint64_t rawPosition, uint64_t length, void* buffer, uint64_t* bytesRead,
                    UlvFastFileContainerBase::StoregeUnit* unit) const;
  // As ReadBlock with a debug unit (which records the record's head sizes).
  int32_t ReadBlockForDebug(uint64_t rawPosition, uint64_t length, void* buffer, uint64_t* bytesRead,
                            UlvFastFileContainerBase::StoregeUnitForDebug* unit) const;
  // 1 null data; 2 no container; 3 no record or too small; 0 written.
  int32_t WriteBlockInPlace(uint64_t rawPosition, const void* data, uint64_t length);
  // 1 null data or out; 2 no container; 3 the container could not add it;
  // 0 with the new raw position.
  int32_t AddBlock(const void* data, uint32_t length, uint32_t padding, uint64_t* rawPosition);
  // 2 no container; 3 not a used record; 0 freed.
  int32_t RemoveBlock(uint64_t rawPosition);
  // The container's new raw position; 0 without a container.
  uint64_t MoveToSmallestPosition(uint64_t rawPosition, uint64_t& start);
  // 1 empty name; 2 no container; 3 the dump failed; 0.
  int32_t DumpBlockInfo(const CString& textFile, std::map<uint64_t, bool>& used);

  // A snapshot copy (file type 1 only, else null); the caller owns it.
  UlvOutOfCoreMemoryStorage* SnapShotStorage();
  // 5 not file type 1; 10 the container undo failed; 0.
  int32_t Undo(UlvOutOfCoreMemoryStorage* snapShot);
  // File type 1: the container's save result; 5 otherwise.
  int32_t Save(const CString& path, uint32_t milliseconds);
  bool IsSaveDone(const CString& path);
  void CleanUpSaveFileName(const CString& path);
  // File type 1 with a base file: its PrepareCache result; false otherwise.
  bool DecompressMainFile(uint32_t milliseconds);
  void GetDecompressMainFileProgress(double (&cells)[100]);

  UlvFastFileContainerBase* GetContainer() const { return m_pContainer; }
  UlvPositionTableManager* GetPositionTableManager() const { return m_pPositionTableManager; }
  const UlvSharedPtr<IWritableFile>& GetBaseFile() const { return m_pBaseFile; }
  UlvOutOfCoreFileType GetFileType() const { return m_eFileType; }
  bool IsSnapShotStorage() const { return m_bSnapShot; }

  // For tests: a function run as the first step of building a storage; an
  // exception it throws takes the path of a container whose building throws
  // (no container, the message). Null removes it.
  static void SetBuildHookForTest(void (*hook)());

 private:
  // The three ways of building, by file type; each leaves the container
  // null when it cannot build one.
  void BuildNewWorkFile(const CString& fileName, uint32_t key);
  void BuildReadOnly(const CString& fileName, uint32_t key, void* image, uint64_t imageSize);
  void BuildWritable(const CString& fileName, uint32_t key);

  static inline void (*s_pfnBuildHookForTest)() = nullptr;

  UlvFastFileContainerBase* m_pContainer = nullptr;
  UlvPositionTableManager* m_pPositionTableManager = nullptr;
  UlvSharedPtr<IWritableFile> m_pBaseFile;
  UlvSharedPtr<IWritableFile> m_pUnusedRecordFile;
  UlvOutOfCoreFileType m_eFileType = eOutOfCoreFileNew;
  bool m_bSnapShot = false;
};

}  // namespace ulv
