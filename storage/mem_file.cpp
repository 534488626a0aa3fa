/*
 * Serves file operations from memory in two ways: over a borrowed image that is only read, and
 * over an owned vector that grows on demand. Both read through ReadImage, which clamps to the
 * bytes present. In the vector file, writes, fills and direct buffers pass through Cover to Grow
 * before touching memory, so the range exists by the time it is used. Snapshots of the image share
 * its pointer, while those of the vector copy the bytes.
 */
#include "storage/mem_file.h"

#include <cstring>
#include <new>
#include <stdexcept>

namespace ulv {

namespace {

// Reads of a byte image: nothing at or past the end, else up to the end.
uint64_t ReadImage(const uint8_t* image, uint64_t size, uint64_t position, void* buffer,
                   uint64_t length) {
  if (!image || position >= size || !buffer) return 0;
  // Comparing with size - position avoids the overflow that position + length could have; the
  // check above keeps the subtraction from wrapping. With size 10, position 8 and length 5, n is
  // 2.
  const uint64_t n = length < size - position ? length : size - position;
  std::memcpy(buffer, image + position, n);
  return n;
}

}  // namespace

// A null image forces the length to 0, so the reported length agrees with ReadImage, which
// delivers nothing for it.
UlvMemFile::UlvMemFile(void* image, uint64_t length, bool cache)
    : UlvCacheUseFile(true, cache), m_pImage(static_cast<const uint8_t*>(image)),
      m_iLength(image ? length : 0) {}

UlvSharedPtr<IReadableFile> UlvMemFile::CreateReadableFile(void* image, uint64_t size) {
  if (!image && size != 0) return UlvSharedPtr<IReadableFile>();
  return UlvSharedPtr<IReadableFile>(new UlvMemFile(image, size, false));
}

UlvSharedPtr<ISnapShotFile> UlvMemFile::CreateSnapShotFile(void* image, uint64_t size) {
  if (!image && size != 0) return UlvSharedPtr<ISnapShotFile>();
  return UlvSharedPtr<ISnapShotFile>(new UlvMemFile(image, size, true));
}

uint64_t UlvMemFile::OnRead(uint64_t position, void* buffer, uint64_t length) {
  return ReadImage(m_pImage, m_iLength, position, buffer, length);
}

UlvFile* UlvMemFile::SnapShot(UlvFile* target) {
  if (!target) target = CreateInstance();
  auto* copy = dynamic_cast<UlvMemFile*>(target);
  if (!copy) {
    delete target;
    return nullptr;
  }
  if (!UlvCacheUseFile::SnapShot(copy)) return nullptr;  // it deleted the target
  copy->m_pImage = m_pImage;
  copy->m_iLength = m_iLength;
  return copy;
}

int32_t UlvMemFile::Undo(UlvFile* source) {
  auto* from = dynamic_cast<UlvMemFile*>(source);
  if (!from) return 10;
  if (UlvCacheUseFile::Undo(source) != 0) return 20;
  UlvBusyCount::Scope lock(GetBusyCount());  // the prefetch reads the image
  m_pImage = from->m_pImage;
  m_iLength = from->m_iLength;
  return 0;
}

const int32_t UlvWritableMemFile::s_iAssumedMaxSize = 100000;

UlvSharedPtr<ISnapShotFile> UlvWritableMemFile::CreateSnapShotFile() {
  return UlvSharedPtr<ISnapShotFile>(new UlvWritableMemFile());
}

bool UlvWritableMemFile::Grow(uint64_t size) {
  if (size <= m_vBytes.size()) return true;
  if (size > m_vBytes.max_size()) return false;
  try {
    // Growing may move the bytes, which invalidates pointers handed out by OnGetDirectBuffer. If
    // the allocation fails, the vector keeps its old size and contents.
    m_vBytes.resize(size, 0);
  } catch (const std::bad_alloc&) {
    return false;
  } catch (const std::length_error&) {
    return false;
  }
  return true;
}

bool UlvWritableMemFile::Cover(uint64_t position, uint64_t length) {
  // The sum is tested before it is formed. At position UINT64_MAX - 3 a length of 4 still passes,
  // ending exactly at UINT64_MAX, and 5 is refused.
  if (length > UINT64_MAX - position) return false;
  return Grow(position + length);
}

uint64_t UlvWritableMemFile::OnRead(uint64_t position, void* buffer, uint64_t length) {
  return ReadImage(m_vBytes.data(), m_vBytes.size(), position, buffer, length);
}

void UlvWritableMemFile::OnWrite(uint64_t position, const void* data, uint64_t length) {
  // Length 0 is turned away before Cover, so an empty write past the end does not lengthen the
  // file. The data must not point into this file's own bytes, because Cover may move them.
  if (!data || length == 0 || !Cover(position, length)) return;
  std::memcpy(m_vBytes.data() + position, data, length);
}

void UlvWritableMemFile::OnFillZero(uint64_t position, uint64_t length) {
  if (length == 0 || !Cover(position, length)) return;
  std::memset(m_vBytes.data() + position, 0, length);
}

void* UlvWritableMemFile::OnGetDirectBuffer(bool, uint64_t position, uint64_t length) {
  // Growth happens for read-only requests too, and even for length 0: asking for position 100 of
  // an empty file makes it 100 bytes long.
  if (!Cover(position, length)) return nullptr;
  // A buffer at the very end of the bytes (length 0) is still a valid pointer.
  if (m_vBytes.empty()) return nullptr;
  return m_vBytes.data() + position;
}

UlvFile* UlvWritableMemFile::SnapShot(UlvFile* target) {
  if (!target) target = CreateInstance();
  auto* copy = dynamic_cast<UlvWritableMemFile*>(target);
  if (!copy) {
    delete target;
    return nullptr;
  }
  if (!UlvHistoryFile::SnapShot(copy)) return nullptr;  // it deleted the target
  copy->m_vBytes = m_vBytes;
  return copy;
}

int32_t UlvWritableMemFile::Undo(UlvFile* source) {
  auto* from = dynamic_cast<UlvWritableMemFile*>(source);
  if (!from) return 10;
  if (UlvHistoryFile::Undo(source) != 0) return 20;
  // The bytes are copied, not moved, so the snapshot stays intact and can serve another undo.
  m_vBytes = from->m_vBytes;
  return 0;
}

}  // namespace ulv
