// The sample model of the test support and the sample host: written into a
// real container, reopened, read back equal to what was written, dumped.
#include "tests/support/sample_model.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "outofcore/display_record_codec.h"
#include "outofcore/face_edge_data.h"
#include "outofcore/instance.h"
#include "outofcore/model.h"
#include "outofcore/model_note.h"
#include "outofcore/pmi.h"
#include "outofcore/poly_elem_data.h"
#include "tests/outofcore/image_bytes.h"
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
  // The cubes on x from 0 to 5, the ground square round them.
  const float box[6] = {test::kSampleGroundMin[0], test::kSampleGroundMin[1], 0.0f,
                        test::kSampleGroundMax[0], test::kSampleGroundMax[1], 1.0f};
  for (int i = 0; i < 6; ++i) EXPECT_EQ(model->m_node.box.v[i], box[i]) << i;

  const UlvMemoryBlockModelNote* note = test::BlockAt<UlvModelNote>(owner, at.note)->GetModelNote();
  ASSERT_NE(note, nullptr);
  EXPECT_EQ(note->GetDrawLevelCount(), 10u);
  EXPECT_FALSE(note->IsStripFlag());

  const UlvMemoryBlockInstance* instances = test::BlockAt<UlvInstance>(owner, at.instance)->GetInstance();
  ASSERT_NE(instances, nullptr);
  EXPECT_EQ(instances->m_vLevelValues, std::vector<float>{test::kSampleLevelValue});
  ASSERT_EQ(instances->GetInstanceSize(), test::kSampleInstanceRecordNum);
  for (uint32_t k = 0; k < test::kSampleInstanceNum; ++k) {
    const UlvInstanceData& record = *instances->GetInstanceAt(k);
    double m[16];
    record.matrix.GetElements(m);
    EXPECT_EQ(m[12], test::kSampleInstanceSpacing * k);
    EXPECT_EQ(m[13], 0.0);
    EXPECT_EQ(record.pathNumber, k + 1);
    EXPECT_TRUE(record.IsMatrixClassStored());
    ASSERT_EQ(record.resolutionBlocks.size(), 1u);
    EXPECT_EQ(record.resolutionBlocks[0].firstPosition, at.faceEdge);
    EXPECT_EQ(record.resolutionBlocks[0].elementKind, 10001u);
  }
  const UlvInstanceData& ground = *instances->GetInstanceAt(test::kSampleInstanceNum);
  EXPECT_EQ(ground.pathNumber, test::kSampleInstanceNum + 1);
  ASSERT_EQ(ground.resolutionBlocks.size(), 1u);
  EXPECT_EQ(ground.resolutionBlocks[0].firstPosition, at.polyElem);
  EXPECT_EQ(ground.resolutionBlocks[0].elementKind, 10008u);

  // The display block holds exactly the cube's image.
  UlvMemoryBlockFaceEdge cube;
  test::FillUnitCube(&cube);
  using Codec = UlvDisplayBlockCodec<UlvFaceRecordCodec, UlvEdgeRecordCodec>;
  const std::vector<uint8_t> image = test::StoreDisplay<Codec>(cube, 1).image;
  ASSERT_FALSE(image.empty());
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
  EXPECT_EQ(elements->GetMTriSectionAt(0)->vertexNum, 6u);
  EXPECT_EQ(elements->GetMTriSectionAt(0)->storedIndices, square.GetMTriSectionAt(0)->storedIndices);
  ASSERT_EQ(elements->GetPolylineSize(), 1u);
  EXPECT_EQ(elements->GetPolylineAt(0)->id, test::kSampleGroundPolylineId);

  // The PMI label, its one link naming the model block.
  const UlvMemoryBlockPMI* pmi = test::BlockAt<UlvPMI>(owner, at.pmi)->GetPMI();
  ASSERT_NE(pmi, nullptr);
  EXPECT_EQ(pmi->m_node.link[0], 264u);
  ASSERT_EQ(pmi->GetPMIDataSize(), 1u);
  EXPECT_EQ(pmi->GetPMIDataAt(0).pointCounts, (std::vector<uint32_t>{2, 3}));
  ASSERT_EQ(pmi->GetPMIDataAt(0).texts.size(), 1u);
  EXPECT_EQ(pmi->GetPMIDataAt(0).texts[0].lines.at(1), CString(test::kSamplePmiLines[1]));
  std::vector<uint64_t> positions;
  EXPECT_TRUE(test::BlockAt<UlvPMI>(owner, at.pmi)->GetAllPosition(positions));
  EXPECT_EQ(positions, std::vector<uint64_t>{264});
  test::CloseModelFile(owner);

  std::string dump;
  ASSERT_TRUE(test::DumpModel(CString(path.c_str()), CString(m_dir.File("dump.txt").c_str()), &dump, &error))
      << error;
  EXPECT_NE(dump.find("MainFileBlockInfo"), std::string::npos) << dump;
  EXPECT_NE(dump.find("model block at 264: links 0 " + std::to_string(at.instance) + " " + std::to_string(at.note)),
            std::string::npos)
      << dump;
  EXPECT_NE(dump.find("1 level values (0.5), 4 records"), std::string::npos) << dump;
  EXPECT_NE(dump.find("  instance 2: path 3, colour 808080ff, translation (4 0 0)"), std::string::npos) << dump;
  EXPECT_NE(dump.find("6 faces, 12 edges"), std::string::npos) << dump;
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
  // The PMI block is reached by no walk from the model block.
  EXPECT_NE(dump.find("records not reached from the model block, by type:\n  type 7: " + std::to_string(at.pmi) +
                      "\nPMI block at " + std::to_string(at.pmi) + ": box (0 -1.5 0)-(5 -0.8 0), links 264 0 0, 1 "
                      "records\n  record 0: 2 strips (2 3 points), 15 point values, 1 texts\n    text 0 at (2.5 "
                      "-1.5 0), size 12, colour ffff00: \"5.00\" \"three cubes\"\n"),
            std::string::npos)
      << dump;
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

TEST_F(SampleModelTest, DumpOfAMissingFileFails) {
  std::string dump, error;
  EXPECT_FALSE(test::DumpModel(CString(m_dir.File("none.ulv").c_str()), CString(m_dir.File("d.txt").c_str()), &dump,
                               &error));
  EXPECT_FALSE(error.empty());
}

}  // namespace
}  // namespace ulv
