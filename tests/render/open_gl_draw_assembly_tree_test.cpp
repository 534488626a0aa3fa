// The assembly-tree overlay's ring, display data, grouping and queries, on
// trees written with the block's own API and opened through the data space.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <set>
#include <string>
#include <vector>

#include "document/data_space.h"
#include "document/view.h"
#include "foundation/vector3.h"
#include "tests/render/open_gl_draw_assembly_tree_fixture.h"
#include "tests/support/hook_doubles.h"

namespace ulv::test {
namespace {

using Attr = UlvOpenGLDrawAssemblyTree::UlvAssemblyTreeDispAttr;
using State = UlvOpenGLDrawAssemblyTree::UlvUserVisibleState;

// The real nodes below node of tree, virtual groups opened.
std::vector<uint32_t> RealBelow(UlvOpenGLDrawAssemblyTree* tree, uint32_t node) {
  std::vector<uint32_t> out;
  tree->CollectNoVirtualChildInstancePathID(node, out);
  return out;
}

TEST_F(TreeOverlayTest, AViewGetsAnEmptyHeadAndAOneNodeTreeGetsItsPseudoRoot) {
  ASSERT_NE(Head(), nullptr);
  EXPECT_EQ(Head()->GetView(), &m_view);
  EXPECT_EQ(Head()->GetModelStatus(), nullptr);
  // A detached view gets its own head too.
  UlvView detached(nullptr, true);
  ASSERT_NE(detached.GetOpenGLDrawAssemblyTree(), nullptr);
  EXPECT_NE(detached.GetOpenGLDrawAssemblyTree(), Head());

  TreeBuilder tree;
  tree.Add(0, "root");
  UlvModelStatus* model = OpenTree(tree.Nodes());
  ASSERT_EQ(Head()->GetModelStatus(), model);  // the first model fills the empty head
  Tree* t = Head();
  EXPECT_FALSE(Peer::IsBuilt(*t));
  EXPECT_EQ(t->GetAssemblyTreeDispAttr(1), nullptr);  // does not build
  t->PrepareForDraw();
  const std::vector<UlvAssemblyTreeData>& records = Peer::Records(*t);
  ASSERT_EQ(records.size(), 2u);
  EXPECT_EQ(records[0].children, std::vector<uint64_t>{1});
  EXPECT_EQ(t->GetNoVirtualTreeSize(), 2u);
  EXPECT_STREQ(t->GetAssemblyTreeData(1)->name.GetString(), "root");
  EXPECT_EQ(t->GetAssemblyTreeData(2), nullptr);
  EXPECT_EQ(t->GetAssemblyTreeDispAttr(0), nullptr);
  ASSERT_NE(t->GetAssemblyTreeDispAttr(1), nullptr);
  EXPECT_EQ(t->GetAssemblyTreeDispAttr(1)->m_iRow, 0);  // the top shows node 1 in row 0
  // The first build fixed the view's current-tree display: mode 2 is off.
  EXPECT_TRUE(m_view.IsCurTreeDispInitialized());
  EXPECT_FALSE(m_view.IsCurTreeDisp());
}

TEST_F(TreeOverlayTest, TheRingFollowsTheModelsOfTheView) {
  TreeBuilder tree;
  tree.Add(0, "root");
  UlvModelStatus* first = OpenTree(tree.Nodes());
  UlvModelStatus* second = OpenTree(tree.Nodes());
  Tree* head = Head();
  Tree* other = TreeOf(second);
  ASSERT_EQ(TreeOf(first), head);
  ASSERT_NE(other, nullptr);
  EXPECT_NE(other, head);
  EXPECT_EQ(Peer::Next(*head), other);
  EXPECT_EQ(Peer::Next(*other), head);
  EXPECT_EQ(other->GetView(), &m_view);
  EXPECT_EQ(head->GetTreeOfModel(nullptr), nullptr);
  // Adding a model already after the head changes nothing.
  head->AddTreeOfModel(second);
  EXPECT_EQ(Peer::Next(*other), head);

  // Removing the head's model deletes the head: the view keeps the other.
  ASSERT_EQ(m_pSpace->CloseModel(first), 0);
  EXPECT_EQ(Head(), other);
  EXPECT_EQ(Peer::Next(*other), nullptr);
  EXPECT_EQ(TreeOf(second), other);
  // Removing the last leaves an empty, reset head.
  other->PrepareForDraw();
  ASSERT_TRUE(Peer::IsBuilt(*other));
  ASSERT_EQ(m_pSpace->CloseModel(second), 0);
  EXPECT_EQ(Head(), other);
  EXPECT_EQ(other->GetModelStatus(), nullptr);
  EXPECT_FALSE(Peer::IsBuilt(*other));
  EXPECT_TRUE(Peer::Records(*other).empty());
}

TEST_F(TreeOverlayTest, ColourPriorityDecidesBetweenAssemblyAndPart) {
  struct Case {
    const char* name;
    int32_t priority;
    uint32_t color, alpha;  // the part's
  };
  const Case cases[] = {
      {"ancestor first (3)", 3, 0xFF000040u, 0x40},
      {"ancestor first (1)", 1, 0xFF000040u, 0x40},
      {"node first (2)", 2, 0x0000FF80u, 0x80},
      {"node first (0)", 0, 0x0000FF80u, 0x80},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Settings().m_iColorPriority = c.priority;
    TreeBuilder tree;
    const uint64_t assembly = tree.Add(0, "assembly");  // red
    tree.Node(assembly).color = {1 | UlvColor::s_iRgbGiven | UlvColor::s_iAlphaGiven, 0xFF000040u};
    const uint64_t part = tree.Add(assembly, "part");  // blue
    tree.Node(part).color = {1 | UlvColor::s_iRgbGiven | UlvColor::s_iAlphaGiven, 0x0000FF80u};
    const uint64_t plain = tree.Add(part, "plain");  // inherits from whichever won above
    Tree* t = TreeOf(OpenTree(tree.Nodes()));
    t->PrepareForDraw();
    const Attr* a = t->GetAssemblyTreeDispAttr(static_cast<uint32_t>(part));
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->m_uHasColor, 1u);
    EXPECT_EQ(a->m_uColor, c.color);
    EXPECT_EQ(a->m_uAlpha, c.alpha);
    EXPECT_EQ(t->GetAssemblyTreeDispAttr(static_cast<uint32_t>(plain))->m_uColor, a->m_uColor);
    EXPECT_EQ(t->GetAssemblyTreeDispAttr(static_cast<uint32_t>(plain))->m_uAlpha, a->m_uAlpha);
    EXPECT_EQ(t->GetAssemblyTreeDispAttr(static_cast<uint32_t>(assembly))->m_uColor, 0xFF000040u);
  }
}

TEST_F(TreeOverlayTest, AHiddenNodeHidesItsSubtreeInTheAttributesOnly) {
  TreeBuilder tree;
  const uint64_t root = tree.Add(0, "root");
  const uint64_t hidden = tree.Add(root, "hidden");
  tree.Node(hidden).color.flags = 0;  // visibility bit clear
  const uint64_t below = tree.Add(hidden, "below");
  const uint64_t deep = tree.Add(below, "deep");
  const uint64_t shown = tree.Add(root, "shown");
  Tree* t = TreeOf(OpenTree(tree.Nodes()));
  t->PrepareForDraw();
  struct Row {
    uint64_t node;
    uint32_t attributeVisible;
    int32_t userVisible;
  };
  for (const Row& r : {Row{root, 1, 1}, Row{hidden, 0, 0}, Row{below, 0, 1}, Row{deep, 0, 1}, Row{shown, 1, 1}}) {
    SCOPED_TRACE(r.node);
    State state;
    ASSERT_TRUE(t->GetAllAssemblyTreeData(static_cast<uint32_t>(r.node), nullptr, nullptr, nullptr, &state));
    EXPECT_EQ(t->GetAssemblyTreeDispAttr(static_cast<uint32_t>(r.node))->m_uVisible, r.attributeVisible);
    EXPECT_EQ(state.m_iVisible, r.userVisible);
  }
  // Only visible placed nodes count in the box.
  tree.Node(below).geometryReference = 1;
  tree.Node(shown).geometryReference = 2;
  tree.Node(below).box = TreeBox(-5, -5, -5, -4, -4, -4);
  tree.Node(shown).box = TreeBox(2, 3, 4, 5, 6, 7);
  Tree* boxed = TreeOf(OpenTree(tree.Nodes()));
  const UlvMMBox box = boxed->CalcModelMMBoxOfVisibleInstance();
  EXPECT_EQ(std::vector<float>(box.v, box.v + 6), (std::vector<float>{2, 3, 4, 5, 6, 7}));
}

// A root with n children, child k's box disjoint from the others.
TreeBuilder Row(int n) {
  TreeBuilder tree;
  const uint64_t root = tree.Add(0, "root");
  for (int k = 0; k < n; ++k) tree.Add(root, "child", TreeBox(2.0f * k, 0, 0, 2.0f * k + 1, 1, 1));
  return tree;
}

TEST_F(TreeOverlayTest, TwentyDisjointChildrenSplitIntoEightGroups) {
  Tree* t = TreeOf(OpenTree(Row(20).Nodes()));
  t->PrepareForDraw();
  ASSERT_EQ(Peer::ChildLimit(*t), 8u);
  ASSERT_TRUE(Peer::PrepareVirtualAssembly(*t, 1));
  const std::vector<UlvAssemblyTreeData>& records = Peer::Records(*t);
  const std::vector<uint64_t> groups = records[1].children;
  ASSERT_EQ(groups.size(), 8u);
  // Halved breadth first along x: 10/10, then 5/5, then 2/3.
  const std::vector<std::vector<uint64_t>> expected = {{2, 3},   {4, 5, 6},   {7, 8},   {9, 10, 11},
                                                       {12, 13}, {14, 15, 16}, {17, 18}, {19, 20, 21}};
  for (size_t g = 0; g < groups.size(); ++g) {
    SCOPED_TRACE(g);
    const uint64_t v = groups[g];
    ASSERT_GE(v, t->GetNoVirtualTreeSize());
    EXPECT_EQ(records[v].children, expected[g]);
    EXPECT_EQ(records[v].parentIndex, 1u);
    EXPECT_EQ(records[v].name, CString("root"));  // a copy of the grouped node
    EXPECT_TRUE(t->GetAssemblyTreeDispAttr(static_cast<uint32_t>(v))->m_bVirtual);
    for (uint64_t child : records[v].children) EXPECT_EQ(records[child].parentIndex, v);
    // The group's box spans its children.
    EXPECT_FLOAT_EQ(records[v].box.v[0], records[expected[g].front()].box.v[0]);
    EXPECT_FLOAT_EQ(records[v].box.v[3], records[expected[g].back()].box.v[3]);
  }
  std::vector<uint32_t> all = RealBelow(t, 1);
  ASSERT_EQ(all.size(), 20u);
  for (uint32_t k = 0; k < 20; ++k) EXPECT_EQ(all[k], k + 2);
  // A list at the limit is left alone.
  EXPECT_FALSE(Peer::PrepareVirtualAssembly(*t, 1));
}

TEST_F(TreeOverlayTest, AGroupedNodesPmiIsListedOnceAndItsChildrensThroughTheGroups) {
  TreeBuilder tree = Row(20);
  tree.Node(1).blockPosition = 555;   // the grouped node's own PMI
  tree.Node(9).blockPosition = 666;   // a child's, under a group once grouped
  tree.Node(9).matrix.Translate(EVector3(0, 3, 0));
  Tree* t = TreeOf(OpenTree(tree.Nodes()));
  t->PrepareForDraw();
  ASSERT_TRUE(Peer::PrepareVirtualAssembly(*t, 1));
  // The groups are copies of node 1, its PMI position included: they lead
  // to their children's PMI but show none of their own.
  std::vector<std::pair<uint64_t, EMatrix4>> pmis;
  t->GetVisiblePmiPosition(pmis);
  ASSERT_EQ(pmis.size(), 2u);
  EXPECT_EQ(pmis[0].first, 555u);
  EXPECT_EQ(pmis[1].first, 666u);
  double m[16];
  pmis[1].second.GetElements(m);
  EXPECT_DOUBLE_EQ(m[13], 3.0);
}

TEST_F(TreeOverlayTest, GroupingLeavesTheBoxOfTheVisibleInstancesAlone) {
  // A placed root whose own box is small, placed children beside it and one
  // hidden child far away.
  TreeBuilder tree = Row(20);
  for (uint64_t node = 1; node <= 21; ++node) tree.Node(node).geometryReference = node;
  tree.Node(1).box = TreeBox(0, 0, 0, 1, 1, 1);
  tree.Node(21).box = TreeBox(100, 0, 0, 101, 1, 1);
  tree.Node(21).color.flags = 0;
  Tree* t = TreeOf(OpenTree(tree.Nodes()));
  t->PrepareForDraw();
  const UlvMMBox before = t->CalcModelMMBoxOfVisibleInstance();
  EXPECT_EQ(std::vector<float>(before.v, before.v + 6), (std::vector<float>{0, 0, 0, 37, 1, 1}));
  // The groups copy the root's record but are no instances: the hidden
  // child inside one does not reach the box through it.
  ASSERT_TRUE(Peer::PrepareVirtualAssembly(*t, 1));
  const UlvMMBox after = t->CalcModelMMBoxOfVisibleInstance();
  EXPECT_EQ(std::vector<float>(after.v, after.v + 6), std::vector<float>(before.v, before.v + 6));
}

TEST_F(TreeOverlayTest, SmallChildrenInsideALargeOneEndAsOneGroupOfTheFiveSmallest) {
  // Child 0 is the large box; children 1 to 11 are small ones inside it,
  // largest first, none inside another.
  TreeBuilder tree;
  const uint64_t root = tree.Add(0, "root");
  const uint64_t large = tree.Add(root, "large", TreeBox(0, 0, 0, 200, 200, 200));
  std::vector<uint64_t> small(12);  // small[s]: the s-th smallest
  for (int s = 11; s >= 1; --s) {
    const float x = 15.0f * s, side = 0.5f + 0.1f * s;
    small[s] = tree.Add(root, "small", TreeBox(x, 1, 1, x + side, 1 + side, 1 + side));
  }
  Tree* t = TreeOf(OpenTree(tree.Nodes()));
  t->PrepareForDraw();
  ASSERT_TRUE(Peer::PrepareVirtualAssembly(*t, static_cast<uint32_t>(root)));
  const std::vector<UlvAssemblyTreeData>& records = Peer::Records(*t);
  const std::vector<uint64_t>& children = records[root].children;
  ASSERT_EQ(children.size(), 8u);
  const std::vector<uint64_t> direct = {small[11], large, small[10], small[9], small[8], small[7], small[6]};
  EXPECT_EQ(std::vector<uint64_t>(children.begin(), children.begin() + 7), direct);
  const uint64_t group = children[7];
  ASSERT_GE(group, t->GetNoVirtualTreeSize());
  // The head, then the others in child order.
  EXPECT_EQ(records[group].children, (std::vector<uint64_t>{small[5], small[4], small[3], small[2], small[1]}));
  EXPECT_FLOAT_EQ(records[group].box.v[0], 15.0f);      // grown by the members
  EXPECT_FLOAT_EQ(records[group].box.v[3], 75.0f + 1.0f);
}

TEST_F(TreeOverlayTest, InvertedBoxesAreGroupedOnlyWithEachOther) {
  TreeBuilder tree = Row(7);
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const std::vector<UlvMMBox> odd = {TreeBox(5, 0, 0, 4, 1, 1), TreeBox(9, 0, 0, 8, 1, 1),
                                     TreeBox(0, nan, 0, 1, 1, 1)};  // a NaN counts as inverted
  std::set<uint64_t> inverted;
  for (const UlvMMBox& box : odd) inverted.insert(tree.Add(1, "odd", box));
  Tree* t = TreeOf(OpenTree(tree.Nodes()));
  t->PrepareForDraw();
  ASSERT_TRUE(Peer::PrepareVirtualAssembly(*t, 1));
  int groupsWithInverted = 0;
  for (uint64_t child : Peer::Records(*t)[1].children) {
    std::vector<uint32_t> below = RealBelow(t, static_cast<uint32_t>(child));
    if (below.empty()) below.push_back(static_cast<uint32_t>(child));
    const size_t n = std::count_if(below.begin(), below.end(), [&](uint32_t b) { return inverted.count(b) != 0; });
    if (n == 0) continue;
    ++groupsWithInverted;
    EXPECT_EQ(n, below.size()) << "a group mixes inverted and valid boxes";
  }
  EXPECT_EQ(groupsWithInverted, 1);
  EXPECT_LE(Peer::Records(*t)[1].children.size(), 8u);
  EXPECT_EQ(RealBelow(t, 1).size(), 10u);
}

TEST_F(TreeOverlayTest, QueriesAnswerByKeyIdPermanentIdAndBlock) {
  TreeBuilder tree;
  const uint64_t root = tree.Add(0, "root");
  const uint64_t sub = tree.Add(root, "sub");
  tree.Node(sub).matrix.Translate(EVector3(10, 0, 0));
  tree.Node(sub).blockPosition = 777;  // a PMI block
  const uint64_t a = tree.Add(sub, "a");
  const uint64_t b = tree.Add(sub, "b");
  const uint64_t c = tree.Add(root, "c");
  tree.Node(a).matrix.Translate(EVector3(0, 5, 0));
  tree.Node(a).blockPosition = 888;
  for (uint64_t n : {a, b, c}) tree.Node(n).permanentId = "P";
  tree.Node(a).geometryReference = 7;
  tree.Node(a).thirdReference = 0;
  tree.Node(b).geometryReference = 7;
  tree.Node(b).thirdReference = 0x500000001ull;  // only the low 32 bits count
  tree.Node(c).geometryReference = 9;
  tree.Node(c).thirdReference = 0;
  tree.Node(c).id = 4000000000u;  // sparse ids
  // The root instance block holds paths 7 and 7 (records 0 and 1), its
  // child block path 9; the child links back to the root.
  TreeModelPositions at;
  Tree* t = TreeOf(OpenTree(tree.Nodes(), {{{7, 7}, 1, -1}, {{9}, 0, 0}}, &at));

  EXPECT_EQ(t->GetAssemblyTreeDataIndex(UlvParentInstancePathInfo{7, 0}), a);
  EXPECT_EQ(t->GetAssemblyTreeDataIndex(UlvParentInstancePathInfo{7, 1}), b);
  EXPECT_EQ(t->GetAssemblyTreeDataIndex(UlvParentInstancePathInfo{9, 0}), c);
  EXPECT_EQ(t->GetAssemblyTreeDataIndex(UlvParentInstancePathInfo{9, 1}), 0u);
  EXPECT_EQ(*t->GetParentInstancePathInfo(static_cast<uint32_t>(b)), (UlvParentInstancePathInfo{7, 1}));
  EXPECT_EQ(*t->GetParentInstancePathInfo(0), UlvParentInstancePathInfo());
  EXPECT_EQ(t->GetParentInstancePathPosition(static_cast<uint32_t>(a)), at.instances[0]);
  EXPECT_EQ(t->GetParentInstancePathPosition(static_cast<uint32_t>(c)), at.instances[1]);
  EXPECT_EQ(t->GetParentInstancePathPosition(static_cast<uint32_t>(sub)), 0u);
  EXPECT_EQ(t->GetParentInstancePathPosition(99), 0u);
  EXPECT_EQ(t->GetAssemblyTreeDataIndex(uint32_t{4000000000u}), c);
  EXPECT_EQ(t->GetAssemblyTreeDataIndex(uint32_t(sub)), sub);
  EXPECT_EQ(t->GetAssemblyTreeDataIndex(uint32_t{3}), a);
  EXPECT_EQ(t->GetAssemblyTreeDataIndex(uint32_t{6}), 0u);

  std::vector<uint32_t> shared = {42};
  t->GetAllAssemblyTreeDataIndicesByPermanentId("P", shared);
  EXPECT_EQ(shared, (std::vector<uint32_t>{uint32_t(a), uint32_t(b), uint32_t(c)}));
  EXPECT_EQ(t->GetAssemblyTreeDataIndexByPermanentId("P"), a);
  EXPECT_EQ(t->GetAssemblyTreeDataIndexByPermanentId("none"), 0u);

  const UlvColor red{UlvColor::s_iRgbGiven | 1, 0xFF0000FFu};
  EXPECT_EQ(t->SetAssemblyTreeColor(99, red).rgba, red.rgba);  // out of range: the argument
  const UlvColor before = t->SetAssemblyTreeColor(static_cast<uint32_t>(sub), red);
  EXPECT_EQ(before.flags, 1u);
  EXPECT_EQ(t->GetAssemblyTreeDispAttr(static_cast<uint32_t>(b))->m_uColor, 0xFF0000FFu);

  // PMI blocks with their placement: the node's matrix, then its parents'.
  std::vector<std::pair<uint64_t, EMatrix4>> pmis;
  t->GetVisiblePmiPosition(pmis);
  ASSERT_EQ(pmis.size(), 2u);
  EXPECT_EQ(pmis[0].first, 777u);
  EXPECT_EQ(pmis[1].first, 888u);
  double m[16];
  pmis[1].second.GetElements(m);
  EXPECT_DOUBLE_EQ(m[12], 10.0);
  EXPECT_DOUBLE_EQ(m[13], 5.0);

  // Mode 0 turns every query off.
  Settings().m_iShowAsmTreeMode = 0;
  EXPECT_EQ(t->GetAssemblyTreeData(1), nullptr);
  EXPECT_EQ(t->GetAssemblyTreeDispAttr(1), nullptr);
  EXPECT_EQ(t->GetAssemblyTreeDataIndex(UlvParentInstancePathInfo{7, 0}), 0u);
  t->GetVisiblePmiPosition(pmis);
  EXPECT_TRUE(pmis.empty());
}

// A draw object that records its slot-15 calls and ends the chain as told.
class BuildHook : public NullDrawObject {
 public:
  BuildHook(std::vector<std::string>* log, const char* name, bool goOn, bool doDefault)
      : m_pLog(log), m_name(name), m_bGoOn(goOn), m_bDoDefault(doDefault) {}
  UlvDrawObject* CreateForView(UlvDrawObjectInfo&) override { return new BuildHook(*this); }
  void OnBuildTreeData(UlvDrawObjectInfo& info, std::vector<UlvAssemblyTreeData>& records) override {
    m_pLog->push_back(m_name + " " + std::to_string(records.size()));
    if (records.size() > 1) records[1].name = "renamed";
    info.m_bContinue = m_bGoOn;
    info.m_bDoDefault = m_bDoDefault;
  }

