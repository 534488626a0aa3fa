// The record container: the model file format, and the container objects that
// create, open, grow, free, save and snapshot such files.
//
// A container works on two files: the base file, holding the header and the
// records, and the unused-record file, holding the node table of a tree that
// indexes the free records by size. The node table lives in the unused-record
// file while the container is open and is copied behind the last record when
// the container ends or is saved. All integers are little-endian.
//
// Base file
//   offset  size            content
//   0       8               zero
//   8       256             header area (HeaderInfo)
//   264     end - 264       the records, one after the other, without gaps
//   end     node-table size a copy of the unused-record file
//
// Header area (offsets from its start; file offset = 8 + offset). The first
// 176 bytes are BaseFileHeaderInfo, the rest is zero.
//   0    byte[8]  format version: eight bytes 0x14 (20); files of the previous
//                 format carry 0x13 (19)
//   8    byte[8]  eight bytes 0xB0
//   16   u32      0
//   20   u32      release version of the writing application
//   24   u32      0
//   28   u32      0x01020408
//   32   u64      0x0102040810111214
//   40   f32      bit pattern 0x3FB504F3 (1.4142135)
//   44   4        zero
//   48   f64      bit pattern 0x7530BD06CA8E49A6 (3.1415926535897935e256)
//   56   u32      product id of the writing application
//   60   u32[2]   creation time: last-write FILETIME of the host executable
//                 when the file was created, low word first
//   68   4        zero
//   72   u64      end of the record area
//   80   u64      size of the node table stored at end
//   88   u64      valid node count (slots in use)
//   96   u64      node count (slots in the table)
//   104  u64      root node position
//   112  u64      empty-node probe index
//   120  u64      raw position of the root position table; 0 when none
//   128  u32      maximum entries per node, 20
//   132  u32      multi-file position extension
//   136  u32      index for the multi-file position extension
//   140  u32      file position-table mode
//   144  byte[8]  first version: the version bytes when first updated
//   152  u32      first value of the u32 at 16
//   156  u32      first release version
//   160  4        zero
//   164  u32      first product id
//   168  u32[2]   last update time (host executable FILETIME)
//   176  80       zero
// Creation writes the whole area with 72 to 175 zero; ending and saving
// rewrite only 72 to 143. Offsets 144 to 175 are kept up to date only in the
// container's in-memory copy (BaseFileHeaderInfo::Update).
//
// Record at raw position p (264 <= p < end)
//   0        u64  R: record size, head and trailer included
//   8        u64  S: data size; equal to R when the record is free
//   16       S    the data (a used record)
//   16 + S   R - S - 24  slack, unspecified
//   R - 8    u64  p itself, so the record before any position can be found
// A record is used exactly when R != S; a used record has R >= S + 24, a free
// one R = S >= 24 and carries only its size words and trailer.
//
// Unused-record file
//   0            8    zero
//   8 + 360 i    360  node slot i (Node); a node's position is its offset,
//                     position 0 means none
//
// Node
//   0    u8        in use (1) or free slot (0)
//   1    u8        branch (1) or leaf (0)
//   2    u8        entry count, at most 20
//   3    5         unspecified (zero when written here)
//   8    u64       lower bound of the record sizes this node covers
//   16   u64       upper bound
//   24   u64       parent node position, 0 for the root
//   32   u64       own position
//   40   320       leaf: up to 20 entries {u64 record size, u64 record
//                  position} in ascending order of size; branch: up to 20
//                  child node positions (u64) in ascending order of range
//
// The tree. The root covers [0, 2^64 - 1]. The children of a branch divide
// its range into consecutive ranges that share their boundary values, so a
// size may lie in two neighbouring children; the first in child order is
// tried first. Every free record of the base file is indexed by exactly one
// leaf entry.
//
// Damage. A file is outside input. Opening checks the header's sizes and
// counters against the file before anything is trusted (code 30). Every node
// read is checked (flags, count, positions, range) and every walk of the tree
// visits at most node-count nodes; a tree found inconsistent is no longer
// used: free space is then not reused and new records are appended. Every
// record position is checked against the record chain before it is used; a
// container opened writable, which writes the file itself, also keeps the
// chain's record starts from one walk at open, so that it never reuses,
// frees or writes a record head nested inside another record's data.
#pragma once

