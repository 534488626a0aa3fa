// The key-owner shortcuts along the sample model's block chain and into its
// container header.
#include "outofcore/model_access.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "outofcore/assembly_tree.h"
#include "outofcore/face_edge_data.h"
#include "outofcore/instance.h"
#include "outofcore/model.h"
#include "outofcore/model_note.h"
#include "outofcore/permanent_id_table.h"
#include "tests/outofcore/model_container.h"
#include "tests/support/child_process.h"
#include "tests/support/sample_model.h"

namespace ulv {
namespace {

class ModelAccessTest : public test::ModelFileTest {
 protected:
  // The positions of the sample's blocks are recorded in m_at while the file is written; later
  // checks and changes find their blocks through them.
  void SetUp() override {
    m_path = m_dir.File("sample.ulv");
    std::string error;
    ASSERT_TRUE(test::WriteSampleModel(CString(m_path.c_str()), &m_at, &error)) << error;
  }
  void TearDown() override {
    // The level ratio lives in a context shared by the whole process, so a value left here would
    // change the root level seen by later tests.
    UlvGetDefaultOutOfCoreContext().resolutionLevelRatio = 0.0;
    test::ModelFileTest::TearDown();
  }

 public:
  // This part is public because the case tables call these members through a ModelAccessTest
  // reference. The test bodies belong to derived classes, and C++ does not let those reach
  // protected members through a base reference.
  test::ModelOwner Open(UlvOutOfCoreFileType type = eOutOfCoreFileReadOnly) {
    test::ModelOwner owner = test::OpenModelFile(m_path, type);
    EXPECT_TRUE(owner->IsValidKey());
    return owner;
  }

  // Changes one block of the sample in a writable session.
  template <class T>
  void Change(uint64_t position, const std::function<void(T&)>& change) {
    // Opens its own session, so the caller must have closed any other on the file. The changed
    // block is inactivated before the file is closed, and a failure there is fatal, since later
    // checks would otherwise look at an unchanged file.
    test::ModelOwner owner = Open(eOutOfCoreFileWritable);
    T* block = test::BlockAt<T>(owner, position);
    ASSERT_NE(block, nullptr);
    change(*block);
    ASSERT_TRUE(block->Inactivate(false));
    test::CloseModelFile(owner);
  }
  // The model block sits at raw position 264. Its link 1 leads to the root instance and link 2 to
  // the note, whose own fields lead on to the assembly tree and the permanent-id table.
  void SetModelLink(int link, uint64_t position) {
    Change<UlvModel>(264, [&](UlvModel& m) { m.ModifyModel()->m_node.link[link] = position; });
  }

