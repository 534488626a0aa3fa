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
#include "outofcore/pmi.h"
#include "outofcore/poly_elem_data.h"
#include "tests/outofcore/image_bytes.h"
#include "tests/outofcore/model_container.h"

namespace ulv {
namespace {

using SampleModelTest = test::ModelFileTest;

// One file goes through three stages: it is written, then reopened read-only and compared block by
// block, then closed and dumped as text. The block comparison starts from the positions the writer
// reported in at and takes its expected values from the same sample constants and fill functions
// of the test support, so a change to the sample has to keep both in step with the literal numbers
// in the dump checks.
TEST_F(SampleModelTest, ReadsBackEqualToWhatWasWritten) {
  const std::string path = m_dir.File("sample.ulv");
  test::SampleModelPositions at;
  std::string error;
  ASSERT_TRUE(test::WriteSampleModel(CString(path.c_str()), &at, &error)) << error;
  // The position is pinned as a literal because the checks below look the model block up at 264
  // and expect links that hold 264. The other blocks are found through at.
  EXPECT_EQ(at.model, 264u);
  // A second write refuses to replace the file.
  EXPECT_FALSE(test::WriteSampleModel(CString(path.c_str()), nullptr, &error));

  test::ModelOwner owner = test::OpenModelFile(path, eOutOfCoreFileReadOnly);
  ASSERT_TRUE(owner->IsValidKey());
  // These four lookups stop the test on null, because the later lines call GetModel, GetModelNote,
  // GetInstance and GetFaceEdge on the same lookups without testing them again.
  ASSERT_NE(test::BlockAt<UlvModel>(owner, 264), nullptr);
  ASSERT_NE(test::BlockAt<UlvModelNote>(owner, at.note), nullptr);
  ASSERT_NE(test::BlockAt<UlvInstance>(owner, at.instance), nullptr);
  ASSERT_NE(test::BlockAt<UlvFaceEdgeData>(owner, at.faceEdge), nullptr);
  const UlvMemoryBlockModel* model = test::BlockAt<UlvModel>(owner, 264)->GetModel();
  ASSERT_NE(model, nullptr);
  // Link 1 names the instance block and link 2 the note. The dump check further down expects the
  // same order after a link 0 of 0.
  EXPECT_EQ(model->m_node.link[1], at.instance);
  EXPECT_EQ(model->m_node.link[2], at.note);
  // The cubes on x from 0 to 5, the ground square round them.
  const float box[6] = {test::kSampleGroundMin[0], test::kSampleGroundMin[1], 0.0f,
                        test::kSampleGroundMax[0], test::kSampleGroundMax[1], 1.0f};
  // Entries 0 to 2 are the minimum corner and 3 to 5 the maximum. The ground gives x and y, from
  // (-1 -3) to (6 4), while the top at z = 1 comes from the cubes, since the ground lies at z = 0.
  // The comparison is exact, with no tolerance.
  for (int i = 0; i < 6; ++i) EXPECT_EQ(model->m_node.box.v[i], box[i]) << i;

  const UlvMemoryBlockModelNote* note = test::BlockAt<UlvModelNote>(owner, at.note)->GetModelNote();
  ASSERT_NE(note, nullptr);
  EXPECT_EQ(note->GetDrawLevelCount(), test::kSampleDrawLevelCount);
  EXPECT_FALSE(note->IsStripFlag());

  const UlvMemoryBlockInstance* instances = test::BlockAt<UlvInstance>(owner, at.instance)->GetInstance();
  ASSERT_NE(instances, nullptr);
  EXPECT_EQ(instances->m_vLevelValues, std::vector<float>{test::kSampleLevelValue});
  // Three cubes and the ground make 4 records. This has to hold before the loop and the ground
  // check fetch records by index.
  ASSERT_EQ(instances->GetInstanceSize(), test::kSampleInstanceRecordNum);
  for (uint32_t k = 0; k < test::kSampleInstanceNum; ++k) {
    const UlvInstanceData& record = *instances->GetInstanceAt(k);
    // A tolerance of 0.0 asks for the very same matrix, so a rounding loss in storing or reading
    // it fails here.
    EXPECT_TRUE(record.matrix.IsSameMatrix(test::SampleInstanceMatrix(k), 0.0));
    const UlvMMBox placed = test::SamplePlacedCubeBox(record.matrix);
    // The box is checked rather than the translation, because a turned cube's translation is not
    // its minimum corner. With a spacing of 2, record 2 must cover x from 4 to 5.
    EXPECT_EQ(placed.v[0], test::kSampleInstanceSpacing * k);
    EXPECT_EQ(placed.v[3], test::kSampleInstanceSpacing * k + 1);
    EXPECT_EQ(record.pathNumber, k + 1);
    EXPECT_TRUE(record.IsMatrixClassStored());
    ASSERT_EQ(record.resolutionBlocks.size(), 1u);
    // All the cubes name one and the same face/edge block. What sets them apart is the matrix and
    // the path number, which counts from 1 while the record index counts from 0.
    EXPECT_EQ(record.resolutionBlocks[0].firstPosition, at.faceEdge);
    EXPECT_EQ(record.resolutionBlocks[0].elementKind, 10001u);
  }
  // The ground's record comes right after the cubes, at index 3 with path number 4. It differs
  // from them in its element kind, 10008 instead of 10001, and in the block it names.
  const UlvInstanceData& ground = *instances->GetInstanceAt(test::kSampleInstanceNum);
  EXPECT_EQ(ground.pathNumber, test::kSampleInstanceNum + 1);
  ASSERT_EQ(ground.resolutionBlocks.size(), 1u);
  EXPECT_EQ(ground.resolutionBlocks[0].firstPosition, at.polyElem);
  EXPECT_EQ(ground.resolutionBlocks[0].elementKind, 10008u);

  // The display block holds exactly the cube's image, its link 0 naming the
  // B-rep block.
  UlvMemoryBlockFaceEdge cube;
  test::FillUnitCube(&cube);
  // The B-rep block's position is known only from the written file, so it is put into the fresh
  // cube before encoding. Without it the expected image would differ from the stored one in that
  // link.
  cube.m_node.link[0] = at.brep;
  using Codec = UlvDisplayBlockCodec<UlvFaceRecordCodec, UlvEdgeRecordCodec>;
  // The 1 is the number under which the dump lists face/edge blocks by type, as the 8 further down
  // is for polygon elements.
  const std::vector<uint8_t> image = test::StoreDisplay<Codec>(cube, 1).image;
  // An empty expected image must stop the test, or it could compare equal to an empty read and
  // prove nothing.
  ASSERT_FALSE(image.empty());
  EXPECT_EQ(test::StoredImage(owner, at.faceEdge), image);
  const UlvMemoryBlockFaceEdge* back = test::BlockAt<UlvFaceEdgeData>(owner, at.faceEdge)->GetFaceEdge();
  ASSERT_NE(back, nullptr);
  // Both sizes are asserted first because the loop fetches faces by index. Comparing decoded
  // fields after the bytes also covers the reader, which the byte comparison alone does not
  // exercise.
  ASSERT_EQ(back->GetFaceSize(), test::kSampleFaceNum);
  ASSERT_EQ(back->GetEdgeSize(), test::kSampleEdgeNum);
  for (uint32_t i = 0; i < test::kSampleFaceNum; ++i) {
    EXPECT_EQ(back->GetFaceAt(i)->id, test::kSampleFirstFaceId + i);
    EXPECT_EQ(back->GetFaceAt(i)->normals, cube.GetFaceAt(i)->normals);
    EXPECT_EQ(back->GetFaceAt(i)->indices, cube.GetFaceAt(i)->indices);
    EXPECT_EQ(back->GetFaceAt(i)->color.rgba, cube.GetFaceAt(i)->color.rgba);
  }

  // The ground square: its stored set is stored, its drawing set derived
  // from it when read.
  UlvMemoryBlockPolyElem square;
  test::FillGroundSquare(&square);
  using PolyCodec = UlvDisplayBlockCodec<UlvMTriSectionRecordCodec, UlvPolylineRecordCodec>;
  const std::vector<uint8_t> squareImage = test::StoreDisplay<PolyCodec>(square, 8).image;
  ASSERT_FALSE(squareImage.empty());
  EXPECT_EQ(test::StoredImage(owner, at.polyElem), squareImage);
  const UlvMemoryBlockPolyElem* elements = test::BlockAt<UlvPolyElemData>(owner, at.polyElem)->GetPolyElem();
  ASSERT_NE(elements, nullptr);
  ASSERT_EQ(elements->GetMTriSectionSize(), 1u);
  // The drawing set has 6 vertices, three for each of the 2 triangles, although the stored set has
  // only 4 vertices shared through 6 indices. The next check therefore compares storedIndices, the
  // part that was written.
  EXPECT_EQ(elements->GetMTriSectionAt(0)->vertexNum, 6u);
  EXPECT_EQ(elements->GetMTriSectionAt(0)->storedIndices, square.GetMTriSectionAt(0)->storedIndices);
  ASSERT_EQ(elements->GetPolylineSize(), 1u);
  EXPECT_EQ(elements->GetPolylineAt(0)->id, test::kSampleGroundPolylineId);

  // The PMI label, its one link naming the model block.
  const UlvMemoryBlockPMI* pmi = test::BlockAt<UlvPMI>(owner, at.pmi)->GetPMI();
  ASSERT_NE(pmi, nullptr);
  EXPECT_EQ(pmi->m_node.link[0], 264u);
  ASSERT_EQ(pmi->GetPMIDataSize(), 1u);
  // Two strips of 2 and 3 points make 5 points. At three coordinates each, that is the 15 point
  // values the dump reports below.
  EXPECT_EQ(pmi->GetPMIDataAt(0).pointCounts, (std::vector<uint32_t>{2, 3}));
  ASSERT_EQ(pmi->GetPMIDataAt(0).texts.size(), 1u);
  // The checked access at(1) throws if the second line of text is missing, instead of reading past
  // the end.
  EXPECT_EQ(pmi->GetPMIDataAt(0).texts[0].lines.at(1), CString(test::kSamplePmiLines[1]));
  std::vector<uint64_t> positions;
  // Links that are 0 are left out of the result: the block's links are 264 0 0, and the list must
  // hold 264 alone.
  EXPECT_TRUE(test::BlockAt<UlvPMI>(owner, at.pmi)->GetAllPosition(positions));
  EXPECT_EQ(positions, std::vector<uint64_t>{264});
  // The file is closed before the dump, which is given the path and not this owner.
  test::CloseModelFile(owner);

  std::string dump;
  // The dump goes to a text file and also into the string. The checks search the string for
  // fragments, so lines they don't mention may change freely, and a failure prints the whole text.
  ASSERT_TRUE(test::DumpModel(CString(path.c_str()), CString(m_dir.File("dump.txt").c_str()), &dump, &error))
      << error;
  EXPECT_NE(dump.find("MainFileBlockInfo"), std::string::npos) << dump;
  EXPECT_NE(dump.find("model block at 264: links 0 " + std::to_string(at.instance) + " " + std::to_string(at.note)),
            std::string::npos)
      << dump;
  EXPECT_NE(dump.find("1 level values (0.5), 4 records"), std::string::npos) << dump;
  // Instance 2 is the third cube: path number 2 + 1 = 3, and translation 2 * 2 = 4 along x.
  EXPECT_NE(dump.find("  instance 2: path 3, colour 808080ff, translation (4 0 0)"), std::string::npos) << dump;
  EXPECT_NE(dump.find("6 faces, 12 edges"), std::string::npos) << dump;
  // Edge ids run on from 101, so the last of the 12 edges, index 11, has id 101 + 11 = 112.
  EXPECT_NE(dump.find("  edge 11: id 112"), std::string::npos) << dump;
  EXPECT_NE(dump.find("  instance 3: path 4, colour 406040ff, translation (0 0 0), class 00000122, level 0: kind "
                      "10008 at " + std::to_string(at.polyElem)),
            std::string::npos)
      << dump;
  EXPECT_NE(dump.find("polygon-element block at " + std::to_string(at.polyElem) +
                      ": box (-1 -3 0)-(6 4 0), width 2, origin (-1 -3 0)"),
            std::string::npos)
      << dump;
  EXPECT_NE(dump.find("  section 0: id 0, colour 608060ff, 6 vertices, 2 triangles, 6 indices, first vertex (-0.995 "
                      "-2.995 0.005), normal (0 0 1), stored set of 4 vertices, 6 indices\n"),
            std::string::npos)
      << dump;
  EXPECT_NE(dump.find("  polyline 0: id 201, colour 204020ff, 5 points"), std::string::npos) << dump;
  // The PMI block the tree names; every record is reached.
  EXPECT_NE(dump.find("\nPMI block at " + std::to_string(at.pmi) + ": box (0 -1.5 0)-(5 -0.8 0), links 264 0 0, 1 "
                      "records\n  record 0: 2 strips (2 3 points), 15 point values, 1 texts\n    text 0 at (2.5 "
                      "-1.5 0), size 12, colour ffff00: \"5.00\" \"three cubes\"\n"),
            std::string::npos)
      << dump;
  // The list of blocks the walk misses has a heading with these words. In the unchanged sample the
  // walk reaches every block, so the heading must not appear.
  EXPECT_EQ(dump.find("not reached"), std::string::npos) << dump;
}

// Blocks no other block names are listed by type after the walk, and
// described when their type is known.
TEST_F(SampleModelTest, DumpListsTheBlocksTheWalkMissesByType) {
  const std::string path = m_dir.File("sample.ulv");
  std::string error;
  ASSERT_TRUE(test::WriteSampleModel(CString(path.c_str()), nullptr, &error)) << error;
  uint64_t pmi = 0, polyElem = 0, faceEdge = 0;
  {
    // The file has to be writable here, because three blocks are added to it. The positions are
    // declared outside this scope, as the dump checks need them after the file is closed.
    test::ModelOwner owner = test::OpenModelFile(path, eOutOfCoreFileWritable);
    ASSERT_TRUE(owner->IsValidKey());
    // The blocks are added in the order of types 7, 8 and 1, while the dump is expected to list 1,
    // 7, 8. A list in order of addition would therefore fail. No link is set to these blocks,
    // which is what keeps the walk from reaching them.
    pmi = UlvPMI::AddNewInstanceToFile(owner->GetKey());
    polyElem = UlvPolyElemData::AddNewInstanceToFile(owner->GetKey());
    faceEdge = UlvFaceEdgeData::AddNewInstanceToFile(owner->GetKey());
    test::CloseModelFile(owner);
  }
  std::string dump;
  ASSERT_TRUE(test::DumpModel(CString(path.c_str()), CString(m_dir.File("dump.txt").c_str()), &dump, &error))
      << error;
  EXPECT_NE(dump.find("records not reached from the model block, by type:\n  type 1: " + std::to_string(faceEdge) +
                      "\n  type 7: " + std::to_string(pmi) + "\n  type 8: " + std::to_string(polyElem) + "\n"),
            std::string::npos)
      << dump;
  // A block that was just added has an all-zero box, zero links and no records, and the dump must
  // still describe it.
  EXPECT_NE(dump.find("\nPMI block at " + std::to_string(pmi) + ": box (0 0 0)-(0 0 0), links 0 0 0, 0 records\n"),
            std::string::npos)
      << dump;
  EXPECT_NE(dump.find("\npolygon-element block at " + std::to_string(polyElem) + ": "), std::string::npos) << dump;
  EXPECT_NE(dump.find("\nface/edge block at " + std::to_string(faceEdge) + ": "), std::string::npos) << dump;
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
  // The note holds these two positions directly, so the tree and the table are found through it
  // and not through the model block's links.
  EXPECT_EQ(note->m_iRootAssemblyTreePosition, at.assemblyTree);
  EXPECT_EQ(note->m_iPermanentIdTablePosition, at.permanentIds);
  // The records are copied: each block takes its class's shared record.
  const UlvMemoryBlockInstance instances = *test::BlockAt<UlvInstance>(owner, at.instance)->GetInstance();
  const UlvMemoryBlockModel model = *test::BlockAt<UlvModel>(owner, 264)->GetModel();
  const UlvMemoryBlockPermanentIdTable ids =
      *test::BlockAt<UlvPermanentIdTable>(owner, at.permanentIds)->GetPermanentIdTable();
  UlvAssemblyTree* block = test::BlockAt<UlvAssemblyTree>(owner, at.assemblyTree);
  ASSERT_NE(block, nullptr);
  // The tree is kept as a pointer and not copied. That works as long as no other assembly tree
  // block is looked up while the pointer is in use.
  const UlvMemoryBlockAssemblyTree* tree = block->GetAssemblyTree();
  ASSERT_NE(tree, nullptr);

  // The root has no instance record, hence one node more than records: 4 + 1 = 5.
  ASSERT_EQ(tree->GetAssemblyTreeSize(), instances.GetInstanceSize() + 1);
  EXPECT_EQ(tree->m_base.recordNum, tree->GetAssemblyTreeSize());
  const UlvAssemblyTreeData& root = tree->GetAssemblyTreeAt(0);
  EXPECT_EQ(root.nodeIndex, test::kSampleRootNode);
  // Node indices start at 1, so a parent index of 0 names no node and marks the root.
  EXPECT_EQ(root.parentIndex, 0u);
  EXPECT_EQ(root.geometryReference, 0u);
  EXPECT_EQ(root.name, "sample");
  for (int i = 0; i < 6; ++i) EXPECT_EQ(root.box.v[i], model.m_node.box.v[i]);
  std::vector<uint64_t> children;
  std::vector<CString> permanentIds;
  // The raw bytes are needed for one check in the loop: the decoded matrix no longer shows in
  // which form it was stored.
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
    // The root takes part in the checks above, including the list of permanent ids, but it has no
    // parent and no instance record to be matched with below.
    if (n == 0) continue;
    children.push_back(node.nodeIndex);
    EXPECT_EQ(node.parentIndex, test::kSampleRootNode);
    // Only the first cube's node names the PMI block. The other nodes must hold 0 there.
    EXPECT_EQ(node.blockPosition, n == 1 ? at.pmi : 0u);
    // The low 32 bits hold the record index, and geometryReference holds the path number. For node
    // 5, the ground, that gives index 3 and path number 4, shown in the dump as "instance (4, 3)".
    const uint64_t index = node.thirdReference & 0xFFFFFFFFu;
    ASSERT_LT(index, instances.GetInstanceSize());
    const UlvInstanceData& record = *instances.GetInstanceAt(index);
    EXPECT_EQ(node.geometryReference, record.pathNumber);
    // The exact comparison also covers the cube stored as a quarter turn: its short form must give
    // back the full matrix without any rounding.
    EXPECT_TRUE(node.matrix.IsSameMatrix(record.matrix, 0.0));
    // The ground's node has the ground square's box, the others their cube's.
    const bool ground = record.resolutionBlocks.at(0).elementKind == 10008;
    EXPECT_EQ(node.name, ground ? CString("ground") : CString(("cube " + std::to_string(record.pathNumber)).c_str()));
    UlvMMBox placed = test::SamplePlacedCubeBox(record.matrix);
    if (ground) {
      const float square[6] = {test::kSampleGroundMin[0], test::kSampleGroundMin[1], 0.0f,
                               test::kSampleGroundMax[0], test::kSampleGroundMax[1], 0.0f};
      placed = UlvMMBox(square);
    }
    for (int i = 0; i < 6; ++i) EXPECT_EQ(node.box.v[i], placed.v[i]);
    // The byte 52 past the start of the node's record is its matrix code. For the quarter turn it
    // is 16 * 4 + 2 = 66, the code the dump prints for node 3, where the other nodes it is checked
    // for print 1.
    if (image.at(node.head.offset + 52) == 16 * 4 + 2) ++quarterTurns;  // about z, translated
  }
  // The root must list its children in node order, here 2, 3, 4, 5.
  EXPECT_EQ(root.children, children);
  EXPECT_EQ(quarterTurns, 1u);
  // The table holds the ids in node order with the root first, so entry i belongs to node i + 1.
  // The dump accordingly shows "id 0: PID-1".
  EXPECT_EQ(ids.m_vIds, permanentIds);
  test::CloseModelFile(owner);

