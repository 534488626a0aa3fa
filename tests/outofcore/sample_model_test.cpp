// The sample model of the test support and the sample host: written into a
// real container, reopened, read back equal to what was written, dumped.
#include "tests/support/sample_model.h"

#include <gtest/gtest.h>

#include <cstring>
#include <regex>
#include <string>
#include <vector>

#include "outofcore/assembly_tree.h"
#include "outofcore/brep_data.h"
#include "outofcore/display_record_codec.h"
#include "outofcore/face_edge_data.h"
#include "outofcore/instance.h"
#include "outofcore/model.h"
#include "outofcore/model_note.h"
#include "outofcore/permanent_id_table.h"
#include "tests/outofcore/model_container.h"

namespace ulv {
namespace {

using SampleModelTest = test::ModelFileTest;

TEST_F(SampleModelTest, ReadsBackEqualToWhatWasWritten) {
  const std::string path = m_dir.File("sample.ulv");
  test::SampleModelPositions at;
  std::string error;
  ASSERT_TRUE(test::WriteSampleModel(CString(path.c_str()), &at, &error)) << error;
  EXPECT_EQ(at.model, 264u);
  // A second write refuses to replace the file.
  EXPECT_FALSE(test::WriteSampleModel(CString(path.c_str()), nullptr, &error));

  test::ModelOwner owner = test::OpenModelFile(path, eOutOfCoreFileReadOnly);
  ASSERT_TRUE(owner->IsValidKey());
  ASSERT_NE(test::BlockAt<UlvModel>(owner, 264), nullptr);
  ASSERT_NE(test::BlockAt<UlvModelNote>(owner, at.note), nullptr);
  ASSERT_NE(test::BlockAt<UlvInstance>(owner, at.instance), nullptr);
  ASSERT_NE(test::BlockAt<UlvFaceEdgeData>(owner, at.faceEdge), nullptr);
  const UlvMemoryBlockModel* model = test::BlockAt<UlvModel>(owner, 264)->GetModel();
  ASSERT_NE(model, nullptr);
  EXPECT_EQ(model->m_node.link[1], at.instance);
  EXPECT_EQ(model->m_node.link[2], at.note);
  EXPECT_EQ(model->m_node.box.v[3], 2.0f * test::kSampleInstanceNum - 1.0f);

  const UlvMemoryBlockModelNote* note = test::BlockAt<UlvModelNote>(owner, at.note)->GetModelNote();
  ASSERT_NE(note, nullptr);
  EXPECT_EQ(note->GetDrawLevelCount(), 10u);
  EXPECT_FALSE(note->IsStripFlag());

  const UlvMemoryBlockInstance* instances = test::BlockAt<UlvInstance>(owner, at.instance)->GetInstance();
  ASSERT_NE(instances, nullptr);
  EXPECT_EQ(instances->m_vLevelValues, std::vector<float>{test::kSampleLevelValue});
  ASSERT_EQ(instances->GetInstanceSize(), test::kSampleInstanceNum);
  for (uint32_t k = 0; k < test::kSampleInstanceNum; ++k) {
    const UlvInstanceData& record = *instances->GetInstanceAt(k);
    EXPECT_TRUE(record.matrix.IsSameMatrix(test::SampleInstanceMatrix(k), 0.0));
    const UlvMMBox placed = test::SamplePlacedCubeBox(record.matrix);
    EXPECT_EQ(placed.v[0], test::kSampleInstanceSpacing * k);
    EXPECT_EQ(placed.v[3], test::kSampleInstanceSpacing * k + 1);
    EXPECT_EQ(record.pathNumber, k + 1);
    EXPECT_TRUE(record.IsMatrixClassStored());
    ASSERT_EQ(record.resolutionBlocks.size(), 1u);
    EXPECT_EQ(record.resolutionBlocks[0].firstPosition, at.faceEdge);
    EXPECT_EQ(record.resolutionBlocks[0].elementKind, 10001u);
  }

  // The display block holds exactly the cube's image, its link 0 naming the
  // B-rep block.
  UlvMemoryBlockFaceEdge cube;
  test::FillUnitCube(&cube);
  cube.m_node.link[0] = at.brep;
  std::vector<uint8_t> faceSmall, edgeSmall;
  using Codec = UlvDisplayBlockCodec<UlvFaceRecordCodec, UlvEdgeRecordCodec>;
  std::vector<uint8_t> image(static_cast<size_t>(Codec::GetSizeToStore(cube, 1, faceSmall, edgeSmall)));
  ASSERT_TRUE(Codec::Encode(cube, 1, faceSmall, edgeSmall, image));
  EXPECT_EQ(test::StoredImage(owner, at.faceEdge), image);
  const UlvMemoryBlockFaceEdge* back = test::BlockAt<UlvFaceEdgeData>(owner, at.faceEdge)->GetFaceEdge();
  ASSERT_NE(back, nullptr);
  ASSERT_EQ(back->GetFaceSize(), test::kSampleFaceNum);
  ASSERT_EQ(back->GetEdgeSize(), test::kSampleEdgeNum);
  for (uint32_t i = 0; i < test::kSampleFaceNum; ++i) {
    EXPECT_EQ(back->GetFaceAt(i)->id, test::kSampleFirstFaceId + i);
    EXPECT_EQ(back->GetFaceAt(i)->normals, cube.GetFaceAt(i)->normals);
    EXPECT_EQ(back->GetFaceAt(i)->indices, cube.GetFaceAt(i)->indices);
    EXPECT_EQ(back->GetFaceAt(i)->color.rgba, cube.GetFaceAt(i)->color.rgba);
  }
  test::CloseModelFile(owner);

  std::string dump;
  ASSERT_TRUE(test::DumpModel(CString(path.c_str()), CString(m_dir.File("dump.txt").c_str()), &dump, &error))
      << error;
  EXPECT_NE(dump.find("MainFileBlockInfo"), std::string::npos) << dump;
  EXPECT_NE(dump.find("model block at 264: links 0 " + std::to_string(at.instance) + " " + std::to_string(at.note)),
            std::string::npos)
      << dump;
  EXPECT_NE(dump.find("1 level values (0.5), 3 records"), std::string::npos) << dump;
  EXPECT_NE(dump.find("  instance 2: path 3, colour 808080ff, translation (4 0 0)"), std::string::npos) << dump;
  EXPECT_NE(dump.find("6 faces, 12 edges"), std::string::npos) << dump;
  EXPECT_NE(dump.find("  edge 11: id 112"), std::string::npos) << dump;
}

// The note names the root assembly tree and the permanent-id table; every
// instance record has its node (path number and record index, matrix), one
// of them stored as a quarter turn, and every node its permanent id.
TEST_F(SampleModelTest, AssemblyTreeAndPermanentIdsMatchTheInstances) {
  const std::string path = m_dir.File("sample.ulv");
  test::SampleModelPositions at;
  std::string error;
  ASSERT_TRUE(test::WriteSampleModel(CString(path.c_str()), &at, &error)) << error;
  test::ModelOwner owner = test::OpenModelFile(path, eOutOfCoreFileReadOnly);
  ASSERT_TRUE(owner->IsValidKey());

  const UlvMemoryBlockModelNote* note = test::BlockAt<UlvModelNote>(owner, at.note)->GetModelNote();
  ASSERT_NE(note, nullptr);
  EXPECT_EQ(note->m_iRootAssemblyTreePosition, at.assemblyTree);
  EXPECT_EQ(note->m_iPermanentIdTablePosition, at.permanentIds);
  // The records are copied: each block takes its class's shared record.
  const UlvMemoryBlockInstance instances = *test::BlockAt<UlvInstance>(owner, at.instance)->GetInstance();
  const UlvMemoryBlockModel model = *test::BlockAt<UlvModel>(owner, 264)->GetModel();
  const UlvMemoryBlockPermanentIdTable ids =
      *test::BlockAt<UlvPermanentIdTable>(owner, at.permanentIds)->GetPermanentIdTable();
  UlvAssemblyTree* block = test::BlockAt<UlvAssemblyTree>(owner, at.assemblyTree);
  ASSERT_NE(block, nullptr);
  const UlvMemoryBlockAssemblyTree* tree = block->GetAssemblyTree();
  ASSERT_NE(tree, nullptr);

  ASSERT_EQ(tree->GetAssemblyTreeSize(), instances.GetInstanceSize() + 1);
  EXPECT_EQ(tree->m_base.recordNum, tree->GetAssemblyTreeSize());
  const UlvAssemblyTreeData& root = tree->GetAssemblyTreeAt(0);
  EXPECT_EQ(root.nodeIndex, test::kSampleRootNode);
  EXPECT_EQ(root.parentIndex, 0u);
  EXPECT_EQ(root.geometryReference, 0u);
  EXPECT_EQ(root.name, "sample");
  for (int i = 0; i < 6; ++i) EXPECT_EQ(root.box.v[i], model.m_node.box.v[i]);
  std::vector<uint64_t> children;
  std::vector<CString> permanentIds;
  const std::vector<uint8_t> image = test::StoredImage(owner, at.assemblyTree);
  uint64_t quarterTurns = 0;
  for (uint64_t n = 0; n < tree->GetAssemblyTreeSize(); ++n) {
    SCOPED_TRACE(n);
    const UlvAssemblyTreeData& node = tree->GetAssemblyTreeAt(n);
    EXPECT_EQ(node.nodeIndex, n + 1);
    EXPECT_EQ(node.id, n + 1);
    EXPECT_EQ(node.color.flags & 1, 1u);  // visible
    EXPECT_EQ(node.permanentId, test::SamplePermanentId(n + 1));
    permanentIds.push_back(node.permanentId);
    if (n == 0) continue;
    children.push_back(node.nodeIndex);
    EXPECT_EQ(node.parentIndex, test::kSampleRootNode);
    EXPECT_EQ(node.blockPosition, n == 1 ? at.pmi : 0u);
    const uint64_t index = node.thirdReference & 0xFFFFFFFFu;
    ASSERT_LT(index, instances.GetInstanceSize());
    const UlvInstanceData& record = *instances.GetInstanceAt(index);
    EXPECT_EQ(node.geometryReference, record.pathNumber);
    EXPECT_TRUE(node.matrix.IsSameMatrix(record.matrix, 0.0));
    const UlvMMBox placed = test::SamplePlacedCubeBox(record.matrix);
    for (int i = 0; i < 6; ++i) EXPECT_EQ(node.box.v[i], placed.v[i]);
    if (image.at(node.head.offset + 52) == 16 * 4 + 2) ++quarterTurns;  // about z, translated
  }
  EXPECT_EQ(root.children, children);
  EXPECT_EQ(quarterTurns, 1u);
  EXPECT_EQ(ids.m_vIds, permanentIds);
  test::CloseModelFile(owner);

  std::string dump;
  ASSERT_TRUE(test::DumpModel(CString(path.c_str()), CString(m_dir.File("dump.txt").c_str()), &dump, &error))
      << error;
  const std::string treeLine = "assembly tree block at " + std::to_string(at.assemblyTree) + ": box (0 0 0)-(5 1 1)";
  EXPECT_NE(dump.find(treeLine + ", 4 records"), std::string::npos) << dump;
  EXPECT_NE(dump.find("\n  node 1: sample, id 1, permanent id PID-1, matrix code 1, box (0 0 0)-(5 1 1)\n"
                      "    node 2: cube 1, id 2, permanent id PID-2, matrix code 1, box (0 0 0)-(1 1 1), "
                      "instance (1, 0)"),
            std::string::npos)
      << dump;
  EXPECT_NE(dump.find("\n    node 3: cube 2, id 3, permanent id PID-3, matrix code 66, box (2 0 0)-(3 1 1), "
                      "instance (2, 1)\n"),
            std::string::npos)
      << dump;
  EXPECT_NE(dump.find("permanent-id table block at " + std::to_string(at.permanentIds)), std::string::npos) << dump;
  EXPECT_NE(dump.find(", 4 ids\n  id 0: PID-1\n  id 1: PID-2\n"), std::string::npos) << dump;
}

// A file may hold a face and an edge without vertices (the reader accepts
// them); the dump shows them without reading coordinates they lack.
TEST_F(SampleModelTest, DumpShowsElementsWithoutVertices) {
  const std::string path = m_dir.File("sample.ulv");
  test::SampleModelPositions at;
  std::string error;
  ASSERT_TRUE(test::WriteSampleModel(CString(path.c_str()), &at, &error)) << error;
  {
    test::ModelOwner owner = test::OpenModelFile(path, eOutOfCoreFileWritable);
    ASSERT_TRUE(owner->IsValidKey());
    std::vector<uint8_t> image = test::StoredImage(owner, at.faceEdge);
    ASSERT_EQ(image.size(), 100u + 6 * 89 + 12 * 65);
    auto put32 = [&](size_t offset, uint32_t v) { std::memcpy(image.data() + offset, &v, 4); };
    // One attribute entry of key 7 with length bytes fills a record's tail.
    auto fill = [&](size_t offset, uint8_t length) {
      const uint8_t head[6] = {1, 7, length, 0, 0, 0};
      std::memcpy(image.data() + offset, head, sizeof(head));
      std::memset(image.data() + offset + 6, 0x55, length);
    };
    // Face 0 (at 100, 89 bytes): n = t = 0; the small form's origin, an
    // empty plain normal block, then 35 bytes of attributes.
    put32(100 + 28, 0);
    put32(100 + 32, 0);
    image[100 + 53] = 0;
    fill(100 + 54, 29);
    // The last edge (65 bytes): n = 0; origin, then 20 bytes of attributes.
    const size_t edge = image.size() - 65;
    put32(edge + 28, 0);
    fill(edge + 45, 14);
    ASSERT_EQ(test::ManagerOf(owner)->GetStorage()->WriteBlockInPlace(at.faceEdge, image.data(), image.size()), 0);
    test::CloseModelFile(owner);
  }
  std::string dump;
  ASSERT_TRUE(test::DumpModel(CString(path.c_str()), CString(m_dir.File("dump.txt").c_str()), &dump, &error))
      << error;
  EXPECT_NE(dump.find("6 faces, 12 edges"), std::string::npos) << dump;
  EXPECT_NE(dump.find("  face 0: id 1, colour 203040ff, 0 vertices, 0 triangles, 0 indices\n"), std::string::npos)
      << dump;
  EXPECT_NE(dump.find("  edge 11: id 112, colour 00000bff, 0 points\n"), std::string::npos) << dump;
}

// The display block's link 0 names the B-rep block: one valid record of
// each kind, the cube's first edge and face. The dump shows them, and the
// root level and the file time as the shortcuts give them.
TEST_F(SampleModelTest, BrepBlockHoldsOneValidRecordOfEachKind) {
  const std::string path = m_dir.File("sample.ulv");
  test::SampleModelPositions at;
  std::string error;
  ASSERT_TRUE(test::WriteSampleModel(CString(path.c_str()), &at, &error)) << error;
  test::ModelOwner owner = test::OpenModelFile(path, eOutOfCoreFileReadOnly);
  ASSERT_NE(at.brep, 0u);
  EXPECT_EQ(test::BlockAt<UlvFaceEdgeData>(owner, at.faceEdge)->GetFaceEdge()->m_node.link[0], at.brep);
  UlvBrepData* block = test::BlockAt<UlvBrepData>(owner, at.brep);
  ASSERT_NE(block, nullptr);
  const UlvMemoryBlockBrep* brep = block->GetBrep();
  ASSERT_NE(brep, nullptr);
  ASSERT_EQ(brep->GetBrepSize(), 2u);
  EXPECT_EQ(brep->m_node.box.v[3], 1.0f);
  const UlvBrep& curve = *brep->GetBrepAt(0);
  const UlvBrep& plane = *brep->GetBrepAt(1);
  EXPECT_EQ(curve.head.kind, 10004u);
  EXPECT_EQ(curve.id, test::kSampleFirstEdgeId);
  EXPECT_EQ(curve.geometry, test::SampleBrepCurveGeometry());
  EXPECT_TRUE(curve.IsValidBrep());
  EXPECT_EQ(plane.head.kind, 10005u);
  EXPECT_EQ(plane.id, test::kSampleFirstFaceId);
  EXPECT_EQ(plane.geometry, test::SampleBrepPlaneGeometry());
  EXPECT_TRUE(plane.IsValidBrep());
  test::CloseModelFile(owner);

  std::string dump;
  ASSERT_TRUE(test::DumpModel(CString(path.c_str()), CString(m_dir.File("dump.txt").c_str()), &dump, &error))
      << error;
  EXPECT_NE(dump.find("B-rep block at " + std::to_string(at.brep) +
                      ": box (0 0 0)-(1 1 1), block word 0, 2 records\n"
                      "  record 0: kind 10004, id 101, 83 geometry bytes, valid\n"
                      "  record 1: kind 10005, id 1, 50 geometry bytes, valid\n"),
            std::string::npos)
      << dump;
  EXPECT_TRUE(std::regex_search(dump, std::regex("\nroot instance found, level 0; file time "
                                                 "[0-9]{4}/[0-9]{2}/[0-9]{2}-[0-9]{2}:[0-9]{2}:[0-9]{2} UTC, "
                                                 "[0-9]{4}/[0-9]{2}/[0-9]{2}-[0-9]{2}:[0-9]{2}:[0-9]{2} local\n")))
      << dump;
}

TEST_F(SampleModelTest, DumpOfAMissingFileFails) {
  std::string dump, error;
  EXPECT_FALSE(test::DumpModel(CString(m_dir.File("none.ulv").c_str()), CString(m_dir.File("d.txt").c_str()), &dump,
                               &error));
  EXPECT_FALSE(error.empty());
}

}  // namespace
}  // namespace ulv