 private:
  std::vector<std::string>* m_pLog;
  std::string m_name;
  bool m_bGoOn, m_bDoDefault;
};

TEST_F(TreeOverlayTest, TheBuildHookMayChangeTheRecordsAndStopTheBuild) {
  struct Case {
    const char* name;
    bool goOn, doDefault;
    std::vector<std::string> calls;
    bool walked;  // the build went on to the walk
  };
  const Case cases[] = {
      {"both continue", true, true, {"first 3", "second 3"}, true},
      {"stop, default", false, true, {"first 3"}, true},
      {"stop, no default", false, false, {"first 3"}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::string> log;
    BuildHook first(&log, "first", c.goOn, c.doDefault), second(&log, "second", true, true);
    m_pSpace->SetDrawObject({new BuildHook(first), new BuildHook(second)});
    {
      UlvView view(nullptr, false);
      TreeBuilder tree;
      tree.Add(0, "root");
      tree.Add(1, "part");
      tree.Node(2).geometryReference = 3;
      Tree* t = view.GetOpenGLDrawAssemblyTree();
      OpenTreeInto(tree.Nodes(), {view.GetViewStatus()});
      t->PrepareForDraw();
      EXPECT_EQ(log, c.calls);
      EXPECT_EQ(t->GetAssemblyTreeData(1)->name, CString("renamed"));
      EXPECT_EQ(t->GetAssemblyTreeDataIndex(UlvParentInstancePathInfo{3, 0}), c.walked ? 2u : 0u);
    }
    m_pSpace->SetDrawObject({});
  }
}

TEST_F(TreeOverlayTest, SnapShotAndUndoBringTheRingBack) {
  TreeBuilder tree = Row(3);
  UlvModelStatus* first = OpenTree(tree.Nodes());
  UlvModelStatus* second = OpenTree(tree.Nodes());
  Tree* other = TreeOf(second);
  ASSERT_TRUE(Head()->MoveTree(7, false));  // into node 1
  ASSERT_TRUE(Head()->SelectChild(2));
  UlvViewInterface* copy = m_view.SnapShot();
  ASSERT_NE(copy, nullptr);
  Tree* copied = copy->GetOpenGLDrawAssemblyTree();
  ASSERT_NE(copied, Head());
  EXPECT_EQ(copied->GetModelStatus(), first);
  ASSERT_NE(Peer::Next(*copied), nullptr);
  EXPECT_EQ(Peer::Next(*copied)->GetModelStatus(), second);
  EXPECT_EQ(Peer::Next(*Peer::Next(*copied)), copied);

  ASSERT_TRUE(Head()->MoveTree(3, false));  // back to the top
  other->PrepareForDraw();
  ASSERT_TRUE(other->MoveTree(7, false));
  ASSERT_EQ(m_view.Undo(copy), 0);
  EXPECT_EQ(Head(), TreeOf(first));
  EXPECT_EQ(Peer::CurRoot(*Head()), 1u);
  EXPECT_EQ(Peer::SelectedRow(*Head()), 2u);
  EXPECT_EQ(Peer::CurRoot(*other), 0u);
  EXPECT_FALSE(Peer::IsBuilt(*other));  // it was not built when the copy was taken
  delete copy;
  EXPECT_EQ(TreeOf(second), other);  // the copy's ring went with it, the live one stays

  // The data space's history takes the rings along with the views.
  ASSERT_EQ(m_pSpace->SnapShot(), 0);
  ASSERT_TRUE(Head()->MoveTree(3, false));
  ASSERT_EQ(m_pSpace->Undo(1), 0);
  EXPECT_EQ(Peer::CurRoot(*Head()), 1u);
  EXPECT_EQ(Peer::SelectedRow(*Head()), 2u);
  EXPECT_EQ(m_pSpace->DropOutAllSnapShot(), 0);
}

// Damaged trees: each builds as far as it goes, and then nothing any query,
// move or grouping does reads past the records or loops.
TEST_F(TreeOverlayTest, DamagedTreesBuildPartlyAndEveryMemberStillEnds) {
  struct Case {
    const char* name;
    void (*damage)(TreeBuilder&);
  };
  const Case cases[] = {
      {"child names its ancestor", [](TreeBuilder& t) { t.Node(4).children.push_back(1); }},
      {"child names itself", [](TreeBuilder& t) { t.Node(3).children.push_back(3); }},
      {"child past the count", [](TreeBuilder& t) { t.Node(2).children.push_back(1000); }},
      {"child listed twice", [](TreeBuilder& t) { t.Node(1).children.push_back(2); }},
      {"parent past the count", [](TreeBuilder& t) { t.Node(5).parentIndex = 1u << 31; }},
      {"parents in a loop", [](TreeBuilder& t) {
         t.Node(1).parentIndex = 3;
         t.Node(3).blockPosition = 5;
       }},
      {"third index repeated", [](TreeBuilder& t) { t.Node(2).thirdIndex = t.Node(3).thirdIndex = 4; }},
      {"third index past the count", [](TreeBuilder& t) { t.Node(2).thirdIndex = 77; }},
      {"node index 0", [](TreeBuilder& t) { t.Node(6).nodeIndex = 0; }},
      {"node index past the count", [](TreeBuilder& t) { t.Node(6).nodeIndex = 999; }},
      {"node index repeated", [](TreeBuilder& t) { t.Node(6).nodeIndex = 2; }},
      {"huge ids", [](TreeBuilder& t) {
         t.Node(2).id = 0xFFFFFFFFu;
         t.Node(3).id = 0xFFFFFFFEu;
       }},
      {"NaN and inverted boxes", [](TreeBuilder& t) {
         const float nan = std::numeric_limits<float>::quiet_NaN();
         t.Node(2).box = TreeBox(nan, nan, nan, nan, nan, nan);
         t.Node(3).box = TreeBox(1, 1, 1, 0, 0, 0);
       }},
      {"unreachable node", [](TreeBuilder& t) { t.Node(1).children.pop_back(); }},
  };
  Settings().m_iShowAsmTreeLimit = 8;
  Settings().m_iShowAsmTreeSize = 3;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Root 1 with a long child list (so grouping runs), a chain below.
    TreeBuilder tree = Row(12);
    tree.Add(4, "deep");
    tree.Add(14, "deeper");
    for (uint64_t n = 2; n <= 14; ++n) tree.Node(n).geometryReference = n;
    c.damage(tree);
    Tree* t = TreeOf(OpenTree(tree.Nodes()));
    t->PrepareForDraw();
    EXPECT_TRUE(Peer::IsBuilt(*t));
    const uint32_t n = static_cast<uint32_t>(Peer::Records(*t).size()) + 3;
    std::vector<uint32_t> out;
    std::vector<std::pair<uint64_t, EMatrix4>> pmis;
    for (uint32_t i = 0; i < n; ++i) {
      t->GetAssemblyTreeData(i);
      t->GetParentInstancePathInfo(i);
      t->GetAssemblyTreeDispAttr(i);
      t->CollectNoVirtualChildInstancePathID(i, out);
      t->GetAssemblyTreeDataIndex(UlvParentInstancePathInfo{i, 0});
      Peer::PrepareVirtualAssembly(*t, i);
    }
    t->CalcModelMMBoxOfVisibleInstance();
    t->GetVisiblePmiPosition(pmis);
    t->GetAllAssemblyTreeDataIndicesByPermanentId("", out);
    for (uint32_t i = 0; i < n; ++i) t->SetCurTreePos(i);
    for (int round = 0; round < 4; ++round) {
      for (uint32_t action = 1; action <= 9; ++action) {
        t->MoveTree(action, true);
        t->MoveTree(action, false);
        t->MoveTree(7, false);
      }
      t->SelectChild(1);
      t->GetCurRootValidMMBox();
      t->GetCurrentAssemblyTreeDataIndex();
    }
    t->CreateAllTree();
    t->SetAssemblyTreeColor(2, UlvColor{});
  }
}

}  // namespace
}  // namespace ulv::test
