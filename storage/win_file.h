// The file classes over a file handle: UlvWinFile reads and writes through
// the handle, UlvWinMappedFile through a mapping of it, and
// UlvVirtualNetworkFile is an unmapped mapped file that waits before every
// operation. A file object takes over the handle given to its factory and
// closes it when destroyed. All three are cache-use files: read-only ones
// with the cache on keep their writes in the copy-on-write cache.
//
// Snapshots of these files have no handle of their own: they read through
// their snapshot cache, whose blocks come from the live file.
#pragma once

#include <cstdint>

#include "foundation/shared_ptr.h"
#include "platform/export.h"
#include "platform/file.h"
#include "platform/handles.h"
#include "platform/mapping.h"
#include "storage/cache_use_file.h"
#include "storage/file_interfaces.h"

namespace ulv {

class ULV_API UlvWinFile : public UlvCacheUseFile {
 public:
  // Move methods of SeekForWinFile.
  enum EMoveMethod { FILE_BEGIN = 0, FILE_CURRENT = 1, FILE_END = 2 };

  // Read-only, cache enabled, no handle.
  UlvWinFile();
  // Takes over handle (INVALID_HANDLE_VALUE: none).
  UlvWinFile(HANDLE handle, bool readOnly, bool cache);
  ~UlvWinFile() override;

  // Factories: a new object over the handle, or an empty pointer. Readable
  // files are read-only; the snapshot file is read-only with its cache on.
  static UlvSharedPtr<IWritableFile> CreateWritableFile(HANDLE file, bool readOnly, bool cache);
  static UlvSharedPtr<IReadableFile> CreateReadableFile(HANDLE file, bool cache);
  static UlvSharedPtr<ISnapShotFile> CreateSnapShotFile(HANDLE file);

  UlvFile* CreateInstance() override;
  // The cache-use snapshot; the copy has no handle.
  UlvFile* SnapShot(UlvFile* target) override;
  // 10 a source that is not a UlvWinFile; 20 the cache-use file's Undo
  // failed; else 0.
  int32_t Undo(UlvFile* source) override;

  // Positional reads and writes of the whole length through the handle; a
  // read returns the bytes read (short only at the end of the file or on an
  // error). Without a handle nothing moves.
  uint64_t OnRead(uint64_t position, void* buffer, uint64_t length) override;
  void OnWrite(uint64_t position, const void* data, uint64_t length) override;
  void OnFillZero(uint64_t position, uint64_t length) override;
  void OnFlush() override;
  // 0 without a handle.
  uint64_t OnGetLength() const override;

  // Moves the handle's file position; the new position (UINT64_MAX on failure). The
  // reads and writes above are positional and neither use nor move it.
  uint64_t SeekForWinFile(int64_t distance, int moveMethod);
  // Closes the handle. For a mapped file: the mapping only (see there).
  virtual void Close();

  bool HasHandle() const { return m_hFile.IsOpen(); }
  HANDLE GetHandle() const { return m_hFile.Fd(); }

  // The same through the handle, reporting success: every byte moved.
  bool ReadThroughHandle(uint64_t position, void* buffer, uint64_t length, uint64_t* done) const;
  bool WriteThroughHandle(uint64_t position, const void* data, uint64_t length);

 protected:
  void CloseHandle() { m_hFile.Close(); }

 private:
  plat::FileHandle m_hFile;
};

class ULV_API UlvWinMappedFile : public UlvWinFile {
 public:
  // The one mapped view: [start, end) of the file at base; all zero when none.
  struct ViewData {
    plat::MappedView map;
    void* Base() const { return map.Data(); }
    uint64_t Start() const { return map.Offset(); }
    uint64_t End() const { return map.Offset() + map.Size(); }
  };

  UlvWinMappedFile();
  // As UlvWinFile, then (unless mapping is force-disabled) a probe of
  // whether the handle can be mapped, which sets mapping enabled. The probe
  // never changes the file.
  UlvWinMappedFile(HANDLE handle, bool readOnly, bool cache);
  // The mapping, then the handle.
  ~UlvWinMappedFile() override;

  static UlvSharedPtr<IWritableFile> CreateWritableFile(HANDLE file, bool readOnly, bool cache);
  static UlvSharedPtr<IReadableFile> CreateReadableFile(HANDLE file, bool cache);
  static UlvSharedPtr<ISnapShotFile> CreateSnapShotFile(HANDLE file);

  UlvFile* CreateInstance() override;
  // The UlvWinFile snapshot; the copy has no handle, mapping or view, the
  // same mapping size and the same view-lent and mapping-enabled flags.
  UlvFile* SnapShot(UlvFile* target) override;
  // 10 not a UlvWinMappedFile; 20 the UlvWinFile undo failed; 30 mapping is
  // enabled and the source's mapping size cannot be mapped again; else the
  // flags are copied, 0.
  int32_t Undo(UlvFile* source) override;

