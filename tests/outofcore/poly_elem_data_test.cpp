// The polygon-element block as a block object of real containers: the
// empty block, round trips in every mode, the position protocol of rows 7
// and 0 and its in-place store.
#include "outofcore/poly_elem_data.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "outofcore/host_callbacks.h"
#include "tests/outofcore/image_bytes.h"
#include "tests/outofcore/model_container.h"
#include "tests/support/sample_model.h"

namespace ulv {
namespace {

using UlvPolyElemDataTest = test::ModelFileTest;

// A new block holding the ground square and a second section kept as a
// drawing set only, stored; its raw position.
uint64_t AddGround(const test::ModelOwner& owner) {
  UlvPolyElemData* block =
      test::BlockAt<UlvPolyElemData>(owner, UlvPolyElemData::AddNewInstanceToFile(owner->GetKey()));
  if (block == nullptr) return 0;
  UlvMemoryBlockPolyElem* record = block->ModifyPolyElem();
  test::FillGroundSquare(record);
  UlvMTriSection* drawn = record->PushBackMTriSection();
  *drawn = *record->GetMTriSectionAt(0);
  drawn->DeriveDrawingSet();
  drawn->storedIndices.clear();
  ++record->m_base.recordNum;
  if (!block->Inactivate(false)) return 0;
  return block->GetRawPosition();
}

TEST_F(UlvPolyElemDataTest, ANewBlockIsTheEmpty100ByteImage) {
  test::ModelOwner owner = test::OpenModelFile(m_dir.File("poly.ulv"), eOutOfCoreFileNew);
  const uint64_t raw = UlvPolyElemData::AddNewInstanceToFile(owner->GetKey());
  ASSERT_NE(raw, 0u);
  EXPECT_EQ(test::StoredImage(owner, raw), test::EmptyDisplayImage(8));

  UlvPolyElemData* block = test::BlockAt<UlvPolyElemData>(owner, raw);
  ASSERT_NE(block, nullptr);
  EXPECT_EQ(block->GetBlockType(), 8u);
  EXPECT_EQ(block->GetTransParentDataStatus(), 0u);
  const UlvMemoryBlockPolyElem* record = block->GetPolyElem();
  ASSERT_NE(record, nullptr);
  EXPECT_EQ(block->GetTransParentDataStatus(), 2u);
  EXPECT_FALSE(record->IsBrep());
  EXPECT_EQ(record->GetMTriSectionSize(), 0u);
  test::CloseModelFile(owner);
}

TEST_F(UlvPolyElemDataTest, RoundTripsThroughContainersInEveryMode) {
  const std::string path = m_dir.File("poly.ulv");
  test::ModelOwner owner = test::OpenModelFile(path, eOutOfCoreFileNew);
  const uint64_t raw = AddGround(owner);
  ASSERT_NE(raw, 0u);
  test::CloseModelFile(owner);

  test::ForEachOpenMode(path, [&](const test::ModelOwner& model, bool forbid) {
    UlvPolyElemData* block = test::BlockAt<UlvPolyElemData>(model, raw);
    ASSERT_NE(block, nullptr);
    for (int round = 0; round < 2; ++round) {  // the second decodes a kept image
      const UlvMemoryBlockPolyElem* record = block->GetPolyElem();
      ASSERT_NE(record, nullptr);
      EXPECT_EQ(record == UlvPolyElemData::GetSharedRecord(), !forbid);
      ASSERT_EQ(record->GetMTriSectionSize(), 2u);
      const UlvMTriSection& kept = *record->GetMTriSectionAt(0);
      const UlvMTriSection& drawn = *record->GetMTriSectionAt(1);
      EXPECT_TRUE(kept.HasStoredSet());
      EXPECT_FALSE(drawn.HasStoredSet());
      EXPECT_EQ(kept.coords, drawn.coords);  // the same drawing set either way
      EXPECT_EQ(kept.normals, drawn.normals);
      EXPECT_EQ(drawn.indices, (std::vector<uint32_t>{0, 1, 2, 3, 4, 5}));
      ASSERT_EQ(record->GetPolylineSize(), 1u);
      EXPECT_EQ(record->GetPolylineAt(0)->vertexNum, 5u);
      ASSERT_TRUE(block->Inactivate(false));
    }
  });
}

TEST_F(UlvPolyElemDataTest, PositionsOfSectionsAreRow7AndOfPolylinesRow0InPlace) {
  test::ModelOwner owner = test::OpenModelFile(m_dir.File("poly.ulv"), eOutOfCoreFileNew);
  const uint32_t key = owner->GetKey();
  test::RegisterPositionFuncs(key, ePositionFuncTriangleSection, 5);
  // Row 0 key 5 collects too, but must never see a section's entry.
  test::RegisterPositionFuncs(key, ePositionFuncDisplayElement, 6);
  UlvPolyElemData* block = test::BlockAt<UlvPolyElemData>(owner, AddGround(owner));
  ASSERT_NE(block, nullptr);
  UlvMemoryBlockPolyElem* record = block->ModifyPolyElem();
  record->m_node.link[1] = 500;
  ASSERT_TRUE(record->GetMTriSectionAt(1)->attributes.SetData(5, test::PositionBytes({1000})));
  ASSERT_TRUE(record->GetMTriSectionAt(1)->attributes.SetData(6, test::PositionBytes({1})));  // not row 0's
  ASSERT_TRUE(record->GetPolylineAt(0)->attributes.SetData(6, test::PositionBytes({2000})));
  ASSERT_TRUE(record->GetPolylineAt(0)->attributes.SetData(5, test::PositionBytes({2})));  // not row 7's

  // Collecting stores the modified block first, then reloads it with its
  // small flags.
  std::vector<uint64_t> positions;
  ASSERT_TRUE(block->GetAllPosition(positions));
  EXPECT_EQ(positions, (std::vector<uint64_t>{500, 1000, 2000}));
  const uint64_t stored = block->GetRawPosition();
  const std::vector<uint8_t> before = test::StoredImage(owner, stored);

  ASSERT_TRUE(block->ReplaceAllPosition({{500, 501}, {1000, 1001}, {2000, 2002}}));
  ASSERT_TRUE(block->Inactivate(true));
  EXPECT_EQ(block->GetRawPosition(), stored);  // rewritten in its record
  const std::vector<uint8_t> after = test::StoredImage(owner, stored);
  ASSERT_EQ(after.size(), before.size());
  size_t changed = 0;
  for (size_t i = 0; i < after.size(); ++i) changed += after[i] != before[i];
  EXPECT_EQ(changed, 3u);  // one byte of each position
  ASSERT_TRUE(block->GetAllPosition(positions));
  EXPECT_EQ(positions, (std::vector<uint64_t>{501, 1001, 2002}));
  EXPECT_TRUE(block->GetPolyElem()->GetMTriSectionAt(0)->HasStoredSet());

  // A load that kept no flags cannot be stored in place; the fresh store
  // still can.
  ASSERT_TRUE(block->Inactivate(false));
  ASSERT_NE(block->ModifyPolyElem(), nullptr);
  EXPECT_FALSE(block->Inactivate(true));
  EXPECT_TRUE(block->Inactivate(false));
  test::CloseModelFile(owner);
}

}  // namespace
}  // namespace ulv
