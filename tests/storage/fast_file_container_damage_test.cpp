// Damaged containers: each row patches a sound image at computed offsets and
// expects a clean failure: a refused open with its code, or a container that
// stops trusting the damaged part (no reuse of free space, refused record
// positions) and still stores, reads, moves, dumps and ends without a fault.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "foundation/corruption.h"
#include "storage/compressed_file.h"
#include "storage/fast_file_container.h"
#include "storage/file_cache.h"
#include "tests/storage/container_fixture.h"
#include "tests/support/wrapped_container.h"

namespace ulv::test {
namespace {

// The sound image: records A(124) K(34) B(224) K(34) C(64) at 264, 388, 422,
// 646, 680; A and B freed, so the root leaf holds {124, 264} and {224, 422}.
constexpr uint64_t kA = 264;
constexpr uint64_t kK = 388;
constexpr uint64_t kB = 422;
constexpr uint64_t kC = 680;

std::vector<uint8_t> SoundImage() {
  return BuildImage([](UlvFastFileContainer& c) {
    Add(c, 100);
    Add(c, 10);
    Add(c, 200);
    Add(c, 10);
    Add(c, 40);
    c.RemoveFile(kA);
    c.RemoveFile(kB);
  });
}

// Offsets inside the stored node table.
uint64_t TableAt(const std::vector<uint8_t>& b) { return LoadU64(b, kEndAt); }
uint64_t RootAt(const std::vector<uint8_t>& b) { return TableAt(b) + 8; }

// Appends a node slot to the stored table (the table has room: it was
// mapped larger) and counts it.
uint64_t AppendSlot(std::vector<uint8_t>& b, const Node& node) {
  const uint64_t nodes = LoadU64(b, kNodesAt);
  const uint64_t position = 8 + 360 * nodes;
  std::memcpy(b.data() + TableAt(b) + position, &node, sizeof(node));
  StoreU64(b, kNodesAt, nodes + 1);
  StoreU64(b, kValidNodesAt, LoadU64(b, kValidNodesAt) + 1);
  return position;
}

Node ReadStoredNode(const std::vector<uint8_t>& b, uint64_t position) {
  Node node;
  std::memcpy(&node, b.data() + TableAt(b) + position, sizeof(node));
  return node;
}

void WriteStoredNode(std::vector<uint8_t>& b, const Node& node, uint64_t position) {
  std::memcpy(b.data() + TableAt(b) + position, &node, sizeof(node));
}

// Makes the root a branch over one leaf (the old root's entries) and lets
// edit change the two nodes.
void MakeTwoLevels(std::vector<uint8_t>& b, const std::function<void(Node& root, Node& leaf)>& edit) {
  Node root = ReadStoredNode(b, 8);
  Node leaf = root;
  const uint64_t leafAt = 8 + 360 * LoadU64(b, kNodesAt);
  leaf.m_iSelf = leafAt;
  leaf.m_iParent = 8;
  root.m_bBranch = 1;
  root.m_iCount = 1;
  std::memset(root.m_aiData, 0, sizeof(root.m_aiData));
  root.m_aiData[0] = leafAt;
  edit(root, leaf);
  AppendSlot(b, leaf);
  WriteStoredNode(b, root, 8);
}

enum class Expect {
  kRefused,     // the open fails with the row's code
  kNoReuse,     // opens; the tree is found damaged and records are appended
  kSoundTree,   // opens; the tree is sound (damaged records are refused)
  kNoChain,     // opens; the first record fails, so no record is a record of
                // the chain: none is served, freed or reused, none appended
};

struct DamageRow {
  const char* name;
  std::function<void(std::vector<uint8_t>&)> patch;
  Expect expect;
  uint32_t code = 0;
  // Record C (at 680) is damaged and must be refused.
  bool badC = false;
};

const DamageRow kRows[] = {
    {"end below the first record", [](auto& b) { StoreU64(b, kEndAt, 100); }, Expect::kRefused, 30},
    {"end beyond the file", [](auto& b) { StoreU64(b, kEndAt, b.size() + 1); }, Expect::kRefused, 30},
    {"huge node table", [](auto& b) { StoreU64(b, kTableSizeAt, uint64_t{1} << 62); }, Expect::kRefused, 30},
    {"node table one byte beyond the file",
     [](auto& b) { StoreU64(b, kTableSizeAt, b.size() - LoadU64(b, kEndAt) + 1); }, Expect::kRefused, 30},
    {"node count 0", [](auto& b) { StoreU64(b, kNodesAt, 0); }, Expect::kRefused, 30},
    {"node count beyond the table", [](auto& b) { StoreU64(b, kNodesAt, 1000000); }, Expect::kRefused, 30},
    {"valid count above node count", [](auto& b) { StoreU64(b, kValidNodesAt, 2); }, Expect::kRefused, 30},
    {"root not a slot", [](auto& b) { StoreU64(b, kRootAt, 9); }, Expect::kRefused, 30},
    {"root outside the table", [](auto& b) { StoreU64(b, kRootAt, 8 + 360); }, Expect::kRefused, 30},
    {"probe outside the table", [](auto& b) { StoreU64(b, kProbeAt, 1); }, Expect::kRefused, 30},

    {"entry count 21", [](auto& b) { b[RootAt(b) + 2] = 21; }, Expect::kNoReuse},
    {"entry count 255", [](auto& b) { b[RootAt(b) + 2] = 255; }, Expect::kNoReuse},
    {"in-use flag 2", [](auto& b) { b[RootAt(b)] = 2; }, Expect::kNoReuse},
    {"root slot free", [](auto& b) { b[RootAt(b)] = 0; }, Expect::kNoReuse},
    {"branch flag 2", [](auto& b) { b[RootAt(b) + 1] = 2; }, Expect::kNoReuse},
    {"lower bound above upper", [](auto& b) { StoreU64(b, RootAt(b) + 8, 1000); StoreU64(b, RootAt(b) + 16, 10); },
     Expect::kNoReuse},
    {"own position wrong", [](auto& b) { StoreU64(b, RootAt(b) + 32, 368); }, Expect::kNoReuse},
    {"root names a parent", [](auto& b) { StoreU64(b, RootAt(b) + 24, 8); }, Expect::kNoReuse},
    {"child is the root itself",
     [](auto& b) { MakeTwoLevels(b, [](Node& root, Node&) { root.m_aiData[0] = 8; }); }, Expect::kNoReuse},
    {"child points back to the root",
     [](auto& b) {
       MakeTwoLevels(b, [](Node&, Node& leaf) {
         leaf.m_bBranch = 1;
         leaf.m_iCount = 1;
         leaf.m_aiData[0] = 8;
       });
     },
     Expect::kNoReuse},
    {"child listed twenty times",
     [](auto& b) {
       MakeTwoLevels(b, [](Node& root, Node& leaf) {
         leaf.m_iCount = 0;
         root.m_iCount = 20;
         for (int i = 1; i < 20; ++i) root.m_aiData[i] = root.m_aiData[0];
       });
     },
     Expect::kNoReuse},
    {"child outside the table",
     [](auto& b) { MakeTwoLevels(b, [](Node& root, Node&) { root.m_aiData[0] = 8 + 360 * 50; }); },
     Expect::kNoReuse},
    {"entry names a used record",
     [](auto& b) { StoreU64(b, RootAt(b) + 40 + 8, kK); StoreU64(b, RootAt(b) + 40, 124); }, Expect::kNoReuse},
    {"entry size disagrees with the record", [](auto& b) { StoreU64(b, RootAt(b) + 40, 130); }, Expect::kNoReuse},
    {"first record with a bad trailer", [](auto& b) { StoreU64(b, kA + 124 - 8, 999); }, Expect::kNoChain},


    {"used record with data above its size", [](auto& b) { StoreU64(b, kC + 8, 41); }, Expect::kSoundTree, 0, true},
    {"used record of size 0", [](auto& b) { StoreU64(b, kC, 0); }, Expect::kSoundTree, 0, true},
    {"used record past the end", [](auto& b) { StoreU64(b, kC, 1u << 30); }, Expect::kSoundTree, 0, true},
    {"used record with a bad trailer", [](auto& b) { StoreU64(b, kC + 64 - 8, kK); }, Expect::kSoundTree, 0, true},
    {"record linked to a wrong predecessor", [](auto& b) { StoreU64(b, kC - 8, kK); }, Expect::kSoundTree, 0, true},
    {"maximum entries per node 50", [](auto& b) { StoreU32(b, 8 + 128, 50); }, Expect::kSoundTree},
};

class ContainerDamageTest : public ContainerTest {};

TEST_F(ContainerDamageTest, EveryDamagedContainerFailsCleanly) {
  const std::vector<uint8_t> sound = SoundImage();
  ASSERT_EQ(LoadU64(sound, RootAt(sound) + 40 + 8), kA);
  for (const DamageRow& row : kRows) {
    SCOPED_TRACE(row.name);
    std::vector<uint8_t> bytes = sound;
    row.patch(bytes);
    MemFile base = MakeMemFile(bytes);
    const uint64_t reports = UlvGetCorruptionCount();
    if (row.expect == Expect::kRefused) {
      {
        UlvFastFileContainer c(base.Writable(), nullptr);
        EXPECT_EQ(c.IsFailedToInitialize(), row.code);
        EXPECT_EQ(Add(c, 100), 0u) << "a failed container stores nothing";
        EXPECT_FALSE(c.RemoveFile(kK));
      }
      EXPECT_EQ(base.Bytes(), bytes) << "a failed container writes nothing";
      EXPECT_GT(UlvGetCorruptionCount(), reports);
      continue;
    }
    UlvFastFileContainer c(base.Writable(), nullptr);
    ASSERT_EQ(c.IsFailedToInitialize(), 0u);
    const uint64_t end = Peer::End(c);
    if (row.expect == Expect::kNoChain) {
      EXPECT_EQ(Add(c, 100, 5), 0u);
      for (const uint64_t position : {kA, kK, kB, kC}) {
        EXPECT_TRUE(c.GetStoregeUnit(position).IsEmpty()) << position;
        EXPECT_FALSE(c.RemoveFile(position)) << position;
      }
      continue;
    }
    // A record that fits A exactly: reused from the sound tree, appended
    // from a damaged one.
    const uint64_t added = Add(c, 100, 5);
    EXPECT_EQ(added, row.expect == Expect::kNoReuse ? end : kA);
    EXPECT_EQ(Peer::TreeDamaged(c), row.expect == Expect::kNoReuse);
    if (row.expect == Expect::kNoReuse) {
      EXPECT_EQ(UlvGetLastCorruption().rfind("unused-record tree: ", 0), 0u) << UlvGetLastCorruption();
    }
    EXPECT_EQ(ReadRecord(c, added), Data(100, 5));
    if (row.badC) {
      EXPECT_TRUE(c.GetStoregeUnit(kC).IsEmpty());
      EXPECT_FALSE(c.RemoveFile(kC));
      uint64_t start = 0;
      EXPECT_EQ(c.MoveToSmallestPosition(kC, start), kC);
      EXPECT_EQ(start, 0u);
    } else {
      EXPECT_EQ(ReadRecord(c, kC), Data(40));
    }
    // A record is freed once; a position inside a free record is never a
    // record, whatever stale head it holds.
    EXPECT_TRUE(c.RemoveFile(kK));
    EXPECT_FALSE(c.RemoveFile(kK));
    EXPECT_TRUE(c.GetStoregeUnit(kK + 16).IsEmpty());
    uint64_t start = 0;
    const uint64_t moved = c.MoveToSmallestPosition(added, start);
    EXPECT_EQ(ReadRecord(c, moved), Data(100, 5));
    std::map<uint64_t, bool> used;
    EXPECT_TRUE(c.DumpBlockInfo(CString(WorkDir().File("damage-dump.txt")), used));
    EXPECT_FALSE(used.empty());
  }
}

TEST_F(ContainerDamageTest, NothingIsAppendedWhereNoRecordEnds) {
  // A record appended there could never be read back: the record before it
  // does not check or does not end there.
  const struct {
    const char* name;
    uint64_t at;
    uint64_t value;
  } rows[] = {
      {"end inside the last record", kEndAt, kC + 8},
      {"last record's trailer", kC + 64 - 8, kK},
      {"last record's size", kC, 60},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    std::vector<uint8_t> bytes = SoundImage();
    StoreU64(bytes, row.at, row.value);
    MemFile base = MakeMemFile(bytes);
    UlvFastFileContainer c(base.Writable(), nullptr);
    ASSERT_EQ(c.IsFailedToInitialize(), 0u);
    const uint64_t end = Peer::End(c);
    EXPECT_EQ(Add(c, 300), 0u) << "no free record fits";
    EXPECT_EQ(Peer::End(c), end);
    if (!Peer::TreeDamaged(c)) {
      EXPECT_EQ(Add(c, 100, 5), kA) << "a free record that fits is still reused";
    }
    EXPECT_EQ(ReadRecord(c, kK), Data(10));
    // Nor is a record moved: freed, it might find no place to go.
    uint64_t start = kC;
    EXPECT_EQ(c.MoveToSmallestPosition(kK, start), kK);
    EXPECT_EQ(ReadRecord(c, kK), Data(10));
  }
}

// Record heads nested inside a used record's data pass every local check: a
// fake used record F1, then F2 linked to it, then a free one F3 linked to F2,
// each with its sizes and trailer in order, and a tree entry naming F3. A
// writable container knows its chain's records from its open and reuses,
// frees and writes none of them; the bytes of the record around them stay.
TEST_F(ContainerDamageTest, NestedRecordHeadsAreNeverReusedFreedOrWritten) {
  constexpr uint64_t kZ = 264;  // 400 bytes of data at 280
  constexpr uint64_t kF1 = 280, kF2 = 328, kF3 = 376;
  std::vector<uint8_t> bytes = BuildImage([](UlvFastFileContainer& c) {
    Add(c, 400);
    Add(c, 10);
  });
  auto fake = [&](uint64_t at, uint64_t recordSize, uint64_t dataSize) {
    StoreU64(bytes, at, recordSize);
    StoreU64(bytes, at + 8, dataSize);
    StoreU64(bytes, at + recordSize - 8, at);
  };
  fake(kF1, 48, 8);
  fake(kF2, 48, 8);
  fake(kF3, 124, 124);
  const uint64_t root = RootAt(bytes);
  bytes[root + 2] = 1;
  StoreU64(bytes, root + 40, 124);
  StoreU64(bytes, root + 48, kF3);
  const std::vector<uint8_t> zBefore(bytes.begin() + kZ, bytes.begin() + kZ + 424);

  MemFile base = MakeMemFile(bytes);
  {
    UlvFastFileContainer c(base.Writable(), nullptr);
    ASSERT_EQ(c.IsFailedToInitialize(), 0u);
    const uint64_t end = Peer::End(c);
    EXPECT_EQ(Add(c, 100, 5), end) << "the entry is refused and the record appended";
    EXPECT_TRUE(Peer::TreeDamaged(c));
    EXPECT_TRUE(c.GetStoregeUnit(kF2).IsEmpty());
    EXPECT_FALSE(c.RemoveFile(kF2));
    uint64_t start = 0;
    EXPECT_EQ(c.MoveToSmallestPosition(kF2, start), kF2);
    // Freeing the real records around still works, merged as usual.
    EXPECT_TRUE(c.RemoveFile(kZ + 424));
    EXPECT_EQ(ReadRecord(c, kZ), std::vector<uint8_t>(zBefore.begin() + 16, zBefore.begin() + 416));
  }
  const std::vector<uint8_t> after = base.Bytes();
  EXPECT_TRUE(std::equal(zBefore.begin(), zBefore.end(), after.begin() + kZ));
}

// A file whose reads fail from an offset on, as a damaged compressed source's
// do.
class FailingReadsFile : public TestMemFile {
 public:
  explicit FailingReadsFile(uint64_t from) : m_iFrom(from) {}
  uint64_t OnRead(uint64_t position, void* buffer, uint64_t length) override {
    return position + length > m_iFrom ? 0 : TestMemFile::OnRead(position, buffer, length);
  }

