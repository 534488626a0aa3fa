/*
 * Presents data held inside another file as a file of its own: either a container of
 * zlib-compressed blocks, or a part that starts at an offset named by a trailer. The factories
 * check the container first and return an empty pointer when it does not fit. After that, raw
 * reads translate a position in the view into one in the source, with a flag that keeps the
 * prefetch thread on its own read path and work area. Snapshots copy the layout but hold no
 * source.
 */
#include "storage/compressed_file.h"

#include <zlib.h>

#include <algorithm>
#include <cstring>
#include <limits>

#include "foundation/byte_io.h"
#include "foundation/system_info.h"
#include "storage/storage_context.h"

namespace ulv {
namespace {

// A pointer of another interface of the chain onto the same object and count.
UlvSharedPtr<IReadableFile> AsReadable(const UlvSharedPtr<ISnapShotFile>& file) {
  return UlvSharedPtr<IReadableFile>(file.Get(), file.GetCount());
}

// Reads a view's source. The prefetch thread reads through the source's own
// prefetch path when it has one, so that it never touches what the calling
// thread uses (a mapped view being re-made).
uint64_t ReadSource(const UlvSharedPtr<IReadableFile>& source, uint64_t position, void* buffer, uint64_t length,
                    bool prefetch) {
  // A source that is not a cache-use file has no prefetch path and is read through Read on either
  // thread.
  if (prefetch) {
    if (auto* file = dynamic_cast<UlvCacheUseFile*>(source.Get())) {
      return file->OnReadForPrefetch(position, buffer, length);
    }
  }
  return source->Read(position, buffer, length);
}

// Block table entries read per source read while the header is checked.
constexpr uint64_t kTableEntriesPerRead = 4096;

// The cache-use snapshot of view into target, made of the view's class when
// null; null (the target deleted) for a target of another class or when no
// snapshot could be made.
template <class View>
View* CacheUseSnapShot(View& view, UlvFile* target) {
  if (!target) target = view.CreateInstance();
  if (!dynamic_cast<View*>(target)) {
    delete target;
    return nullptr;
  }
  // The qualified call is needed: a plain SnapShot would reach the view's override, which calls
  // this helper again without end. The cast relies on the class check above, since the base
  // accepts any cache-use file as target.
  return static_cast<View*>(view.UlvCacheUseFile::SnapShot(target));
}

}  // namespace

// ---- UlvCompressedFile ------------------------------------------------------

UlvCompressedFile::UlvCompressedFile() : UlvCacheUseFile(true, true) {}

UlvCompressedFile::UlvCompressedFile(UlvSharedPtr<IReadableFile> source)
    : UlvCacheUseFile(true, true), m_pSource(std::move(source)) {}

UlvFile* UlvCompressedFile::CreateInstance() { return new UlvCompressedFile(); }

UlvSharedPtr<ISnapShotFile> UlvCompressedFile::CreateSnapShotFile(UlvSharedPtr<IReadableFile> source) {
  if (!source || source->IsModified()) return {};
  auto* view = new UlvCompressedFile(std::move(source));
  if (!view->ReadHeaderInfoAndJudgeCompressed()) {
    delete view;
    return {};
  }
  return UlvSharedPtr<ISnapShotFile>(view);
}

UlvSharedPtr<IReadableFile> UlvCompressedFile::CreateReadableFile(UlvSharedPtr<IReadableFile> source) {
  return AsReadable(CreateSnapShotFile(std::move(source)));
}

bool UlvCompressedFile::ReadHeaderInfoAndJudgeCompressed() {
  if (!m_pSource) return false;
  uint8_t header[s_iHeaderSize];
  if (m_pSource->Read(0, header, sizeof header) != sizeof header) return false;
  if (header[1] != 'z' || header[3] != 'u' || header[5] != 'l' || header[7] != 'v') return false;
  UlvByteReader fields(header, sizeof header, 8);
  uint64_t count = 0;
  uint64_t length = 0;
  if (!fields.Read(&count) || !fields.Read(&length)) return false;

  // The count must be exactly the number of blocks the length needs (which
  // also rules out an empty container), and the table must lie inside the
  // file; both tests are written so that no value can overflow.
  const uint64_t needed = length / s_iBlockOriginalLength + (length % s_iBlockOriginalLength != 0 ? 1 : 0);
  // With a block length of B, a length of 2B needs 2 blocks, 2B + 1 needs 3, and 0 needs none and
  // is refused.
  if (count == 0 || count != needed) return false;
  const uint64_t sourceLength = m_pSource->GetLength();
  if (sourceLength < s_iHeaderSize || count > (sourceLength - s_iHeaderSize) / s_iBlockEntrySize) return false;

  // The count is now bounded by the source's size, so a false header cannot ask for more memory
  // than the file's table could justify.
  std::vector<uint64_t> offsets(count);
  std::vector<uint32_t> sizes(count);
  std::vector<uint8_t> entries(std::min(count, kTableEntriesPerRead) * s_iBlockEntrySize);
  // The table is read in portions: 10000 entries take reads of 4096, 4096 and 1808.
  for (uint64_t first = 0; first < count; first += kTableEntriesPerRead) {
    const uint64_t n = std::min(count - first, kTableEntriesPerRead);
    const uint64_t bytes = n * s_iBlockEntrySize;
    if (m_pSource->Read(s_iHeaderSize + first * s_iBlockEntrySize, entries.data(), bytes) != bytes) return false;
    UlvByteReader table(entries.data(), bytes);
    for (uint64_t i = 0; i < n; ++i) {
      // An entry is an 8-byte offset, a 4-byte size and 4 bytes passed over. The values are not
      // judged here, so a container with a bad entry still opens; DecompressBlock refuses that
      // block when it is read.
      if (!table.Read(&offsets[first + i]) || !table.Read(&sizes[first + i]) || !table.Skip(4)) return false;
    }
  }
  m_iLength = length;
  // Between 1 and a full block: for 3 blocks and a length of 2B + 1 it is 1, for 2 blocks and 2B
  // it is B.
  m_iLastBlockLength = length - s_iBlockOriginalLength * (count - 1);
  m_viBlockOffsets = std::move(offsets);
  m_viCompressedSizes = std::move(sizes);
  return true;
}

UlvFile* UlvCompressedFile::SnapShot(UlvFile* target) {
  UlvCompressedFile* copy = CacheUseSnapShot(*this, target);
  if (!copy) return nullptr;
  // Clears a source the given target may have had. The snapshot's bytes come from its cache, and
  // its own raw reads return 0.
  copy->m_pSource = UlvSharedPtr<IReadableFile>();
  copy->m_iLength = m_iLength;
  copy->m_iLastBlockLength = m_iLastBlockLength;
  copy->m_viBlockOffsets = m_viBlockOffsets;
  copy->m_viCompressedSizes = m_viCompressedSizes;
  return copy;
}

int32_t UlvCompressedFile::Undo(UlvFile* source) {
  auto* other = dynamic_cast<UlvCompressedFile*>(source);
  if (!other) return 10;
  // The layout is replaced only once the contents have been restored, so a failure cannot pair
  // one's table with the other's bytes. The view keeps its own source throughout.
  if (UlvCacheUseFile::Undo(source) != 0) return 20;
  m_iLength = other->m_iLength;
  m_iLastBlockLength = other->m_iLastBlockLength;
  m_viBlockOffsets = other->m_viBlockOffsets;
  m_viCompressedSizes = other->m_viCompressedSizes;
  return 0;
}

uint64_t UlvCompressedFile::OnRead(uint64_t position, void* buffer, uint64_t length) {
  return ReadImpl(position, buffer, length, false);
}

uint64_t UlvCompressedFile::OnReadForPrefetch(uint64_t position, void* buffer, uint64_t length) {
  return ReadImpl(position, buffer, length, true);
}

uint64_t UlvCompressedFile::ReadImpl(uint64_t position, void* buffer, uint64_t length, bool prefetch) {
  if (!m_pSource || length == 0 || !buffer) return 0;
  // A read is all or nothing: with a length of 100, 10 bytes at 90 are read, but 11 bytes there
  // give 0, not 10. Subtracting avoids a sum that could wrap.
  if (position > m_iLength || length > m_iLength - position) return 0;
  auto* out = static_cast<uint8_t*>(buffer);
  const uint64_t budget = UlvGetStorageContext().GetAvairableStackForUlvBase();
  if (9 * budget > s_iStackBudgetThreshold) return ReadWithStackArea(position, out, length, prefetch);
  // The process's scratch buffer belongs to the calling thread; the prefetch
  // thread keeps a work area of its own.
  thread_local std::vector<uint8_t> t_prefetchArea;
  std::vector<uint8_t>& area = prefetch ? t_prefetchArea : GetScratchBuffer();
  if (area.size() < s_iWorkAreaSize) area.resize(s_iWorkAreaSize);
  uint8_t* start = area.data();
  // Moves up to the next multiple of 16: an address with remainder 5 gains 11, an aligned one
  // gains 0. At most 15 bytes are lost, so ReadBlocks can count on s_iWorkAreaSize - 16, the size
  // of the stack area too.
  start += (16 - reinterpret_cast<uintptr_t>(start) % 16) % 16;
  return ReadBlocks(position, out, length, start, prefetch);
}

// Kept out of line so that the large array takes up stack only when this path is chosen; inlined,
// it could enlarge ReadImpl's frame for the other path as well.
[[gnu::noinline]] uint64_t UlvCompressedFile::ReadWithStackArea(uint64_t position, uint8_t* buffer, uint64_t length,
                                                                 bool prefetch) {
  alignas(16) uint8_t area[s_iWorkAreaSize - 16];
  return ReadBlocks(position, buffer, length, area, prefetch);
}

// Returns length or 0. When a later block fails, earlier ones have already been written, so after
// 0 the contents of buffer mean nothing.
uint64_t UlvCompressedFile::ReadBlocks(uint64_t position, uint8_t* buffer, uint64_t length, uint8_t* area,
                                       bool prefetch) {
  uint8_t* input = area;
  uint8_t* output = area + s_iWorkAreaInputRoom;
  const uint64_t end = position + length;  // at most m_iLength, checked by ReadImpl
  for (uint64_t index = position / s_iBlockOriginalLength; index * s_iBlockOriginalLength < end; ++index) {
    if (index >= m_viBlockOffsets.size()) return 0;
    const uint64_t blockStart = index * s_iBlockOriginalLength;
    const uint64_t blockLength = index + 1 == m_viBlockOffsets.size() ? m_iLastBlockLength : s_iBlockOriginalLength;
    // The part of this block that was asked for. With blocks of B bytes, 20 bytes at B - 10 take
    // the last 10 of block 0 to buffer offset 0 and the first 10 of block 1 to offset 10.
    const uint64_t from = std::max(position, blockStart);
    const uint64_t to = std::min(end, blockStart + blockLength);
    if (from == blockStart && to == blockStart + blockLength) {
      // The request covers the whole block: decode straight into the caller's
      // buffer, with room for exactly the block's length.
      if (!DecompressBlock(index, input, buffer + (blockStart - position), blockLength, prefetch)) return 0;
    } else {
      if (!DecompressBlock(index, input, output, s_iBlockOriginalLength, prefetch)) return 0;
      std::memcpy(buffer + (from - position), output + (from - blockStart), to - from);
    }
  }
  return length;
}

bool UlvCompressedFile::DecompressBlock(uint64_t index, uint8_t* input, uint8_t* output, uint64_t room,
                                        bool prefetch) {
  const uint64_t size = m_viCompressedSizes[index];
  // Refused before anything is read: the input room bounds what is read.
  if (size > s_iWorkAreaInputRoom) return false;
  const uint64_t offset = m_viBlockOffsets[index];
  if (offset > std::numeric_limits<uint64_t>::max() - size) return false;
  if (ReadSource(m_pSource, offset, input, size, prefetch) != size) return false;
  const uint64_t expected = index + 1 == m_viBlockOffsets.size() ? m_iLastBlockLength : s_iBlockOriginalLength;
  uLongf produced = static_cast<uLongf>(room);
  // The second argument goes in as the room and comes out as the bytes written. zlib fails instead
  // of writing past the room, which matters when output is the caller's own buffer.
  if (uncompress(output, &produced, input, static_cast<uLong>(size)) != Z_OK) return false;
  // A block that decodes short is refused too, or bytes left from an earlier block would pass as
  // its data.
  return produced == expected;
}

// ---- UlvAttachedFile --------------------------------------------------------

UlvAttachedFile::UlvAttachedFile() : UlvCacheUseFile(true, true) {}

UlvAttachedFile::UlvAttachedFile(UlvSharedPtr<IReadableFile> source)
    : UlvCacheUseFile(true, source && source->IsEnableCache()), m_pSource(std::move(source)) {}

UlvFile* UlvAttachedFile::CreateInstance() { return new UlvAttachedFile(); }

UlvSharedPtr<ISnapShotFile> UlvAttachedFile::CreateSnapShotFile(UlvSharedPtr<IReadableFile> source) {
  if (!source || source->IsModified()) return {};
  // The source is copied, not moved, because its cache is disabled below. That happens only after
  // the trailer is accepted, so a refused file keeps its cache.
  auto* view = new UlvAttachedFile(source);
  if (!view->IsAttachedUlv()) {
    delete view;
    return {};
  }
  // The view has taken over the source's cache switch.
  source->DisableCache();
  return UlvSharedPtr<ISnapShotFile>(view);
}

UlvSharedPtr<IReadableFile> UlvAttachedFile::CreateReadableFile(UlvSharedPtr<IReadableFile> source) {
  return AsReadable(CreateSnapShotFile(std::move(source)));
}

bool UlvAttachedFile::IsAttachedUlv() {
  if (!m_pSource) return false;
  const uint64_t length = m_pSource->GetLength();
  if (length < kAttachedTrailerSize) return false;
  uint8_t trailer[kAttachedTrailerSize];
  if (m_pSource->Read(length - kAttachedTrailerSize, trailer, sizeof trailer) != sizeof trailer) return false;
  uint64_t offset = 0;
  if (!UlvParseAttachedTrailer(trailer, length, &offset)) return false;
  m_iOffset = offset;
  return offset > 0;
}

bool UlvAttachedFile::IsValidOffset() const {
  return m_pSource && m_iOffset > 0 && m_iOffset <= m_pSource->GetLength();
}

UlvFile* UlvAttachedFile::SnapShot(UlvFile* target) {
  UlvAttachedFile* copy = CacheUseSnapShot(*this, target);
  if (!copy) return nullptr;
  copy->m_pSource = UlvSharedPtr<IReadableFile>();
  copy->m_iOffset = m_iOffset;
  return copy;
}

int32_t UlvAttachedFile::Undo(UlvFile* source) {
  auto* other = dynamic_cast<UlvAttachedFile*>(source);
  if (!other) return 10;
  if (UlvCacheUseFile::Undo(source) != 0) return 20;
  m_iOffset = other->m_iOffset;
  return 0;
}

uint64_t UlvAttachedFile::OnRead(uint64_t position, void* buffer, uint64_t length) {
  // Guards the addition below against wrapping; the end of the range is left to the source's read.
  if (!m_pSource || position > std::numeric_limits<uint64_t>::max() - m_iOffset) return 0;
  return ReadSource(m_pSource, position + m_iOffset, buffer, length, false);
}

uint64_t UlvAttachedFile::OnReadForPrefetch(uint64_t position, void* buffer, uint64_t length) {
  if (!m_pSource || position > std::numeric_limits<uint64_t>::max() - m_iOffset) return 0;
  return ReadSource(m_pSource, position + m_iOffset, buffer, length, true);
}

// The view runs from the offset to the source's end, trailer included: 1000 bytes with an offset
// of 600 give 400. An offset at or past the end gives 0 instead of wrapping.
uint64_t UlvAttachedFile::OnGetLength() const {
  if (!m_pSource) return 0;
  const uint64_t length = m_pSource->GetLength();
  return length > m_iOffset ? length - m_iOffset : 0;
}

void* UlvAttachedFile::OnGetDirectBuffer(bool readOnlyAccess, uint64_t position, uint64_t length) {
  if (!m_pSource || position > std::numeric_limits<uint64_t>::max() - m_iOffset) return nullptr;
  return m_pSource->GetDirectBuffer(readOnlyAccess, position + m_iOffset, length);
}

// The source handed out the buffer, so the release has to go to it as well.
void UlvAttachedFile::OnReleaseDirectBuffer() {
  if (m_pSource) m_pSource->ReleaseDirectBuffer();
}

bool UlvAttachedFile::IsEnableFileMapping() const { return m_pSource && m_pSource->IsEnableFileMapping(); }

bool UlvAttachedFile::PrepareFileMapping(uint64_t size) {
  if (!m_pSource || size > std::numeric_limits<uint64_t>::max() - m_iOffset) return false;
  // The source maps from its own start, so the offset is added: 400 bytes at offset 600 ask for
  // 1000, and GetFileMappingSize subtracts it again.
  return m_pSource->PrepareFileMapping(size + m_iOffset);
}

uint64_t UlvAttachedFile::GetFileMappingSize() const {
  if (!m_pSource) return 0;
  const uint64_t size = m_pSource->GetFileMappingSize();
  return size > m_iOffset ? size - m_iOffset : 0;
}

}  // namespace ulv
