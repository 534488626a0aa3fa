// The abstract interfaces through which every file-like object of the
// library is reached.
//
// One chain, single inheritance, each interface adding its operations to the
// one before (the declaration order below is the slot order):
//   IUlvFile       destructor, IsModified
//   ICacheFile     the copy-on-write cache, direct buffers, file mapping
//   IReadableFile  Read, GetLength
//   IWritableFile  Write, FillZero, Flush
//   ISnapShotFile  ExecSnapShot, ExecUndo, DropOutSnapShot
//
// Every file object implements the whole chain, and a shared pointer to any
// interface of it points at the object's ISnapShotFile part. So one object
// serves as readable, writable and snapshot file alike, and pointers of the
// different interface types onto one object share one reference count.
// Files are made only by the static factories of the file classes, which
// return such shared pointers.
//
// The interfaces carry no data. None of them is thread-safe, except where a
// file class says so (the cache's prefetch).
#pragma once

#include <cstdint>

#include "foundation/shared_ptr.h"
#include "platform/export.h"

namespace ulv {

class ULV_API IUlvFile {
 public:
  virtual ~IUlvFile() = default;
  // True when the file's medium has been written since the file was made,
  // or since an undo restored its modified state.
  virtual bool IsModified() = 0;
};

class ULV_API ICacheFile : public IUlvFile {
 public:
  // Fills the copy-on-write cache ahead of use for at most milliseconds;
  // true when time ran out with work left, false when everything is cached
  // or the file has no cache.
  virtual bool PrepareCache(uint32_t milliseconds) = 0;
  // Fraction (0 to 1) of the file in the cache, in 100 cells; cell 0
  // describes the end of the file, cell 99 its beginning.
  virtual void GetCacheProgress(double (&cells)[100]) = 0;
  virtual bool IsEnableCache() const = 0;
  virtual void DisableCache() = 0;
  // A pointer through which bytes [position, position + length) can be read
  // (and, unless readOnlyAccess, written) in place; null when not available.
  // At most one direct buffer is out at a time: the caller ends its use with
  // ReleaseDirectBuffer before asking again.
  virtual void* GetDirectBuffer(bool readOnlyAccess, uint64_t position, uint64_t length) = 0;
  virtual void ReleaseDirectBuffer() = 0;
  virtual bool IsEnableFileMapping() const = 0;
  // Maps the file for direct buffers over at least size bytes.
  virtual bool PrepareFileMapping(uint64_t size) = 0;
  virtual uint64_t GetFileMappingSize() const = 0;
};

class ULV_API IReadableFile : public ICacheFile {
 public:
  // Reads up to length bytes at position into buffer; returns the count read.
  virtual uint64_t Read(uint64_t position, void* buffer, uint64_t length) = 0;
  virtual uint64_t GetLength() const = 0;
};

class ULV_API IWritableFile : public IReadableFile {
 public:
  // Writes, fills and flushes report nothing: a read-only file ignores them.
  virtual void Write(uint64_t position, const void* data, uint64_t length) = 0;
  virtual void FillZero(uint64_t position, uint64_t length) = 0;
  virtual void Flush() = 0;
};

class ULV_API ISnapShotFile : public IWritableFile {
 public:
  // A new snapshot of this file, owned by the returned pointer (count 1); an
  // empty pointer when none could be made.
  virtual UlvSharedPtr<ISnapShotFile> ExecSnapShot() = 0;
  // Restores this file's state from a snapshot taken of it: 0, or the result
  // code of the file class's Undo (10 for an empty pointer or a snapshot of
  // another class). Releases the argument.
  virtual int32_t ExecUndo(UlvSharedPtr<ISnapShotFile> snapShot) = 0;
  // Called on a snapshot when its holder discards it; removes it from its
  // original's history. 0, or a code of the file class.
  virtual int32_t DropOutSnapShot() = 0;
};

}  // namespace ulv