  std::string dump;
  ASSERT_TRUE(test::DumpModel(CString(path.c_str()), CString(m_dir.File("dump.txt").c_str()), &dump, &error))
      << error;
  const std::string treeLine =
      "assembly tree block at " + std::to_string(at.assemblyTree) + ": box (-1 -3 0)-(6 4 1)";
  EXPECT_NE(dump.find(treeLine + ", 5 records"), std::string::npos) << dump;
  EXPECT_NE(dump.find("\n  node 1: sample, id 1, permanent id PID-1, matrix code 1, box (-1 -3 0)-(6 4 1)\n"
                      "    node 2: cube 1, id 2, permanent id PID-2, matrix code 1, box (0 0 0)-(1 1 1), "
                      "instance (1, 0), PMI block " + std::to_string(at.pmi) + "\n"),
            std::string::npos)
      << dump;
  // The line must end right after the instance pair, which shows that no PMI block is printed for
  // a node without one.
  EXPECT_NE(dump.find("\n    node 5: ground, id 5, permanent id PID-5, matrix code 1, box (-1 -3 0)-(6 4 0), "
                      "instance (4, 3)\n"),
            std::string::npos)
      << dump;
  EXPECT_NE(dump.find("\n    node 3: cube 2, id 3, permanent id PID-3, matrix code 66, box (2 0 0)-(3 1 1), "
                      "instance (2, 1)\n"),
            std::string::npos)
      << dump;
  // The position and the number of ids are searched separately, so the text between them is left
  // open.
  EXPECT_NE(dump.find("permanent-id table block at " + std::to_string(at.permanentIds)), std::string::npos) << dump;
  EXPECT_NE(dump.find(", 5 ids\n  id 0: PID-1\n  id 1: PID-2\n"), std::string::npos) << dump;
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
    // The offsets below rest on this layout: 100 bytes before the records, 6 faces of 89 bytes and
    // 12 edges of 65, 1414 bytes in all. If the sample or a codec changes, the test stops here
    // instead of patching the wrong bytes.
    ASSERT_EQ(image.size(), 100u + 6 * 89 + 12 * 65);
    // Copying with memcpy allows unaligned offsets. The last edge starts at 1414 - 65 = 1349, so
    // its count at 1377 is not on a four-byte boundary.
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
    // The entry takes 6 bytes of head plus its length: 54 + 6 + 29 = 89, exactly the end of the
    // face record. The record keeps its size, so the records after it stay where they are.
    fill(100 + 54, 29);
    // The last edge (65 bytes): n = 0; origin, then 20 bytes of attributes.
    const size_t edge = image.size() - 65;
    put32(edge + 28, 0);
    // By the same sum, 45 + 6 + 14 = 65 fills the edge record to its end.
    fill(edge + 45, 14);
    // The patched image has the size of the stored one, so it can replace the block where it
    // stands, and the instance records that name its position stay right. A result of 0 means
    // success.
    ASSERT_EQ(test::ManagerOf(owner)->GetStorage()->WriteBlockInPlace(at.faceEdge, image.data(), image.size()), 0);
    test::CloseModelFile(owner);
  }
  std::string dump;
  ASSERT_TRUE(test::DumpModel(CString(path.c_str()), CString(m_dir.File("dump.txt").c_str()), &dump, &error))
      << error;
  EXPECT_NE(dump.find("6 faces, 12 edges"), std::string::npos) << dump;
  // The newline straight after the counts matters: nothing about a first vertex or a normal may
  // follow for a face that has none.
  EXPECT_NE(dump.find("  face 0: id 1, colour 203040ff, 0 vertices, 0 triangles, 0 indices\n"), std::string::npos)
      << dump;
  EXPECT_NE(dump.find("  edge 11: id 112, colour 00000bff, 0 points\n"), std::string::npos) << dump;
}

