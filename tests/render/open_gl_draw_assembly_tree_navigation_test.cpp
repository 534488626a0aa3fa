// The assembly-tree overlay's navigation, layout, selection, notifications
// and text dump.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "document/selection_manager.h"
#include "document/view.h"
#include "foundation/log.h"
#include "platform/codepage.h"
#include "tests/render/open_gl_draw_assembly_tree_fixture.h"
#include "tests/support/hook_doubles.h"

namespace ulv::test {
namespace {

using State = UlvOpenGLDrawAssemblyTree::UlvUserVisibleState;

// Root 1 with n children (nodes 2 to n + 1, child k at x = 2k), each placed
// (instance key (node, 0)) with permanent id "pid<node>" and one child of
// its own (nodes n + 2 to 2n + 1, placed as (node, 0) too).
TreeBuilder Fan(int n) {
  TreeBuilder tree;
  const uint64_t root = tree.Add(0, "root");
  for (int k = 0; k < n; ++k) tree.Add(root, "child", TreeBox(2.0f * k, 0, 0, 2.0f * k + 1, 1, 1));
  for (int k = 0; k < n; ++k) tree.Add(2 + k, "grandchild", TreeBox(2.0f * k, 0, 0, 2.0f * k + 1, 1, 1));
  for (uint64_t node = 2; node <= tree.Nodes().size(); ++node) {
    tree.Node(node).geometryReference = node;
    tree.Node(node).permanentId = ("pid" + std::to_string(node)).c_str();
  }
  return tree;
}

class TreeNavigationTest : public TreeOverlayTest {
 protected:
  // The tree of Fan(n) in the fixture's view, built.
  Tree* OpenFan(int n, int32_t childLimit) {
    Settings().m_iShowAsmTreeLimit = childLimit;
    m_pModel = OpenTree(Fan(n).Nodes());
    Tree* t = TreeOf(m_pModel);
    t->PrepareForDraw();
    return t;
  }
  static State Remembered(Tree* t, uint32_t node) {
    State state;
    EXPECT_TRUE(t->GetAllAssemblyTreeData(node, nullptr, nullptr, nullptr, &state));
    return state;
  }