#include <cstdint>
#include <map>
#include <set>
#include <vector>

#include "foundation/shared_ptr.h"
#include "platform/cstring.h"
#include "platform/export.h"
#include "storage/file_interfaces.h"
#include "storage/table_setting_sink.h"

namespace ulv {

class UlvOverlayFile;

class ULV_API UlvFastFileContainerBase {
 public:
  static constexpr int32_t s_iHeaderSize = 256;
  // Raw position of the first record: 8 zero bytes and the header area.
  static constexpr uint64_t s_iFirstRecordPosition = 8 + s_iHeaderSize;
  static constexpr uint32_t s_iMaxEntriesPerNode = 20;
  static constexpr uint64_t s_iNodeSize = 360;
  // Head (two size words) and trailer of a record.
  static constexpr uint64_t s_iRecordOverhead = 24;

  // The header's first 176 bytes, in file layout (see the table above).
  struct ULV_API BaseFileHeaderInfo {
    uint8_t m_abVersion[8];
    uint8_t m_abMark[8];
    uint32_t m_iReserved16;
    uint32_t m_iReleaseVersion;
    uint32_t m_iReserved24;
    uint32_t m_iCheckInt32;
    uint64_t m_iCheckInt64;
    float m_fCheckFloat;
    uint32_t m_iZero44;
    double m_dCheckDouble;
    uint32_t m_iProductId;
    uint32_t m_aiCreationTime[2];
    uint32_t m_iZero68;
    uint64_t m_iEndPosition;
    uint64_t m_iNodeTableSize;
    uint64_t m_iValidNodeNum;
    uint64_t m_iNodeNum;
    uint64_t m_iRootNodePosition;
    uint64_t m_iEmptyNodeProbeIndex;
    uint64_t m_iRawRootPositionTablePosition;
    uint32_t m_iMaxEntriesPerNode;
    uint32_t m_iMultiFilePositionExtension;
    uint32_t m_iIndexForMultiFilePositionExtension;
    uint32_t m_iFilePositionTableMode;
    uint8_t m_abFirstVersion[8];
    uint32_t m_iFirstReserved16;
    uint32_t m_iFirstReleaseVersion;
    uint32_t m_iZero160;
    uint32_t m_iFirstProductId;
    uint32_t m_aiLastUpdateTime[2];

    // Fills the values a new file is written with: version, marks, the
    // running release version and product id, the check constants, the
    // creation time; zeroes 144 to 175. Leaves 72 to 143 as they are.
    void Initialize();
    // Whether the running application may read a file with this header: the
    // version information is complete, the release version passes the check
    // function (0 is checked for a file of another product), the four check
    // constants match and the product is readable. The version bytes, the
    // marks and the u32 at 16 are not tested.
    bool IsCompatible() const;
    // Brings the in-memory copy of an opened file's header up to date: the
    // first-* fields are filled once, the release version raised to the
    // running one, the product taken over by the running one (release 0
    // then), the last update time set. Nothing for a previous-format file.
    void Update();
    // Stores the host executable's last-write time as the last update time
    // (true) or the creation time (false).
    void SetTime(bool lastUpdate);
  };

  // The 256-byte header area.
  struct ULV_API HeaderInfo {
    BaseFileHeaderInfo m_base;
    uint8_t m_abZero[80];

    // Zeroes the whole area.
    void Initialize();
  };

  // What is handed in to be stored: the record's data is the first
  // size - zeroTail bytes at data, then zeroTail zero bytes.
  class ULV_API RawStoregeData {
   public:
    // The zero tail is limited to the size.
    RawStoregeData(const void* data, uint32_t size, uint32_t zeroTail = 0)
        : m_pData(data), m_iSize(size), m_iZeroTail(zeroTail < size ? zeroTail : size) {}
    const void* GetData() const { return m_pData; }
    uint32_t GetSize() const { return m_iSize; }
    uint32_t GetZeroTail() const { return m_iZeroTail; }

