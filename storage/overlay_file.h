// UlvOverlayFile: a writable file in memory whose bytes start as a region of
// another file (its origin) and are read from there on demand.
//
// An opened container keeps its node table this way: the table stored behind
// the records is not copied whole into memory when the container opens, so
// what a file claims costs nothing until it is read, and only the pages
// written (or about to be overwritten in the origin) are held in memory.
//
// Pages of kPageSize bytes:
//   own page     written through this file (or a snapshot it was taken
//                from): held in memory, shared with snapshots until either
//                side writes it again (copy on write);
//   kept page    a page of the origin region saved before the origin file
//                was written there (KeepOrigin), shared by this file and
//                every snapshot of it;
//   other bytes  read from the origin file at the region's offset; past the
//                region, zeros.
// The file's length is the region's length, lengthened by writes past it.
//
// Whoever writes the origin file in the region calls KeepOrigin for the
// range first, so that this file and its snapshots keep reading the bytes
// the region held. The origin is shared, so it outlives the file.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <vector>

#include "foundation/shared_ptr.h"
#include "platform/export.h"
#include "storage/file_interfaces.h"
#include "storage/history_file.h"

namespace ulv {

class ULV_API UlvOverlayFile : public UlvHistoryFile {
 public:
  static constexpr uint64_t kPageSize = 65536;

  // A new, empty, writable file without an origin.
  static UlvSharedPtr<ISnapShotFile> CreateSnapShotFile();

  UlvOverlayFile() : UlvHistoryFile(false) {}

  // Makes [offset, offset + length) of origin this file's bytes, dropping
  // everything it held. REQUIRES: offset + length does not overflow.
  void SetOrigin(UlvSharedPtr<IReadableFile> origin, uint64_t offset, uint64_t length);
  // Saves the region's bytes that lie in [position, position + length) of
  // the origin file, before the caller overwrites them there. False when
  // the origin cannot deliver them (they then read as zeros).
  bool KeepOrigin(uint64_t position, uint64_t length);

  // The snapshot shares the pages and the origin.
  UlvFile* SnapShot(UlvFile* target) override;
  // 10 a source of another class; 20 this file has no snapshots; otherwise
  // takes the source's modified flag, pages and length, 0.
  int32_t Undo(UlvFile* source) override;
  UlvFile* CreateInstance() override { return new UlvOverlayFile(); }

  // Up to the file's length; origin bytes that cannot be read end the read
  // short.
  uint64_t OnRead(uint64_t position, void* buffer, uint64_t length) override;
  // A write whose end does not fit 64 bits, or whose pages cannot be made,
  // stops where it cannot go on.
  void OnWrite(uint64_t position, const void* data, uint64_t length) override;
  void OnFillZero(uint64_t position, uint64_t length) override;
  void OnFlush() override {}
  uint64_t OnGetLength() const override { return m_iLength; }

  // Bytes held in memory by this file's own pages (for tests).
  uint64_t GetOwnPageBytes() const { return m_mapPages.size() * kPageSize; }

 private:
  using Page = std::vector<uint8_t>;
  // The origin region and the pages of it kept before it was overwritten,
  // shared by a file and its snapshots.
  struct Origin {
    UlvSharedPtr<IReadableFile> file;
    uint64_t offset = 0;
    uint64_t length = 0;
    std::map<uint64_t, std::shared_ptr<const Page>> kept;
  };

  // Fills page index's kPageSize bytes with what they hold before any own
  // page (kept page, origin bytes, zeros); false when origin bytes inside
  // the region cannot be read.
  bool FillBase(uint64_t index, uint8_t* page) const;
  // The own page index for writing, made or unshared first; null when it
  // cannot be made.
  uint8_t* WritablePage(uint64_t index);
  // Writes (data) or zeros (null data).
  void Put(uint64_t position, const void* data, uint64_t length);

  std::shared_ptr<Origin> m_pOrigin;
  std::map<uint64_t, std::shared_ptr<Page>> m_mapPages;
  uint64_t m_iLength = 0;
};

}  // namespace ulv
