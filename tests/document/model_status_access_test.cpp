// The model-status shortcuts on the sample model, and the data space's test
// model.
#include "document/model_status_access.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "document/data_space.h"
#include "document/model_status.h"
#include "outofcore/face_edge_data.h"
#include "outofcore/instance.h"
#include "outofcore/memory_block_poly_elem.h"
#include "outofcore/model_access.h"
#include "outofcore/poly_elem_data.h"
#include "storage/file_version_info.h"
#include "tests/outofcore/model_container.h"
#include "tests/support/sample_model.h"

namespace ulv {
namespace {

// A live model status over a key owner, without views or host functions.
std::unique_ptr<UlvModelStatus> StatusOf(UlvOutOfCoreManagerKeyOwner* owner) {
  return std::make_unique<UlvModelStatus>(CString("sample.ulv"), owner, std::set<UlvViewStatus*>(), false,
                                          UlvGetAllPositionFuncTable{}, UlvReplaceAllPositionFuncTable{},
                                          UlvGetOutOfCoreDataFuncTable{});
}

class ModelStatusAccessTest : public test::ModelFileTest {
 protected:
  void SetUp() override {
    // The running product may read the containers it writes (set once per
    // process; a second setting of the same values changes nothing).
    UlvFileVersionInfo::SetProductId(0);
    UlvFileVersionInfo::SetReleaseVersion(1);
    UlvFileVersionInfo::SetReleaseVersionCheckFunc(nullptr);
    m_path = m_dir.File("sample.ulv");
    std::string error;
    ASSERT_TRUE(test::WriteSampleModel(CString(m_path.c_str()), &m_at, &error)) << error;
    m_owner = test::OpenModelFile(m_path, eOutOfCoreFileReadOnly);
    ASSERT_TRUE(m_owner->IsValidKey());
    m_status = StatusOf(m_owner.get());
  }
  void TearDown() override {
    m_status.reset();
    test::CloseModelFile(m_owner);
    test::ModelFileTest::TearDown();
  }