 private:
  uint64_t m_iFrom;
};

TEST_F(ContainerDamageTest, AContainerWhoseNodeTableCannotBeReadServesNoRecord) {
  const std::vector<uint8_t> bytes = SoundImage();
  auto* file = new FailingReadsFile(TableAt(bytes) + 1);
  file->Write(0, bytes.data(), bytes.size());
  const UlvSharedPtr<ISnapShotFile> shared(file);
  UlvFastFileContainer c(UlvSharedPtr<IWritableFile>(shared.Get(), shared.GetCount()), nullptr);
  EXPECT_EQ(c.IsFailedToInitialize(), 30u);
  EXPECT_TRUE(c.GetStoregeUnit(kK).IsEmpty());
  uint64_t start = 0;
  EXPECT_EQ(c.MoveToSmallestPosition(kK, start), kK);
  std::vector<uint8_t> after(bytes.size());
  ASSERT_EQ(file->TestMemFile::OnRead(0, after.data(), after.size()), after.size());
  EXPECT_EQ(after, bytes);
}

TEST_F(ContainerDamageTest, ADumpStopsAtARecordOfSizeZero) {
  std::vector<uint8_t> bytes = SoundImage();
  StoreU64(bytes, kB, 0);
  MemFile base = MakeMemFile(bytes);
  UlvFastFileContainer c(base.Writable(), nullptr);
  std::map<uint64_t, bool> used;
  const std::string path = WorkDir().File("zero-dump.txt");
  ASSERT_TRUE(c.DumpBlockInfo(CString(path), used));
  const std::string text = ReadTextFile(path);
  EXPECT_NE(text.find("422\t0\t224\tused\nbreak by size 0 record\nValidBlockNum = 2\nDeletedBlockNum = 1\n"),
            std::string::npos)
      << text;
  EXPECT_EQ(used, (std::map<uint64_t, bool>{{kA, false}, {kK, true}, {kB, true}}));
}

// --- What a compressed file claims ---------------------------------------------

constexpr uint64_t kBlock = UlvCompressedFile::s_iBlockOriginalLength;

// The container the compressed view over image presents, opened read-only.
struct CompressedModel {
  MemFile holder;
  UlvSharedPtr<ISnapShotFile> view;
  std::unique_ptr<UlvFastFileContainerForSnapShot> container;