  std::string m_path;
  test::SampleModelPositions m_at;
};

TEST_F(ModelAccessTest, ChainFromTheModelBlockReachesEveryBlock) {
  test::ModelOwner owner = Open();
  const UlvOutOfCoreManagerKeyOwner* o = owner.get();
  ASSERT_NE(UlvGetTestModel(o), nullptr);
  EXPECT_EQ(UlvGetTestModel(o)->GetRawPosition(), 264u);
  ASSERT_NE(UlvGetTestModelNote(o), nullptr);
  EXPECT_EQ(UlvGetTestModelNote(o)->GetRawPosition(), m_at.note);
  // The level pointer may be null when the caller does not need the level.
  UlvInstance* root = UlvGetTestRootInstance(o, 0.0f, nullptr);
  ASSERT_NE(root, nullptr);
  EXPECT_EQ(root->GetRawPosition(), m_at.instance);
  EXPECT_TRUE(root->IsActive());
  ASSERT_NE(UlvGetTestRootAssemblyTree(o), nullptr);
  EXPECT_EQ(UlvGetTestRootAssemblyTree(o)->GetRawPosition(), m_at.assemblyTree);
  ASSERT_NE(UlvGetTestPermanentIdTable(o), nullptr);
  EXPECT_EQ(UlvGetTestPermanentIdTable(o)->GetRawPosition(), m_at.permanentIds);

  int32_t level = -1;
  EXPECT_EQ(UlvGetTestModel(nullptr), nullptr);
  EXPECT_EQ(UlvGetTestModelNote(nullptr), nullptr);
  EXPECT_EQ(UlvGetTestRootAssemblyTree(nullptr), nullptr);
  EXPECT_EQ(UlvGetTestPermanentIdTable(nullptr), nullptr);
  EXPECT_EQ(UlvGetTestRootInstance(nullptr, 0.0f, &level), nullptr);
  // Even without an owner the level is written, so the -1 put there beforehand becomes 0.
  EXPECT_EQ(level, 0);
  test::CloseModelFile(owner);
}

// A link or note field naming a block of another kind gives null, as one of
// 0 does; so does everything behind it.
TEST_F(ModelAccessTest, LinksNamingAnotherKindOfBlockGiveNull) {
  struct Case {
    const char* name;
    std::function<void(ModelAccessTest&)> change;
    // Which shortcuts should still succeed. Breaking link 2 loses the note and with it the tree
    // and the ids, while the root instance hangs on link 1 and survives; breaking a note field
    // loses just the block it names.
    bool note, root, tree, ids;
  } const cases[] = {
      {"link 1 names the note", [](ModelAccessTest& t) { t.SetModelLink(1, t.m_at.note); }, true, false, true, true},
      {"link 1 is 0", [](ModelAccessTest& t) { t.SetModelLink(1, 0); }, true, false, true, true},
      {"link 2 names the instance block", [](ModelAccessTest& t) { t.SetModelLink(2, t.m_at.instance); }, false,
       true, false, false},
      {"link 2 is 0", [](ModelAccessTest& t) { t.SetModelLink(2, 0); }, false, true, false, false},
      {"field 16 is 0",
       [](ModelAccessTest& t) {
         t.Change<UlvModelNote>(t.m_at.note,
                                [](UlvModelNote& n) { n.ModifyModelNote()->m_iRootAssemblyTreePosition = 0; });
       },
       true, true, false, true},
      {"field 17 names the face/edge block",
       [](ModelAccessTest& t) {
         t.Change<UlvModelNote>(t.m_at.note, [&t](UlvModelNote& n) {
           n.ModifyModelNote()->m_iPermanentIdTablePosition = t.m_at.faceEdge;
         });
       },
       true, true, true, false},
      {"field 16 names the permanent-id table",
       [](ModelAccessTest& t) {
         t.Change<UlvModelNote>(t.m_at.note, [&t](UlvModelNote& n) {
           n.ModifyModelNote()->m_iRootAssemblyTreePosition = t.m_at.permanentIds;
         });
       },
       true, true, false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The sample is written anew for each case so that one broken link does not carry over into
    // the next.
    std::remove(m_path.c_str());
    std::string error;
    ASSERT_TRUE(test::WriteSampleModel(CString(m_path.c_str()), &m_at, &error)) << error;
    c.change(*this);
    test::ModelOwner owner = Open();
    EXPECT_NE(UlvGetTestModel(owner.get()), nullptr);
    EXPECT_EQ(UlvGetTestModelNote(owner.get()) != nullptr, c.note);
    int32_t level = -1;
    EXPECT_EQ(UlvGetTestRootInstance(owner.get(), 0.0f, &level) != nullptr, c.root);
    EXPECT_EQ(level, 0);
    EXPECT_EQ(UlvGetTestRootAssemblyTree(owner.get()) != nullptr, c.tree);
    EXPECT_EQ(UlvGetTestPermanentIdTable(owner.get()) != nullptr, c.ids);
    test::CloseModelFile(owner);
  }

  // A container without a model block has none of them.
  test::ModelOwner empty = test::OpenModelFile(m_dir.File("empty.ulv"), eOutOfCoreFileNew);
  ASSERT_TRUE(empty->IsValidKey());
  EXPECT_EQ(UlvGetTestModel(empty.get()), nullptr);
  EXPECT_EQ(UlvGetTestModelNote(empty.get()), nullptr);
  EXPECT_EQ(UlvGetTestRootInstance(empty.get(), 0.0f, nullptr), nullptr);
  EXPECT_EQ(UlvGetTestRootAssemblyTree(empty.get()), nullptr);
  test::CloseModelFile(empty);
}

// The ratio is limited to 0 through 1, multiplied by the number of values less one, and cut down
// to an integer. For five values 0.7 gives 2.8 and so level 2, while 2.0 counts as 1 and gives 4.
// NaN gives 0, and with no values or a single one the level is 0.
TEST_F(ModelAccessTest, RootLevelScalesTheLevelRatioToTheLevels) {
  const double nan = std::nan(""), inf = std::numeric_limits<double>::infinity();
  struct Case {
    size_t values;
    double ratio;
    int32_t level;
  } const cases[] = {
      {5, 0.0, 0}, {5, 0.5, 2}, {5, 1.0, 4},  {5, 0.7, 2},   {5, 2.0, 4},   {5, -0.5, 0},
      {5, nan, 0}, {5, inf, 4}, {0, 0.5, 0}, {0, 1.0, 0}, {1, 1.0, 0},
  };
  // No case has this count, so the first one always rewrites the instance block and opens the
  // file. Cases with equal counts stand together, which keeps the rewriting to three times.
  size_t values = SIZE_MAX;
  test::ModelOwner owner;
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.values) + " values at " + std::to_string(c.ratio));
    if (c.values != values) {
      // The grown or shrunk block moves: the model's link follows it.
      test::CloseModelFile(owner);
      uint64_t moved = 0;
      Change<UlvInstance>(m_at.instance, [&](UlvInstance& i) {
        i.ModifyInstance()->m_vLevelValues.assign(c.values, 0.25f);
        // Inactivated here already, ahead of the same call in Change, because the block's new
        // position is known only once it has been written out.
        ASSERT_TRUE(i.Inactivate(false));
        moved = i.GetRawPosition();
      });
      SetModelLink(1, moved);
      // The next change of size has to find the block at its new place, not where the sample first
      // put it.
      m_at.instance = moved;
      values = c.values;
      owner = Open();
    }
    UlvGetDefaultOutOfCoreContext().resolutionLevelRatio = c.ratio;
    int32_t level = -1;
    UlvInstance* root = UlvGetTestRootInstance(owner.get(), 100.0f, &level);
    ASSERT_NE(root, nullptr);
    // Confirms that the link leads to the rewritten block and not to the old one left behind.
    EXPECT_EQ(root->GetInstance()->m_vLevelValues.size(), c.values);
    EXPECT_EQ(level, c.level);
  }
  test::CloseModelFile(owner);
}