   private:
    const void* m_pData;
    uint32_t m_iSize;
    uint32_t m_iZeroTail;
  };

  // A stored record's data, read through the base file it shares: S bytes at
  // the data position (record position + 16). Empty (no file, 0, 0) for a
  // free record or a position that is not a record.
  class ULV_API StoregeUnit {
   public:
    StoregeUnit() = default;
    StoregeUnit(UlvSharedPtr<IWritableFile> file, uint64_t dataPosition, uint32_t dataSize)
        : m_pFile(file), m_iDataPosition(dataPosition), m_iDataSize(dataSize) {}
    const UlvSharedPtr<IWritableFile>& GetFile() const { return m_pFile; }
    uint64_t GetDataPosition() const { return m_iDataPosition; }
    uint32_t GetDataSize() const { return m_iDataSize; }
    bool IsEmpty() const { return !m_pFile; }

   private:
    UlvSharedPtr<IWritableFile> m_pFile;
    uint64_t m_iDataPosition = 0;
    uint32_t m_iDataSize = 0;
  };

  // A storage unit with the two size words as read from the record head, for
  // free records too.
  class ULV_API StoregeUnitForDebug : public StoregeUnit {
   public:
    StoregeUnitForDebug() = default;
    // An empty unit that carries the two size words.
    StoregeUnitForDebug(uint64_t recordSize, uint64_t dataSize)
        : m_iRecordSize(recordSize), m_iDataSize(dataSize) {}
    StoregeUnitForDebug(const StoregeUnit& unit, uint64_t recordSize, uint64_t dataSize)
        : StoregeUnit(unit), m_iRecordSize(recordSize), m_iDataSize(dataSize) {}
    uint64_t GetRecordSize() const { return m_iRecordSize; }
    uint64_t GetRecordDataSize() const { return m_iDataSize; }

   private:
    uint64_t m_iRecordSize = 0;
    uint64_t m_iDataSize = 0;
  };

  // One node slot of the unused-record file, in file layout.
  struct Node {
    uint8_t m_bInUse;
    uint8_t m_bBranch;
    uint8_t m_iCount;
    uint8_t m_abUnspecified[5];
    uint64_t m_iLower;
    uint64_t m_iUpper;
    uint64_t m_iParent;
    uint64_t m_iSelf;
    // Leaf: entry i is {m_aiData[2i] size, m_aiData[2i + 1] position}.
    // Branch: child i is m_aiData[i].
    uint64_t m_aiData[2 * s_iMaxEntriesPerNode];

    uint64_t EntrySize(uint32_t i) const { return m_aiData[2 * i]; }
    uint64_t EntryPosition(uint32_t i) const { return m_aiData[2 * i + 1]; }
    uint64_t Child(uint32_t i) const { return m_aiData[i]; }
  };

  // Where a time-sliced save to one path stands.
  struct SaveState {
    // The target while copying; empty once finished.
    UlvSharedPtr<IWritableFile> m_pTarget;
    // Chunks copied so far; -1 once finished.
    int32_t m_iChunks = 0;
  };

  // An empty container without files (the shell of a snapshot).
  UlvFastFileContainerBase() = default;
  // Releases the save targets; an unfinished target stays on disk as it is.
  virtual ~UlvFastFileContainerBase();

  // Frees the used record at position (merging it with free neighbours);
  // false, and nothing changes, when the position is not a used record.
  virtual bool OnRemoveFile(uint64_t position);
  virtual UlvSharedPtr<IWritableFile> GetBaseFile() = 0;
  virtual UlvSharedPtr<IWritableFile> GetUnusedRecordFile() = 0;

