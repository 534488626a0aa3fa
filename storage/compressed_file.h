// Read-only views of a container wrapped inside another file:
// UlvCompressedFile over a compressed container file, UlvAttachedFile over a
// container attached at an aligned offset inside a holding file (the trailer
// is described in storage/file.h). Each presents the container inside as a
// file of its own; the library reads these formats and never writes them.
//
// Both are cache-use files: with the cache enabled, a block once read (and,
// for the compressed view, decompressed) is kept in the copy-on-write cache,
// and the cache's prefetch can decompress a whole file ahead of use. A
// snapshot of either view holds no source: its reads go through the cache,
// whose copies come from the live view.
//
// Their factories return an empty pointer when the source is empty or
// reports IsModified, or when it does not hold their format.
#pragma once

#include <cstdint>
#include <vector>

#include "foundation/shared_ptr.h"
#include "platform/export.h"
#include "storage/cache_use_file.h"
#include "storage/file_interfaces.h"

namespace ulv {

// Compressed container file, all integers little-endian:
//
//   offset   size    content
//   0        8       marker: bytes 1, 3, 5, 7 are 'z', 'u', 'l', 'v'; bytes
//                    0, 2, 4, 6 are not checked
//   8        8       u64 n: number of blocks
//   16       8       u64: length of the uncompressed container
//   24       16 * n  block table, one entry per block in order: u64 offset of
//                    the compressed block in this file, u32 compressed size,
//                    u32 not used
//   anywhere after   the compressed blocks
//
// Block i holds bytes [65536 * i, 65536 * (i + 1)) of the container in the
// zlib format; every block but the last decompresses to exactly 65536 bytes,
// the last one to length - 65536 * (n - 1).
//
// A file is accepted only when 1 <= n == ceil(length / 65536) and the block
// table lies inside the file. A block is accepted only when its compressed
// size fits the input room of the work area, its compressed bytes can be
// read whole, and zlib decodes it without error to exactly its length;
// otherwise the whole read that touches it returns 0.
class ULV_API UlvCompressedFile : public UlvCacheUseFile {
 public:
  // Uncompressed bytes per block.
  static constexpr uint64_t s_iBlockOriginalLength = 65536;
  static constexpr uint64_t s_iHeaderSize = 24;
  static constexpr uint64_t s_iBlockEntrySize = 16;
  // The work area of a read: compressed input at its start, a decompressed
  // block s_iWorkAreaInputRoom bytes after it; 16 more for alignment.
  static constexpr uint64_t s_iWorkAreaInputRoom = 66560;
  static constexpr uint64_t s_iWorkAreaSize = 2 * s_iWorkAreaInputRoom + 16;
  // The work area stays on the stack while 9 * the stack budget exceeds this.
  static constexpr uint64_t s_iStackBudgetThreshold = 0x145000;

  // Read-only, cache on, no source (the form snapshots are made in).
  UlvCompressedFile();
  // Read-only, cache on, over source; the header is not read yet.
  explicit UlvCompressedFile(UlvSharedPtr<IReadableFile> source);

  // The view over source when it holds a compressed container; read-only,
  // cache on.
  static UlvSharedPtr<ISnapShotFile> CreateSnapShotFile(UlvSharedPtr<IReadableFile> source);
  static UlvSharedPtr<IReadableFile> CreateReadableFile(UlvSharedPtr<IReadableFile> source);

  UlvFile* CreateInstance() override;
  // The cache-use snapshot; the copy holds no source and takes the length,
  // the last block's length and the block table.
  UlvFile* SnapShot(UlvFile* target) override;
  // 10 a source of another class; 20 the cache-use Undo failed; otherwise
  // the length, last block's length and block table are copied, 0.
  int32_t Undo(UlvFile* source) override;

  // Decompresses every block that [position, position + length) touches
  // into buffer. Returns length, or 0 without a source, for a length of 0,
  // for a range that ends past the uncompressed length (never a short
  // count), and for any block that fails its checks.
  uint64_t OnRead(uint64_t position, void* buffer, uint64_t length) override;
  // The same for the cache's prefetch thread: the source is read through its
  // own prefetch path, and the work area is never the calling thread's.
  uint64_t OnReadForPrefetch(uint64_t position, void* buffer, uint64_t length) override;
  // A read-only view: nothing is ever written.
  void OnWrite(uint64_t, const void*, uint64_t) override {}
  void OnFillZero(uint64_t, uint64_t) override {}
  void OnFlush() override {}
  uint64_t OnGetLength() const override { return m_iLength; }

