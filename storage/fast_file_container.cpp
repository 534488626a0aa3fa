/*
 * Stores data as a chain of records in one file and keeps a tree of the free records, for reuse,
 * in a second one. On disk the header at offset 8 is followed by the records up to m_iEndPosition
 * and then by the node table; while a container is open, the table is worked on in the unused
 * record file and the counters in members. Opening checks the header and takes these over, adding
 * and removing go through tree and chain, and Terminate writes header and table back. The derived
 * classes own both files and attach them before they initialise.
 */
#include "storage/fast_file_container.h"

#include <algorithm>
#include <bit>
#include <cinttypes>
#include <cstring>
#include <string>
#include <vector>

#include "foundation/corruption.h"
#include "foundation/folders.h"
#include "foundation/log.h"
#include "foundation/system_info.h"
#include "foundation/timer.h"
#include "platform/clock.h"
#include "platform/file.h"
#include "storage/file_version_info.h"
#include "storage/mem_file.h"
#include "storage/overlay_file.h"
#include "storage/win_file.h"

namespace ulv {

static_assert(std::endian::native == std::endian::little, "the file structures are read in place");

namespace {

using Base = UlvFastFileContainerBase;

constexpr uint64_t kHeaderPosition = 8;
constexpr uint64_t kFirstRecord = Base::s_iFirstRecordPosition;
constexpr uint64_t kRecordOverhead = Base::s_iRecordOverhead;
// A surplus of at least this many bytes is split off a reused record.
constexpr uint64_t kSplitSurplus = 50;
// The four check values are stored at creation and compared in IsCompatible, so changing one of
// them makes containers written before the change fail to open with 20.
constexpr uint32_t kCheckInt32 = 0x01020408u;
constexpr uint64_t kCheckInt64 = 0x0102040810111214ull;
constexpr uint32_t kCheckFloatBits = 0x3FB504F3u;
constexpr uint64_t kCheckDoubleBits = 0x7530BD06CA8E49A6ull;
constexpr uint8_t kFormatVersion = 0x14;
constexpr uint8_t kPreviousFormatVersion = 0x13;
constexpr uint8_t kMark = 0xB0;
// Pieces in which node tables are copied between files.
constexpr uint64_t kCopyPiece = 655360;
// The part of the base file a dump reads at once.
constexpr uint64_t kDumpWindow = 65536;

const char* const kInitializeFailure = "failed in UlvFastFileContainerBase::Initialize()";

template <class To, class From>
UlvSharedPtr<To> ShareAs(const UlvSharedPtr<From>& from) {
  return UlvSharedPtr<To>(from.Get(), from.GetCount());
}

// Copies length bytes at fromPosition of from to toPosition of to, in
// pieces. False on a short read, or, with verify, when a write does not
// leave the target at least as long as the bytes written (a failed or short
// write; the targets verified are written in rising order).
bool CopyBetween(IReadableFile& from, uint64_t fromPosition, IWritableFile& to, uint64_t toPosition, uint64_t length,
                 bool verify) {
  // For 1500000 bytes the pieces are 655360, 655360 and 189280. A length of 0 gives an empty
  // buffer, skips the loop and counts as success.
  std::vector<uint8_t> buffer(static_cast<size_t>(std::min(length, kCopyPiece)));
  while (length > 0) {
    const uint64_t piece = std::min<uint64_t>(length, buffer.size());
    if (from.Read(fromPosition, buffer.data(), piece) != piece) return false;
    to.Write(toPosition, buffer.data(), piece);
    if (verify && to.GetLength() < toPosition + piece) return false;
    fromPosition += piece;
    toPosition += piece;
    length -= piece;
  }
  return true;
}

// Writes a dump text in pieces as it grows.
class DumpWriter {
 public:
  explicit DumpWriter(plat::FileHandle& file) : m_file(file) {}
  void Add(const CString& text) {
    m_text += text.str();
    if (m_text.size() >= 65536) Flush();
  }
  // Must be called at the end: text below 65536 bytes is still held in memory, and there is no
  // destructor that writes it. The result covers the earlier pieces as well.
  bool Finish() {
    Flush();
    return m_bOk;
  }

 private:
  void Flush() {
    // After a failed write nothing more is written, but the text is still dropped, so a long dump
    // does not pile up in memory.
    if (m_bOk && !m_text.empty()) m_bOk = m_file.WriteExactAt(m_iWritten, m_text.data(), m_text.size());
    m_iWritten += m_text.size();
    m_text.clear();
  }