  // Stores data as a new record, reusing the smallest free record that fits
  // (splitting off a surplus of 50 bytes or more) or appending at the end.
  // Returns the record's position; 0 when the data cannot be stored (null
  // data with a non-zero part, an end that would not fit 64 bits, or, when
  // no free record fits, an end where no checked record ends).
  uint64_t AddFile(const RawStoregeData& data);
  // OnRemoveFile.
  bool RemoveFile(uint64_t position) { return OnRemoveFile(position); }
  StoregeUnit GetStoregeUnit(uint64_t position);
  // The unit and the two size words at position (zeros when they cannot be
  // read); the unit is empty unless position is a used record.
  StoregeUnitForDebug GetStoregeUnitForDebug(uint64_t position);
  // Moves the used record at position into the first free record from start
  // on (at least 264) that holds it, or appends it when none does; start
  // becomes the new position when a free record was taken. Returns the new
  // position; position itself when it is not a used record, its data
  // cannot be read, or nothing can be appended (no checked record ends at
  // the end).
  uint64_t MoveToSmallestPosition(uint64_t position, uint64_t& start);

  void SetFilePositionTableMode(uint32_t mode);
  void SetIndexForMultiFilePositionExtension(uint32_t index);
  void SetMultiFilePositionExtension(uint32_t extension);
  void SetRawRootPositionTablePosition(uint64_t position);
  uint32_t GetFilePositionTableMode() const { return m_iFilePositionTableMode; }
  uint32_t GetIndexForMultiFilePositionExtension() const { return m_iIndexForMultiFilePositionExtension; }
  uint32_t GetMultiFilePositionExtension() const { return m_iMultiFilePositionExtension; }
  uint64_t GetRawRootPositionTablePosition() const { return m_iRawRootPositionTablePosition; }
  const BaseFileHeaderInfo& GetHeaderInfo() const { return m_header; }
  // 1 before initialisation, 0 done, 10 header too short, 20 header
  // incompatible, 30 header inconsistent with the file (end, node table or
  // tree counters out of bounds).
  uint32_t IsFailedToInitialize() const { return m_iInitializeResult; }
  // A mark for the container's users; no container operation tests it.
  void LockContainer() { m_bLocked = true; }
  void UnlockContainer() { m_bLocked = false; }
  bool IsLocked() const { return m_bLocked; }

  // Writes a text dump of the base file's head, its records and the tree to
  // path (replacing the file), and fills recordUsed with the record
  // positions walked (true for a used record), the first
  // s_iMaxDumpRecordMap of them. False for an empty path or a file that
  // cannot be created. The text is streamed and the records are read a
  // window at a time: memory stays bounded whatever the file claims.
  static constexpr size_t s_iMaxDumpRecordMap = 65536;
  bool DumpBlockInfo(const CString& path, std::map<uint64_t, bool>& recordUsed);
  // Checks nothing.
  bool IsValidStructure() const { return true; }

 protected:
  // Copies every field; the files are shared, the save jobs copied. Only
  // the derived classes copy, so that the files the format code reaches are
  // always the ones the copy holds.
  UlvFastFileContainerBase(const UlvFastFileContainerBase&) = default;
  UlvFastFileContainerBase& operator=(const UlvFastFileContainerBase&) = default;
  // The base part of a container opened from an existing file
  // (openedExisting) or created in new files; initialisation result 1.
  UlvFastFileContainerBase(UlvTableSettingSink* positionTableManager, bool openedExisting)
      : m_pPositionTableManager(positionTableManager), m_bOpenedExisting(openedExisting) {}
  // Create and open initialisations; the derived constructors run one of
  // them once their files are in place.
  void InitializeForCreate();
  void InitializeForOpen();
  // After a successful open: walks the record chain once and keeps the
  // boundary index (see there); from then on only the chain's records are
  // reused, freed and handed out.
  void IndexRecordBoundaries();
  // The derived class's two files, for the format code (the derived class
  // keeps the owning pointers).
  void AttachFiles(IWritableFile* baseFile, IWritableFile* unusedRecordFile) {
    m_pBase = baseFile;
    m_pUnused = unusedRecordFile;
  }
  // The unused-record file of an opened container, which reads the stored
  // node table from the base file on demand (null for a created one).
  void AttachNodeTable(UlvOverlayFile* nodeTable) { m_pNodeTable = nodeTable; }
  // Writes header fields 72 to 143 and the node table behind the records,
  // unless the container was opened and nothing changed (or its
  // initialisation failed).
  void Terminate();