  UlvModelStatus* m_pModel = nullptr;
};

TEST_F(TreeNavigationTest, RowsMoveWithinTheChildrenAndRememberTheirPlace) {
  Tree* t = OpenFan(20, 30);  // no grouping
  enum Call { kMove, kCheck, kSelect, kPosition, kPermanentId };
  struct Step {
    const char* name;
    Call call;
    uint32_t argument;
    bool result;
    uint32_t root, first, selected;
    uint32_t rememberedFirst, rememberedSelected;  // of node 1
  };
  const Step steps[] = {
      {"next row at the top", kMove, 5, false, 0, 0, 0, 0, 0},
      {"into node 1", kMove, 7, true, 1, 0, 0, 0, 0},
      {"select row 7", kSelect, 7, true, 1, 0, 7, 0, 0},
      {"select the selected row", kSelect, 7, false, 1, 0, 7, 0, 0},
      {"select past the rows", kSelect, 8, false, 1, 0, 7, 0, 0},
      {"next row scrolls", kMove, 5, true, 1, 1, 7, 1, 0},
      {"previous row", kMove, 4, true, 1, 1, 6, 1, 6},
      {"previous row, check only", kCheck, 4, true, 1, 1, 6, 1, 6},
      {"to the last child", kPosition, 21, true, 1, 12, 7, 12, 7},
      {"next row at the end", kMove, 5, false, 1, 12, 7, 12, 7},
      {"next row at the end, check only", kCheck, 5, false, 1, 12, 7, 12, 7},
      {"select row 0", kSelect, 0, true, 1, 12, 0, 12, 7},
      {"previous row scrolls", kMove, 4, true, 1, 11, 0, 11, 7},
      {"to the parent", kMove, 6, true, 0, 0, 0, 11, 7},
      {"back into node 1", kMove, 7, true, 1, 11, 7, 11, 7},
      {"child at position 12 by permanent id", kPermanentId, 14, true, 1, 5, 7, 5, 7},
      {"to the top", kMove, 3, true, 0, 0, 0, 5, 7},
      {"parent of the top", kMove, 6, false, 0, 0, 0, 5, 7},
      {"into node 1 again", kMove, 7, true, 1, 5, 7, 5, 7},
      {"a node past the records", kPosition, 99, false, 1, 5, 7, 5, 7},
  };
  for (const Step& s : steps) {
    SCOPED_TRACE(s.name);
    bool result = false;
    switch (s.call) {
      case kMove: result = t->MoveTree(s.argument, false); break;
      case kCheck: result = t->MoveTree(s.argument, true); break;
      case kSelect: result = t->SelectChild(s.argument); break;
      case kPosition: result = t->SetCurTreePos(s.argument); break;
      case kPermanentId:
        result = t->SetCurTreePosByPermanentId(("pid" + std::to_string(s.argument)).c_str());
        break;
    }
    EXPECT_EQ(result, s.result);
    EXPECT_EQ(Peer::CurRoot(*t), s.root);
    EXPECT_EQ(Peer::FirstShownRow(*t), s.first);
    EXPECT_EQ(Peer::SelectedRow(*t), s.selected);
    EXPECT_EQ(Remembered(t, 1).m_uFirstShownRow, s.rememberedFirst);
    EXPECT_EQ(Remembered(t, 1).m_uSelectedRow, s.rememberedSelected);
  }
  // The selected node is child 12 of node 1, and with it the rows' nodes.
  EXPECT_EQ(t->GetCurrentAssemblyTreeDataIndex(), 14u);
  EXPECT_EQ(t->GetAssemblyTreeDispAttr(7)->m_iRow, 0);    // child 5 in row 0
  EXPECT_EQ(t->GetAssemblyTreeDispAttr(14)->m_iRow, 7);
  EXPECT_EQ(t->GetAssemblyTreeDispAttr(34)->m_iRow, 7);   // below it
  EXPECT_EQ(t->GetAssemblyTreeDispAttr(15)->m_iRow, 8);   // below the root, in no row
  EXPECT_EQ(t->GetAssemblyTreeDispAttr(1)->m_iRow, -1);
  EXPECT_EQ(t->GetCurNodeNum(), 8u);
}

TEST_F(TreeNavigationTest, LayoutAndCounts) {
  Tree* t = OpenFan(3, 8);
  float rect[4] = {};
  ASSERT_TRUE(t->GetViewport(0, 1.5f, rect));
  EXPECT_FLOAT_EQ(rect[0], 137.2f);
  EXPECT_FLOAT_EQ(rect[1], 81.2f);
  EXPECT_FLOAT_EQ(rect[2], 75.6f);
  EXPECT_FLOAT_EQ(rect[3], 50.4f);
  ASSERT_TRUE(t->GetViewport(7, 1.0f, rect));
  EXPECT_FLOAT_EQ(rect[1], 81.2f + 56.0f * 7);
  EXPECT_FALSE(t->GetViewport(8, 1.0f, rect));
  EXPECT_EQ(t->GetCurNodeNum(), 1u);  // the top: node 1 alone
  ASSERT_TRUE(t->MoveTree(7, false));
  EXPECT_EQ(t->GetCurNodeNum(), 3u);
  const int32_t point[2] = {140, 90};
  uint32_t row = 5;
  EXPECT_EQ(t->GetAction(point, &row), 0u);
  EXPECT_EQ(row, 0u);
  EXPECT_EQ(t->GetAction(point, nullptr), 0u);
  // Mode 0 turns them off.
  Settings().m_iShowAsmTreeMode = 0;
  EXPECT_FALSE(t->GetViewport(0, 1.0f, rect));
  EXPECT_EQ(t->GetCurNodeNum(), 0u);
  EXPECT_FALSE(t->MoveTree(5, false));
}

TEST_F(TreeNavigationTest, HidingAChildKeepsItsDescendantsStatesAndShowingShowsThemAll) {
  TreeBuilder tree = Fan(3);
  tree.Node(5).color.flags = 0;  // node 2's child, hidden in the file
  tree.Add(2, "shown below");    // node 8
  Settings().m_iShowAsmTreeLimit = 8;
  Tree* t = TreeOf(OpenTree(tree.Nodes()));
  ASSERT_TRUE(t->MoveTree(7, false));  // into node 1, node 2 selected
  auto states = [&] {
    std::vector<uint32_t> v;
    for (uint32_t node : {2u, 3u, 5u, 8u}) v.push_back(static_cast<uint32_t>(Remembered(t, node).m_iVisible));
    return v;
  };
  const std::vector<uint32_t> before = {1, 1, 0, 1};
  EXPECT_EQ(states(), before);
  EXPECT_TRUE(t->MoveTree(8, true));
  EXPECT_EQ(states(), before);
  ASSERT_TRUE(t->MoveTree(8, false));  // hide node 2: the states below stay
  EXPECT_EQ(states(), (std::vector<uint32_t>{0, 1, 0, 1}));
  EXPECT_EQ(t->GetAssemblyTreeDispAttr(2)->m_uVisible, 0u);
  EXPECT_EQ(t->GetAssemblyTreeDispAttr(8)->m_uVisible, 0u);
  EXPECT_EQ(t->GetAssemblyTreeDispAttr(3)->m_uVisible, 1u);
  ASSERT_TRUE(t->MoveTree(8, false));  // show node 2 and everything below
  EXPECT_EQ(states(), (std::vector<uint32_t>{1, 1, 1, 1}));
  EXPECT_EQ(t->GetAssemblyTreeDispAttr(5)->m_uVisible, 1u);
}

TEST_F(TreeNavigationTest, TheSelectionFollowsTheSelectedChild) {
  Tree* t = OpenFan(4, 8);
  UlvSelectionManager* manager = m_view.GetSelectionManager();
  ASSERT_TRUE(t->MoveTree(7, false));
  ASSERT_TRUE(t->SelectChild(2));  // node 4, with node 8 below
  ASSERT_EQ(manager->GetNumSelected(), 1u);
  std::set<UlvSelectionBase> selected;
  manager->GetAllSelection(selected);
  EXPECT_EQ(selected.begin()->m_uKind, static_cast<uint32_t>(eDataObjectAssemblyTreeNode));
  EXPECT_EQ(selected.begin()->m_u64Id, 4u);
  EXPECT_EQ(selected.begin()->m_PathInfo, (UlvParentInstancePathInfo{4, 0}));
  EXPECT_EQ(manager->GetCurSelectedTree(), t);
  EXPECT_TRUE(t->IsSelectedElementInThisInstance({4, 0}));
  EXPECT_TRUE(t->IsSelectedElementInThisInstance({8, 0}));
  EXPECT_FALSE(t->IsSelectedElementInThisInstance({3, 0}));
  EXPECT_FALSE(t->IsSelectedElementInThisInstance({3, 0}));  // from the cache
  UlvAssemblyTreeData record;
  ASSERT_TRUE(t->GetCurrentAssemblyTreeData(&record, nullptr, nullptr, nullptr));
  EXPECT_EQ(record.nodeIndex, 4u);

  // The display switch leaves the selection as it is.
  ASSERT_TRUE(t->MoveTree(1, false));
  EXPECT_TRUE(m_view.IsCurTreeDisp());
  ASSERT_TRUE(t->MoveTree(2, false));
  EXPECT_FALSE(m_view.IsCurTreeDisp());
  EXPECT_EQ(manager->GetNumSelected(), 1u);

  // Following the view's selection: a face of node 6's occurrence.
  manager->DeleteAllSelection();
  UlvSelectionBase face;
  face.m_pModel = m_pModel;
  face.m_PathInfo = {6, 0};
  face.m_uKind = eDataObjectFace;
  face.m_u64Id = 3;
  ASSERT_NE(manager->CreateSelection(face), nullptr);
  const uint64_t count = manager->GetNumSelected();
  ASSERT_TRUE(t->SetCurTreePosBySelection());
  EXPECT_EQ(t->GetCurrentAssemblyTreeDataIndex(), 6u);
  EXPECT_EQ(manager->GetNumSelected(), count);
  EXPECT_TRUE(t->IsSelectedElementInThisInstance({6, 0}));

  // The top clears the view's selection.
  ASSERT_TRUE(t->SetCurTreePos(0));
  EXPECT_EQ(Peer::CurRoot(*t), 0u);
  EXPECT_EQ(manager->GetNumSelected(), 0u);
  EXPECT_FALSE(t->IsSelectedElementInThisInstance({6, 0}));
}

TEST_F(TreeNavigationTest, TheParentOfAGroupedChildIsFoundThroughItsGroup) {
  Tree* t = OpenFan(20, 8);
  // Straight to node 41 (below node 21, the last child): node 1 is not
  // grouped on the way.
  ASSERT_TRUE(t->SetCurTreePos(41));
  ASSERT_EQ(Peer::CurRoot(*t), 21u);
  ASSERT_EQ(Peer::Records(*t)[1].children.size(), 20u);
  // Up: node 1 is grouped, and the group holding node 21 becomes the root
  // with node 21 selected.
  ASSERT_TRUE(t->MoveTree(6, false));
  const uint32_t group = Peer::CurRoot(*t);
  ASSERT_GE(group, t->GetNoVirtualTreeSize());
  EXPECT_EQ(Peer::Records(*t)[group].children, (std::vector<uint64_t>{19, 20, 21}));
  EXPECT_EQ(Peer::SelectedRow(*t), 2u);
  EXPECT_EQ(t->GetCurrentAssemblyTreeDataIndex(), 21u);
  // Up again: node 1 with the group selected.
  ASSERT_TRUE(t->MoveTree(6, false));
  EXPECT_EQ(Peer::CurRoot(*t), 1u);
  EXPECT_EQ(Peer::SelectedRow(*t), 7u);
  EXPECT_EQ(t->GetCurrentAssemblyTreeDataIndex(), group);
  // Into the group: its real nodes are selected with it.
  ASSERT_TRUE(t->MoveTree(7, false));
  EXPECT_EQ(Peer::CurRoot(*t), group);

  // Going into a long child list groups it.
  ASSERT_TRUE(t->MoveTree(3, false));
  Tree* fresh = TreeOf(OpenTree(Fan(20).Nodes()));
  ASSERT_TRUE(fresh->MoveTree(7, false));
  EXPECT_EQ(Peer::Records(*fresh)[1].children.size(), 8u);
  EXPECT_EQ(fresh->GetCurNodeNum(), 8u);
}

TEST_F(TreeNavigationTest, ARootThatDoesNotListItsChildMovesNowhere) {
  // Node 8 names node 3 as its parent, which lists no children: positioned
  // at node 8, the root has no rows, and no move takes a child past them.
  TreeBuilder tree = Fan(3);
  const uint64_t stray = tree.Add(5, "stray");
  tree.Node(stray).parentIndex = 3;
  tree.Node(3).children.clear();
  Settings().m_iShowAsmTreeLimit = 8;
  Tree* t = TreeOf(OpenTree(tree.Nodes()));
  t->PrepareForDraw();
  ASSERT_TRUE(t->SetCurTreePos(static_cast<uint32_t>(stray)));
  ASSERT_EQ(Peer::CurRoot(*t), 3u);
  for (uint32_t action : {4u, 5u, 7u, 8u}) {
    SCOPED_TRACE(action);
    EXPECT_FALSE(t->MoveTree(action, false));
    EXPECT_EQ(Peer::FirstShownRow(*t) + Peer::SelectedRow(*t), 0u);
  }
  EXPECT_FALSE(t->SelectChild(0));
  EXPECT_EQ(t->GetCurrentAssemblyTreeDataIndex(), 0u);
  EXPECT_EQ(t->GetCurNodeNum(), 0u);
  EXPECT_TRUE(t->MoveTree(6, false));  // its parent, node 1, lists node 3
  EXPECT_EQ(Peer::CurRoot(*t), 1u);
  EXPECT_EQ(t->GetCurrentAssemblyTreeDataIndex(), 3u);
}

// A view action that records its slot-6 and slot-7 calls by the view they
// name, and stops one slot as told.
class TreeMoveHook : public NullViewAction {
 public:
  struct Script {
    std::vector<std::string>* log;
    std::map<const UlvViewInterface*, std::string>* names;
    int stopSlot;  // 0: none
    bool doDefault;
  };
  TreeMoveHook(const char* name, const Script* script) : m_name(name), m_pScript(script) {}
  UlvViewAction* CreateForView(UlvViewActionInfo&) override { return new TreeMoveHook(*this); }
  void OnTreePositionChanged(UlvViewActionInfo& info) override { Record(info, 6); }
  void OnModelTreePositionChanged(UlvViewActionInfo& info) override { Record(info, 7); }

