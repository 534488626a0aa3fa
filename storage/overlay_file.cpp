/*
 * Presents a region of another file as editable bytes, holding in memory just the pages that were
 * written or had to be saved. A read looks for an own page first, then a kept page, then the
 * origin file. Writes go through Put and WritablePage, which build a full page before changing
 * part of it. Snapshots share pages and the Origin object by reference count, so a page is
 * duplicated only when a sharer writes it. KeepOrigin must run before the origin file is
 * overwritten in the region.
 */
#include "storage/overlay_file.h"

#include <algorithm>
#include <cstring>
#include <new>

namespace ulv {

UlvSharedPtr<ISnapShotFile> UlvOverlayFile::CreateSnapShotFile() {
  return UlvSharedPtr<ISnapShotFile>(new UlvOverlayFile());
}

void UlvOverlayFile::SetOrigin(UlvSharedPtr<IReadableFile> origin, uint64_t offset, uint64_t length) {
  // A new Origin is made instead of changing the current one, because snapshots may share that
  // object and must keep their region and kept pages.
  auto made = std::make_shared<Origin>();
  made->file = std::move(origin);
  made->offset = offset;
  // Length 0 for a null file lets the range checks in FillBase and OnRead stop before the file is
  // dereferenced.
  made->length = made->file ? length : 0;
  m_pOrigin = std::move(made);
  m_mapPages.clear();
  m_iLength = m_pOrigin->length;
}

bool UlvOverlayFile::FillBase(uint64_t index, uint8_t* page) const {
  std::memset(page, 0, kPageSize);
  if (!m_pOrigin) return true;
  const Origin& origin = *m_pOrigin;
  const uint64_t start = index * kPageSize;
  if (start >= origin.length) return true;
  // Kept pages come before the file, whose bytes may have been overwritten since they were saved.
  const auto kept = origin.kept.find(index);
  if (kept != origin.kept.end()) {
    std::memcpy(page, kept->second->data(), kPageSize);
    return true;
  }
  // The last page can be partial: for a region of 70000 bytes, page 1 starts at 65536 and wants
  // 4464. The rest stays zero from the memset.
  const uint64_t want = std::min(kPageSize, origin.length - start);
  return origin.file->Read(origin.offset + start, page, want) == want;
}

bool UlvOverlayFile::KeepOrigin(uint64_t position, uint64_t length) {
  if (!m_pOrigin || length == 0) return true;
  Origin& origin = *m_pOrigin;
  // The part of [position, position + length) inside the region, in region
  // offsets.
  const uint64_t from = std::max(position, origin.offset);
  // Positions here are those of the origin file, and the inner minimum stops the end from
  // wrapping. With offset 1000, region length 200000 and a write of 10 bytes at 70000, the region
  // range is 69000 to 69010, so only page 1 is kept.
  const uint64_t to = std::min(position + std::min(length, ~uint64_t{0} - position), origin.offset + origin.length);
  if (from >= to) return true;
  bool ok = true;
  for (uint64_t index = (from - origin.offset) / kPageSize; index * kPageSize < to - origin.offset; ++index) {
    // The first saved copy must stand, since a later read of the file could return the overwritten
    // bytes. Own pages do not excuse saving, because a snapshot sharing the origin may lack them.
    if (origin.kept.count(index) != 0) continue;
    auto page = std::make_shared<Page>(kPageSize);
    // FillBase stands left of the && so that it still runs for the remaining pages after one has
    // failed.
    ok = FillBase(index, page->data()) && ok;
    origin.kept.emplace(index, std::move(page));
  }
  return ok;
}

uint8_t* UlvOverlayFile::WritablePage(uint64_t index) {
  try {
    auto it = m_mapPages.find(index);
    if (it == m_mapPages.end()) {
      auto page = std::make_shared<Page>(kPageSize);
      FillBase(index, page->data());  // bytes the origin cannot deliver stay zero
      it = m_mapPages.emplace(index, std::move(page)).first;
    } else if (it->second.use_count() > 1) {
      it->second = std::make_shared<Page>(*it->second);  // a snapshot keeps the old bytes
    }
    return it->second->data();
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}

void UlvOverlayFile::Put(uint64_t position, const void* data, uint64_t length) {
  if (length == 0 || length > ~uint64_t{0} - position) return;
  const auto* bytes = static_cast<const uint8_t*>(data);
  for (uint64_t done = 0; done < length;) {
    const uint64_t at = position + done;
    const uint64_t inPage = at % kPageSize;
    // Splits the range at page borders: 10 bytes at position 65530 become 6 in page 0 and 4 in
    // page 1.
    const uint64_t part = std::min(length - done, kPageSize - inPage);
    uint8_t* page = WritablePage(at / kPageSize);
    if (!page) return;
    if (bytes) {
      std::memcpy(page + inPage, bytes + done, part);
    } else {
      std::memset(page + inPage, 0, part);
    }
    done += part;
    // The length advances with each part, so if a later page cannot be made, it still covers what
    // was written.
    m_iLength = std::max(m_iLength, at + part);
  }
}

void UlvOverlayFile::OnWrite(uint64_t position, const void* data, uint64_t length) {
  // Null data means zero filling to Put, so a null write is stopped here.
  if (data) Put(position, data, length);
}

void UlvOverlayFile::OnFillZero(uint64_t position, uint64_t length) { Put(position, nullptr, length); }

uint64_t UlvOverlayFile::OnRead(uint64_t position, void* buffer, uint64_t length) {
  if (!buffer || position >= m_iLength) return 0;
  length = std::min(length, m_iLength - position);
  auto* out = static_cast<uint8_t*>(buffer);
  for (uint64_t done = 0; done < length;) {
    const uint64_t at = position + done;
    const uint64_t index = at / kPageSize;
    const uint64_t inPage = at % kPageSize;
    const uint64_t part = std::min(length - done, kPageSize - inPage);
    const auto own = m_mapPages.find(index);
    if (own != m_mapPages.end()) {
      std::memcpy(out + done, own->second->data() + inPage, part);
    } else if (!m_pOrigin || at >= m_pOrigin->length) {
      std::memset(out + done, 0, part);
    } else {
      const auto kept = m_pOrigin->kept.find(index);
      if (kept != m_pOrigin->kept.end()) {
        std::memcpy(out + done, kept->second->data() + inPage, part);
      } else {
        // Straight from the origin: only the bytes asked for, up to the end
        // of the region (zeros after it).
        const uint64_t fromOrigin = std::min(part, m_pOrigin->length - at);
        // A short read discards this part and reports only the bytes of the parts completed before
        // it.
        if (m_pOrigin->file->Read(m_pOrigin->offset + at, out + done, fromOrigin) != fromOrigin) return done;
        std::memset(out + done + fromOrigin, 0, part - fromOrigin);
      }
    }
    done += part;
  }
  return length;
}

UlvFile* UlvOverlayFile::SnapShot(UlvFile* target) {
  if (!target) target = CreateInstance();
  auto* copy = dynamic_cast<UlvOverlayFile*>(target);
  if (!copy) {
    delete target;
    return nullptr;
  }
  if (!UlvHistoryFile::SnapShot(copy)) return nullptr;  // it deleted the target
  copy->m_pOrigin = m_pOrigin;
  // Copying the map copies pointers, not pages. The raised use counts make WritablePage duplicate
  // a page on the next write from either side.
  copy->m_mapPages = m_mapPages;
  copy->m_iLength = m_iLength;
  return copy;
}

int32_t UlvOverlayFile::Undo(UlvFile* source) {
  auto* from = dynamic_cast<UlvOverlayFile*>(source);
  if (!from) return 10;
  if (UlvHistoryFile::Undo(source) != 0) return 20;
  m_pOrigin = from->m_pOrigin;
  m_mapPages = from->m_mapPages;
  m_iLength = from->m_iLength;
  return 0;
}

}  // namespace ulv