  // One time slice of copying this container to a new file at path; the
  // deadline is a UlvGetTime value, 0 for none. 0 (done or to be continued),
  // or: 10 the target exists and is not empty, or cannot be probed; 20 it
  // cannot be created; 30 there is nothing to save (no base file, or the
  // initialisation failed); 40 a read of this
  // container or a write of the target failed (the partial target is
  // deleted and the job forgotten, so the next call starts again).
  int32_t SaveImpl(const CString& path, uint32_t deadline);
  bool IsSaveDoneImpl(const CString& path) const;
  // Forgets the save to path; an unfinished target is closed and deleted.
  void CleanUpSaveFileNameImpl(const CString& path);

  // Copies the container state (not the files, not the save jobs) into a
  // snapshot, and back from one (the position-table manager excepted).
  void SnapShotImpl(UlvFastFileContainerBase& target) const;
  void UndoImpl(const UlvFastFileContainerBase& source);

 private:
  friend class UlvFastFileContainerPeer;

  // Direct file access.
  uint64_t ReadInt(uint64_t position);
  void WriteInt(uint64_t position, uint64_t value);
  uint64_t ReadFromBaseFile(uint64_t position, void* buffer, uint64_t length);
  void WriteToBaseFile(uint64_t position, const void* buffer, uint64_t length);
  // Every write of the base file comes here first: the node table keeps the
  // stored bytes it may still read from where they are overwritten.
  void BeforeBaseWrite(uint64_t position, uint64_t length);
  uint64_t ReadFromUnusedRecordFile(uint64_t position, void* buffer, uint64_t length);
  void WriteToUnusedRecordFile(uint64_t position, const void* buffer, uint64_t length);

  // Records.
  struct RecordHead {
    uint64_t m_iRecordSize;
    uint64_t m_iDataSize;
    bool IsUsed() const { return m_iRecordSize != m_iDataSize; }
  };
  // Reads and checks the record at position: 264 <= position < end, the
  // record ends by end, R >= 24, R = S or R >= S + 24, the trailer holds the
  // position. False (and reported) otherwise.
  bool ReadRecordHead(uint64_t position, RecordHead* head);
  // ReadRecordHead for a position from outside the record chain (a caller,
  // a tree entry): the position must also follow a checked record that ends
  // there (or be the first record), so that the stale head of a record
  // merged into a free one is not taken for a record, and, in a container
  // with a boundary index, be a record of the chain.
  bool ReadLinkedRecordHead(uint64_t position, RecordHead* head);
  // Whether position is the first record's or a checked record of the
  // chain ends there.
  bool FollowsRecord(uint64_t position);

  // The boundary index of a container opened writable (IndexRecordBoundaries,
  // above): the record starts of
  // the chain from 264 as one walk over the record heads found them at open
  // (up to the first record that fails its checks), with the starts the
  // container has made and removed since. A head nested in another record's
  // data passes every local check (its own sizes, its trailer, the record
  // before it), so only this tells it from a record; without the index
  // (created and read-only containers) every position counts as one.
  bool IsOpenBoundary(uint64_t position) const;
  bool IsRecordBoundary(uint64_t position) const;
  // A record now starts (boundary) or no longer starts at position.
  void SetRecordBoundary(uint64_t position, bool boundary);
  // Writes a free record of size at position: both size words, trailer.
  void WriteFreeRecord(uint64_t position, uint64_t size);
  uint64_t WriteFileRecord(uint64_t position, const RawStoregeData& data, uint64_t recordSize, uint64_t dataSize);
  void UpdateMappedFile(uint64_t sizeToBeAdded);
  void UpdateUnusedRecordFileMapping();
  void TakeOutSpecifiedSizeUnusedRecord(uint64_t size, uint64_t* position, uint64_t* recordSize);

