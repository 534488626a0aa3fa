/*
 * Runs containers over in-memory files and compares the bytes they leave with images spelled out
 * by hand, so the stored format is pinned down offset by offset. A record of n data bytes takes n
 * + 24: two size words, the data and a trailer holding the record's own position. A free record is
 * one whose two sizes are equal. The earlier tests add and free records, then inspect the tree of
 * free records through Peer. The opening tests take the bytes of a finished container from
 * BuildImage, patch them and open them again.
 */
#include "storage/fast_file_container.h"

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <string>
#include <tuple>
#include <vector>

#include "foundation/folders.h"
#include "foundation/log.h"
#include "tests/storage/container_fixture.h"
#include "tests/support/temp_dir.h"

namespace ulv::test {
namespace {

using Container = UlvFastFileContainer;
constexpr uint64_t kFullRange = ~uint64_t{0};

// The host executable's last-write time, as the header stores it.
std::vector<uint32_t> AppTime() {
  uint32_t t[2] = {0, 0};
  UlvGetAppFileLastWriteTime(t, CString());
  return {t[0], t[1]};
}

// Checks the record at position in the base file: both size words, the
// trailer, and (for a used record) the data.
void ExpectRecord(const std::vector<uint8_t>& bytes, uint64_t position, uint64_t r, uint64_t s,
                  const std::vector<uint8_t>* data = nullptr) {
  ASSERT_LE(position + r, bytes.size());
  EXPECT_EQ(LoadU64(bytes, position), r) << "record size at " << position;
  EXPECT_EQ(LoadU64(bytes, position + 8), s) << "data size at " << position;
  // The trailer is the record's last word, not the word after the data. With r = 173 and s = 100
  // the data ends at offset 116, the trailer starts at 165, and the 49 bytes between are slack.
  EXPECT_EQ(LoadU64(bytes, position + r - 8), position) << "trailer at " << position;
  if (data) {
    EXPECT_EQ(std::vector<uint8_t>(bytes.begin() + position + 16, bytes.begin() + position + 16 + s), *data);
  }
}

class ContainerFormatTest : public ContainerTest {};

TEST_F(ContainerFormatTest, AFreshContainerWritesItsHeaderAndOneEmptyRootLeaf) {
  MemFile base = MakeMemFile();
  MemFile unused = MakeMemFile();
  {
    // The inner scope ends the container first, because the header and the node table are looked
    // for in the image it leaves behind.
    Container c(base.Writable(), unused.Writable(), nullptr);
    EXPECT_EQ(c.IsFailedToInitialize(), 0u);
    EXPECT_EQ(Peer::End(c), 264u);
    uint64_t size = 0;
    uint64_t position = 0;
    EXPECT_FALSE(Peer::FindDataForReuse(c, 0, &size, &position));
  }
  // Both files were mapped for 1024 bytes; the node table (the whole
  // unused-record file) follows the empty record area.
  std::vector<uint8_t> expected(264 + 1024, 0);
  // Header offsets count from file position 8, so 8 + 20 below is header offset 20, and 8 + 256 =
  // 264 is where the records start.
  for (int i = 0; i < 8; ++i) expected[8 + i] = 0x14;
  for (int i = 0; i < 8; ++i) expected[16 + i] = 0xB0;
  StoreU32(expected, 8 + 20, 100);
  StoreU32(expected, 8 + 28, 0x01020408);
  StoreU64(expected, 8 + 32, 0x0102040810111214ull);
  StoreU32(expected, 8 + 40, 0x3FB504F3);
  StoreU64(expected, 8 + 48, 0x7530BD06CA8E49A6ull);
  StoreU32(expected, 8 + 56, 7);
  StoreU32(expected, 8 + 60, AppTime()[0]);
  StoreU32(expected, 8 + 64, AppTime()[1]);
  StoreU64(expected, kEndAt, 264);
  StoreU64(expected, kTableSizeAt, 1024);
  StoreU64(expected, kValidNodesAt, 1);
  StoreU64(expected, kNodesAt, 1);
  StoreU64(expected, kRootAt, 8);
  StoreU32(expected, 8 + 128, 20);
  // Node positions are relative to the node table, so the root at 8 lands at 264 + 8 = 272 once
  // the table is stored behind the records.
  const uint64_t root = 264 + 8;
  expected[root] = 1;
  StoreU64(expected, root + 16, kFullRange);
  StoreU64(expected, root + 32, 8);
  EXPECT_EQ(base.Bytes(), expected);
}

// The record takes 100 + 24 = 124 bytes and moves the end from 264 to 388. Freeing it leaves the
// end alone and enters the record in the tree, from where a request of the same size takes it back
// without growing the file.
TEST_F(ContainerFormatTest, AddFileAppendsAndReusesAFreedRecord) {
  MemFile base = MakeMemFile();
  MemFile unused = MakeMemFile();
  Container c(base.Writable(), unused.Writable(), nullptr);
  const std::vector<uint8_t> data = Data(100);
  EXPECT_EQ(Add(c, 100), 264u);
  EXPECT_EQ(Peer::End(c), 388u);
  ExpectRecord(base.Bytes(), 264, 124, 100, &data);
  EXPECT_EQ(ReadRecord(c, 264), data);

  EXPECT_TRUE(c.RemoveFile(264));
  EXPECT_EQ(Peer::End(c), 388u);
  // Freeing sets the data size to the record size. A used record has at most r - 24 data bytes, so
  // the equality marks a free one.
  ExpectRecord(base.Bytes(), 264, 124, 124);
  EXPECT_TRUE(c.GetStoregeUnit(264).IsEmpty());
  uint64_t size = 0;
  uint64_t position = 0;
  ASSERT_TRUE(Peer::FindDataForReuse(c, 124, &size, &position));
  EXPECT_EQ(size, 124u);
  EXPECT_EQ(position, 264u);

  EXPECT_EQ(Add(c, 100, 9), 264u);
  EXPECT_EQ(Peer::End(c), 388u);
  EXPECT_EQ(ReadRecord(c, 264), Data(100, 9));
}

TEST_F(ContainerFormatTest, RecordsWithAZeroTailStoreZerosAfterTheirData) {
  MemFile base = MakeMemFile();
  MemFile unused = MakeMemFile();
  Container c(base.Writable(), unused.Writable(), nullptr);
  const std::vector<uint8_t> data = Data(10);
  const uint64_t position = c.AddFile(UlvFastFileContainerBase::RawStoregeData(data.data(), 16, 6));
  std::vector<uint8_t> expected = data;
  expected.resize(16, 0);
  EXPECT_EQ(ReadRecord(c, position), expected);
  // The tail never exceeds the size.
  EXPECT_EQ(UlvFastFileContainerBase::RawStoregeData(data.data(), 4, 9).GetZeroTail(), 4u);
}

// A then B joins the freed record to a free one before it, B then A to one after it, and freeing B
// last joins both sides at once. In that row A at 264, B at 388 and C at 472 become one record of
// 282 bytes at 264.
TEST_F(ContainerFormatTest, FreedNeighboursMergeIntoOneFreeRecord) {
  // Records A(124) B(84) C(74) K(34); the rows free some of A, B, C in the
  // order given and expect one free record from A or B onwards.
  struct Row {
    const char* name;
    std::vector<int> frees;
    int start;
    uint64_t size;
  };
  const Row rows[] = {
      {"A then B", {0, 1}, 0, 124 + 84},
      {"B then A", {1, 0}, 0, 124 + 84},
      {"B then C", {1, 2}, 1, 84 + 74},
      {"A, C, then B between", {0, 2, 1}, 0, 124 + 84 + 74},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    MemFile base = MakeMemFile();
    MemFile unused = MakeMemFile();
    Container c(base.Writable(), unused.Writable(), nullptr);
    const uint64_t at[3] = {Add(c, 100), Add(c, 60), Add(c, 50)};
    Add(c, 10);
    for (const int i : row.frees) EXPECT_TRUE(c.RemoveFile(at[i]));
    ExpectRecord(base.Bytes(), at[row.start], row.size, row.size);
    const Node root = Peer::ReadNode(c, Peer::Root(c));
    // The entries of the swallowed records must be gone from the tree. One left behind would offer
    // bytes in the middle of the merged record for reuse.
    ASSERT_EQ(root.m_iCount, 1u);
    EXPECT_EQ(root.EntrySize(0), row.size);
    EXPECT_EQ(root.EntryPosition(0), at[row.start]);
  }
}

// The positions cover the leading bytes (0), the last header byte (263), a record already free
// (a), the inside of a record (a + 8), the end of the record area, and a value where adding an
// offset wraps around.
TEST_F(ContainerFormatTest, FreeingAnythingButAUsedRecordIsRefused) {
  MemFile base = MakeMemFile();
  MemFile unused = MakeMemFile();
  Container c(base.Writable(), unused.Writable(), nullptr);
  const uint64_t a = Add(c, 100);
  Add(c, 10);
  EXPECT_TRUE(c.RemoveFile(a));
  const std::vector<uint8_t> before = base.Bytes();
  for (const uint64_t position : {uint64_t{0}, uint64_t{263}, a, a + 8, Peer::End(c), ~uint64_t{0}}) {
    EXPECT_FALSE(c.RemoveFile(position)) << position;
    EXPECT_TRUE(c.GetStoregeUnit(position).IsEmpty()) << position;
  }
  EXPECT_EQ(base.Bytes(), before);
  EXPECT_FALSE(Peer::TreeDamaged(c));
}

TEST_F(ContainerFormatTest, ACopySharesTheFilesAndCopiesTheState) {
  MemFile base = MakeMemFile();
  MemFile unused = MakeMemFile();
  // On the heap so that it can be deleted before the copies are read. They must go on working
  // after the container they came from is gone.
  auto* c = new Container(base.Writable(), unused.Writable(), nullptr);
  const uint64_t a = Add(*c, 100, 2);
  Container copy(*c);
  Container assigned;
  assigned = *c;
  delete c;
  EXPECT_EQ(copy.GetBaseFile().Get(), base.Writable().Get());
  EXPECT_EQ(ReadRecord(copy, a), Data(100, 2));
  EXPECT_EQ(ReadRecord(assigned, a), Data(100, 2));
  EXPECT_EQ(Peer::End(assigned), 388u);
}

// A container whose records A0 K0 A1 K1 ... have distinct sizes 124 + 10 i
// for the A's, kept apart by the K's so that freeing them merges nothing.
struct Spread {
  Spread() : c(base.Writable(), unused.Writable(), nullptr) {}
  void Make(int n) {
    for (int i = 0; i < n; ++i) {
      a.push_back(Add(c, 100 + 10 * i));
      Add(c, 10);
    }
  }
  // Both files must be declared before c, because members are initialised in this order and c is
  // built from them. Destruction runs the other way, so c ends while its files still exist.
  MemFile base = MakeMemFile();
  MemFile unused = MakeMemFile();
  Container c;
  std::vector<uint64_t> a;
};

// A leaf holds 20 entries. One more splits the root into two new leaves, while the root keeps its
// position 8 and becomes their parent, so the stored root position need not change.
TEST_F(ContainerFormatTest, TheTwentyFirstFreeRecordSplitsTheRootLeaf) {
  Spread s;
  s.Make(21);
  for (int i = 0; i < 20; ++i) s.c.RemoveFile(s.a[i]);
  EXPECT_EQ(Peer::ValidNodes(s.c), 1u);
  EXPECT_EQ(Peer::ReadNode(s.c, 8).m_iCount, 20u);

  s.c.RemoveFile(s.a[20]);
  EXPECT_EQ(Peer::ValidNodes(s.c), 3u);
  EXPECT_EQ(Peer::Nodes(s.c), 3u);
  const Node root = Peer::ReadNode(s.c, 8);
  ASSERT_EQ(root.m_bBranch, 1u);
  ASSERT_EQ(root.m_iCount, 2u);
  EXPECT_EQ(root.m_iUpper, kFullRange);
  const Node low = Peer::ReadNode(s.c, root.Child(0));
  const Node high = Peer::ReadNode(s.c, root.Child(1));
  // The halves split at the tenth size; the new, larger entry joins the
  // second.
  const uint64_t boundary = 124 + 10 * 9;
  // Size 214 is the last entry of the lower leaf and also the lower bound of the upper one. A
  // range therefore leaves out its lower bound and includes its upper bound.
  EXPECT_EQ(std::make_tuple(low.m_iCount, low.m_iLower, low.m_iUpper, low.m_iParent),
            std::make_tuple(uint8_t{10}, uint64_t{0}, boundary, uint64_t{8}));
  EXPECT_EQ(std::make_tuple(high.m_iCount, high.m_iLower, high.m_iUpper, high.m_iParent),
            std::make_tuple(uint8_t{11}, boundary, kFullRange, uint64_t{8}));
  EXPECT_EQ(high.EntrySize(10), 124u + 10 * 20);
  for (uint32_t i = 0; i < 10; ++i) EXPECT_EQ(low.EntryPosition(i), s.a[i]);
}

// The 21 free records give the split tree of the test before. Exact requests then empty the lower
// leaf entry by entry. When it goes, its neighbour must take over its range, or sizes up to 214
// would belong to no leaf.
TEST_F(ContainerFormatTest, EmptyingALeafGivesItsRangeToItsNeighbourAndFreesItsSlot) {
  Spread s;
  s.Make(21);
  for (const uint64_t a : s.a) s.c.RemoveFile(a);
  // Reuse the ten records of the first leaf exactly.
  for (int i = 0; i < 10; ++i) EXPECT_EQ(Add(s.c, 100 + 10 * i, 5), s.a[i]);
  EXPECT_EQ(Peer::ValidNodes(s.c), 2u);
  const Node root = Peer::ReadNode(s.c, 8);
  ASSERT_EQ(root.m_iCount, 1u);
  const Node only = Peer::ReadNode(s.c, root.Child(0));
  EXPECT_EQ(only.m_iLower, 0u);
  EXPECT_EQ(only.m_iUpper, kFullRange);
  EXPECT_EQ(only.m_iCount, 11u);
  EXPECT_EQ(Peer::ReadNode(s.c, 8 + 360).m_bInUse, 0u);

  // Emptying the last leaf frees it and leaves the root an empty leaf.
  for (int i = 10; i < 21; ++i) EXPECT_EQ(Add(s.c, 100 + 10 * i, 5), s.a[i]);
  const Node emptyRoot = Peer::ReadNode(s.c, 8);
  EXPECT_EQ(std::make_tuple(emptyRoot.m_bInUse, emptyRoot.m_bBranch, emptyRoot.m_iCount),
            std::make_tuple(uint8_t{1}, uint8_t{0}, uint8_t{0}));
  EXPECT_EQ(Peer::ValidNodes(s.c), 1u);
  EXPECT_FALSE(Peer::TreeDamaged(s.c));
}

// Both records take 124 bytes, so size alone cannot choose between them, and the one freed later
// is found first. The small records in between keep the two from merging.
TEST_F(ContainerFormatTest, FreeRecordsOfEqualSizeComeBackLastInFirstOut) {
  MemFile base = MakeMemFile();
  MemFile unused = MakeMemFile();
  Container c(base.Writable(), unused.Writable(), nullptr);
  const uint64_t first = Add(c, 100);
  Add(c, 10);
  const uint64_t second = Add(c, 100);
  Add(c, 10);
  c.RemoveFile(first);
  c.RemoveFile(second);
  EXPECT_EQ(Add(c, 100), second);
  EXPECT_EQ(Add(c, 100), first);
}

// The request needs 124 bytes. A free record of 173 leaves 49, which stay inside the reused
// record. One of 174 leaves 50, which become a free record of their own.
TEST_F(ContainerFormatTest, ASurplusOf49BytesStaysAsSlackAnd50IsSplitOff) {
  for (const uint64_t surplus : {49u, 50u}) {
    SCOPED_TRACE(surplus);
    MemFile base = MakeMemFile();
    MemFile unused = MakeMemFile();
    Container c(base.Writable(), unused.Writable(), nullptr);
    const uint64_t at = Add(c, 100 + surplus);
    Add(c, 10);
    c.RemoveFile(at);
    const std::vector<uint8_t> data = Data(100, 3);
    EXPECT_EQ(Add(c, 100, 3), at);
    if (surplus == 49) {
      ExpectRecord(base.Bytes(), at, 124 + 49, 100, &data);
      EXPECT_EQ(Peer::ReadNode(c, 8).m_iCount, 0u);
    } else {
      ExpectRecord(base.Bytes(), at, 124, 100, &data);
      ExpectRecord(base.Bytes(), at + 124, 50, 50);
      uint64_t size = 0;
      uint64_t position = 0;
      ASSERT_TRUE(Peer::FindDataForReuse(c, 1, &size, &position));
      EXPECT_EQ(std::make_pair(size, position), std::make_pair(uint64_t{50}, at + 124));
    }
    EXPECT_EQ(ReadRecord(c, at), data);
  }
}

// Slot 27 is the last of the ten probes, so it is found and taken. Slot 5 lies between the probes
// 4 and 6, so the search gives up and a slot is added behind the others at 8 + 360 * 100 = 36008,
// although a free one exists.
TEST_F(ContainerFormatTest, AnEmptySlotIsReusedOnlyWhenOneOfTenProbesLandsOnIt) {
  // 100 slots, all in use but one; from probe index 0 the probes visit
  // 1, 2, 3, 4, 6, 8, 11, 15, 20, 27.
  struct Row {
    uint64_t freeSlot;
    uint64_t expected;
  };
  for (const Row row : {Row{27, 8 + 360 * 27}, Row{5, 8 + 360 * 100}}) {
    SCOPED_TRACE(row.freeSlot);
    MemFile base = MakeMemFile();
    MemFile unused = MakeMemFile();
    Container c(base.Writable(), unused.Writable(), nullptr);
    for (uint64_t i = 1; i < 100; ++i) {
      const uint8_t inUse = i == row.freeSlot ? 0 : 1;
      unused.file->Write(8 + 360 * i, &inUse, 1);
    }
    // The counters say 100 slots, 99 of them in use, probing from index 0. A reused slot raises
    // only the second number, an appended one raises both.
    Peer::SetCounters(c, 100, 99, 0);
    EXPECT_EQ(Peer::GetEmptyNode(c), row.expected);
    EXPECT_EQ(Peer::ValidNodes(c), 100u);
    EXPECT_EQ(Peer::Nodes(c), row.expected == 8 + 360 * 100 ? 101u : 100u);
  }
}

// Here a is 124 bytes at 264, the separator 34 bytes at 388, and b 74 bytes at 422. The start is
// an output too: it moves from 0 to the free record that was used, so a further call can continue
// from there.
TEST_F(ContainerFormatTest, MoveToSmallestPositionFillsTheFirstFreeRecordThatHoldsTheBlock) {
  MemFile base = MakeMemFile();
  MemFile unused = MakeMemFile();
  Container c(base.Writable(), unused.Writable(), nullptr);
  const uint64_t a = Add(c, 100);
  Add(c, 10);
  const uint64_t b = Add(c, 50, 4);
  c.RemoveFile(a);
  uint64_t start = 0;
  EXPECT_EQ(c.MoveToSmallestPosition(b, start), a);
  EXPECT_EQ(start, a);
  EXPECT_EQ(ReadRecord(c, a), Data(50, 4));
  // 124 bytes held a 74-byte record: the 50 left over are split off.
  ExpectRecord(base.Bytes(), a, 74, 50);
  ExpectRecord(base.Bytes(), a + 74, 50, 50);
  // A free record is not moved.
  EXPECT_EQ(c.MoveToSmallestPosition(a + 74, start), a + 74);

  // From a start past every free record the block is stored again by
  // AddFile, whose position is the result.
  const uint64_t d = Add(c, 200, 6);
  const uint64_t endBefore = Peer::End(c);
  uint64_t late = endBefore;
  const uint64_t moved = c.MoveToSmallestPosition(d, late);
  EXPECT_NE(moved, 0u);
  EXPECT_EQ(late, endBefore);
  EXPECT_EQ(ReadRecord(c, moved), Data(200, 6));
}

TEST_F(ContainerFormatTest, DumpBlockInfoWritesTheHeadRecordsAndTreeCounts) {
  MemFile base = MakeMemFile();
  MemFile unused = MakeMemFile();
  Container c(base.Writable(), unused.Writable(), nullptr);
  const uint64_t a = Add(c, 100);
  Add(c, 50);
  c.RemoveFile(a);
  const std::string path = WorkDir().File("dump.txt");
  // The entry for 1 is stale on purpose. The dump must clear the map before filling it, or the
  // comparison finds a third entry.
  std::map<uint64_t, bool> used = {{1, true}};
  ASSERT_TRUE(c.DumpBlockInfo(CString(path), used));
  EXPECT_EQ(used, (std::map<uint64_t, bool>{{264, false}, {388, true}}));

  // Prints the bytes from low to high, as they lie in the file: 100 becomes 64000000.
  auto hex = [](uint32_t v) {
    char text[9];
    std::snprintf(text, sizeof(text), "%02x%02x%02x%02x", v & 0xFF, (v >> 8) & 0xFF, (v >> 16) & 0xFF, v >> 24);
    return std::string(text);
  };
  const std::string zeros = "0000000000000000 0000000000000000 0000000000000000 0000000000000000 \n";
  std::string expected;
  expected += "MainFileBlockInfo\n";
  expected += "dummy(0-7) : 0000000000000000\n";
  expected += "header(  8- 39) : 1414141414141414 b0b0b0b0b0b0b0b0 0000000064000000 0000000008040201 \n";
  expected += "header( 40- 71) : 1412111008040201 f304b53f00000000 a6498eca06bd3075 07000000";
  expected += hex(AppTime()[0]);
  expected += " \nheader( 72-103) : ";
  expected += hex(AppTime()[1]);
  expected += "00000000 0000000000000000 0000000000000000 0000000000000000 \n";
  for (const char* row : {"104-135", "136-167", "168-199", "200-231", "232-263"}) {
    expected += "header(";
    expected += row;
    expected += ") : ";
    expected += zeros;
  }
  expected +=
      "Position\tRecordSize\tFileSize\tUsedOrNot\n"
      "264\t124\t124\tNOT used\n"
      "388\t74\t50\tused\n"
      "ValidBlockNum = 1\n"
      "DeletedBlockNum = 1\n"
      "UnusedRecordFileInfo\n"
      "iCheckedNode = 1\n"
      "ValidNodeNum = 1\n"
      "iFileInUnusedRecordFile = 1\n";
  EXPECT_EQ(ReadTextFile(path), expected);
  EXPECT_FALSE(c.DumpBlockInfo(CString(), used));
}

// --- Opening ---------------------------------------------------------------------

class ContainerOpenTest : public ContainerTest {};

// The settings the container hands to its position-table manager.
class RecordingSink : public UlvTableSettingSink {
 public:
  void SetTableSetting(uint32_t extension, uint32_t index, uint32_t mode) override {
    calls.push_back({extension, index, mode});
  }
  std::vector<std::vector<uint32_t>> calls;
};

// Code 10 stands for a file too short for its header, code 20 for a header whose contents are
// refused. 263 bytes are the 8 leading ones and 255 of the header's 256, one short.
TEST_F(ContainerOpenTest, OpeningFailsWithACodeAndALogLine) {
  const std::vector<uint8_t> image = BuildImage();
  struct Row {
    const char* name;
    std::function<void(std::vector<uint8_t>&)> patch;
    uint32_t code;
  };
  const Row rows[] = {
      {"header shorter than 256 bytes", [](std::vector<uint8_t>& b) { b.resize(263); }, 10},
      {"foreign product", [](std::vector<uint8_t>& b) { StoreU32(b, 8 + 56, 2); }, 20},
      {"release the check refuses", [](std::vector<uint8_t>& b) { StoreU32(b, 8 + 20, 101); }, 20},
      {"check integer", [](std::vector<uint8_t>& b) { StoreU32(b, 8 + 28, 0x01020409); }, 20},
      {"check double", [](std::vector<uint8_t>& b) { b[8 + 48] ^= 1; }, 20},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    std::vector<uint8_t> bytes = image;
    row.patch(bytes);
    MemFile base = MakeMemFile(bytes);
    { Container c(base.Writable(), nullptr); EXPECT_EQ(c.IsFailedToInitialize(), row.code); }
    // The container is already destroyed here, so the check covers its closing as well as its
    // opening.
    EXPECT_EQ(base.Bytes(), bytes) << "a failed container writes nothing";
    const std::string log = ReadTextFile(GetLogFilePath().GetString());
    CString line;
    line.Format(",%u,failed in UlvFastFileContainerBase::Initialize()\n", row.code);
    EXPECT_NE(log.find(line.str()), std::string::npos) << log;
  }
}

// The 0x13 bytes mark the older format. Unlike the 0x14 file in the next test, its header is kept
// in memory exactly as stored, release 50 included, and its records can still be read.
TEST_F(ContainerOpenTest, APreviousFormatFileOpensWithItsHeaderUntouched) {
  std::vector<uint8_t> bytes = BuildImage([](Container& c) { Add(c, 100); });
  std::memset(bytes.data() + 8, 0x13, 8);
  StoreU32(bytes, 8 + 20, 50);
  MemFile base = MakeMemFile(bytes);
  Container c(base.Writable(), nullptr);
  ASSERT_EQ(c.IsFailedToInitialize(), 0u);
  EXPECT_EQ(std::memcmp(&c.GetHeaderInfo(), bytes.data() + 8, 176), 0);
  EXPECT_EQ(ReadRecord(c, 264), Data(100));
}

// The file carries release 50 while the running release is 100. Memory holds both numbers, the
// stored one as m_iFirstReleaseVersion, but closing without a change must leave the old number in
// the file.
TEST_F(ContainerOpenTest, OpeningUpdatesTheInMemoryHeaderOnly) {
  std::vector<uint8_t> bytes = BuildImage();
  StoreU32(bytes, 8 + 16, 9);
  StoreU32(bytes, 8 + 20, 50);
  MemFile base = MakeMemFile(bytes);
  {
    Container c(base.Writable(), nullptr);
    ASSERT_EQ(c.IsFailedToInitialize(), 0u);
    const UlvFastFileContainerBase::BaseFileHeaderInfo& h = c.GetHeaderInfo();
    EXPECT_EQ(std::vector<uint8_t>(h.m_abFirstVersion, h.m_abFirstVersion + 8), std::vector<uint8_t>(8, 0x14));
    EXPECT_EQ(h.m_iFirstReserved16, 9u);
    EXPECT_EQ(h.m_iFirstReleaseVersion, 50u);
    EXPECT_EQ(h.m_iReleaseVersion, 100u);
    EXPECT_EQ(h.m_iFirstProductId, 7u);
    EXPECT_EQ(std::vector<uint32_t>(h.m_aiLastUpdateTime, h.m_aiLastUpdateTime + 2), AppTime());
  }
  EXPECT_EQ(base.Bytes(), bytes);
}

TEST_F(ContainerOpenTest, AnUnchangedContainerStaysByteIdenticalAndASettingRewritesTheHeader) {
  RecordingSink sink;
  const std::vector<uint8_t> image = BuildImage([](Container& c) {
    const uint64_t a = Add(c, 100);
    Add(c, 30);
    Add(c, 300);
    c.RemoveFile(a);
    c.SetMultiFilePositionExtension(5);
    c.SetIndexForMultiFilePositionExtension(6);
    c.SetRawRootPositionTablePosition(264);
  });
  MemFile base = MakeMemFile(image);
  { Container c(base.Writable(), &sink); }
  EXPECT_EQ(base.Bytes(), image);
  EXPECT_EQ(sink.calls, (std::vector<std::vector<uint32_t>>{{5, 6, 0}}));

  {
    Container c(base.Writable(), &sink);
    EXPECT_EQ(c.GetRawRootPositionTablePosition(), 264u);
    c.SetFilePositionTableMode(3);
  }
  std::vector<uint8_t> expected = image;
  // The mode is four bytes at header offset 140. Nothing else may differ after this close, neither
  // the records nor the tree stored behind them.
  StoreU32(expected, 8 + 140, 3);
  EXPECT_EQ(base.Bytes(), expected);
}

// Freeing every second record keeps used ones between the free ones, so nothing merges and 15 tree
// entries must survive the reopening. The fill value i ties each record to its own data.
TEST_F(ContainerOpenTest, AReopenedContainerKeepsItsRecordsAndTree) {
  std::vector<uint64_t> at;
  const std::vector<uint8_t> image = BuildImage([&](Container& c) {
    for (int i = 0; i < 30; ++i) at.push_back(Add(c, 40 + 3 * i, static_cast<uint8_t>(i)));
    for (int i = 0; i < 30; i += 2) c.RemoveFile(at[i]);
  });
  MemFile base = MakeMemFile(image);
  Container c(base.Writable(), nullptr);
  ASSERT_EQ(c.IsFailedToInitialize(), 0u);
  for (int i = 1; i < 30; i += 2) EXPECT_EQ(ReadRecord(c, at[i]), Data(40 + 3 * i, static_cast<uint8_t>(i)));
  // The largest freed record is reused, not appended.
  const uint64_t end = Peer::End(c);
  // This needs 124 + 24 = 148 bytes. The next largest free record, from i = 26, has only 142, so
  // at[28] is the one that fits.
  EXPECT_EQ(Add(c, 40 + 3 * 28), at[28]);
  EXPECT_EQ(Peer::End(c), end);
}

}  // namespace
}  // namespace ulv::test