  bool IsEnableFileMapping() const override { return m_bMappingEnabled; }
  void DisableDirectBuffer() { m_bMappingEnabled = false; }
  uint64_t GetFileMappingSize() const override { return m_iMappingSize; }
  void InitializeViewData() { m_view.map.Unmap(); }
  // Replaces the mapping. A writable file maps the request (raised to the
  // granularity when below it; 0 maps the file as it is but records 0, so
  // that no direct buffer is handed out) and grows to it; a read-only file
  // always maps its whole current length (and keeps the mapping it has when
  // that length has not changed). False without a handle, with
  // mapping disabled, while a direct buffer is lent, or when the system
  // refuses.
  bool PrepareFileMapping(uint64_t size) override;
  // A pointer to [position, position + length) inside the mapping, re-making
  // the view when the range lies outside it; null past the mapping size,
  // while a buffer is lent, or when the view cannot be made.
  void* GetMappedPointer(uint64_t position, uint64_t length);
  void* OnGetDirectBuffer(bool readOnlyAccess, uint64_t position, uint64_t length) override;
  void OnReleaseDirectBuffer() override { m_bViewLent = false; }

  // With a mapping: a range the current view covers is copied through a
  // direct buffer, except a write of kHandleTransferMin bytes or more; any
  // other range of that length or more goes through the handle; a shorter
  // range outside the view goes through the handle too, unless it is the
  // kRunBeforeNewView-th in a row to fall inside the span a view made for the
  // first of them would cover: that one re-makes the view (GetMappedPointer).
  // Without a mapping, and wherever no direct buffer can be had (past the
  // mapping, a buffer already lent): the handle. The mapping and the handle
  // share one page cache, so the route never changes the bytes.
  //
  // Why: re-making a view costs tens of microseconds, and every page first
  // written through a view takes a fault of several; a system call costs
  // about one. Scattered accesses and long transfers are cheaper through the
  // handle; only a run of short accesses close together pays for a view.
  static constexpr uint64_t kHandleTransferMin = 4096;
  static constexpr uint32_t kRunBeforeNewView = 8;
  uint64_t OnRead(uint64_t position, void* buffer, uint64_t length) override;
  void OnWrite(uint64_t position, const void* data, uint64_t length) override;
  void OnFillZero(uint64_t position, uint64_t length) override;
  // Without a mapping the handle is flushed; a writable mapped file unmaps
  // its view (kept while a direct buffer is lent); a read-only one does
  // nothing.
  void OnFlush() override;
  // Handle reads only: the calling thread may be re-making the view.
  uint64_t OnReadForPrefetch(uint64_t position, void* buffer, uint64_t length) override;

  void CloseFileMapping();
  // The mapping only; the handle stays.
  void Close() override { CloseFileMapping(); }

  const ViewData& GetViewData() const { return m_view; }
  // Whether the current view holds all of [position, position + length).
  bool ViewCovers(uint64_t position, uint64_t length) const;
  bool IsViewLent() const { return m_bViewLent; }
  bool HasMapping() const { return m_mapping.IsOpen(); }

 private:
  plat::FileMapping m_mapping;
  uint64_t m_iMappingSize = 0;
  ViewData m_view;
  bool m_bViewLent = false;
  bool m_bMappingEnabled = false;
  // The run of short accesses outside the view: the span a view made for its
  // first would cover, and how many fell inside it in a row (0: none).
  uint64_t m_iRunStart = 0;
  uint32_t m_iRunLength = 0;

  // Whether an access of length bytes at position goes through a direct
  // buffer (true) or the handle; counts it in the run. write: a write or fill.
  bool ThroughView(uint64_t position, uint64_t length, bool write);
};

class ULV_API UlvVirtualNetworkFile : public UlvWinMappedFile {
 public:
  // Read-only, cache enabled; the delay is unset until a snapshot copies it.
  UlvVirtualNetworkFile();
  // A read-only mapped file over handle that waits delayMilliseconds before
  // every raw operation and never maps.
  UlvVirtualNetworkFile(HANDLE handle, uint32_t delayMilliseconds, bool cache);

  static UlvSharedPtr<ISnapShotFile> CreateSnapShotFile(HANDLE file, uint32_t delayMilliseconds, bool cache);

  UlvFile* CreateInstance() override;
  UlvFile* SnapShot(UlvFile* target) override;
  // 10 not a UlvVirtualNetworkFile; 20 the mapped file's undo failed; else
  // the delay is copied, 0.
  int32_t Undo(UlvFile* source) override;

  bool IsEnableFileMapping() const override { return false; }
  bool PrepareFileMapping(uint64_t) override { return false; }
  uint64_t GetFileMappingSize() const override { return 0; }
  void* OnGetDirectBuffer(bool, uint64_t, uint64_t) override { return nullptr; }
  void OnReleaseDirectBuffer() override {}

  uint64_t OnRead(uint64_t position, void* buffer, uint64_t length) override;
  void OnWrite(uint64_t position, const void* data, uint64_t length) override;
  void OnFillZero(uint64_t position, uint64_t length) override;
  void OnFlush() override;
  uint64_t OnGetLength() const override;
  uint64_t OnReadForPrefetch(uint64_t position, void* buffer, uint64_t length) override;

  uint32_t GetDelay() const { return m_iDelay; }

 private:
  uint32_t m_iDelay = 0;
};

}  // namespace ulv