// The header's time stamp (the creation time at header offset 60) patched
// to a known FILETIME: 2021-03-04 05:06:07.5 UTC.
constexpr uint64_t kPatchedTime = 132593079675000000ull;

// Opening for both input and output keeps the existing contents, whereas output alone would empty
// the file. The header starts at byte 8, so the time stamp is at 68. No session should have the
// file open meanwhile.
void PatchHeaderTime(const std::string& path, uint64_t fileTime) {
  std::fstream file(path, std::ios::in | std::ios::out | std::ios::binary);
  file.seekp(8 + 60);
  file.write(reinterpret_cast<const char*>(&fileTime), 8);
  ASSERT_TRUE(file.good());
}

TEST_F(ModelAccessTest, FileTimeTextIsTheHeaderTime) {
  PatchHeaderTime(m_path, kPatchedTime);
  test::ModelOwner owner = Open();
  // A FILETIME counts units of 100 nanoseconds from the start of 1601. The half second is dropped,
  // not rounded up to 08.
  EXPECT_EQ(UlvGetUlvFileLastWriteTime(owner.get()), "2021/03/04-05:06:07");
  EXPECT_TRUE(UlvGetUlvFileLastWriteTime(nullptr).IsEmpty());
  EXPECT_TRUE(UlvGetUlvFileLastWriteTimeLocal(nullptr).IsEmpty());
  const std::string path = m_path;
  const UlvOutOfCoreManagerKeyOwner* o = owner.get();
  // TZ belongs to the whole process, so it is changed in a child, and the exit code 0 reports that
  // the checks there passed. POSIX zones have the sign reversed: JST-9 is nine hours ahead of UTC,
  // giving 14:06, and PST8 is eight behind, giving 21:06 on the day before.
  EXPECT_EQ(test::RunInChildProcess([o] {
              setenv("TZ", "JST-9", 1);
              EXPECT_EQ(UlvGetUlvFileLastWriteTimeLocal(o), "2021/03/04-14:06:07");
              setenv("TZ", "PST8", 1);
              EXPECT_EQ(UlvGetUlvFileLastWriteTimeLocal(o), "2021/03/03-21:06:07");
              setenv("TZ", "UTC0", 1);
              EXPECT_EQ(UlvGetUlvFileLastWriteTimeLocal(o), "2021/03/04-05:06:07");
            }),
            0);
  test::CloseModelFile(owner);

  // A time the calendar cannot hold, and a key whose file could not be
  // opened, give the empty string.
  PatchHeaderTime(m_path, uint64_t{1} << 63);
  // With only the top bit set, the time would fall beyond the year 30000, too far for a four-digit
  // year.
  owner = Open();
  EXPECT_TRUE(UlvGetUlvFileLastWriteTime(owner.get()).IsEmpty());
  EXPECT_TRUE(UlvGetUlvFileLastWriteTimeLocal(owner.get()).IsEmpty());
  test::CloseModelFile(owner);
  // Opening a missing file still yields an owner, only with an invalid key, so this differs from
  // passing null.
  test::ModelOwner missing = test::OpenModelFile(m_dir.File("missing.ulv"), eOutOfCoreFileReadOnly);
  ASSERT_FALSE(missing->IsValidKey());
  EXPECT_TRUE(UlvGetUlvFileLastWriteTime(missing.get()).IsEmpty());
}

