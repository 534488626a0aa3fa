// Selections: the records' orders, a view's selection rules against an
// overlay double, boxes and picked points on the sample model, and the
// simple-selection lookups.
#include <gtest/gtest.h>

#include <set>
#include <vector>

#include "document/data_space.h"
#include "document/id_index.h"
#include "document/selection.h"
#include "document/selection_manager.h"
#include "document/simple_selection_manager.h"
#include "document/view.h"
#include "document/view_status.h"
#include "tests/document/document_fixture.h"
#include "tests/support/render_doubles.h"

namespace ulv {
namespace {

// ---------------------------------------------------------------- orders

TEST(SelectionRecordTest, OrdersCompareTheirKeysUnsigned) {
  using Path = UlvParentInstancePathInfo;
  // The path value decides and the index only breaks ties: {1, 9} sorts before {2, 0} although its
  // index is the greater one.
  EXPECT_TRUE((Path{1, 9}) < (Path{2, 0}));
  // Read as signed, 0x80000000 would be negative and sort before 0, so this holds only for an
  // unsigned comparison. The next check does the same for the 64-bit path value.
  EXPECT_TRUE((Path{1, 0}) < (Path{1, 0x80000000u}));
  EXPECT_TRUE((Path{0x7FFFFFFFFFFFFFFFull, 0}) < (Path{0x8000000000000000ull, 0}));
  EXPECT_TRUE((Path{3, 4}) == (Path{3, 4}));
  EXPECT_TRUE((Path{3, 4}) != (Path{3, 5}));

  UlvModelStatus models[2];
  UlvSelectionBase a;
  a.m_pModel = &models[0];
  a.m_PathInfo = {5, 1};
  a.m_uKind = eDataObjectFace;
  a.m_u64Id = 7;
  UlvSelectionBase b = a;
  b.m_u64BlockPosition = 99;  // takes no part
  b.m_u64Spare = 3;
  // Neither record being less than the other is how std::set recognises duplicates, so two
  // selections that differ only in block position or spare value take one place in a set such as
  // GetAllSelection fills.
  EXPECT_FALSE(a < b);
  EXPECT_FALSE(b < a);
  const struct {
    const char* name;
    // Each change raises one key to a value whose top bit is set, so comparing that key as signed
    // would turn the order round. The lambdas capture nothing and therefore convert to plain
    // function pointers.
    void (*change)(UlvSelectionBase&);
  } greater[] = {
      {"path value", [](UlvSelectionBase& s) { s.m_PathInfo.m_u64PathValue = 0x8000000000000000ull; }},
      {"path index", [](UlvSelectionBase& s) { s.m_PathInfo.m_uIndex = 0xFFFFFFFFu; }},
      {"kind", [](UlvSelectionBase& s) { s.m_uKind = 0xFFFFFFFFu; }},
      {"id", [](UlvSelectionBase& s) { s.m_u64Id = 0x8000000000000000ull; }},
  };
  for (const auto& g : greater) {
    // A fresh copy for each row keeps the other keys equal, so the changed key alone decides the
    // result.
    UlvSelectionBase c = a;
    g.change(c);
    EXPECT_TRUE(a < c) << g.name;
    EXPECT_FALSE(c < a) << g.name;
  }
  // The model decides before the path.
  UlvSelectionBase low = a;
  UlvSelectionBase high = a;
  // std::less gives a total order over pointers, so low holds the model at the lower address
  // whichever array element that is.
  low.m_pModel = std::min(&models[0], &models[1], std::less<UlvModelStatus*>());
  high.m_pModel = std::max(&models[0], &models[1], std::less<UlvModelStatus*>());
  // The path {0, 0} is below low's {5, 1}. If the path were compared before the model, high would
  // come out as the lesser record.
  high.m_PathInfo = {0, 0};
  EXPECT_TRUE(low < high);

  UlvSimpleSelection s;
  s.m_uTreeKey = 2;
  UlvSimpleSelection t = s;
  t.m_u64PathValue = 1;  // takes no part
  t.m_adPoint[0] = 5;
  EXPECT_FALSE(s < t);
  EXPECT_FALSE(t < s);
  t.m_uTreeKey = 0x80000000u;
  EXPECT_TRUE(s < t);
  // Copying s again brings the tree key back to 2. With 0x80000000 left in place the key could
  // decide the comparison and the kind would go untested.
  t = s;
  t.m_uKind = eDataObjectPickedPoint;
  EXPECT_TRUE(s < t);
}

TEST(IdIndexTest, DenseAndSparseIdsAnswerAlike) {
  // The values need no contents: the index is given their addresses, and the checks compare only
  // addresses.
  int values[4];
  const struct {
    const char* name;
    std::vector<uint64_t> ids;  // added in this order, values[i] for ids[i]
  } cases[] = {
      {"dense", {12, 10, 11, 10}},
      {"sparse", {1000000, 10, 0xFFFFFFFFFFFFFFFFull, 10}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    UlvIdIndex<int> index;
    EXPECT_TRUE(index.IsEmpty());
    // A lookup in an index that has never been filled is allowed and gives null.
    EXPECT_EQ(index.Find(10), nullptr);
    for (size_t i = 0; i < c.ids.size(); ++i) index.Add(c.ids[i], &values[i]);
    EXPECT_EQ(index.Find(c.ids[0]), &values[0]);
    EXPECT_EQ(index.Find(10), &values[1]);  // of equal ids the first added
    EXPECT_EQ(index.Find(c.ids[2]), &values[2]);
    // The absent ids lie at the edges of what is stored: 9 is just below the lowest id, 13 just
    // above the dense range and 999999 just below the sparse case's 1000000.
    for (uint64_t absent : {uint64_t{0}, uint64_t{9}, uint64_t{13}, uint64_t{999999}}) {
      EXPECT_EQ(index.Find(absent), nullptr) << absent;
    }
    // A rising scan, as the drawer asks, finds exactly the stored ids.
    std::vector<uint64_t> found;
    for (uint64_t id = 0; id < 20; ++id) {
      if (index.Find(id) != nullptr) found.push_back(id);
    }
    // The second window is there for the sparse ids. The largest id lies outside both windows, so
    // the sparse case finds 10 and 1000000, and 10 appears once although it was added twice.
    for (uint64_t id = 999990; id < 1000010; ++id) {
      if (index.Find(id) != nullptr) found.push_back(id);
    }
    EXPECT_EQ(found, c.ids[0] == 12 ? std::vector<uint64_t>({10, 11, 12}) : std::vector<uint64_t>({10, 1000000}));
    // Id 5 is below all the ids stored so far and arrives after lookups have been answered, so
    // whatever the index prepared for the old ids has to cover a new lowest one.
    index.Add(5, &values[3]);  // a change prepares the index again
    EXPECT_EQ(index.Find(5), &values[3]);
    // Clearing must leave the values themselves alone: they are elements of a local array and do
    // not belong to the index.
    index.Clear();
    EXPECT_EQ(index.Find(5), nullptr);
  }
}

// ---------------------------------------------------------------- a view's selection rules

// A view showing two sample models, with trees whose nodes 1 to 3 stand for
// the root instance block's three records (path number k + 1, index k).
class SelectionRuleTest : public test::DocumentTest {
 protected:
  // The setup opens two models into the view and one into no view, then gives the tree double the
  // same nodes for both visible models. Tests can therefore use equal paths and node ids in either
  // model and see whether the manager keeps the trees apart.
  void SetUp() override {
    m_pModel = Open(WriteSample("sample.ulv", &m_at), {m_view.GetViewStatus()});
    m_pOther = Open(WriteSample("other.ulv"), {m_view.GetViewStatus()});
    m_pOutside = Open(WriteSample("outside.ulv"));  // in no view
    ASSERT_NE(m_pModel, nullptr);
    UlvMMBox far(nullptr);
    far.Grow(10, 10, 10);
    far.Grow(11, 11, 11);
    UlvMMBox huge(nullptr);
    // The x range goes far beyond 1e30 but still fits a float, which gives the clamping of shared
    // boxes something to clamp.
    huge.Grow(-3e38f, 0, 0);
    huge.Grow(3e38f, 1, 1);
    // The blank entry takes index 0, so node ids start at 1. Nodes 2 and 3 carry the same text
    // "P", which makes them shared instances of each other, while node 1 with "A" stands alone and
    // has an empty box.
    std::vector<test::FakeTreeNode> nodes = {
        {},
        {Path(0), "A", UlvMMBox(nullptr)},
        {Path(1), "P", far},
        {Path(2), "P", huge},
    };
    m_doubles.trees.nodes[m_pModel] = nodes;
    m_doubles.trees.nodes[m_pOther] = nodes;
    m_pManager = m_view.GetSelectionManager();
  }

  // For example Path(1) is {2, 1}, the occurrence that node 2 stands for.
  static UlvParentInstancePathInfo Path(uint32_t k) { return {k + 1, k}; }
  // The record gets the instance block's position for whichever model is passed. Tests that need
  // another position or path index overwrite the field afterwards.
  UlvSelectionBase Element(UlvModelStatus* model, uint32_t occurrence, uint32_t kind, uint64_t id) const {
    UlvSelectionBase s;
    s.m_pModel = model;
    s.m_PathInfo = Path(occurrence);
    s.m_u64BlockPosition = m_at.instance;
    s.m_uKind = kind;
    s.m_u64Id = id;
    return s;
  }
  UlvOpenGLDrawAssemblyTree* TreeOf(UlvModelStatus* model) {
    return m_doubles.trees.GetTreeOfModel(m_view.GetOpenGLDrawAssemblyTree(), model);
  }

  // Declared before the view, so the doubles exist when the view is constructed and are destroyed
  // after it.
  test::RenderDoubles m_doubles;
  UlvView m_view{nullptr, false};
  test::SampleModelPositions m_at;
  UlvModelStatus* m_pModel = nullptr;
  UlvModelStatus* m_pOther = nullptr;
  UlvModelStatus* m_pOutside = nullptr;
  UlvSelectionManager* m_pManager = nullptr;
};

TEST_F(SelectionRuleTest, ElementsStayInOneOccurrenceOfOneTree) {
  // A model whose tree is not in the view: nothing.
  EXPECT_EQ(m_pManager->CreateSelection(Element(m_pOutside, 0, eDataObjectFace, 1)), nullptr);
  // The refusal comes before any tree is taken as the current one, so a refused first element
  // leaves the manager as if nothing had been asked.
  EXPECT_EQ(m_pManager->GetCurSelectedTree(), nullptr);

  // The first element brings the node of its occurrence.
  UlvSelection* first = m_pManager->CreateSelection(Element(m_pModel, 0, eDataObjectFace, 1));
  ASSERT_NE(first, nullptr);
  // The two are the face and the node that came with it. The face and edge count leaves the node
  // out.
  EXPECT_EQ(m_pManager->GetNumSelected(), 2u);
  EXPECT_EQ(m_pManager->GetFaceEdgeNumSelected(), 1u);
  EXPECT_EQ(m_pManager->GetCurSelectedTree(), TreeOf(m_pModel));
  const UlvSelection* node = m_pManager->GetSelectedElement(m_pModel, Path(0), eDataObjectAssemblyTreeNode, 1);
  ASSERT_NE(node, nullptr);
  // The node is stored without a model or a block position, yet the lookup by model above finds
  // it. Code that walks the selections must not expect a model in a node's record.
  EXPECT_EQ(node->m_pModel, nullptr);
  EXPECT_EQ(node->m_u64BlockPosition, 0u);
  EXPECT_EQ(m_pManager->GetSelectedElement(m_pModel, Path(0), eDataObjectAssemblyTreeNode, 2), nullptr);

  // Another face of the occurrence joins; the outside model is refused and
  // keeps what is there.
  EXPECT_NE(m_pManager->CreateSelection(Element(m_pModel, 0, eDataObjectFace, 2)), nullptr);
  EXPECT_EQ(m_pManager->CreateSelection(Element(m_pOutside, 0, eDataObjectFace, 3)), nullptr);
  // Two faces and one node: a second element of the same occurrence does not bring a second node.
  EXPECT_EQ(m_pManager->GetNumSelected(), 3u);
  EXPECT_TRUE(m_pManager->IsSelectedElementInThisInstance(Path(0), m_pModel));
  EXPECT_FALSE(m_pManager->IsSelectedElementInThisInstance(Path(1), m_pModel));
  EXPECT_FALSE(m_pManager->IsSelectedElementInThisInstance(Path(0), m_pOther));

  // An element of another occurrence replaces them; the tree stays.
  EXPECT_NE(m_pManager->CreateSelection(Element(m_pModel, 1, eDataObjectEdge, 5)), nullptr);
  // The new edge and node 2 are what remains; both faces and node 1 of the earlier occurrence are
  // gone.
  EXPECT_EQ(m_pManager->GetNumSelected(), 2u);
  EXPECT_EQ(m_pManager->GetSelectedElement(m_pModel, Path(0), eDataObjectFace, 1), nullptr);
  EXPECT_EQ(m_pManager->GetCurSelectedTree(), TreeOf(m_pModel));
  UlvParentInstancePathInfo where;
  ASSERT_TRUE(m_pManager->GetSelectedElementInstance(where));
  EXPECT_EQ(where, Path(1));
  // Edges, triangle sections and polylines share their index: the id decides.
  for (uint32_t kind : {eDataObjectEdge, eDataObjectTriSection, eDataObjectPolyline}) {
    EXPECT_NE(m_pManager->GetSelectedElement(m_pModel, Path(1), kind, 5), nullptr) << kind;
  }
  EXPECT_EQ(m_pManager->GetSelectedElement(m_pModel, Path(1), eDataObjectFace, 5), nullptr);
  std::set<UlvSelectionBase> all;
  m_pManager->GetAllSelection(all);
  EXPECT_EQ(all.size(), 2u);

  // Toggles.
  EXPECT_EQ(m_pManager->ToggleSelection(Element(m_pModel, 1, eDataObjectEdge, 5)), nullptr);
  // Null from a toggle can mean that the element was selected and has now been removed, so the
  // return value alone does not tell a removal from a refusal.
  EXPECT_EQ(m_pManager->GetSelectedElement(m_pModel, Path(1), eDataObjectEdge, 5), nullptr);
  EXPECT_EQ(m_pManager->GetNumSelected(), 1u);  // the node is left
  EXPECT_NE(m_pManager->ToggleSelection(Element(m_pModel, 1, eDataObjectFace, 6)), nullptr);
  // A tree node is not toggled. The call returns null, but the count stays at 2, so the node is
  // still selected beside face 6.
  EXPECT_EQ(m_pManager->ToggleSelection(Element(m_pModel, 1, eDataObjectAssemblyTreeNode, 2)), nullptr);
  EXPECT_EQ(m_pManager->GetNumSelected(), 2u);
  // Without a model the request is refused, even though its path, kind and id are those of the
  // selected face.
  EXPECT_EQ(m_pManager->ToggleSelection(Element(nullptr, 1, eDataObjectFace, 6)), nullptr);
  EXPECT_EQ(m_pManager->GetNumSelected(), 2u);

  // With only faces in the occurrence, no node is found there.
  m_pManager->DeleteSelection(m_pManager->GetSelectedElement(m_pModel, Path(1), eDataObjectAssemblyTreeNode, 2));
  EXPECT_EQ(m_pManager->GetSelectedElement(m_pModel, Path(1), eDataObjectAssemblyTreeNode, 2), nullptr);
  EXPECT_NE(m_pManager->GetSelectedElement(m_pModel, Path(1), eDataObjectFace, 6), nullptr);

  // An element of the other model's tree starts over in that tree.
  EXPECT_NE(m_pManager->CreateSelection(Element(m_pOther, 2, eDataObjectFace, 1)), nullptr);
  EXPECT_EQ(m_pManager->GetCurSelectedTree(), TreeOf(m_pOther));
  EXPECT_EQ(m_pManager->GetNumSelected(), 2u);
  EXPECT_FALSE(m_pManager->IsSelectedElementInThisInstance(Path(1), m_pModel));

  m_pManager->DeleteAllSelection();
  EXPECT_EQ(m_pManager->GetNumSelected(), 0u);
  EXPECT_EQ(m_pManager->GetCurSelectedTree(), nullptr);
  EXPECT_FALSE(m_pManager->GetSelectedElementInstance(where));
}

TEST_F(SelectionRuleTest, ATreeNodeTakesItsOccurrenceAndItsSharedInstances) {
  ASSERT_NE(m_pManager->CreateSelection(Element(m_pModel, 0, eDataObjectFace, 1)), nullptr);
  UlvSelectionBase node;
  node.m_pModel = m_pModel;
  node.m_uKind = eDataObjectAssemblyTreeNode;
  node.m_u64Id = 9;  // no such record
  node.m_u64BlockPosition = 123;
  // The id is checked before the old selection is touched: nodes run up to 3, so 9 is refused and
  // the face with its node stays.
  EXPECT_EQ(m_pManager->CreateSelection(node), nullptr);
  EXPECT_EQ(m_pManager->GetNumSelected(), 2u);

  m_view.GetDrawStatus()->m_bDrawSelectedSharedInstanceMode = true;
  node.m_u64Id = 2;
  UlvSelection* s = m_pManager->CreateSelection(node);
  ASSERT_NE(s, nullptr);
  // The request carried no path. It was taken from node 2's record, which is why this selection
  // replaces the one in occurrence 0, and the passed block position 123 was dropped.
  EXPECT_EQ(s->m_PathInfo, Path(1));  // the record's occurrence
  EXPECT_EQ(s->m_u64BlockPosition, 0u);
  EXPECT_EQ(m_pManager->GetNumSelected(), 1u);  // the other occurrence went
  // The list holds the selected node as well as the other node with the same text.
  EXPECT_EQ(m_pManager->GetShareAsmTreeSelectionIndex(), std::vector<uint32_t>({2, 3}));

  // Boxes of the shared records, clamped to +-1e30.
  std::vector<UlvMMBox> boxes;
  m_pManager->GetSelectedSharedInstanceMMBox(boxes);
  ASSERT_EQ(boxes.size(), 2u);
  // Elements 0 to 2 of a box are the minima and 3 to 5 the maxima, so v[0] and v[3] bound x. The
  // first box is within the limits and passes unchanged.
  EXPECT_EQ(boxes[0].v[0], 10.0f);
  EXPECT_EQ(boxes[1].v[0], -1e30f);
  EXPECT_EQ(boxes[1].v[3], 1e30f);
  m_pManager->DeleteShareAsmTreeSelection();
  // The vector still holds two boxes when it is passed again, so the empty result shows that the
  // call replaces the contents instead of appending.
  m_pManager->GetSelectedSharedInstanceMMBox(boxes);
  EXPECT_TRUE(boxes.empty());
}

TEST_F(SelectionRuleTest, BoxesOfTheSelectionOnTheSampleModel) {
  UlvMMBox box = m_pManager->GetSelectedInstanceMMBox();
  // With nothing selected the minimum lies above the maximum. Callers have to recognise this
  // inverted box as empty before using it as an extent.
  EXPECT_EQ(box.v[0], 1e30f);
  EXPECT_EQ(box.v[3], -1e30f);

  // The face of occurrence 1 lies in the cube placed over [2, 3] on x; its
  // node's box is the tree record's.
  ASSERT_NE(m_pManager->CreateSelection(Element(m_pModel, 1, eDataObjectFace, 1)), nullptr);
  box = m_pManager->GetSelectedInstanceMMBox();
  // The minima come from the face and the maxima from node 2's box over [10, 11], so the result
  // spans both: x runs from 2 to 11.
  const float want[6] = {2, 0, 0, 11, 11, 11};
  for (int i = 0; i < 6; ++i) EXPECT_EQ(box.v[i], want[i]) << i;

  // A stored position that is not an instance block, or an index past its
  // records, contributes nothing.
  UlvSelectionBase wrongBlock = Element(m_pModel, 1, eDataObjectFace, 2);
  wrongBlock.m_u64BlockPosition = m_at.faceEdge;
  UlvSelectionBase pastRecords = Element(m_pModel, 1, eDataObjectFace, 3);
  // The changed index also makes the path {2, 7}, which no tree node carries, so this element
  // comes without a node.
  pastRecords.m_PathInfo.m_uIndex = 7;
  m_pManager->DeleteAllSelection();
  // The selection is accepted with the wrong position. The block only matters when the box is
  // computed, and there it is passed over without failing the whole call.
  ASSERT_NE(m_pManager->CreateSelection(wrongBlock), nullptr);
  box = m_pManager->GetSelectedInstanceMMBox();
  EXPECT_EQ(box.v[0], 10.0f);  // the node's box alone
  m_pManager->DeleteAllSelection();
  ASSERT_NE(m_pManager->CreateSelection(pastRecords), nullptr);
  box = m_pManager->GetSelectedInstanceMMBox();
  EXPECT_EQ(box.v[0], 1e30f);  // no node for that occurrence either
}

TEST_F(SelectionRuleTest, PickedPointsInWorldCoordinates) {
  // The base point is given in the part's own coordinates. Record 2 shifts x by 4, so an element
  // at x = 0.5 is expected at 4.5, with y and z unchanged.
  UlvSimpleSelection base;
  base.m_pModel = m_pModel;
  base.m_u64BlockPosition = m_at.instance;
  base.m_uPathIndex = 2;  // the cube moved to x = 4
  base.m_bHasPoint = true;
  base.m_adPoint[0] = 0.5;
  base.m_adPoint[1] = 0.25;
  base.m_adPoint[2] = 1;
  const struct {
    const char* name;
    void (*change)(UlvSimpleSelection&, const test::SampleModelPositions&);
    bool found;
    double x;
  } cases[] = {
      {"a face", [](UlvSimpleSelection& s, const test::SampleModelPositions&) { s.m_uKind = eDataObjectFace; }, true,
       4.5},
      {"a polyline", [](UlvSimpleSelection& s, const test::SampleModelPositions&) { s.m_uKind = eDataObjectPolyline; },
       true, 4.5},
      {"a tree node with its block",
       [](UlvSimpleSelection& s, const test::SampleModelPositions&) { s.m_uKind = eDataObjectAssemblyTreeNode; },
       true, 4.5},
      {"a tree node without a block",
       [](UlvSimpleSelection& s, const test::SampleModelPositions&) {
         s.m_uKind = eDataObjectAssemblyTreeNode;
         // A tree node's point still has to be moved by its instance record, so without a block
         // there is no world position to give.
         s.m_u64BlockPosition = 0;
       },
       false, 0},
      {"a bare picked point",
       [](UlvSimpleSelection& s, const test::SampleModelPositions&) {
         s.m_uKind = eDataObjectPickedPoint;
         // A bare picked point needs no block, because its coordinates are returned as they stand:
         // x stays 0.5.
         s.m_u64BlockPosition = 0;
       },
       true, 0.5},
      {"no point",
       [](UlvSimpleSelection& s, const test::SampleModelPositions&) {
         s.m_uKind = eDataObjectPickedPoint;
         s.m_bHasPoint = false;
       },
       false, 0},
      {"no model",
       [](UlvSimpleSelection& s, const test::SampleModelPositions&) {
         s.m_uKind = eDataObjectPickedPoint;
         // A model is required even for a picked point, although nothing in that case is
         // transformed.
         s.m_pModel = nullptr;
       },
       false, 0},
      {"no element kind", [](UlvSimpleSelection& s, const test::SampleModelPositions&) { s.m_uKind = 10000; }, false,
       0},
      {"an index past the records",
       [](UlvSimpleSelection& s, const test::SampleModelPositions&) {
         s.m_uKind = eDataObjectFace;
         // The record count is the first index out of range.
         s.m_uPathIndex = test::kSampleInstanceRecordNum;
       },
       false, 0},
      {"a block that is not an instance block",
       [](UlvSimpleSelection& s, const test::SampleModelPositions& at) {
         s.m_uKind = eDataObjectEdge;
         s.m_u64BlockPosition = at.faceEdge;
       },
       false, 0},
  };
  for (const auto& c : cases) {
    UlvSimpleSelection s = base;
    c.change(s, m_at);
    // The nines show that a failing call writes zeros to the output and does not leave the
    // caller's old values there.
    double out[3] = {9, 9, 9};
    EXPECT_EQ(s.GetNearWorldCod(out), c.found) << c.name;
    EXPECT_EQ(out[0], c.x) << c.name;
    EXPECT_EQ(out[1], c.found ? 0.25 : 0.0) << c.name;
    EXPECT_EQ(out[2], c.found ? 1.0 : 0.0) << c.name;
  }
}

TEST_F(SelectionRuleTest, TheSelectionsComeBackWithTheViewsUndo) {
  m_view.GetDrawStatus()->m_bDrawSelectedSharedInstanceMode = true;
  UlvSelectionBase node;
  node.m_pModel = m_pModel;
  node.m_uKind = eDataObjectAssemblyTreeNode;
  node.m_u64Id = 2;
  ASSERT_NE(m_pManager->CreateSelection(node), nullptr);
  // The face lies in node 2's occurrence, so it joins the node already selected and the count
  // becomes 2.
  ASSERT_NE(m_pManager->CreateSelection(Element(m_pModel, 1, eDataObjectFace, 4)), nullptr);
  UlvViewInterface* copy = m_view.SnapShot();
  ASSERT_NE(copy, nullptr);
  EXPECT_EQ(copy->GetSelectionManager()->GetNumSelected(), 2u);

  // Moving to the other model's tree drops the first model's selections, so the undo has to bring
  // back the tree as well as the elements.
  ASSERT_NE(m_pManager->CreateSelection(Element(m_pOther, 0, eDataObjectFace, 1)), nullptr);
  ASSERT_EQ(m_pManager->GetCurSelectedTree(), TreeOf(m_pOther));
  ASSERT_EQ(m_view.Undo(copy), 0);
  // Callers may keep the manager's pointer across an undo, because the undo changes its contents
  // and does not replace the object.
  EXPECT_EQ(m_view.GetSelectionManager(), m_pManager);  // restored in place
  EXPECT_EQ(m_pManager->GetCurSelectedTree(), TreeOf(m_pModel));
  EXPECT_EQ(m_pManager->GetNumSelected(), 2u);
  EXPECT_NE(m_pManager->GetSelectedElement(m_pModel, Path(1), eDataObjectFace, 4), nullptr);
  EXPECT_NE(m_pManager->GetSelectedElement(m_pModel, Path(1), eDataObjectAssemblyTreeNode, 2), nullptr);
  EXPECT_EQ(m_pManager->GetShareAsmTreeSelectionIndex(), std::vector<uint32_t>({2, 3}));
  // The snapshot is deleted before the last lookup, so selections that were merely borrowed from
  // it would be gone by then.
  delete copy;
  // The copies were the snapshot's own.
  EXPECT_NE(m_pManager->GetSelectedElement(m_pModel, Path(1), eDataObjectFace, 4), nullptr);
}

// ---------------------------------------------------------------- simple selections

TEST(SimpleSelectionTest, LookupsFollowViewModelKeyAndElement) {
  // The manager is shared through the data space, so what this test stores would stay for later
  // code unless it is reset at the end.
  UlvSimpleSelectionManager& manager = UlvDataSpace::GetSimpleSelectionManager();
  UlvViewStatus views[2];
  UlvModelStatus models[2];
  auto make = [](UlvViewStatus* v, UlvModelStatus* m, uint32_t key, uint32_t kind, uint64_t id) {
    UlvSimpleSelection s;
    s.m_pView = v;
    s.m_pModel = m;
    s.m_uTreeKey = key;
    s.m_uKind = kind;
    s.m_u64Id = id;
    return s;
  };
  EXPECT_EQ(manager.GetSelectedElement(&views[0], &models[0], 0, eDataObjectFace, 1), nullptr);
  // The entries overlap on purpose: two views hold the same face under key 0, and two models hold
  // the same edge under key 7. A lookup that ignored the view or the model would return the wrong
  // record.
  manager.ModifySelection() = {make(&views[0], &models[0], 0, eDataObjectFace, 1),
                               make(&views[1], &models[0], 0, eDataObjectFace, 1),
                               make(&views[0], &models[0], 7, eDataObjectEdge, 3),
                               make(&views[0], &models[1], 7, eDataObjectEdge, 3)};
  // The row order matters. Neighbouring rows switch view, model or key, so a position remembered
  // from the previous lookup would give a wrong answer if it were reused without checking them
  // all.
  const struct {
    const char* name;
    int view, model;
    uint32_t key, kind;
    uint64_t id;
    bool found;
  } lookups[] = {
      {"first", 0, 0, 0, eDataObjectFace, 1, true},
      {"key 0 right after another view", 1, 0, 0, eDataObjectFace, 1, true},
      {"back to the first view", 0, 0, 0, eDataObjectFace, 1, true},
      {"another key", 0, 0, 7, eDataObjectEdge, 3, true},
      {"another model, same key", 0, 1, 7, eDataObjectEdge, 3, true},
      {"a kind not stored", 0, 1, 7, eDataObjectFace, 3, false},
      {"an id not stored", 0, 1, 7, eDataObjectEdge, 4, false},
      {"a key only another model has", 1, 0, 7, eDataObjectEdge, 3, false},
      {"key 0 after another model", 0, 0, 0, eDataObjectFace, 1, true},
  };
  for (const auto& l : lookups) {
    const UlvSimpleSelection* s = manager.GetSelectedElement(&views[l.view], &models[l.model], l.key, l.kind, l.id);
    EXPECT_EQ(s != nullptr, l.found) << l.name;
    if (s == nullptr) continue;
    EXPECT_EQ(s->m_pView, &views[l.view]) << l.name;
    EXPECT_EQ(s->m_pModel, &models[l.model]) << l.name;
    EXPECT_EQ(s->m_u64Id, l.id) << l.name;
  }
  // A change through ModifySelection is seen at once.
  manager.ModifySelection().insert(make(&views[0], &models[0], 0, eDataObjectFace, 2));
  EXPECT_NE(manager.GetSelectedElement(&views[0], &models[0], 0, eDataObjectFace, 2), nullptr);
  // The stored records point to the local views and models, so they have to leave the shared
  // manager before this function returns.
  manager.ResetInstance();
  EXPECT_TRUE(manager.GetSelection().empty());
  EXPECT_EQ(manager.GetSelectedElement(&views[0], &models[0], 0, eDataObjectFace, 1), nullptr);
}

}  // namespace
}  // namespace ulv