 private:
  void Record(UlvViewActionInfo& info, int slot) {
    m_pScript->log->push_back(m_name + " " + std::to_string(slot) + " " + (*m_pScript->names)[info.m_pView]);
    if (m_name == "first" && slot == m_pScript->stopSlot) {
      info.m_bContinue = false;
      info.m_bDoDefault = m_pScript->doDefault;
      info.SetBoolResult(false);
    }
  }

  std::string m_name;
  const Script* m_pScript;
};

TEST_F(TreeNavigationTest, MovesTellTheViewAndEveryViewOfTheModel) {
  struct Case {
    const char* name;
    int stopSlot;
    bool doDefault;
    const char* calls;  // in order: slot 6 of view A, then slot 7 of each view
    bool result;
  };
  // X and Y are the model's two views in their set's order.
  const Case cases[] = {
      {"every hook goes on", 0, true, "first 6 A|second 6 A|first 7 X|second 7 X|first 7 Y|second 7 Y", true},
      {"slot 6 stops with default", 6, true, "first 6 A|first 7 X|second 7 X|first 7 Y|second 7 Y", true},
      {"slot 6 stops without default", 6, false, "first 6 A", false},
      {"slot 7 stops with default", 7, true, "first 6 A|second 6 A|first 7 X|first 7 Y", true},
      {"slot 7 stops without default", 7, false, "first 6 A|second 6 A|first 7 X", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::string> log;
    std::map<const UlvViewInterface*, std::string> names;
    const TreeMoveHook::Script script{&log, &names, c.stopSlot, c.doDefault};
    m_pSpace->SetViewAction({new TreeMoveHook("first", &script), new TreeMoveHook("second", &script)});
    {
      UlvView a(nullptr, false), b(nullptr, false);
      names[&a] = "A";
      names[&b] = "B";
      Settings().m_iShowAsmTreeLimit = 8;
      UlvModelStatus* model = OpenTreeInto(Fan(3).Nodes(), {a.GetViewStatus(), b.GetViewStatus()});
      Tree* t = a.GetOpenGLDrawAssemblyTree()->GetTreeOfModel(model);
      std::vector<std::string> order;
      for (UlvViewStatus* status : model->GetView()) order.push_back(names[status->GetUlvViewInterface()]);
      std::string expected = c.calls;
      for (size_t at; (at = expected.find('X')) != std::string::npos;) expected[at] = order[0][0];
      for (size_t at; (at = expected.find('Y')) != std::string::npos;) expected[at] = order[1][0];

      // Action 1 only switches the display, and still tells the hooks.
      EXPECT_EQ(t->MoveTree(1, false), c.result);
      std::string calls;
      for (const std::string& line : log) calls += (calls.empty() ? "" : "|") + line;
      EXPECT_EQ(calls, expected);
      EXPECT_TRUE(a.IsCurTreeDisp());
      // A check only tells nobody.
      log.clear();
      EXPECT_TRUE(t->MoveTree(7, true));
      EXPECT_TRUE(log.empty());
      ASSERT_EQ(m_pSpace->CloseModel(model), 0);
    }
    m_pSpace->SetViewAction({});
  }
}

TEST_F(TreeNavigationTest, TheFitBoxClimbsToTheFirstValidBox) {
  TreeBuilder tree = Fan(2);
  tree.Node(1).box = TreeBox(-1, -1, -1, 9, 9, 9);
  tree.Node(2).box = TreeBox(1, 0, 0, 0, 1, 1);  // inverted
  Settings().m_iShowAsmTreeLimit = 8;
  Tree* t = TreeOf(OpenTree(tree.Nodes()));
  t->PrepareForDraw();
  auto minX = [&] { return t->GetCurRootValidMMBox().v[0]; };
  ASSERT_TRUE(t->SetCurTreePos(4));  // root: node 2
  EXPECT_FLOAT_EQ(minX(), -1.0f);    // the display flag is off: node 1's box
  m_view.SetCurTreeDisp(true);
  EXPECT_FLOAT_EQ(minX(), -1.0f);  // node 2's box is inverted: its parent's
  ASSERT_TRUE(t->SetCurTreePos(5));  // root: node 3
  EXPECT_FLOAT_EQ(minX(), 2.0f);
}

TEST_F(TreeNavigationTest, TheDumpDrawsTheTreeInTheCodePagesGlyphs) {
  // asm -+- a -- a1
  //      +- (a Japanese name)
  //      +- c -+- c1
  //            +- c<tab>2
  TreeBuilder tree;
  const uint64_t root = tree.Add(0, "asm");
  const uint64_t a = tree.Add(root, "a");
  const uint64_t named = tree.Add(root);  // its name in each code page below
  const uint64_t c = tree.Add(root, "c");
  tree.Add(a, "a1");
  tree.Add(c, "c1");
  tree.Add(c, "c\t2");
  // The cells of each line (0 none, 1 only child, 2 first child, 3 further
  // child, 4 passing line, 5 last child, 6 node) and the line's name.
  const std::pair<const char*, const char*> lines[] = {
      {"6162616", "a1"}, {"0003600", nullptr}, {"0005626", "c1"}, {"0000056", "c 2"}};
  struct Case {
    uint32_t codePage;
    const char* glyphs[7];
    const char* name;  // of the second child
  };
  const Case cases[] = {
      {932,
       {"\x81\x40", "\x84\x9F", "\x84\xA6", "\x84\xA5", "\x84\xA0", "\x84\xA4", "\x81\x9C"},
       "\x95\x94\x95\x69"},
      {65001,
       {"\xE3\x80\x80", "\xE2\x94\x80", "\xE2\x94\xAC", "\xE2\x94\x9C", "\xE2\x94\x82", "\xE2\x94\x94",
        "\xE2\x97\x8F"},
       "\xE9\x83\xA8\xE5\x93\x81"},
  };
  const uint32_t original = plat::GetAnsiCodePage();
  for (const Case& k : cases) {
    SCOPED_TRACE(k.codePage);
    ASSERT_TRUE(plat::SetAnsiCodePage(k.codePage));
    tree.Node(named).name = k.name;
    Tree* t = TreeOf(OpenTree(tree.Nodes()));
    UlvClearLog();
    t->CreateAllTree();
    std::ifstream file(GetLogFilePath().GetString(), std::ios::binary);
    std::vector<std::string> written;
    for (std::string line; std::getline(file, line);) written.push_back(line.substr(line.find(',') + 1));
    ASSERT_EQ(written.size(), std::size(lines));
    for (size_t i = 0; i < std::size(lines); ++i) {
      std::string expected = "0,";
      for (const char* cell = lines[i].first; *cell != '\0'; ++cell) expected += k.glyphs[*cell - '0'];
      expected += k.glyphs[0];
      expected += lines[i].second != nullptr ? lines[i].second : k.name;
      EXPECT_EQ(written[i], expected) << "line " << i;
    }
    // The dump ends at the top.
    EXPECT_EQ(Peer::CurRoot(*t), 0u);
  }
  ASSERT_TRUE(plat::SetAnsiCodePage(original));
}

}  // namespace
}  // namespace ulv::test