  plat::FileHandle& m_file;
  std::string m_text;
  uint64_t m_iWritten = 0;
  bool m_bOk = true;
};

}  // namespace

// --- Header ---------------------------------------------------------------------

void Base::HeaderInfo::Initialize() { std::memset(this, 0, sizeof(*this)); }

// Fills the header of a new container: identity, check values and creation time. The sizes and
// counters stay 0 until Terminate stores them.
void Base::BaseFileHeaderInfo::Initialize() {
  std::memset(m_abVersion, kFormatVersion, sizeof(m_abVersion));
  std::memset(m_abMark, kMark, sizeof(m_abMark));
  m_iReserved16 = 0;
  m_iReleaseVersion = UlvFileVersionInfo::GetReleaseVersion();
  m_iReserved24 = 0;
  m_iCheckInt32 = kCheckInt32;
  m_iCheckInt64 = kCheckInt64;
  m_fCheckFloat = std::bit_cast<float>(kCheckFloatBits);
  m_dCheckDouble = std::bit_cast<double>(kCheckDoubleBits);
  m_iProductId = UlvFileVersionInfo::GetProductId();
  SetTime(false);
  // Clears from the first-version fields to the end of the structure in one go, so a field added
  // behind them starts at 0 too. Zero is what Update takes as "not recorded yet".
  std::memset(m_abFirstVersion, 0, sizeof(BaseFileHeaderInfo) - offsetof(BaseFileHeaderInfo, m_abFirstVersion));
}

// Decides whether the running program may read the file. Without initialised version information
// nothing can be judged, so the answer is no.
bool Base::BaseFileHeaderInfo::IsCompatible() const {
  if (!UlvFileVersionInfo::IsInitialized()) return false;
  const bool sameProduct = m_iProductId == UlvFileVersionInfo::GetProductId();
  // The release number is only compared within one product. A file of another product is judged as
  // release 0, and whether that product is readable at all is decided by the last test.
  if (!UlvFileVersionInfo::IsReadableVersion(sameProduct ? m_iReleaseVersion : 0)) return false;
  if (m_iCheckInt32 != kCheckInt32 || m_iCheckInt64 != kCheckInt64) return false;
  if (m_fCheckFloat != std::bit_cast<float>(kCheckFloatBits)) return false;
  if (m_dCheckDouble != std::bit_cast<double>(kCheckDoubleBits)) return false;
  return UlvFileVersionInfo::IsReadableProductId(m_iProductId);
}

// Brings a header read from a file up to the running release. Each first-version field is filled
// before its current field changes, and only while it is 0, so the earliest value survives
// repeated updates. With stored release 5 and running release 7 of the same product, the first
// release becomes 5 and the release 7.
void Base::BaseFileHeaderInfo::Update() {
  // A header of the previous format is left exactly as it was read.
  if (m_abVersion[0] == kPreviousFormatVersion) return;
  if (std::all_of(std::begin(m_abFirstVersion), std::end(m_abFirstVersion), [](uint8_t b) { return b == 0; })) {
    std::memcpy(m_abFirstVersion, m_abVersion, sizeof(m_abVersion));
  }
  if (m_iFirstReserved16 == 0) m_iFirstReserved16 = m_iReserved16;
  if (m_iFirstReleaseVersion == 0) m_iFirstReleaseVersion = m_iReleaseVersion;
  const uint32_t runningRelease = UlvFileVersionInfo::GetReleaseVersion();
  if (m_iReleaseVersion < runningRelease) m_iReleaseVersion = runningRelease;
  if (m_iFirstProductId == 0) m_iFirstProductId = m_iProductId;
  // The stored release number counts in the other product's numbering, so it is reset to 0 along
  // with the change of product.
  if (m_iProductId != UlvFileVersionInfo::GetProductId()) {
    m_iProductId = UlvFileVersionInfo::GetProductId();
    m_iReleaseVersion = 0;
  }
  SetTime(true);
}

void Base::BaseFileHeaderInfo::SetTime(bool lastUpdate) {
  UlvGetAppFileLastWriteTime(lastUpdate ? m_aiLastUpdateTime : m_aiCreationTime, CString());
}

// Header and nodes are read from and written to the files as raw bytes, so these offsets are the
// file format. If an assertion fails after a change to a structure, it is the structure that has
// to give way, or existing containers become unreadable.
static_assert(offsetof(Base::BaseFileHeaderInfo, m_iReleaseVersion) == 20);
static_assert(offsetof(Base::BaseFileHeaderInfo, m_iCheckInt32) == 28);
static_assert(offsetof(Base::BaseFileHeaderInfo, m_iCheckInt64) == 32);
static_assert(offsetof(Base::BaseFileHeaderInfo, m_fCheckFloat) == 40);
static_assert(offsetof(Base::BaseFileHeaderInfo, m_dCheckDouble) == 48);
static_assert(offsetof(Base::BaseFileHeaderInfo, m_iProductId) == 56);
static_assert(offsetof(Base::BaseFileHeaderInfo, m_aiCreationTime) == 60);
static_assert(offsetof(Base::BaseFileHeaderInfo, m_iEndPosition) == 72);
static_assert(offsetof(Base::BaseFileHeaderInfo, m_iRawRootPositionTablePosition) == 120);
static_assert(offsetof(Base::BaseFileHeaderInfo, m_iMaxEntriesPerNode) == 128);
static_assert(offsetof(Base::BaseFileHeaderInfo, m_iFilePositionTableMode) == 140);
static_assert(offsetof(Base::BaseFileHeaderInfo, m_abFirstVersion) == 144);
static_assert(offsetof(Base::BaseFileHeaderInfo, m_iFirstProductId) == 164);
static_assert(offsetof(Base::BaseFileHeaderInfo, m_aiLastUpdateTime) == 168);
static_assert(offsetof(Base::Node, m_iLower) == 8);
static_assert(offsetof(Base::Node, m_iSelf) == 32);
static_assert(offsetof(Base::Node, m_aiData) == 40);

// --- Construction ---------------------------------------------------------------

Base::~UlvFastFileContainerBase() = default;

// Opens an existing container for changes in place. The node table overlay is attached before
// InitializeForOpen, which chooses by it between reading the stored table on demand and copying it
// whole. A null base file ends there with 10, since reads without a file return 0 bytes.
UlvFastFileContainer::UlvFastFileContainer(UlvSharedPtr<IWritableFile> baseFile,
                                           UlvTableSettingSink* positionTableManager)
    : UlvFastFileContainerBase(positionTableManager, true),
      m_pBaseFile(baseFile),
      m_pUnusedRecordFile(ShareAs<IWritableFile>(UlvOverlayFile::CreateSnapShotFile())) {
  AttachFiles(m_pBaseFile.Get(), m_pUnusedRecordFile.Get());
  AttachNodeTable(dynamic_cast<UlvOverlayFile*>(m_pUnusedRecordFile.Get()));
  if (m_pBaseFile && m_pBaseFile->IsEnableFileMapping()) m_pBaseFile->PrepareFileMapping(m_pBaseFile->GetLength());
  InitializeForOpen();
  // Changes go into the file itself: only the chain's own records are ever
  // reused, freed or written.
  IndexRecordBoundaries();
}

// Creates a new container in two files given by the caller. No boundary index is built here, so
// IsRecordBoundary accepts any position and the checks rest on heads and trailers alone. The
// mappings start at 1024 bytes and are enlarged by UpdateMappedFile.
UlvFastFileContainer::UlvFastFileContainer(UlvSharedPtr<IWritableFile> baseFile,
                                           UlvSharedPtr<IWritableFile> unusedRecordFile,
                                           UlvTableSettingSink* positionTableManager)
    : UlvFastFileContainerBase(positionTableManager, false),
      m_pBaseFile(baseFile),
      m_pUnusedRecordFile(unusedRecordFile) {
  AttachFiles(m_pBaseFile.Get(), m_pUnusedRecordFile.Get());
  for (IWritableFile* file : {m_pBaseFile.Get(), m_pUnusedRecordFile.Get()}) {
    if (file && file->IsEnableFileMapping()) file->PrepareFileMapping(1024);
  }
  InitializeForCreate();
}

// The files are members of this class and are gone when the base destructor runs, so the final
// write has to happen here.
UlvFastFileContainer::~UlvFastFileContainer() { Terminate(); }

UlvFastFileContainerForSnapShot::UlvFastFileContainerForSnapShot(UlvSharedPtr<ISnapShotFile> baseFile,
                                                                 UlvTableSettingSink* positionTableManager)
    : UlvFastFileContainerBase(positionTableManager, true),
      m_pBaseFile(baseFile),
      m_pUnusedRecordFile(UlvOverlayFile::CreateSnapShotFile()) {
  AttachFiles(m_pBaseFile.Get(), m_pUnusedRecordFile.Get());
  AttachNodeTable(dynamic_cast<UlvOverlayFile*>(m_pUnusedRecordFile.Get()));
  if (m_pBaseFile && m_pBaseFile->IsEnableFileMapping()) m_pBaseFile->PrepareFileMapping(m_pBaseFile->GetLength());
  InitializeForOpen();
}

// A snapshot only gives back its file snapshots and writes nothing; a live container is ended like
// a writable one.
UlvFastFileContainerForSnapShot::~UlvFastFileContainerForSnapShot() {
  if (m_bSnapShot) {
    if (m_pBaseFile) m_pBaseFile->DropOutSnapShot();
    if (m_pUnusedRecordFile) m_pUnusedRecordFile->DropOutSnapShot();
  } else {
    Terminate();
  }
}

UlvSharedPtr<IWritableFile> UlvFastFileContainerForSnapShot::GetBaseFile() {
  return ShareAs<IWritableFile>(m_pBaseFile);
}

UlvSharedPtr<IWritableFile> UlvFastFileContainerForSnapShot::GetUnusedRecordFile() {
  return ShareAs<IWritableFile>(m_pUnusedRecordFile);
}

// --- File access ----------------------------------------------------------------

uint64_t Base::ReadFromBaseFile(uint64_t position, void* buffer, uint64_t length) {
  return m_pBase ? m_pBase->Read(position, buffer, length) : 0;
}

// Write path for the base file. A write that goes to the file by another way has to call
// BeforeBaseWrite for its range itself, as WriteFileRecord and Terminate do.
void Base::WriteToBaseFile(uint64_t position, const void* buffer, uint64_t length) {
  if (!m_pBase) return;
  BeforeBaseWrite(position, length);
  m_pBase->Write(position, buffer, length);
}

// The stored node table begins where the record area ended at opening, which is exactly where new
// records are appended. Since the table is read from there on demand, the overlay must hear of a
// range before its bytes change; otherwise tree nodes would be read from record data.
void Base::BeforeBaseWrite(uint64_t position, uint64_t length) {
  if (m_pNodeTable) m_pNodeTable->KeepOrigin(position, length);
}

uint64_t Base::ReadFromUnusedRecordFile(uint64_t position, void* buffer, uint64_t length) {
  return m_pUnused ? m_pUnused->Read(position, buffer, length) : 0;
}

void Base::WriteToUnusedRecordFile(uint64_t position, const void* buffer, uint64_t length) {
  if (m_pUnused) m_pUnused->Write(position, buffer, length);
}

// A short read gives 0. As no record starts at 0, such a result never matches a position in the
// trailer checks.
uint64_t Base::ReadInt(uint64_t position) {
  uint64_t value = 0;
  return ReadFromBaseFile(position, &value, sizeof(value)) == sizeof(value) ? value : 0;
}

void Base::WriteInt(uint64_t position, uint64_t value) { WriteToBaseFile(position, &value, sizeof(value)); }

// Callers return this result as their own failure, so it has to be false.
bool Base::ReportDamage(const char* structure, const char* reason) { return UlvReportCorruption(structure, reason); }

// --- Initialisation -------------------------------------------------------------

void Base::FailInitialize(uint32_t code) {
  // AddFile, OnRemoveFile, IndexRecordBoundaries and Terminate test this code first and do nothing
  // while it is not 0, which keeps a container that failed to open from being changed.
  m_iInitializeResult = code;
  UlvWriteLog(code, kInitializeFailure);
}

void Base::PassTableSetting() {
  if (m_pPositionTableManager) {
    m_pPositionTableManager->SetTableSetting(m_iMultiFilePositionExtension, m_iIndexForMultiFilePositionExtension,
                                             m_iFilePositionTableMode);
  }
}

// Takes over an existing container. Result 10 means the header could not be read whole, 20 that it
// is not compatible, 30 that its sizes contradict the file or the node table cannot be read.
void Base::InitializeForOpen() {
  m_iMaxEntriesPerNode = s_iMaxEntriesPerNode;
  HeaderInfo area;
  area.Initialize();
  if (ReadFromBaseFile(kHeaderPosition, &area, sizeof(area)) < sizeof(area)) return FailInitialize(10);
  const BaseFileHeaderInfo& stored = area.m_base;
  if (!stored.IsCompatible()) return FailInitialize(20);

  // The sizes and counters are checked against the file before any of them
  // is used: the record area and the node table behind it lie in the file,
  // the table holds the counted slots, and the root and the probe are slots.
  const uint64_t length = m_pBase->GetLength();
  const uint64_t end = stored.m_iEndPosition;
  const uint64_t tableSize = stored.m_iNodeTableSize;
  const uint64_t nodeNum = stored.m_iNodeNum;
  const char* inconsistency = nullptr;
  // The order of the tests matters: each subtraction relies on the test before it, so none can
  // wrap around. The node count is compared by division because a product with a damaged count
  // could overflow. Slot k of the table lies at 8 + k * s_iNodeSize, so a root position must leave
  // no remainder after taking off 8.
  if (end < kFirstRecord || end > length) {
    inconsistency = "end of the record area outside the file";
  } else if (tableSize > length - end) {
    inconsistency = "node table beyond the end of the file";
  } else if (nodeNum == 0) {
    inconsistency = "no node";
  } else if (tableSize < 8 || nodeNum > (tableSize - 8) / s_iNodeSize) {
    inconsistency = "node table smaller than its node count";
  } else if (stored.m_iValidNodeNum > nodeNum) {
    inconsistency = "valid node count above the node count";
  } else if (stored.m_iRootNodePosition < 8 || (stored.m_iRootNodePosition - 8) % s_iNodeSize != 0 ||
             (stored.m_iRootNodePosition - 8) / s_iNodeSize >= nodeNum) {
    inconsistency = "root node outside the node table";
  } else if (stored.m_iEmptyNodeProbeIndex >= nodeNum) {
    inconsistency = "empty-node probe outside the node table";
  }
  if (inconsistency) {
    ReportDamage("container header", inconsistency);
    return FailInitialize(30);
  }

  if (m_pNodeTable) {
    // The stored table is read from the base file as the tree needs it; only
    // its head and the root slot are read now.
    m_pNodeTable->SetOrigin(ShareAs<IReadableFile>(GetBaseFile()), end, tableSize);
    uint8_t head[8];
    Node root;
    // Reading the root slot now turns an unreadable table into a failed opening instead of an
    // error in the middle of a later change.
    if (ReadFromUnusedRecordFile(0, head, sizeof(head)) != sizeof(head) ||
        ReadFromUnusedRecordFile(stored.m_iRootNodePosition, &root, sizeof(root)) != sizeof(root)) {
      ReportDamage("container header", "node table cannot be read");
      return FailInitialize(30);
    }
  } else {
    // Without an overlay the whole table is copied into the unused record file up front, and the
    // base file is not needed for it afterwards.
    if (m_pUnused->IsEnableFileMapping()) m_pUnused->PrepareFileMapping(tableSize);
    if (!CopyBetween(*m_pBase, end, *m_pUnused, 0, tableSize, false)) {
      ReportDamage("container header", "node table cannot be read");
      return FailInitialize(30);
    }
  }
  // Only now: a failed container keeps end 0, so it serves and moves no
  // record.
  m_header = stored;
  m_header.Update();
  m_iEndPosition = end;
  m_iValidNodeNum = stored.m_iValidNodeNum;
  m_iNodeNum = nodeNum;
  m_iRootNodePosition = stored.m_iRootNodePosition;
  m_iEmptyNodeProbeIndex = stored.m_iEmptyNodeProbeIndex;
  m_iRawRootPositionTablePosition = stored.m_iRawRootPositionTablePosition;
  m_iMultiFilePositionExtension = stored.m_iMultiFilePositionExtension;
  m_iIndexForMultiFilePositionExtension = stored.m_iIndexForMultiFilePositionExtension;
  m_iFilePositionTableMode = stored.m_iFilePositionTableMode;
  PassTableSetting();
  m_iInitializeResult = 0;
}

// Writes 8 zero bytes and a header whose sizes are still 0. Until Terminate has stored the real
// ones, InitializeForOpen refuses such a file with 30, as its end position lies before the first
// record.
void Base::InitializeForCreate() {
  m_iMaxEntriesPerNode = s_iMaxEntriesPerNode;
  const uint8_t zero[8] = {};
  WriteToBaseFile(0, zero, sizeof(zero));
  HeaderInfo area;
  // The whole area is zeroed before the fields are set, so bytes that no field covers are stored
  // as 0 and not as stack contents.
  area.Initialize();
  area.m_base.Initialize();
  WriteToBaseFile(kHeaderPosition, &area, sizeof(area));
  m_header = area.m_base;
  m_iEndPosition = kFirstRecord;
  InitializeTree();
  PassTableSetting();
  m_iInitializeResult = 0;
}

// --- Records --------------------------------------------------------------------

bool Base::ReadRecordHead(uint64_t position, RecordHead* head) {
  if (position == 0) return false;  // "none", not damage
  // Past this test m_iEndPosition - position is above 0, and the size test below can subtract
  // instead of adding, which a huge stored size could overflow.
  if (position < kFirstRecord || position >= m_iEndPosition) {
    return ReportDamage("record", "position outside the record area");
  }
  if (ReadFromBaseFile(position, head, sizeof(*head)) != sizeof(*head)) {
    return ReportDamage("record", "head cut short");
  }
  const uint64_t r = head->m_iRecordSize;
  if (r < kRecordOverhead || r > m_iEndPosition - position) return ReportDamage("record", "record size");
  // A used record holds 16 bytes of head, the data and 8 bytes of trailer, so 100 bytes of data
  // need a size of at least 124. A free record carries its own size as data size and is exempt.
  if (head->IsUsed() && head->m_iDataSize > r - kRecordOverhead) return ReportDamage("record", "data size");
  // The last 8 bytes of a record hold its own position. This ties both ends together and lets a
  // neighbour step backwards from the record behind it.
  if (ReadInt(position + r - 8) != position) return ReportDamage("record", "trailer");
  return true;
}

// Tells whether a record ends exactly at position, by going back through the trailer in front of
// it. The first record has none before it and passes. Position may also be m_iEndPosition; AddFile
// and MoveToSmallestPosition use that to learn whether something can be appended.
bool Base::FollowsRecord(uint64_t position) {
  if (position == kFirstRecord) return true;
  const uint64_t previous = ReadInt(position - 8);
  RecordHead before;
  return previous < position && IsRecordBoundary(previous) && ReadRecordHead(previous, &before) &&
         previous + before.m_iRecordSize == position;
}

// The strict check, for positions that come from outside the chain. Data inside a record can
// happen to look like a head with a matching trailer; the boundary index and the link to the
// record before tell it from a real record. Chain walks that already stand on a record use
// ReadRecordHead, which costs fewer reads.
bool Base::ReadLinkedRecordHead(uint64_t position, RecordHead* head) {
  if (!ReadRecordHead(position, head)) return false;
  if (!IsRecordBoundary(position)) return ReportDamage("record", "not a record of the chain from the first record");
  if (!FollowsRecord(position)) return ReportDamage("record", "not linked to the record before it");
  return true;
}

// --- The record boundaries of a writable container ---------------------------------

void Base::IndexRecordBoundaries() {
  // Walks the chain once after opening and notes each record start. The walk rises, so the vector
  // is sorted, as the binary search in IsOpenBoundary requires. When a record fails its checks,
  // the starts found so far stay valid and positions behind them are refused.
  if (m_iInitializeResult != 0) return;
  std::vector<uint64_t> boundaries;
  for (uint64_t at = kFirstRecord; at < m_iEndPosition;) {
    RecordHead head;
    if (!ReadRecordHead(at, &head)) break;  // nothing from here on is a record of the chain
    boundaries.push_back(at);
    at += head.m_iRecordSize;
  }
  boundaries.shrink_to_fit();
  m_viOpenBoundaries = std::move(boundaries);
  m_bBoundaryIndex = true;
}

bool Base::IsOpenBoundary(uint64_t position) const {
  return std::binary_search(m_viOpenBoundaries.begin(), m_viOpenBoundaries.end(), position);
}

// The vector from the opening is never changed; two small sets hold the differences, so a split or
// merge does not have to move the entries of a large vector.
bool Base::IsRecordBoundary(uint64_t position) const {
  if (!m_bBoundaryIndex) return true;
  if (m_setAddedBoundaries.count(position) != 0) return true;
  return IsOpenBoundary(position) && m_setRemovedBoundaries.count(position) == 0;
}

void Base::SetRecordBoundary(uint64_t position, bool boundary) {
  if (!m_bBoundaryIndex) return;
  // A start found at open is recorded while it is gone, any other while it
  // is there.
  const bool open = IsOpenBoundary(position);
  std::set<uint64_t>& changes = open ? m_setRemovedBoundaries : m_setAddedBoundaries;
  // If a start known from the opening, say 1000, is merged away, it enters the removed set, and a
  // later split at 1000 takes it out again. A new start at 5000 enters the added set and leaves it
  // when merged. Each set thus holds real differences only.
  if (boundary == open) {
    changes.erase(position);
  } else {
    changes.insert(position);
  }
}

// Equal size words mark a record as free. A used record cannot look like this, because its size
// exceeds its data size by at least the overhead.
void Base::WriteFreeRecord(uint64_t position, uint64_t size) {
  const uint64_t head[2] = {size, size};
  WriteToBaseFile(position, head, sizeof(head));
  WriteInt(position + size - 8, position);
}

// Writes head, data and trailer and returns the position behind the record. When a reused record
// is larger than needed, the bytes between data and trailer are left as they are, since the data
// size in the head says where the data ends.
uint64_t Base::WriteFileRecord(uint64_t position, const RawStoregeData& data, uint64_t recordSize,
                               uint64_t dataSize) {
  const uint64_t head[2] = {recordSize, dataSize};
  WriteToBaseFile(position, head, sizeof(head));
  // The zero tail is not in the caller's buffer. With 100 bytes of which 40 are tail, 60 are
  // written at offset 16 and 40 are filled with zeros at offset 76.
  const uint64_t plain = data.GetSize() - data.GetZeroTail();
  if (plain > 0) WriteToBaseFile(position + 16, data.GetData(), plain);
  if (data.GetZeroTail() > 0 && m_pBase) {
    BeforeBaseWrite(position + 16 + plain, data.GetZeroTail());
    m_pBase->FillZero(position + 16 + plain, data.GetZeroTail());
  }
  WriteInt(position + recordSize - 8, position);
  return position + recordSize;
}

// Must run before records or tree nodes are written, with the number of data bytes about to be
// added. The spare 1024 bytes also cover the head and trailer of the new record.
void Base::UpdateMappedFile(uint64_t sizeToBeAdded) {
  if (m_pBase && m_pBase->IsEnableFileMapping() &&
      m_pBase->GetFileMappingSize() < m_iEndPosition + sizeToBeAdded + 1024) {
    // Grows by at least a 32nd of the record area, so a large container is not mapped anew for
    // every record. With an end of 3200000 and 1000 bytes to add, the mapping becomes 3300000.
    m_pBase->PrepareFileMapping(m_iEndPosition + std::max(sizeToBeAdded + 1024, m_iEndPosition / 32));
  }
  UpdateUnusedRecordFileMapping();
}

void Base::UpdateUnusedRecordFileMapping() {
  const uint64_t table = s_iNodeSize * m_iNodeNum;
  // The 1032 bytes are the 8 in front of the first node slot and 1024 to spare.
  if (m_pUnused && m_pUnused->IsEnableFileMapping() && m_pUnused->GetFileMappingSize() < table + 1032) {
    m_pUnused->PrepareFileMapping(table + (table + 8) / 32 + 1032);
  }
}

// Stores data in a free record when the tree offers one and otherwise at the end, and returns the
// record's position. 0 means failure, which is unambiguous because no record starts there.
uint64_t Base::AddFile(const RawStoregeData& data) {
  if (m_iInitializeResult != 0 || !m_pBase) return 0;
  const uint64_t size = data.GetSize();
  if (size > data.GetZeroTail() && !data.GetData()) return 0;
  UpdateMappedFile(size);
  const uint64_t needed = size + kRecordOverhead;
  uint64_t position = 0;
  uint64_t recordSize = 0;
  // A position of 0 afterwards means that no free record was taken. recordSize can come back
  // larger than needed; it must be written as it is, or the chain would break behind the record.
  TakeOutSpecifiedSizeUnusedRecord(needed, &position, &recordSize);
  if (position == 0) {
    if (needed > ~uint64_t{0} - m_iEndPosition) return 0;
    // A record appended where no record ends could never be read back.
    if (!FollowsRecord(m_iEndPosition)) {
      ReportDamage("record", "end of the record area not at the end of a record");
      return 0;
    }
    // With an end of 5000 and 100 bytes of data, the record takes 5000 to 5124 and 5124 becomes
    // the new end. The new start goes into the boundary index, without which the record could not
    // be read back.
    position = m_iEndPosition;
    recordSize = needed;
    m_iEndPosition = position + recordSize;
    SetRecordBoundary(position, true);
  }
  WriteFileRecord(position, data, recordSize, size);
  return position;
}

// Frees a record and joins it with free neighbours on both sides, so two free records do not end
// up side by side through it. With free records at 1000 and 1200 around a used one at 1100, each
// 100 long, one free record at 1000 with size 300 remains.
bool Base::OnRemoveFile(uint64_t position) {
  if (m_iInitializeResult != 0) return false;
  UpdateMappedFile(0);
  RecordHead head;
  if (!ReadLinkedRecordHead(position, &head)) return false;
  if (!head.IsUsed()) return ReportDamage("record", "freeing a free record");
  uint64_t start = position;
  uint64_t size = head.m_iRecordSize;
  if (position > kFirstRecord) {
    const uint64_t previous = ReadInt(position - 8);
    RecordHead before;
    if (previous < position && ReadRecordHead(previous, &before) && !before.IsUsed() &&
        previous + before.m_iRecordSize == position) {
      // The tree is searched by size and position, so the neighbour is taken out under its old
      // size before the merged record is entered. The freed position then lies inside a larger
      // record and stops being a boundary.
      if (!DeleteInfo(0, before.m_iRecordSize, previous)) MarkTreeDamaged("free record missing from the tree");
      SetRecordBoundary(position, false);
      start = previous;
      size += before.m_iRecordSize;
    }
  }
  // Counted from the freed record itself, not from start, which may have moved back to the
  // neighbour before it.
  const uint64_t next = position + head.m_iRecordSize;
  RecordHead after;
  if (next < m_iEndPosition && ReadRecordHead(next, &after) && !after.IsUsed()) {
    if (!DeleteInfo(0, after.m_iRecordSize, next)) MarkTreeDamaged("free record missing from the tree");
    SetRecordBoundary(next, false);
    size += after.m_iRecordSize;
  }
  // Heads and trailers swallowed by the merge stay in the file as plain bytes; only the outer head
  // and trailer are rewritten.
  WriteFreeRecord(start, size);
  if (!AddInfo(0, size, start)) MarkTreeDamaged("free record not accepted by the tree");
  return true;
}

// Gives access to the data of a used record, which begins 16 bytes after its position. An empty
// unit is returned for position 0, for a free record, for one that fails its checks and for data
// of more than 32 bits in size.
Base::StoregeUnit Base::GetStoregeUnit(uint64_t position) {
  RecordHead head;
  if (!ReadLinkedRecordHead(position, &head) || !head.IsUsed()) return StoregeUnit();
  if (head.m_iDataSize > UINT32_MAX) {
    ReportDamage("record", "data size above 32 bits");
    return StoregeUnit();
  }
  return StoregeUnit(GetBaseFile(), position + 16, static_cast<uint32_t>(head.m_iDataSize));
}

Base::StoregeUnitForDebug Base::GetStoregeUnitForDebug(uint64_t position) {
  uint64_t words[2] = {0, 0};
  // The two size words are passed on even when the record fails its checks, so that damage can be
  // looked at; a short read shows as 0.
  if (ReadFromBaseFile(position, words, sizeof(words)) != sizeof(words)) words[0] = words[1] = 0;
  return StoregeUnitForDebug(GetStoregeUnit(position), words[0], words[1]);
}

// Moves a record to the first free place in file order that can hold it, whereas AddFile takes
// what the tree offers. Returns the new position, or the old one when the record is not moved.
uint64_t Base::MoveToSmallestPosition(uint64_t position, uint64_t& start) {
  RecordHead head;
  if (!ReadLinkedRecordHead(position, &head) || !head.IsUsed() || head.m_iDataSize > UINT32_MAX) return position;
  // Once freed, the record must be stored again: where nothing can be
  // appended, the last resort below could fail and lose it.
  if (!FollowsRecord(m_iEndPosition)) return position;
  const uint64_t dataSize = head.m_iDataSize;
  std::vector<uint8_t> data(static_cast<size_t>(dataSize));
  // The data has to be in memory before the record is freed, because merging and the new head may
  // overwrite the place it came from.
  if (ReadFromBaseFile(position + 16, data.data(), dataSize) != dataSize) return position;
  // The freed record is itself a candidate now, merged with free neighbours. If 1000 is free with
  // size 200 and the record at 1200 has size 124, freeing gives 324 bytes at 1000; the record is
  // stored at 1000 and 200 bytes stay free at 1124.
  RemoveFile(position);
  const RawStoregeData raw(data.data(), static_cast<uint32_t>(dataSize));
  const uint64_t needed = dataSize + kRecordOverhead;
  // The chain walk starts at a linked record, rises strictly (every checked
  // record is at least 24 bytes) and stops at the first record that does not
  // check. A start that is not a record start walks nothing.
  uint64_t at = std::max(start, kFirstRecord);
  RecordHead first;
  if (at < m_iEndPosition && !ReadLinkedRecordHead(at, &first)) at = m_iEndPosition;
  while (at < m_iEndPosition) {
    RecordHead candidate;
    if (!ReadRecordHead(at, &candidate)) break;
    const uint64_t r = candidate.m_iRecordSize;
    if (!candidate.IsUsed() && r >= needed) {
      if (!DeleteInfo(0, r, at)) MarkTreeDamaged("free record missing from the tree");
      uint64_t recordSize = r;
      // A surplus of 50 bytes or more becomes a free record of its own with its own boundary; a
      // smaller one stays inside the stored record.
      if (r >= needed + kSplitSurplus) {
        WriteFreeRecord(at + needed, r - needed);
        SetRecordBoundary(at + needed, true);
        AddInfo(0, r - needed, at + needed);
        recordSize = needed;
      }
      WriteFileRecord(at, raw, recordSize, dataSize);
      // Handed back so that the next call can begin its walk here instead of at the first record.
      start = at;
      return at;
    }
    at += r;
  }
  return AddFile(raw);
}

// This setter and the three after it mark the container dirty, because Terminate leaves an opened
// container untouched when nothing else has changed.
void Base::SetFilePositionTableMode(uint32_t mode) {
  m_iFilePositionTableMode = mode;
  m_bDirty = true;
}

void Base::SetIndexForMultiFilePositionExtension(uint32_t index) {
  m_iIndexForMultiFilePositionExtension = index;
  m_bDirty = true;
}

void Base::SetMultiFilePositionExtension(uint32_t extension) {
  m_iMultiFilePositionExtension = extension;
  m_bDirty = true;
}

void Base::SetRawRootPositionTablePosition(uint64_t position) {
  m_iRawRootPositionTablePosition = position;
  m_bDirty = true;
}

// --- Ending ---------------------------------------------------------------------

void Base::ComposeStoredHeader(HeaderInfo* header) {
  // Starts from the header stored in the base file and replaces only the sizes, counters and table
  // settings; the fields not set here keep their stored values.
  header->Initialize();
  ReadFromBaseFile(kHeaderPosition, header, sizeof(*header));
  BaseFileHeaderInfo& h = header->m_base;
  h.m_iEndPosition = m_iEndPosition;
  h.m_iNodeTableSize = m_pUnused ? m_pUnused->GetLength() : 0;
  h.m_iValidNodeNum = m_iValidNodeNum;
  h.m_iNodeNum = m_iNodeNum;
  h.m_iRootNodePosition = m_iRootNodePosition;
  h.m_iEmptyNodeProbeIndex = m_iEmptyNodeProbeIndex;
  h.m_iRawRootPositionTablePosition = m_iRawRootPositionTablePosition;
  h.m_iMaxEntriesPerNode = m_iMaxEntriesPerNode;
  h.m_iMultiFilePositionExtension = m_iMultiFilePositionExtension;
  h.m_iIndexForMultiFilePositionExtension = m_iIndexForMultiFilePositionExtension;
  h.m_iFilePositionTableMode = m_iFilePositionTableMode;
}

// Writes header and node table back when a container ends. A newly created container is always
// written, since its stored header still has sizes of 0; an opened one only after a change.
void Base::Terminate() {
  // A container whose initialisation failed knows nothing it could write.
  if (m_iInitializeResult != 0 || !m_pBase || !m_pUnused) return;
  // Record writes go to the base file without setting m_bDirty, so the file itself is asked.
  if (m_pBase->IsModified()) m_bDirty = true;
  if (!m_bDirty && m_bOpenedExisting) return;
  HeaderInfo header;
  ComposeStoredHeader(&header);
  WriteToBaseFile(kHeaderPosition, &header, sizeof(header));
  const uint64_t tableSize = m_pUnused->GetLength();
  if (m_pBase->IsEnableFileMapping() && m_pBase->GetFileMappingSize() < m_iEndPosition + tableSize) {
    m_pBase->PrepareFileMapping(m_iEndPosition + tableSize);
  }
  // The table may still read its stored copy where it is now rewritten.
  BeforeBaseWrite(m_iEndPosition, tableSize);
  // Written straight to the file in pieces, which is why the whole range was announced beforehand.
  CopyBetween(*m_pUnused, 0, *m_pBase, m_iEndPosition, tableSize, false);
}

// --- Saving ---------------------------------------------------------------------

int32_t Base::SaveImpl(const CString& path, uint32_t deadline) {
  // Saving runs in steps over several calls with the same path, and the job is kept under that
  // path between them. Both a pause and the end give 0, so the caller has to ask IsSaveDoneImpl
  // which one it was.
  auto job = m_mapSaveJobs.find(path);
  if (job == m_mapSaveJobs.end()) {
    if (!path.IsEmpty() && plat::PathExists(path)) {
      plat::FileHandle probe;
      // An existing file is deleted only after it could be opened and read; otherwise the result
      // is 10 and it stays.
      if (!probe.Open(path, plat::Access::Read, plat::Share::ReadWrite, plat::Disposition::OpenExisting)) return 10;
      uint8_t head[5];
      if (probe.ReadAt(0, head, sizeof(head)) != 0) return 10;
      probe.Close();
      plat::SleepMs(0);
      plat::DeleteFile(path);
    }
    plat::FileHandle target;
    if (!target.Open(path, plat::Access::ReadWrite, plat::Share::None, plat::Disposition::CreateAlways,
                     plat::kOpenRandomAccess | plat::kOpenTemporary)) {
      return 20;
    }
    // Nothing to save is a container that holds no records it could copy.
    // The base file's length says nothing here: records appended through a
    // read-only file's cache end exactly where its length now ends, and a
    // base file that holds fewer bytes than the records fails the copy (40).
    if (!m_pBase || m_iInitializeResult != 0) return 30;
    UlvSharedPtr<IWritableFile> file = UlvWinFile::CreateWritableFile(target.Release(), false, false);
    if (!file) return 20;
    job = m_mapSaveJobs.emplace(path, SaveState{file, 0}).first;
  }
  // A finished job stays in the map and is not copied again until CleanUpSaveFileNameImpl removes
  // it.
  if (job->second.m_iChunks == -1) return 0;
  return ContinueSave(path, job->second, deadline);
}

int32_t Base::ContinueSave(const CString& path, SaveState& job, uint32_t deadline) {
  IWritableFile& target = *job.m_pTarget;
  const uint64_t chunk = 10ull * UlvGetAllocationGranularity();
  bool ok = true;
  // Continues behind the chunks already copied: with a granularity of 65536 a chunk is 655360
  // bytes, and after 3 chunks the copy goes on at 1966080. Finished chunks are not read again, so
  // the container must stay unchanged until the save is done.
  for (uint64_t at = static_cast<uint64_t>(job.m_iChunks) * chunk; at < m_iEndPosition; at += chunk) {
    ok = CopyBetween(*m_pBase, at, target, at, std::min(chunk, m_iEndPosition - at), true);
    if (!ok) break;
    ++job.m_iChunks;
    // Tested after the copy, so every call that still has chunks left moves forward by at least
    // one, even with a deadline already past.
    if (UlvIsTimeUp(deadline)) return 0;
  }
  if (ok) {
    // Replaces the header that came over with the first chunk by one with the current sizes. It
    // lies inside the bytes already written, where the length test of CopyBetween proves nothing,
    // so it is read back and compared.
    HeaderInfo header;
    ComposeStoredHeader(&header);
    target.Write(kHeaderPosition, &header, sizeof(header));
    HeaderInfo written;
    ok = target.Read(kHeaderPosition, &written, sizeof(written)) == sizeof(written) &&
         std::memcmp(&written, &header, sizeof(header)) == 0;
  }
  if (ok) ok = CopyBetween(*m_pUnused, 0, target, m_iEndPosition, m_pUnused->GetLength(), true);
  if (!ok) {
    // The target is incomplete: it is closed and removed, and the next call
    // starts the save again.
    ReportDamage("container save", "read or write failed");
    // This erases the map entry that job refers to, so job must not be used after it.
    CleanUpSaveFileNameImpl(path);
    return 40;
  }
  // Letting go of the target comes before the job is marked as done, and the entry then holds no
  // file any more.
  job.m_pTarget = UlvSharedPtr<IWritableFile>();
  job.m_iChunks = -1;
  return 0;
}

bool Base::IsSaveDoneImpl(const CString& path) const {
  const auto job = m_mapSaveJobs.find(path);
  return job != m_mapSaveJobs.end() && job->second.m_iChunks == -1;
}

// Forgets the job for path. The file of a finished save stays; that of an unfinished one is
// released first, since it was opened without sharing, and then deleted.
void Base::CleanUpSaveFileNameImpl(const CString& path) {
  const auto job = m_mapSaveJobs.find(path);
  if (job == m_mapSaveJobs.end()) return;
  if (job->second.m_iChunks != -1) {
    job->second.m_pTarget = UlvSharedPtr<IWritableFile>();
    plat::DeleteFile(path);
  }
  m_mapSaveJobs.erase(job);
}

// --- Snapshots ------------------------------------------------------------------

void Base::SnapShotImpl(UlvFastFileContainerBase& target) const {
  // Copies the state in members only. The files are copied by the caller, and boundary index, node
  // table overlay and save jobs are not passed on. A new member that changes with the container
  // has to be added here, or Undo would not restore it.
  target.m_pPositionTableManager = m_pPositionTableManager;
  target.m_iEndPosition = m_iEndPosition;
  target.m_bLocked = m_bLocked;
  target.m_bOpenedExisting = m_bOpenedExisting;
  target.m_iInitializeResult = m_iInitializeResult;
  target.m_header = m_header;
  target.m_iValidNodeNum = m_iValidNodeNum;
  target.m_iNodeNum = m_iNodeNum;
  target.m_iRootNodePosition = m_iRootNodePosition;
  target.m_iEmptyNodeProbeIndex = m_iEmptyNodeProbeIndex;
  target.m_iRawRootPositionTablePosition = m_iRawRootPositionTablePosition;
  target.m_iMaxEntriesPerNode = m_iMaxEntriesPerNode;
  target.m_iMultiFilePositionExtension = m_iMultiFilePositionExtension;
  target.m_iIndexForMultiFilePositionExtension = m_iIndexForMultiFilePositionExtension;
  target.m_iFilePositionTableMode = m_iFilePositionTableMode;
  target.m_bDirty = m_bDirty;
  target.m_bTreeDamaged = m_bTreeDamaged;
}

// Takes the state back from a snapshot but keeps its own table setting sink. Tree damage noticed
// on either side stays on record, as going back does not prove the tree sound.
void Base::UndoImpl(const UlvFastFileContainerBase& source) {
  UlvTableSettingSink* const manager = m_pPositionTableManager;
  const bool damaged = m_bTreeDamaged;
  source.SnapShotImpl(*this);
  m_pPositionTableManager = manager;
  m_bTreeDamaged = damaged || source.m_bTreeDamaged;
}

UlvFastFileContainerForSnapShot* UlvFastFileContainerForSnapShot::SnapShot() {
  auto* snapShot = new UlvFastFileContainerForSnapShot();
  // Set before anything can fail, so that deleting a half-made snapshot drops its files instead of
  // running Terminate.
  snapShot->m_bSnapShot = true;
  if (m_pBaseFile) snapShot->m_pBaseFile = m_pBaseFile->ExecSnapShot();
  if (m_pUnusedRecordFile) snapShot->m_pUnusedRecordFile = m_pUnusedRecordFile->ExecSnapShot();
  if (!snapShot->m_pBaseFile || !snapShot->m_pUnusedRecordFile) {
    delete snapShot;  // drops whichever file snapshot was made
    return nullptr;
  }
  snapShot->AttachFiles(snapShot->m_pBaseFile.Get(), snapShot->m_pUnusedRecordFile.Get());
  SnapShotImpl(*snapShot);
  return snapShot;
}

// The members are taken over only when both files have gone back, because the counters must match
// the file contents. 10 stands for the base file or a null snapshot, 20 for the unused record
// file.
int32_t UlvFastFileContainerForSnapShot::Undo(UlvFastFileContainerForSnapShot* snapShot) {
  if (!snapShot || !m_pBaseFile || m_pBaseFile->ExecUndo(snapShot->m_pBaseFile) != 0) return 10;
  if (!m_pUnusedRecordFile || m_pUnusedRecordFile->ExecUndo(snapShot->m_pUnusedRecordFile) != 0) return 20;
  UndoImpl(*snapShot);
  return 0;
}

// --- Dump -----------------------------------------------------------------------

bool Base::DumpBlockInfo(const CString& path, std::map<uint64_t, bool>& recordUsed) {
  // Writes a readable listing of header, records and tree. Records are read raw, without
  // ReadRecordHead, so a damaged container can be listed up to the point where its chain breaks.
  if (path.IsEmpty()) return false;
  plat::DeleteFile(path);
  plat::FileHandle file;
  if (!file.Open(path, plat::Access::Write, plat::Share::Read, plat::Disposition::CreateAlways)) return false;
  recordUsed.clear();
  DumpWriter out(file);
  CString line;

  out.Add("MainFileBlockInfo\n");
  uint8_t bytes[32] = {};
  ReadFromBaseFile(0, bytes, 8);
  line = "dummy(0-7) : ";
  for (int i = 0; i < 8; ++i) line.AppendFormat("%02hhx", bytes[i]);
  line += "\n";
  out.Add(line);
  // Eight lines of 32 bytes cover the bytes 8 to 263. The buffer is cleared each time, so bytes
  // that cannot be read show as 00.
  for (uint64_t offset = 8; offset <= 232; offset += 32) {
    std::memset(bytes, 0, sizeof(bytes));
    ReadFromBaseFile(offset, bytes, sizeof(bytes));
    line.Format("header(%3ld-%3ld) : ", static_cast<long>(offset), static_cast<long>(offset + 31));
    for (int group = 0; group < 4; ++group) {
      for (int i = 0; i < 8; ++i) line.AppendFormat("%02hhx", bytes[group * 8 + i]);
      line += " ";
    }
    line += "\n";
    out.Add(line);
  }

  out.Add("Position\tRecordSize\tFileSize\tUsedOrNot\n");
  int64_t usedCount = 0;
  int64_t freeCount = 0;
  // Record heads come from a window of the base file, read whole: one read
  // per window instead of one per record.
  std::vector<uint8_t> window(kDumpWindow);
  uint64_t windowStart = 0;
  uint64_t windowLength = 0;
  for (uint64_t at = kFirstRecord; at < m_iEndPosition;) {
    uint64_t words[2] = {0, 0};
    // A new window starts at the record whose 16 head bytes do not lie wholly in the current one.
    // A window read at 1000 reaches to 66536, so a record at 66528 starts the next.
    if (at < windowStart || at - windowStart + sizeof(words) > windowLength) {
      windowStart = at;
      windowLength = ReadFromBaseFile(at, window.data(), std::min<uint64_t>(kDumpWindow, m_iEndPosition - at));
    }
    if (at - windowStart + sizeof(words) <= windowLength) std::memcpy(words, &window[at - windowStart], sizeof(words));
    const bool used = words[0] != words[1];
    line.Format("%" PRId64 "\t%" PRId64 "\t%" PRId64 "\t%s", static_cast<int64_t>(at), static_cast<int64_t>(words[0]),
                static_cast<int64_t>(words[1]), used ? "used\n" : "NOT used\n");
    out.Add(line);
    // Only the map is limited; listing and counts go on beyond it.
    if (recordUsed.size() < s_iMaxDumpRecordMap) recordUsed[at] = used;
    ++(used ? usedCount : freeCount);
    // Also reached when the head could not be read, since the words then stay 0. Without these
    // three tests the walk could stand still or leave the record area.
    if (words[0] == 0) {
      out.Add("break by size 0 record\n");
      break;
    }
    // A size below a record's head and trailer cannot be walked over.
    if (words[0] < kRecordOverhead) {
      out.Add("break by bad size record\n");
      break;
    }
    if (words[0] > m_iEndPosition - at) {
      out.Add("iCurrentPos > m_iEndPosition\n");
      break;
    }
    at += words[0];
  }
  line.Format("ValidBlockNum = %" PRId64 "\n", usedCount);
  out.Add(line);
  line.Format("DeletedBlockNum = %" PRId64 "\n", freeCount);
  out.Add(line);

  // The tree from the root; each node at most once per slot in the table.
  int64_t checkedNodes = 0;
  int64_t entries = 0;
  std::vector<uint64_t> stack;
  if (m_iRootNodePosition != 0) stack.push_back(m_iRootNodePosition);
  // The bound by node count ends the walk even if damaged links lead back to a node already
  // visited.
  while (!stack.empty() && static_cast<uint64_t>(checkedNodes) < m_iNodeNum) {
    const uint64_t at = stack.back();
    stack.pop_back();
    Node node;
    if (!ReadNodeInfo(at, &node) || !node.m_bInUse) continue;
    ++checkedNodes;
    for (uint32_t i = 0; i < node.m_iCount; ++i) {
      if (node.m_bBranch) {
        stack.push_back(node.Child(i));
      } else {
        uint64_t recordHead[2];
        ReadFromBaseFile(node.EntryPosition(i), recordHead, sizeof(recordHead));
        ++entries;
      }
    }
  }
  out.Add("UnusedRecordFileInfo\n");
  line.Format("iCheckedNode = %" PRId64 "\n", checkedNodes);
  out.Add(line);
  line.Format("ValidNodeNum = %" PRId64 "\n", static_cast<int64_t>(m_iValidNodeNum));
  out.Add(line);
  line.Format("iFileInUnusedRecordFile = %" PRId64 "\n", entries);
  out.Add(line);
  // False when any part of the text could not be written; recordUsed is filled in either case.
  return out.Finish();
}

}  // namespace ulv