  // The tree. Every operation returns false for a damaged tree.
  // Writes the zero head of the unused-record file and one empty root leaf
  // covering every size.
  void InitializeTree();
  // Reads and checks a node slot: the head (flags, count, range, own and
  // parent positions), then the body (a branch's child positions). A free
  // slot's contents are not checked beyond its flag.
  bool ReadNodeInfo(uint64_t nodePosition, Node* node);
  bool ReadNodeHead(uint64_t nodePosition, Node* node);
  bool ReadNodeBody(Node* node);
  void WriteNodeInfo(const Node* node);
  bool IsNodePosition(uint64_t position) const;
  uint64_t GetEmptyNode();
  bool AddInfo(uint64_t nodePosition, uint64_t size, uint64_t recordPosition);
  bool DivideNode(uint64_t nodePosition, uint64_t* first, uint64_t* second);
  bool DeleteInfo(uint64_t nodePosition, uint64_t size, uint64_t recordPosition);
  bool DeleteNode(uint64_t nodePosition);
  bool MaintainChildNodeRange(uint64_t nodePosition);
  bool FindDataForReuse(uint64_t nodePosition, uint64_t size, uint64_t* sizeOut, uint64_t* positionOut);
  // Walks the tree depth first from nodePosition (0: the root), children in
  // order, skipping the subtrees skip(node) rejects, until leaf(node) returns
  // true. False when no leaf succeeds, or when the walk finds the tree
  // damaged (then marked).
  template <class Skip, class Leaf>
  bool WalkLeaves(uint64_t nodePosition, Skip skip, Leaf leaf);
  // Marks the tree damaged (reported once); returns false.
  bool MarkTreeDamaged(const char* reason);
  // Reports damaged file data found in structure (counted and logged by
  // the library's one corruption report); returns false.
  static bool ReportDamage(const char* structure, const char* reason);

  uint64_t GetNodeNum() const { return m_iNodeNum; }
  void SetNodeNum(uint64_t n) { m_iNodeNum = n; }
  uint64_t GetValidNodeNum() const { return m_iValidNodeNum; }
  void SetValidNodeNum(uint64_t n) { m_iValidNodeNum = n; }
  uint64_t GetRootNodePosition() const { return m_iRootNodePosition; }
  void SetRootNodePosition(uint64_t position) { m_iRootNodePosition = position; }

  // The stored header with fields 72 to 143 set from this container.
  void ComposeStoredHeader(HeaderInfo* header);
  // Hands the three table settings to the position-table manager.
  void PassTableSetting();
  // Fails the open initialisation with code and its log line.
  void FailInitialize(uint32_t code);
  // The save job at path.
  int32_t ContinueSave(const CString& path, SaveState& job, uint32_t deadline);