TEST_F(ModelAccessTest, HeaderValuesOfTheKeysManager) {
  test::ModelOwner owner = Open(eOutOfCoreFileWritable);
  const uint32_t key = owner->GetKey();
  EXPECT_EQ(UlvGetRawRootPositionTablePosition(key), 0u);
  // Any position other than 0 would do here, as the value is just read back. An unknown key reads
  // as 0, the same as a table position that was not set.
  UlvOutOfCoreManager::SetRawRootPositionTablePosition(key, m_at.instance);
  EXPECT_EQ(UlvGetRawRootPositionTablePosition(key), m_at.instance);
  EXPECT_EQ(UlvGetRawRootPositionTablePosition(key + 100), 0u);

  // Only a read-only model's base file has a cache progress.
  double cells[100];
  // The value -1 lies outside the range of a progress, so a cell that still holds it was not
  // written.
  for (double& c : cells) c = -1.0;
  UlvGetDecompressMainFileProgress(owner.get(), cells);
  EXPECT_EQ(cells[0], -1.0);
  EXPECT_EQ(cells[99], -1.0);
  test::CloseModelFile(owner);

  owner = Open();
  // A null array or a null owner is ignored, and the second call must leave the caller's cells
  // alone. Only the call with both fills all 100 cells, with fractions from 0 to 1.
  UlvGetDecompressMainFileProgress(owner.get(), nullptr);
  UlvGetDecompressMainFileProgress(nullptr, cells);
  EXPECT_EQ(cells[0], -1.0);
  UlvGetDecompressMainFileProgress(owner.get(), cells);
  for (double c : cells) {
    EXPECT_GE(c, 0.0);
    EXPECT_LE(c, 1.0);
  }
  test::CloseModelFile(owner);
}

}  // namespace
}  // namespace ulv