  uint64_t GetBlockCount() const { return m_viBlockOffsets.size(); }
  uint64_t GetLastBlockLength() const { return m_iLastBlockLength; }

 private:
  // Reads and checks the header and the block table from the source; false
  // for anything that is not a well-formed compressed container.
  bool ReadHeaderInfoAndJudgeCompressed();
  uint64_t ReadImpl(uint64_t position, void* buffer, uint64_t length, bool prefetch);
  // ReadImpl with its work area on this frame.
  uint64_t ReadWithStackArea(uint64_t position, uint8_t* buffer, uint64_t length, bool prefetch);
  // The loop over the blocks; area is s_iWorkAreaSize bytes.
  uint64_t ReadBlocks(uint64_t position, uint8_t* buffer, uint64_t length, uint8_t* area, bool prefetch);
  // Reads block index's compressed bytes into input and decompresses them
  // into output, which has room for exactly room bytes; false unless the
  // block decodes without error to its own length.
  bool DecompressBlock(uint64_t index, uint8_t* input, uint8_t* output, uint64_t room, bool prefetch);

  UlvSharedPtr<IReadableFile> m_pSource;
  // Uncompressed length of the container.
  uint64_t m_iLength = 0;
  // Uncompressed length of the last block, in (0, 65536].
  uint64_t m_iLastBlockLength = 0;
  // The block table: entry i of both vectors describes block i.
  std::vector<uint64_t> m_viBlockOffsets;
  std::vector<uint32_t> m_viCompressedSizes;
};

// The container occupies the holding file from the trailer's offset to its
// end, the trailer included; the view shifts every raw operation by that
// offset and hands direct buffers and mappings through to the holding file.
class ULV_API UlvAttachedFile : public UlvCacheUseFile {
 public:
  // Read-only, cache on, no source (the form snapshots are made in).
  UlvAttachedFile();
  // Read-only over source, with the source's cache switch; offset 0 until
  // the trailer is read.
  explicit UlvAttachedFile(UlvSharedPtr<IReadableFile> source);

  // The view over source when its trailer names a container above offset 0;
  // read-only, with the cache switch the source had, which the view takes
  // over: the source's own cache is disabled.
  static UlvSharedPtr<ISnapShotFile> CreateSnapShotFile(UlvSharedPtr<IReadableFile> source);
  static UlvSharedPtr<IReadableFile> CreateReadableFile(UlvSharedPtr<IReadableFile> source);

  UlvFile* CreateInstance() override;
  // The cache-use snapshot; the copy holds no source and takes the offset.
  UlvFile* SnapShot(UlvFile* target) override;
  // 10 a source of another class; 20 the cache-use Undo failed; otherwise
  // the offset is copied, 0.
  int32_t Undo(UlvFile* source) override;

  // There is a source and the offset lies in (0, the source's length].
  bool IsValidOffset() const;
  uint64_t GetOffset() const { return m_iOffset; }

  // The source at position + offset; 0 without a source or past the end.
  uint64_t OnRead(uint64_t position, void* buffer, uint64_t length) override;
  // The same through the source's own prefetch path.
  uint64_t OnReadForPrefetch(uint64_t position, void* buffer, uint64_t length) override;
  void OnWrite(uint64_t, const void*, uint64_t) override {}
  void OnFillZero(uint64_t, uint64_t) override {}
  void OnFlush() override {}
  // The source's length less the offset; 0 without a source.
  uint64_t OnGetLength() const override;

  // Through to the source, shifted by the offset.
  void* OnGetDirectBuffer(bool readOnlyAccess, uint64_t position, uint64_t length) override;
  void OnReleaseDirectBuffer() override;
  bool IsEnableFileMapping() const override;
  bool PrepareFileMapping(uint64_t size) override;
  uint64_t GetFileMappingSize() const override;

  using UlvFile::IsAttachedUlv;

 private:
  // Reads the trailer from the source and stores its offset; true when it
  // names a container above offset 0.
  bool IsAttachedUlv();

  UlvSharedPtr<IReadableFile> m_pSource;
  uint64_t m_iOffset = 0;
};

}  // namespace ulv
