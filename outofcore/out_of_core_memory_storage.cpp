/*
 * Opens a container file in one of three modes and reads, writes, adds, frees and moves records in
 * it by raw position. The constructor opens the files and then makes the position table manager
 * and the container over them; CreateStorage turns a missing container into an error code. Reads
 * and in-place writes look up a record's storage unit, check its size and go to that unit's file,
 * while adding, freeing and moving are left to the container. Snapshot, undo, save and cache
 * filling work only for the read-only type, whose container class differs. Apart from undo and
 * save, int32_t results use 1 for a null or empty argument, 2 for no container and 3 or more for a
 * failed operation.
 */
#include "outofcore/out_of_core_memory_storage.h"

#include "foundation/timer.h"
#include "outofcore/position_table_manager.h"
#include "platform/file.h"
#include "platform/handles.h"
#include "platform/message.h"
#include "platform/path.h"
#include "storage/compressed_file.h"
#include "storage/mem_file.h"
#include "storage/win_file.h"

namespace ulv {
namespace {

// A pointer of another interface type onto the same file and count.
template <class To, class From>
UlvSharedPtr<To> ShareAs(const UlvSharedPtr<From>& file) {
  // The new pointer joins the existing count, so the file lives until the last pointer of either
  // interface type is gone.
  return UlvSharedPtr<To>(file.Get(), file.GetCount());
}

// Opens path and hands its descriptor over; INVALID_HANDLE_VALUE on failure.
HANDLE OpenHandle(const CString& path, plat::Access access, plat::Share share, plat::Disposition disposition,
                  uint32_t flags) {
  plat::FileHandle handle;
  if (!handle.Open(path, access, share, disposition, flags)) return INVALID_HANDLE_VALUE;
  // Release stops the local handle object from closing the descriptor on return; from here the
  // caller must close it or pass it on.
  return handle.Release();
}

// Used by every open below, those of existing files included; only the .urf file adds
// delete-on-close.
constexpr uint32_t kWorkFileFlags = plat::kOpenRandomAccess | plat::kOpenTemporary;

}  // namespace

// A null m_pContainer is the one sign of failure: the builders simply return early, and exceptions
// end here. Since the constructor itself completes, the destructor still runs and frees whatever a
// builder left in the members.
UlvOutOfCoreMemoryStorage::UlvOutOfCoreMemoryStorage(const CString& fileName, UlvOutOfCoreFileType type, uint32_t key,
                                                     void* image, uint64_t imageSize)
    : m_eFileType(type) {
  try {
    // Runs inside the try, so an exception thrown by the hook takes the same path as one from a
    // builder.
    if (s_pfnBuildHookForTest != nullptr) s_pfnBuildHookForTest();
    switch (type) {
      case eOutOfCoreFileNew:
        BuildNewWorkFile(fileName, key);
        break;
      case eOutOfCoreFileReadOnly:
        BuildReadOnly(fileName, key, image, imageSize);
        break;
      case eOutOfCoreFileWritable:
        BuildWritable(fileName, key);
        break;
    }
  } catch (...) {
    // Whatever was built goes; the host learns of it from the one message
    // the library shows.
    delete m_pContainer;
    m_pContainer = nullptr;
    plat::ShowMessageBox(type == eOutOfCoreFileNew ? "Fail to create file" : "Incompatible file");
  }
  // A container that was built but reports a failed initialisation counts as not built; unlike an
  // exception, this shows no message.
  if (m_pContainer != nullptr && m_pContainer->IsFailedToInitialize() != 0) {
    delete m_pContainer;
    m_pContainer = nullptr;
  }
  // A builder can set the files and still make no container, as BuildWritable does for a wrapped
  // file. Dropping the references here releases this object's hold on them.
  if (m_pContainer == nullptr) {
    m_pBaseFile = UlvSharedPtr<IWritableFile>();
    m_pUnusedRecordFile = UlvSharedPtr<IWritableFile>();
  }
}

void UlvOutOfCoreMemoryStorage::SetBuildHookForTest(void (*hook)()) { s_pfnBuildHookForTest = hook; }

void UlvOutOfCoreMemoryStorage::BuildNewWorkFile(const CString& fileName, uint32_t key) {
  // A work container is private to this process: created exclusively (never
  // through a link or over an existing name) with mode 0600.
  const HANDLE base = OpenHandle(fileName, plat::Access::ReadWrite, plat::Share::None, plat::Disposition::CreateNew,
                                 kWorkFileFlags | plat::kOpenPrivate);
  if (base == INVALID_HANDLE_VALUE) return;
  const HANDLE unused =
      OpenHandle(fileName + ".urf", plat::Access::ReadWrite, plat::Share::None, plat::Disposition::CreateNew,
                 kWorkFileFlags | plat::kOpenPrivate | plat::kOpenDeleteOnClose);
  if (unused == INVALID_HANDLE_VALUE) {
    // Nothing owns the base descriptor yet, since no file object was made from it, so it has to be
    // closed by hand.
    plat::CloseDescriptor(base);
    return;
  }
  m_pBaseFile = UlvWinMappedFile::CreateWritableFile(base, false, false);
  m_pUnusedRecordFile = UlvWinMappedFile::CreateWritableFile(unused, false, false);
  if (!m_pBaseFile || !m_pUnusedRecordFile) return;
  // Stored in the member before the container is made: if the container's constructor throws, the
  // destructor still finds and deletes the manager.
  m_pPositionTableManager = new UlvPositionTableManager(key);
  m_pContainer = new UlvFastFileContainer(m_pBaseFile, m_pUnusedRecordFile, m_pPositionTableManager);
}

// With an image, fileName is not used and no file is opened. The container made here is the class
// that the casts in the snapshot, undo and save methods rely on for this file type.
void UlvOutOfCoreMemoryStorage::BuildReadOnly(const CString& fileName, uint32_t key, void* image,
                                              uint64_t imageSize) {
  UlvSharedPtr<ISnapShotFile> file;
  if (image != nullptr) {
    file = UlvMemFile::CreateSnapShotFile(image, imageSize);
  } else {
    const HANDLE handle =
        OpenHandle(fileName, plat::Access::Read, plat::Share::Read, plat::Disposition::OpenExisting, kWorkFileFlags);
    if (handle == INVALID_HANDLE_VALUE) return;
    file = UlvWinMappedFile::CreateSnapShotFile(handle);
  }
  if (!file) return;
  // Unwrap an attached container, then a compressed one inside what is now
  // the file; a file that is neither is used as it is.
  if (UlvSharedPtr<ISnapShotFile> attached = UlvAttachedFile::CreateSnapShotFile(ShareAs<IReadableFile>(file))) {
    file = attached;
  }
  // The order matters: a compressed container inside an attached one is unwrapped twice, but an
  // attached one inside a compressed one only loses its compression.
  if (UlvSharedPtr<ISnapShotFile> compressed =
          UlvCompressedFile::CreateSnapShotFile(ShareAs<IReadableFile>(file))) {
    file = compressed;
  }
  // The base file is the innermost unwrapped file, the same object the container gets, so
  // DecompressMainFile fills the cache of the file being read.
  m_pBaseFile = ShareAs<IWritableFile>(file);
  m_pPositionTableManager = new UlvPositionTableManager(key);
  m_pContainer = new UlvFastFileContainerForSnapShot(file, m_pPositionTableManager);
}

void UlvOutOfCoreMemoryStorage::BuildWritable(const CString& fileName, uint32_t key) {
  const HANDLE handle = OpenHandle(fileName, plat::Access::ReadWrite, plat::Share::None,
                                   plat::Disposition::OpenExisting, kWorkFileFlags);
  if (handle == INVALID_HANDLE_VALUE) return;
  m_pBaseFile = UlvWinMappedFile::CreateWritableFile(handle, false, false);
  if (!m_pBaseFile) return;
  // Changes go into the file itself, which a wrapped container cannot take.
  const UlvSharedPtr<IReadableFile> readable = ShareAs<IReadableFile>(m_pBaseFile);
  // The two calls serve only as tests; their results are dropped. Returning without a container
  // makes CreateStorage give 2 for a wrapped file.
  if (UlvAttachedFile::CreateReadableFile(readable) || UlvCompressedFile::CreateReadableFile(readable)) return;
  m_pPositionTableManager = new UlvPositionTableManager(key);
  m_pContainer = new UlvFastFileContainer(m_pBaseFile, m_pPositionTableManager);
}

UlvOutOfCoreMemoryStorage::~UlvOutOfCoreMemoryStorage() {
  // The container goes first because it was given the position table manager. The file members are
  // released only after this body.
  delete m_pContainer;
  m_pContainer = nullptr;
  // A snapshot borrows the manager of the storage it was taken from, so only the original deletes
  // it.
  if (!m_bSnapShot) delete m_pPositionTableManager;
  m_pPositionTableManager = nullptr;
}

bool UlvOutOfCoreMemoryStorage::HasContainer(const UlvOutOfCoreMemoryStorage* storage) {
  return storage != nullptr && storage->m_pContainer != nullptr;
}

int32_t UlvOutOfCoreMemoryStorage::CreateStorage(const CString& fileName, UlvOutOfCoreMemoryStorage** storage,
                                                 UlvOutOfCoreFileType type, uint32_t key, void* image,
                                                 uint64_t imageSize) {
  if (storage == nullptr) return 1;
  *storage = nullptr;
  auto* made = new UlvOutOfCoreMemoryStorage(fileName, type, key, image, imageSize);
  if (made->m_pContainer == nullptr) {
    delete made;
    return 2;
  }
  *storage = made;
  return 0;
}

int32_t UlvOutOfCoreMemoryStorage::DeleteStorage(UlvOutOfCoreMemoryStorage** storage) {
  if (storage == nullptr) return 1;
  // A null *storage is harmless and also gives 0.
  delete *storage;
  *storage = nullptr;
  return 0;
}

int32_t UlvOutOfCoreMemoryStorage::GetStoredDataSize(uint64_t rawPosition, uint64_t* dataSize) const {
  if (dataSize == nullptr) return 1;
  if (m_pContainer == nullptr) return 2;
  const UlvFastFileContainerBase::StoregeUnit unit = m_pContainer->GetStoregeUnit(rawPosition);
  if (unit.IsEmpty()) return 3;
  *dataSize = unit.GetDataSize();
  return 0;
}

// A non-empty unit is used as it is and rawPosition is then ignored, so it must belong to the same
// record; an empty one is filled for reuse. With a 100-byte record, a length of 24 reads its first
// 24 bytes and a length of 120 gives 3. A short read gives 4, with the count in bytesRead.
int32_t UlvOutOfCoreMemoryStorage::ReadBlock(uint64_t rawPosition, uint64_t length, void* buffer,
                                             uint64_t* bytesRead, UlvFastFileContainerBase::StoregeUnit* unit) const {
  if (buffer == nullptr || bytesRead == nullptr) return 1;
  *bytesRead = 0;
  if (m_pContainer == nullptr) return 2;
  UlvFastFileContainerBase::StoregeUnit local;
  if (unit == nullptr) unit = &local;
  if (unit->IsEmpty()) *unit = m_pContainer->GetStoregeUnit(rawPosition);
  if (unit->IsEmpty() || unit->GetDataSize() < length) return 3;
  *bytesRead = unit->GetFile()->Read(unit->GetDataPosition(), buffer, length);
  return *bytesRead == length ? 0 : 4;
}

int32_t UlvOutOfCoreMemoryStorage::ReadBlockForDebug(uint64_t rawPosition, uint64_t length, void* buffer,
                                                     uint64_t* bytesRead,
                                                     UlvFastFileContainerBase::StoregeUnitForDebug* unit) const {
  if (buffer == nullptr || bytesRead == nullptr) return 1;
  *bytesRead = 0;
  if (m_pContainer == nullptr) return 2;
  UlvFastFileContainerBase::StoregeUnitForDebug local(0, 0);
  if (unit == nullptr) unit = &local;
  // As in ReadBlock, a unit that is already filled skips the lookup.
  if (unit->IsEmpty()) *unit = m_pContainer->GetStoregeUnitForDebug(rawPosition);
  if (unit->IsEmpty() || unit->GetDataSize() < length) return 3;
  *bytesRead = unit->GetFile()->Read(unit->GetDataPosition(), buffer, length);
  return *bytesRead == length ? 0 : 4;
}

int32_t UlvOutOfCoreMemoryStorage::WriteBlockInPlace(uint64_t rawPosition, const void* data, uint64_t length) {
  if (data == nullptr) return 1;
  if (m_pContainer == nullptr) return 2;
  const UlvFastFileContainerBase::StoregeUnit unit = m_pContainer->GetStoregeUnit(rawPosition);
  // The record keeps its size: a shorter image leaves the old bytes after it, and a longer one is
  // refused and needs a new record.
  if (unit.IsEmpty() || unit.GetDataSize() < length) return 3;
  unit.GetFile()->Write(unit.GetDataPosition(), data, length);
  return 0;
}

int32_t UlvOutOfCoreMemoryStorage::AddBlock(const void* data, uint32_t length, uint32_t padding,
                                            uint64_t* rawPosition) {
  if (data == nullptr || rawPosition == nullptr) return 1;
  *rawPosition = 0;
  if (m_pContainer == nullptr) return 2;
  // Keeps the 32-bit sum below from wrapping. With length 0xFFFFFFF0 only 0xF bytes are left, so a
  // padding of 0x20 gives 3. The size handed to the container includes the padding.
  if (padding > 0xFFFFFFFFu - length) return 3;
  *rawPosition = m_pContainer->AddFile(UlvFastFileContainerBase::RawStoregeData(data, length + padding, padding));
  // Position 0 stands for failure and is never reported as a stored record.
  return *rawPosition != 0 ? 0 : 3;
}

int32_t UlvOutOfCoreMemoryStorage::RemoveBlock(uint64_t rawPosition) {
  if (m_pContainer == nullptr) return 2;
  return m_pContainer->RemoveFile(rawPosition) ? 0 : 3;
}

uint64_t UlvOutOfCoreMemoryStorage::MoveToSmallestPosition(uint64_t rawPosition, uint64_t& start) {
  return m_pContainer != nullptr ? m_pContainer->MoveToSmallestPosition(rawPosition, start) : 0;
}

UlvOutOfCoreMemoryStorage* UlvOutOfCoreMemoryStorage::SnapShotStorage() {
  if (m_eFileType != eOutOfCoreFileReadOnly || m_pContainer == nullptr) return nullptr;
  // The cast holds because a read-only storage gets its container from BuildReadOnly or, for a
  // copy, from this method.
  UlvFastFileContainerForSnapShot* container = static_cast<UlvFastFileContainerForSnapShot*>(m_pContainer)->SnapShot();
  if (container == nullptr) return nullptr;
  auto* copy = new UlvOutOfCoreMemoryStorage();
  copy->m_pContainer = container;
  // Borrowed without a count, unlike the files below, so the copy must not use it after the
  // original storage is gone.
  copy->m_pPositionTableManager = m_pPositionTableManager;
  copy->m_pBaseFile = m_pBaseFile;
  copy->m_pUnusedRecordFile = m_pUnusedRecordFile;
  copy->m_eFileType = m_eFileType;
  copy->m_bSnapShot = true;
  return copy;
}

// Gives 5 for a wrong file type and 10 for any other failure. The snapshot's own type is not
// checked before the cast, so pass only a storage made by SnapShotStorage.
int32_t UlvOutOfCoreMemoryStorage::Undo(UlvOutOfCoreMemoryStorage* snapShot) {
  if (m_eFileType != eOutOfCoreFileReadOnly) return 5;
  if (m_pContainer == nullptr || snapShot == nullptr || snapShot->m_pContainer == nullptr) return 10;
  auto* container = static_cast<UlvFastFileContainerForSnapShot*>(m_pContainer);
  return container->Undo(static_cast<UlvFastFileContainerForSnapShot*>(snapShot->m_pContainer)) == 0 ? 0 : 10;
}

int32_t UlvOutOfCoreMemoryStorage::Save(const CString& path, uint32_t milliseconds) {
  if (m_eFileType != eOutOfCoreFileReadOnly || m_pContainer == nullptr) return 5;
  // Turns a duration into a point in time: 200 at time 5000 gives 5200. Zero is passed on as 0,
  // not as the current time.
  const uint32_t deadline = milliseconds == 0 ? 0 : UlvGetTime() + milliseconds;
  return static_cast<UlvFastFileContainerForSnapShot*>(m_pContainer)->Save(path, deadline);
}

bool UlvOutOfCoreMemoryStorage::IsSaveDone(const CString& path) {
  // Reports done where no save can run, so a caller polling for the end does not wait forever.
  if (m_eFileType != eOutOfCoreFileReadOnly || m_pContainer == nullptr) return true;
  return static_cast<UlvFastFileContainerForSnapShot*>(m_pContainer)->IsSaveDone(path);
}

void UlvOutOfCoreMemoryStorage::CleanUpSaveFileName(const CString& path) {
  if (m_eFileType != eOutOfCoreFileReadOnly || m_pContainer == nullptr) return;
  static_cast<UlvFastFileContainerForSnapShot*>(m_pContainer)->CleanUpSaveFileName(path);
}

bool UlvOutOfCoreMemoryStorage::DecompressMainFile(uint32_t milliseconds) {
  // Needs no container check, since the constructor drops the base file when there is no
  // container. A snapshot shares this file and so its cache.
  if (m_eFileType != eOutOfCoreFileReadOnly || !m_pBaseFile) return false;
  return m_pBaseFile->PrepareCache(milliseconds);
}

void UlvOutOfCoreMemoryStorage::GetDecompressMainFileProgress(double (&cells)[100]) {
  // Otherwise the cells stay untouched, so the caller should set them beforehand.
  if (m_eFileType == eOutOfCoreFileReadOnly && m_pBaseFile) m_pBaseFile->GetCacheProgress(cells);
}

int32_t UlvOutOfCoreMemoryStorage::DumpBlockInfo(const CString& textFile, std::map<uint64_t, bool>& used) {
  if (textFile.IsEmpty()) return 1;
  if (m_pContainer == nullptr) return 2;
  return m_pContainer->DumpBlockInfo(textFile, used) ? 0 : 3;
}

}  // namespace ulv