  std::string m_path;
  test::SampleModelPositions m_at;
  test::ModelOwner m_owner;
  std::unique_ptr<UlvModelStatus> m_status;
};

TEST_F(ModelStatusAccessTest, MMBoxIsTheRootInstanceBox) {
  double box[2][3] = {};
  ASSERT_TRUE(UlvGetMMBox(m_status.get(), box));
  // The cubes on the ground square.
  const double expected[2][3] = {{test::kSampleGroundMin[0], test::kSampleGroundMin[1], 0},
                                 {test::kSampleGroundMax[0], test::kSampleGroundMax[1], 1}};
  for (int i = 0; i < 6; ++i) EXPECT_EQ(box[i / 3][i % 3], expected[i / 3][i % 3]) << i;

  const UlvModelStatus noKey;
  EXPECT_FALSE(UlvGetMMBox(nullptr, box));
  EXPECT_FALSE(UlvGetMMBox(&noKey, box));
  EXPECT_FALSE(UlvGetMMBox(m_status.get(), nullptr));

  // An inverted x range in the root block (stored and read back by the
  // next activation): false, and the box stays as it was.
  UlvInstance* root = UlvGetTestRootInstance(m_owner.get(), 0.0f, nullptr);
  ASSERT_NE(root, nullptr);
  root->ModifyInstance()->m_node.box.v[0] = 10.0f;
  box[0][0] = -7.0;
  EXPECT_FALSE(UlvGetMMBox(m_status.get(), box));
  EXPECT_EQ(box[0][0], -7.0);
}

TEST_F(ModelStatusAccessTest, FacesAndEdgesAreFoundByTheirId) {
  const uint64_t faceEdge = m_at.faceEdge;
  const UlvModelStatus* status = m_status.get();
  // Blocks of another type, no block, no status or key owner.
  const UlvModelStatus noKey;
  for (uint64_t position : {m_at.instance, m_at.brep, m_at.note, uint64_t{0}, uint64_t{7}}) {
    EXPECT_EQ(UlvGetFaceDispPolygon(status, position, test::kSampleFirstFaceId), nullptr) << position;
    EXPECT_EQ(UlvGetEdgeDispLine(status, position, test::kSampleFirstEdgeId), nullptr) << position;
  }
  EXPECT_EQ(UlvGetFaceDispPolygon(nullptr, faceEdge, test::kSampleFirstFaceId), nullptr);
  EXPECT_EQ(UlvGetEdgeDispLine(&noKey, faceEdge, test::kSampleFirstEdgeId), nullptr);

  // Face 3 takes the id of face 1: the first of the two is found. Face 0
  // becomes a free record that keeps its old id, which matches nothing.
  UlvFaceEdgeData* block = test::BlockAt<UlvFaceEdgeData>(m_owner, faceEdge);
  ASSERT_NE(block, nullptr);
  UlvMemoryBlockFaceEdge* record = block->ModifyFaceEdge();
  record->GetFaceAt(3)->id = test::kSampleFirstFaceId + 1;
  record->GetFaceAt(0)->kind = 10000;
  const uint64_t above32 = uint64_t{1} << 32;
  EXPECT_EQ(UlvGetFaceDispPolygon(status, faceEdge, test::kSampleFirstFaceId + 1), record->GetFaceAt(1));
  EXPECT_EQ(UlvGetFaceDispPolygon(status, faceEdge, test::kSampleFirstFaceId + 5), record->GetFaceAt(5));
  EXPECT_EQ(UlvGetFaceDispPolygon(status, faceEdge, test::kSampleFirstFaceId), nullptr);
  EXPECT_EQ(UlvGetFaceDispPolygon(status, faceEdge, above32 + test::kSampleFirstFaceId + 1), nullptr);
  EXPECT_EQ(UlvGetFaceDispPolygon(status, faceEdge, test::kSampleFirstEdgeId), nullptr);
  EXPECT_EQ(UlvGetEdgeDispLine(status, faceEdge, test::kSampleFirstEdgeId), record->GetEdgeAt(0));
  EXPECT_EQ(UlvGetEdgeDispLine(status, faceEdge, test::kSampleFirstEdgeId + 11), record->GetEdgeAt(11));
  EXPECT_EQ(UlvGetEdgeDispLine(status, faceEdge, above32 + test::kSampleFirstEdgeId), nullptr);
  EXPECT_EQ(UlvGetEdgeDispLine(status, faceEdge, test::kSampleFirstFaceId + 1), nullptr);

  // A block without faces or edges.
  record->ClearFace();
  record->ClearEdge();
  EXPECT_EQ(UlvGetFaceDispPolygon(status, faceEdge, test::kSampleFirstFaceId + 1), nullptr);
  EXPECT_EQ(UlvGetEdgeDispLine(status, faceEdge, test::kSampleFirstEdgeId), nullptr);
}

// The ground square's section: a drawing set of six vertices and two
// triangles (indices 0 to 5), id 0; here given a strip tail of four indices
// in memory, and changed row by row as the table says.
TEST_F(ModelStatusAccessTest, TriangleCornersOfASection) {
  const uint64_t above32 = uint64_t{1} << 32;
  struct Case {
    const char* name;
    void (*change)(UlvMTriSection&);
    uint64_t id, index, triangle;
    std::vector<uint32_t> vertices;  // empty: false
  } const cases[] = {
      {"triangle 0", nullptr, 0, 0, 0, {0, 1, 2}},
      {"triangle 1 of 2: indices 3, 4, 5", nullptr, 0, 0, 1, {3, 4, 5}},
      {"strip tail, triangle 9: indices 7, 8, 9", nullptr, 0, 0, 9, {2, 3, 4}},
      {"strip tail, triangle 6: indices 4, 5, 6", nullptr, 0, 0, 6, {4, 5, 1}},
      {"strip tail, past the indices", nullptr, 0, 0, 10, {}},
      {"triangle 1 of 1", [](UlvMTriSection& s) { s.triangleNum = 1; }, 0, 0, 1, {}},
      {"triangle 2 of 1 is index position 2", [](UlvMTriSection& s) { s.triangleNum = 1; }, 0, 0, 2, {0, 1, 2}},
      {"another id", nullptr, 5, 0, 0, {}},
      {"an id above 32 bits", nullptr, above32, 0, 0, {}},
      {"section index past the sections", nullptr, 0, 1, 0, {}},
      {"a free record", [](UlvMTriSection& s) { s.kind = 10000; }, 0, 0, 0, {}},
      {"a triangle count above the indices", [](UlvMTriSection& s) { s.triangleNum = 5; }, 0, 0, 3, {}},
      {"an index past the vertices", [](UlvMTriSection& s) { s.indices[1] = 6; }, 0, 0, 0, {}},
      {"an index past the coordinates", [](UlvMTriSection& s) { s.coords.resize(9); }, 0, 0, 1, {}},
  };
  UlvPolyElemData* block = test::BlockAt<UlvPolyElemData>(m_owner, m_at.polyElem);
  ASSERT_NE(block, nullptr);
  const UlvMTriSection pristine = *block->GetPolyElem()->GetMTriSectionAt(0);
  ASSERT_EQ(pristine.vertexNum, 6u);
  ASSERT_EQ(pristine.triangleNum, 2u);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The block stays loaded: each row changes the record in memory.
    UlvMTriSection& section = *block->ModifyPolyElem()->GetMTriSectionAt(0);
    section = pristine;
    section.indices = {0, 1, 2, 3, 4, 5, 1, 2, 3, 4};
    if (c.change != nullptr) c.change(section);
    const UlvMTriSection copy = section;

    double corners[3][3] = {{-9, -9, -9}, {-9, -9, -9}, {-9, -9, -9}};
    const bool found = UlvGetMTriTriangleFace(m_status.get(), m_at.polyElem, c.id, c.index, c.triangle, corners);
    ASSERT_EQ(found, !c.vertices.empty());
    for (size_t k = 0; k < 3; ++k) {
      for (int axis = 0; axis < 3; ++axis) {
        EXPECT_EQ(corners[k][axis], found ? copy.coords[3 * c.vertices[k] + axis] : -9.0) << k << " " << axis;
      }
    }
  }
  *block->ModifyPolyElem()->GetMTriSectionAt(0) = pristine;