  explicit CompressedModel(const std::vector<uint8_t>& image) : holder(MakeMemFile(image)) {
    view = UlvCompressedFile::CreateSnapShotFile(UlvSharedPtr<IReadableFile>(holder.shared.Get(), holder.shared.GetCount()));
    EXPECT_TRUE(view);
    if (view) container = std::make_unique<UlvFastFileContainerForSnapShot>(view, nullptr);
  }
  // Blocks of the view decompressed so far (held in its cache).
  uint64_t BlocksRead() const {
    const UlvFileCache* cache = dynamic_cast<UlvCacheUseFile*>(view.Get())->GetCache();
    uint64_t count = 0;
    for (size_t i = 0; cache != nullptr && i < cache->GetBlockStateCount(); ++i) count += cache->GetBlockState(i) != 0;
    return count;
  }
};

class CompressedClaimTest : public ContainerTest {};

// Block 0 holds an empty container whose header names a node table over the
// whole of 256 blocks of zeros: opening it and using its tree reads what it
// uses, not what it claims.
TEST_F(CompressedClaimTest, AClaimedNodeTableIsReadOnlyAsFarAsItIsUsed) {
  constexpr uint64_t kBlocks = 256;
  std::vector<uint8_t> first = BuildImage();
  const uint64_t claimed = kBlocks * kBlock - 264;
  StoreU64(first, kTableSizeAt, claimed);
  first.resize(kBlock, 0);
  std::vector<size_t> blockOf(kBlocks, 1);
  blockOf[0] = 0;
  const std::vector<uint8_t> image = BuildCompressedFromBlocks({first, std::vector<uint8_t>(kBlock, 0)}, blockOf);
  ASSERT_LT(image.size(), 8000u);

  CompressedModel model(image);
  ASSERT_NE(model.container, nullptr);
  UlvFastFileContainerForSnapShot& c = *model.container;
  ASSERT_EQ(c.IsFailedToInitialize(), 0u);
  EXPECT_EQ(c.GetUnusedRecordFile()->GetLength(), claimed);
  EXPECT_EQ(model.BlocksRead(), 1u);
  EXPECT_EQ(Add(c, 100, 3), 264u);  // over the stored table, whose first page is kept first
  EXPECT_EQ(ReadRecord(c, 264), Data(100, 3));
  EXPECT_TRUE(c.RemoveFile(264));
  std::map<uint64_t, bool> used;
  ASSERT_TRUE(c.DumpBlockInfo(CString(WorkDir().File("claimed-table.txt")), used));
  EXPECT_LE(model.BlocksRead(), 2u);
}

// 255 blocks that share one block of 32-byte free records: the dump walks
// every record the file claims, but reads the file a window at a time and
// keeps a bounded map.
TEST_F(CompressedClaimTest, ADumpOfClaimedRecordsStreamsThem) {
  constexpr uint64_t kBlocks = 256;
  const uint64_t end = (kBlocks - 1) * kBlock;
  // Records of 32 bytes from 264 on: size words 32 and 32; in every block
  // but the first they start at the same offsets.
  auto records = [](uint64_t blockStart, std::vector<uint8_t>& block) {
    for (uint64_t at = 0; at < kBlock; ++at) {
      const uint64_t p = blockStart + at;
      if (p >= 264 && (p - 264) % 32 == 0) {
        for (uint64_t w = 0; w < 16 && at + w < kBlock; ++w) block[at + w] = w % 8 == 0 ? 32 : 0;
      }
    }
  };
  std::vector<uint8_t> first = BuildImage();
  std::vector<uint8_t> table(first.begin() + 264, first.end());
  StoreU64(first, kEndAt, end);
  StoreU64(first, kTableSizeAt, kBlock);
  first.resize(kBlock, 0);
  records(0, first);
  std::vector<uint8_t> middle(kBlock, 0);
  records(kBlock, middle);
  table.resize(kBlock, 0);
  std::vector<size_t> blockOf(kBlocks, 1);
  blockOf[0] = 0;
  blockOf[kBlocks - 1] = 2;
  CompressedModel model(BuildCompressedFromBlocks({first, middle, table}, blockOf));
  ASSERT_NE(model.container, nullptr);
  ASSERT_EQ(model.container->IsFailedToInitialize(), 0u);
  std::map<uint64_t, bool> used;
  const std::string path = WorkDir().File("claimed-records.txt");
  ASSERT_TRUE(model.container->DumpBlockInfo(CString(path), used));
  EXPECT_EQ(used.size(), UlvFastFileContainerBase::s_iMaxDumpRecordMap);
  const std::string text = ReadTextFile(path);
  const uint64_t count = (end - 264 + 31) / 32;  // the last one runs past the end
  EXPECT_NE(text.find("ValidBlockNum = 0\nDeletedBlockNum = " + std::to_string(count) + "\n"), std::string::npos)
      << text.substr(text.size() - std::min<size_t>(text.size(), 400));
  std::remove(path.c_str());
}

}  // namespace
}  // namespace ulv::test