  UlvTableSettingSink* m_pPositionTableManager = nullptr;
  uint64_t m_iEndPosition = 0;
  bool m_bLocked = false;
  bool m_bOpenedExisting = false;
  uint32_t m_iInitializeResult = 1;
  BaseFileHeaderInfo m_header{};
  uint64_t m_iValidNodeNum = 0;
  uint64_t m_iNodeNum = 0;
  uint64_t m_iRootNodePosition = 0;
  uint64_t m_iEmptyNodeProbeIndex = 0;
  uint64_t m_iRawRootPositionTablePosition = 0;
  uint32_t m_iMaxEntriesPerNode = s_iMaxEntriesPerNode;
  uint32_t m_iMultiFilePositionExtension = 0;
  uint32_t m_iIndexForMultiFilePositionExtension = 0;
  uint32_t m_iFilePositionTableMode = 0;
  bool m_bDirty = false;
  // Set once the tree is found inconsistent; free space is then no longer
  // reused. Sticky: undo never clears it (the damage came from the file).
  bool m_bTreeDamaged = false;
  // The boundary index (see IndexRecordBoundaries): sorted starts found at
  // open, and the changes since.
  bool m_bBoundaryIndex = false;
  std::vector<uint64_t> m_viOpenBoundaries;
  std::set<uint64_t> m_setAddedBoundaries;
  std::set<uint64_t> m_setRemovedBoundaries;
  std::map<CString, SaveState> m_mapSaveJobs;
  // The derived class's files (it owns them), for the format code.
  IWritableFile* m_pBase = nullptr;
  IWritableFile* m_pUnused = nullptr;
  UlvOverlayFile* m_pNodeTable = nullptr;
};

static_assert(sizeof(UlvFastFileContainerBase::BaseFileHeaderInfo) == 176);
static_assert(sizeof(UlvFastFileContainerBase::HeaderInfo) == UlvFastFileContainerBase::s_iHeaderSize);
static_assert(sizeof(UlvFastFileContainerBase::Node) == UlvFastFileContainerBase::s_iNodeSize);

// A container over plain writable files: changes go into the base file.
class ULV_API UlvFastFileContainer : public UlvFastFileContainerBase {
 public:
  UlvFastFileContainer() = default;
  // Opens the container in baseFile; its node table is read on demand from
  // the stored copy, and changes to it are kept in memory. Check
  // IsFailedToInitialize.
  UlvFastFileContainer(UlvSharedPtr<IWritableFile> baseFile, UlvTableSettingSink* positionTableManager);
  // Creates a new container in baseFile with unusedRecordFile for the nodes.
  UlvFastFileContainer(UlvSharedPtr<IWritableFile> baseFile, UlvSharedPtr<IWritableFile> unusedRecordFile,
                       UlvTableSettingSink* positionTableManager);
  UlvFastFileContainer(const UlvFastFileContainer&) = default;
  UlvFastFileContainer& operator=(const UlvFastFileContainer&) = default;
  // Terminate.
  ~UlvFastFileContainer() override;

  UlvSharedPtr<IWritableFile> GetBaseFile() override { return m_pBaseFile; }
  UlvSharedPtr<IWritableFile> GetUnusedRecordFile() override { return m_pUnusedRecordFile; }

 private:
  UlvSharedPtr<IWritableFile> m_pBaseFile;
  UlvSharedPtr<IWritableFile> m_pUnusedRecordFile;
};

// A container over snapshot files, which can take snapshots of itself, undo
// to them, and save itself to new files in time slices.
class ULV_API UlvFastFileContainerForSnapShot : public UlvFastFileContainerBase {
 public:
  UlvFastFileContainerForSnapShot() = default;
  // Opens the container in baseFile; its node table is read on demand from
  // the stored copy, and changes to it are kept in memory. Check
  // IsFailedToInitialize.
  UlvFastFileContainerForSnapShot(UlvSharedPtr<ISnapShotFile> baseFile, UlvTableSettingSink* positionTableManager);
  UlvFastFileContainerForSnapShot(const UlvFastFileContainerForSnapShot&) = default;
  UlvFastFileContainerForSnapShot& operator=(const UlvFastFileContainerForSnapShot&) = default;
  // A snapshot drops its file snapshots and writes nothing; any other
  // container runs Terminate.
  ~UlvFastFileContainerForSnapShot() override;

  UlvSharedPtr<IWritableFile> GetBaseFile() override;
  UlvSharedPtr<IWritableFile> GetUnusedRecordFile() override;

  int32_t Save(const CString& path, uint32_t deadline) { return SaveImpl(path, deadline); }
  bool IsSaveDone(const CString& path) const { return IsSaveDoneImpl(path); }
  void CleanUpSaveFileName(const CString& path) { CleanUpSaveFileNameImpl(path); }

  // A new container, owned by the caller, over snapshots of this
  // container's two files and with a copy of its state; null when a file
  // snapshot cannot be made.
  UlvFastFileContainerForSnapShot* SnapShot();
  // Restores the state of a snapshot taken of this container: 0, 10 the base
  // file's undo failed (or no snapshot), 20 the unused-record file's undo
  // failed.
  int32_t Undo(UlvFastFileContainerForSnapShot* snapShot);
  bool IsSnapShot() const { return m_bSnapShot; }

 private:
  UlvSharedPtr<ISnapShotFile> m_pBaseFile;
  UlvSharedPtr<ISnapShotFile> m_pUnusedRecordFile;
  bool m_bSnapShot = false;
};

}  // namespace ulv
