// UlvHistoryFile: where the UlvFile base and the ISnapShotFile interface
// meet. Every file class derives from it (directly or through the cache
// layer). It adds the modified flag, refuses writes to read-only files, and
// keeps the history of snapshots taken of a file.
//
// History. A snapshot is a separate file object linked to the file it was
// taken of (its original). The original lists its snapshots in the order
// taken, one per snapshot of the document, so that they can be dropped again
// in the order the data space discards its undo history: all from the front
// (entry by entry, the drop index marking the next; once the index passes the
// data space's current snapshot index the list is emptied), or one by one
// from the back while the data space is undoing (a redo tail being cut).
//
// Ownership. A snapshot is owned by whoever holds it (the shared pointer of
// ExecSnapShot), never by its original. The original's list only refers to
// it, and invariants keep those references sound:
//   - an entry is removed by identity, never by position alone: dropping
//     clears this snapshot's own entry, and deleting a snapshot clears its
//     entry if it is still listed;
//   - the original tracks every snapshot of it that is still alive, listed or
//     not; when the original is destroyed first, each of them is orphaned
//     (its link cleared, OnOriginalFileDestroyed called), so no snapshot ever
//     reaches a destroyed original and none is deleted twice;
//   - a snapshot never takes snapshots of its own.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/export.h"
#include "storage/file.h"
#include "storage/file_interfaces.h"

namespace ulv {

class ULV_API UlvHistoryFile : public UlvFile, public ISnapShotFile {
 public:
  explicit UlvHistoryFile(bool readOnly) : UlvFile(readOnly) {}
  // Leaves the original's list; orphans the snapshots of this file that are
  // still alive.
  ~UlvHistoryFile() override;

  // Makes target (CreateInstance for null) a snapshot of this file: it takes
  // this file's read-only and modified flags, this file becomes its
  // original, and it is appended to this file's list. Null (the target
  // deleted) when the target is not a history file or this file is itself
  // a snapshot.
  UlvFile* SnapShot(UlvFile* target) override;
  // 10 for a null source or one that is not a history file; 50 when this
  // file's list is empty; otherwise copies the modified flag, 0.
  int32_t Undo(UlvFile* source) override;

  // Nothing for a read-only file; otherwise the raw operation, and the file
  // is modified.
  void OnWriteHook(uint64_t position, const void* data, uint64_t length) override;
  void OnFillZeroHook(uint64_t position, uint64_t length) override;

  // Called on a snapshot when its holder discards it. Changes only the
  // original's list; the snapshot object lives on until its holder deletes
  // it. Codes:
  //   10  no original (an original file, or an orphaned snapshot);
  //   while the data space is undoing:
  //   20  this snapshot is not in the original's list (an empty list
  //       included); otherwise its entry is removed (the last entry, as
  //       expected; cleared in place if it lies elsewhere) and the result is 0;
  //   otherwise, with i the original's drop index:
  //   30  the list has fewer than i + 1 entries;
  //   40  entry i is empty;
  //   50  entry i is another snapshot (an out-of-order drop);
  //   in these three cases nothing changes. Otherwise entry i is cleared and
  //   the drop index grows; when it reaches the data space's current
  //   snapshot index + 1, it returns to 0 and the list is emptied. 0.
  virtual int32_t OnDropOutSnapShot();
  // The class's direct buffers; none here.
  virtual void* OnGetDirectBuffer(bool readOnlyAccess, uint64_t position, uint64_t length);
  virtual void OnReleaseDirectBuffer();

  // IUlvFile ... ISnapShotFile.
  bool IsModified() override { return m_bModified; }
  bool PrepareCache(uint32_t milliseconds) override;
  void GetCacheProgress(double (&cells)[100]) override;
  bool IsEnableCache() const override { return false; }
  void DisableCache() override {}
  // OnGetDirectBuffer; a buffer granted for writing marks the file modified.
  void* GetDirectBuffer(bool readOnlyAccess, uint64_t position, uint64_t length) override;
  void ReleaseDirectBuffer() override { OnReleaseDirectBuffer(); }
  bool IsEnableFileMapping() const override { return false; }
  bool PrepareFileMapping(uint64_t size) override;
  uint64_t GetFileMappingSize() const override { return 0; }
  uint64_t Read(uint64_t position, void* buffer, uint64_t length) override {
    return OnReadHook(position, buffer, length);
  }
  uint64_t GetLength() const override { return OnGetLengthHook(); }
  void Write(uint64_t position, const void* data, uint64_t length) override { OnWriteHook(position, data, length); }
  void FillZero(uint64_t position, uint64_t length) override { OnFillZeroHook(position, length); }
  void Flush() override { OnFlushHook(); }
  // SnapShot(null) handed out as a new shared pointer; empty when it failed.
  UlvSharedPtr<ISnapShotFile> ExecSnapShot() override;
  // Undo of the pointer's object (null for an empty pointer).
  int32_t ExecUndo(UlvSharedPtr<ISnapShotFile> snapShot) override;
  int32_t DropOutSnapShot() override { return OnDropOutSnapShot(); }

  // True for a file made as a snapshot, for its whole life (orphaned too).
  bool IsSnapShotFile() const { return m_bSnapShot; }
  // The original of a snapshot; this file for an original or an orphan.
  UlvHistoryFile* GetOriginalFile() { return m_pOriginal ? m_pOriginal : this; }
  const UlvHistoryFile* GetOriginalFile() const { return m_pOriginal ? m_pOriginal : this; }

  // The history of an original, for the layers that keep lists parallel to
  // it (the cache's snapshot copies). Entries may be null (dropped or
  // deleted snapshots).
  size_t GetSnapShotCount() const { return m_vSnapShots.size(); }
  UlvHistoryFile* GetSnapShotAt(size_t index) const { return m_vSnapShots[index]; }
  uint64_t GetDropIndex() const { return m_iDropIndex; }
  // Index of this snapshot in its original's list (the last match), or -1
  // when it is not listed or has no original.
  int64_t GetIndexInOriginal() const;

 protected:
  void SetModified(bool modified) { m_bModified = modified; }
  // Called on a snapshot when its original is being destroyed; the link is
  // already cleared. An override drops whatever else it holds of the
  // original and must not touch the original itself.
  virtual void OnOriginalFileDestroyed() {}

 private:
  // Clears the entry of a snapshot being deleted and stops tracking it.
  void ForgetSnapShot(UlvHistoryFile* snapShot);

  bool m_bModified = false;
  // The history: snapshots in the order taken; null once dropped or deleted.
  std::vector<UlvHistoryFile*> m_vSnapShots;
  // Index of the next snapshot to drop from the front.
  uint64_t m_iDropIndex = 0;
  // For a snapshot, the file it was taken of; null for an original or an
  // orphan.
  UlvHistoryFile* m_pOriginal = nullptr;
  bool m_bSnapShot = false;
  // Every snapshot of this file still alive, whether listed or not.
  std::vector<UlvHistoryFile*> m_vLiveSnapShots;
};

}  // namespace ulv