  double corners[3][3];
  const UlvModelStatus noKey;
  EXPECT_FALSE(UlvGetMTriTriangleFace(nullptr, m_at.polyElem, 0, 0, 0, corners));
  EXPECT_FALSE(UlvGetMTriTriangleFace(&noKey, m_at.polyElem, 0, 0, 0, corners));
  EXPECT_FALSE(UlvGetMTriTriangleFace(m_status.get(), m_at.polyElem, 0, 0, 0, nullptr));
  EXPECT_FALSE(UlvGetMTriTriangleFace(m_status.get(), m_at.faceEdge, 0, 0, 0, corners));
  EXPECT_TRUE(UlvGetMTriTriangleFace(m_status.get(), m_at.polyElem, 0, 0, 0, corners));
}

// The test model is the data space's one open model.
TEST_F(ModelStatusAccessTest, TestDataIsTheOnlyOpenModel) {
  UlvDataSpace* space = UlvDataSpace::GetInstance();
  ASSERT_TRUE(space->GetAllModelStatus().empty());
  EXPECT_FALSE(UlvIsSetTestData());
  EXPECT_EQ(UlvGetTestOutOfCoreManagerKeyOwner(), nullptr);

  space->AddOpenModelStatus(m_status.get());
  EXPECT_TRUE(UlvIsSetTestData());
  EXPECT_EQ(UlvGetTestOutOfCoreManagerKeyOwner(), m_owner.get());

  test::ModelOwner second = test::OpenModelFile(m_path, eOutOfCoreFileReadOnly);
  std::unique_ptr<UlvModelStatus> other = StatusOf(second.get());
  space->AddOpenModelStatus(other.get());
  EXPECT_TRUE(UlvIsSetTestData());
  EXPECT_EQ(UlvGetTestOutOfCoreManagerKeyOwner(), nullptr);

  // The data space gives the records back.
  EXPECT_TRUE(space->RemoveOpenModelStatus(other.get()));
  EXPECT_TRUE(space->RemoveOpenModelStatus(m_status.get()));
  EXPECT_FALSE(UlvIsSetTestData());
  test::CloseModelFile(second);
}

}  // namespace
}  // namespace ulv