// The display block's link 0 names the B-rep block: one valid record of
// each kind, the cube's first edge and face. The dump shows them, and the
// root level and the file time as the shortcuts give them; a B-rep block no
// display block names is listed with the blocks the walk misses.
TEST_F(SampleModelTest, BrepBlockHoldsOneValidRecordOfEachKind) {
  const std::string path = m_dir.File("sample.ulv");
  test::SampleModelPositions at;
  std::string error;
  ASSERT_TRUE(test::WriteSampleModel(CString(path.c_str()), &at, &error)) << error;
  // The file is opened writable because a second B-rep block is added further down, after the
  // sample's own block has been checked.
  test::ModelOwner owner = test::OpenModelFile(path, eOutOfCoreFileWritable);
  ASSERT_NE(at.brep, 0u);
  EXPECT_EQ(test::BlockAt<UlvFaceEdgeData>(owner, at.faceEdge)->GetFaceEdge()->m_node.link[0], at.brep);
  UlvBrepData* block = test::BlockAt<UlvBrepData>(owner, at.brep);
  ASSERT_NE(block, nullptr);
  const UlvMemoryBlockBrep* brep = block->GetBrep();
  ASSERT_NE(brep, nullptr);
  // The order of the records is fixed: the curve of kind 10004 comes first, then the plane of kind
  // 10005. Both are fetched by index below, so the count is asserted first.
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
  // The new block comes after the last use of curve and plane. They refer into the record behind
  // brep, and blocks of one class share that record.
  const uint64_t unnamed = UlvBrepData::AddNewInstanceToFile(owner->GetKey());
  ASSERT_NE(unnamed, 0u);
  test::CloseModelFile(owner);

  std::string dump;
  ASSERT_TRUE(test::DumpModel(CString(path.c_str()), CString(m_dir.File("dump.txt").c_str()), &dump, &error))
      << error;
  EXPECT_NE(dump.find("\nB-rep block at " + std::to_string(at.brep) +
                      ": box (0 0 0)-(1 1 1), block word 0, 2 records\n"
                      "  record 0: kind 10004, id 101, 83 geometry bytes, valid\n"
                      "  record 1: kind 10005, id 1, 50 geometry bytes, valid\n"),
            std::string::npos)
      << dump;
  // The file time differs from run to run, so a pattern checks only its shape, once for UTC and
  // once for local time. The found root instance and its level 0 are matched literally.
  EXPECT_TRUE(std::regex_search(dump, std::regex("\nroot instance found, level 0; file time "
                                                 "[0-9]{4}/[0-9]{2}/[0-9]{2}-[0-9]{2}:[0-9]{2}:[0-9]{2} UTC, "
                                                 "[0-9]{4}/[0-9]{2}/[0-9]{2}-[0-9]{2}:[0-9]{2}:[0-9]{2} local\n")))
      << dump;
  // The match runs from the heading to the end of the type 5 line, so the unnamed block must be
  // the only position on it. The sample's own B-rep block is reached through the display block's
  // link and must not be listed.
  EXPECT_NE(dump.find("records not reached from the model block, by type:\n  type 5: " + std::to_string(unnamed) +
                      "\n"),
            std::string::npos)
      << dump;
  EXPECT_NE(dump.find("\nB-rep block at " + std::to_string(unnamed) + ": box (0 0 0)-(0 0 0), block word 0, 0 "
                      "records\n"),
            std::string::npos)
      << dump;
}

// For a file that does not exist, the dump must return false and also leave a message in error, so
// that a caller has something to report.
TEST_F(SampleModelTest, DumpOfAMissingFileFails) {
  std::string dump, error;
  EXPECT_FALSE(test::DumpModel(CString(m_dir.File("none.ulv").c_str()), CString(m_dir.File("d.txt").c_str()), &dump,
                               &error));
  EXPECT_FALSE(error.empty());
}

}  // namespace
}  // namespace ulv
