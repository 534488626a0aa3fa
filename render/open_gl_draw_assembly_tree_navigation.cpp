// The overlay's navigation, thumbnail layout, selection update, host
// notifications and the text dump of the tree.
#include <algorithm>
#include <limits>

#include "document/hook_chain.h"
#include "document/model_status.h"
#include "document/selection_manager.h"
#include "document/settings.h"
#include "document/view_action.h"
#include "document/view_interface.h"
#include "document/view_status.h"
#include "foundation/log.h"
#include "foundation/text_encoding.h"
#include "render/open_gl_draw_assembly_tree.h"

namespace ulv {

namespace {

using Tree = UlvOpenGLDrawAssemblyTree;

// The navigation actions of MoveTree.
enum : uint32_t {
  // MoveTree tests the range from eMoveTop to eMoveToggleVisible to decide whether the selection
  // must be refreshed, so the two display actions have to stay outside that range when values are
  // added.
  eMoveDisplayOn = 1,
  eMoveDisplayOff = 2,
  eMoveTop = 3,
  eMovePreviousRow = 4,
  eMoveNextRow = 5,
  eMoveParent = 6,
  eMoveIntoChild = 7,
  eMoveToggleVisible = 8,
};

// The thumbnail layout in row heights: the column's left edge sits at 5
// row heights less the margin, row i's top at 2i + 2.4, each thumbnail 1.8
// high.
constexpr double kThumbnailLeft = 5.0;
constexpr double kThumbnailTop = 2.4;
constexpr double kThumbnailPitch = 2.0;
// Being 0.2 smaller than the pitch, the size leaves a gap between rows: row 2 spans 6.4 to 8.2 row
// heights and row 3 starts at 8.4.
constexpr double kThumbnailSize = 1.8;

// The dump's cells: nothing, a horizontal branch, the first of several
// children, a further child, the line passing a child, the last child, a
// node. Their glyphs, in UTF-8.
enum : uint8_t { eCellNone, eCellOnly, eCellFirst, eCellFurther, eCellPass, eCellLast, eCellNode };
// Indexed by the cell codes above, so both lists must keep the same order and length.
constexpr const char* kCellGlyphs[] = {"\u3000", "\u2500", "\u252C", "\u251C", "\u2502", "\u2514", "\u25CF"};
// The most cells the dump writes: past it, the remaining lines are left
// out (a deep tree with many leaves would otherwise write lines times depth
// cells).
constexpr uint64_t kDumpCellBudget = uint64_t{1} << 24;

}  // namespace

// ---------------------------------------------------------------- layout

void Tree::ResetToInitialStatus() {
  // The rows remembered per node in m_vUserStates are left alone, so entering a node later still
  // restores its old position.
  if (m_bBuilt && IsOn() && IsRecord(m_uCurRoot)) m_uCurRoot = m_uFirstShownRow = m_uSelectedRow = 0;
}

// Taking the minimum in 64 bits before the cast keeps a huge child count from being truncated.
// With 8 rows and 3 children the result is 3; with 20 children it is 8.
uint32_t Tree::GetCurNodeNum() const {
  if (!m_bBuilt || !IsOn()) return 0;
  return static_cast<uint32_t>(std::min<uint64_t>(m_uRows, GetChildCount(m_uCurRoot)));
}

// Fills rect with left, top, width and height. With a row height of 10, a margin of 1, origins of
// 0, row 2 and aspect 1.5 it gives 40, 64, 27 and 18. The row is checked against the row count,
// not against the children present. On failure neither rect nor the stored aspect changes.
bool Tree::GetViewport(uint32_t row, float aspect, float rect[4]) {
  if (row >= m_uRows || !IsOn()) return false;
  const double h = m_dRowHeight;
  rect[0] = static_cast<float>((kThumbnailLeft - m_dLeftMargin) * h + m_dOriginX);
  rect[1] = static_cast<float>((kThumbnailPitch * row + kThumbnailTop) * h + m_dOriginY);
  rect[2] = static_cast<float>(aspect * kThumbnailSize * h);
  rect[3] = static_cast<float>(kThumbnailSize * h);
  m_fAspect = aspect;
  return true;
}

uint32_t Tree::GetAction(const int32_t /*point*/[2], uint32_t* row) const {
  if (row != nullptr) *row = 0;
  return 0;
}

void Tree::DrawTree(UlvOpenGLDraw* /*drawer*/, uint32_t /*row*/, double /*size*/, bool /*flag*/) {}

// The selected row counts from the first shown row, not from the first child. Index 0 doubles as
// "no node", which callers test for.
uint32_t Tree::GetCurrentAssemblyTreeDataIndex() const {
  return m_bBuilt && IsOn() ? GetShownChild(m_uSelectedRow) : 0;
}

bool Tree::GetCurrentAssemblyTreeData(UlvAssemblyTreeData* record, UlvAssemblyTreeDispAttr* attribute,
                                      UlvParentInstancePathInfo* key, UlvUserVisibleState* state) const {
  const uint32_t node = GetCurrentAssemblyTreeDataIndex();
  return node != 0 && GetAllAssemblyTreeData(node, record, attribute, key, state);
}

// Starts at the current root while the tree is displayed, otherwise at record 1, and climbs to the
// nearest ancestor with a valid box. The climb stops at record 1 without testing its box, so the
// result can still be an invalid box.
UlvMMBox Tree::GetCurRootValidMMBox() const {
  if (!m_bBuilt || !IsOn()) return UlvMMBox(nullptr);
  uint64_t node = 1;
  if (m_pView != nullptr && m_pView->IsCurTreeDisp() && m_uCurRoot != 0) {
    node = m_uCurRoot;
    // Up while the box is invalid; each step is a new node, so a loop of
    // parents ends after as many steps as there are records.
    for (size_t steps = 0; steps < m_vRecords.size() && node > 1 && IsRecord(node); ++steps) {
      const UlvMMBox& box = m_vRecords[node].box;
      // A box counts as valid when its first maximum is not below its first minimum; the other two
      // axes are not compared.
      if (box.v[3] >= box.v[0]) break;
      node = m_vRecords[node].parentIndex;
    }
  }
  return IsRecord(node) ? m_vRecords[node].box : UlvMMBox(nullptr);
}

// ---------------------------------------------------------------- navigation

void Tree::SetRemembered(uint32_t node, uint32_t first, uint32_t selected) {
  // MoveTree reads these two values back when it enters a node again. The caller must pass an
  // index that exists in m_vUserStates.
  m_vUserStates[node].m_uFirstShownRow = first;
  m_vUserStates[node].m_uSelectedRow = selected;
}

// Carries out one navigation step, refreshes the selection and tells the hooks. With checkOnly the
// step is tried and then rolled back, without selection changes or hook calls, though the lazy
// build and new groups remain. An impossible step returns false before the position changes;
// otherwise a real move returns what the hooks decided.
bool Tree::MoveTree(uint32_t action, bool checkOnly) {
  if (!BuildLazily() || !IsRecord(m_uCurRoot)) return false;
  const uint32_t root = m_uCurRoot, first = m_uFirstShownRow, selected = m_uSelectedRow;
  const bool display = m_pView != nullptr && m_pView->IsCurTreeDisp();
  // What a check must give back: the remembered rows the move may change.
  std::vector<UlvUserVisibleState> states;
  if (checkOnly && (action == eMovePreviousRow || action == eMoveNextRow || action == eMoveParent)) {
    states = m_vUserStates;
  }
  const uint64_t limit = m_uChildLimit;
  switch (action) {
    case eMoveDisplayOn:
    case eMoveDisplayOff:
      if (m_pView != nullptr) m_pView->SetCurTreeDisp(action == eMoveDisplayOn);
      break;
    case eMoveTop:
      m_uCurRoot = m_uFirstShownRow = m_uSelectedRow = 0;
      break;
    case eMovePreviousRow:
      // The selection moves up inside the window first; the window scrolls once the selection is
      // in its top row.
      if (selected > 0) {
        m_uSelectedRow = m_vUserStates[root].m_uSelectedRow = selected - 1;
      } else if (first > 0) {
        m_uFirstShownRow = m_vUserStates[root].m_uFirstShownRow = first - 1;
      } else {
        return false;
      }
      break;
    case eMoveNextRow: {
      // Record 0 is treated as having a single row, so at the top there is no next row to go to.
      const uint64_t n = root == 0 ? 1 : GetChildCount(root);
      if (uint64_t{first} + selected + 1 >= n) return false;
      // With 3 rows and 5 children the selected row goes 0, 1, 2, then the first shown row goes 1,
      // 2. The next step finds 2 + 2 + 1 >= 5 and is refused.
      if (uint64_t{selected} + 1 < m_uRows) {
        m_uSelectedRow = m_vUserStates[root].m_uSelectedRow = selected + 1;
      } else {
        m_uFirstShownRow = m_vUserStates[root].m_uFirstShownRow = first + 1;
      }
      break;
    }
    case eMoveParent: {
      if (root == 0) return false;
      const uint64_t parent = m_vRecords[root].parentIndex;
      if (!IsRecord(parent)) return false;
      m_uCurRoot = static_cast<uint32_t>(parent);
      // Down through the groups that now hold the old root; each step goes
      // one group deeper, so the descent is bounded.
      for (uint32_t grouped = m_uCurRoot; GetChildCount(grouped) > limit && PrepareVirtualAssembly(grouped);) {
        // Grouping has just replaced this node's child list, so rows remembered for the old list
        // would point at the wrong children.
        SetRemembered(grouped, 0, 0);
        // This reference must be taken after PrepareVirtualAssembly, which can add records and so
        // move the vector's storage.
        const std::vector<uint64_t>& children = m_vRecords[grouped].children;
        if (std::find(children.begin(), children.end(), root) != children.end()) break;
        uint32_t holder = 0;
        for (uint64_t child : children) {
          if (!IsRecord(child)) continue;
          const std::vector<uint64_t>& below = m_vRecords[child].children;
          if (std::find(below.begin(), below.end(), root) != below.end()) {
            holder = static_cast<uint32_t>(child);
            break;
          }
        }
        // No group directly below holds the old root, so the descent stops at the node reached so
        // far.
        if (holder == 0) break;
        m_uCurRoot = grouped = holder;
      }
      const uint32_t now = m_uCurRoot;
      m_uFirstShownRow = m_vUserStates[now].m_uFirstShownRow;
      m_uSelectedRow = m_vUserStates[now].m_uSelectedRow;
      // The remembered rows may select some other child. The old root is then looked up, so that
      // going to the parent leaves the node just left selected.
      if (GetShownChild(m_uSelectedRow) != root) {
        const std::vector<uint64_t>& children = m_vRecords[now].children;
        auto at = std::find(children.begin(), children.end(), root);
        if (at != children.end()) {
          const uint64_t f = static_cast<uint64_t>(at - children.begin());
          // Puts the old root in the bottom row when it lies beyond the first window: with 4 rows
          // and position 6, the window starts at 3 and row 3 is selected. Position 2 needs no
          // scrolling.
          const uint64_t top = f + 1 > m_uRows ? f + 1 - m_uRows : 0;
          m_uFirstShownRow = static_cast<uint32_t>(top);
          m_uSelectedRow = static_cast<uint32_t>(f - top);
          SetRemembered(now, m_uFirstShownRow, m_uSelectedRow);
        }
      }
      break;
    }
    case eMoveIntoChild: {
      const uint32_t child = GetShownChild(selected);
      // A leaf cannot become the current root, since there would be no rows to show.
      if (child == 0 || GetChildCount(child) == 0) return false;
      if (GetChildCount(child) > limit) PrepareVirtualAssembly(child);
      m_uCurRoot = child;
      m_uFirstShownRow = m_vUserStates[child].m_uFirstShownRow;
      m_uSelectedRow = m_vUserStates[child].m_uSelectedRow;
      break;
    }
    case eMoveToggleVisible: {
      // This action is not among those whose states were saved above, so a check has to leave
      // before a visibility flag is written.
      if (checkOnly) return true;
      const uint32_t node = GetShownChild(selected);
      if (node == 0) return false;
      // Hiding clears the node's own flag and leaves its descendants' flags as they are, while
      // showing sets the flag on the node and everything below it.
      if (m_vUserStates[node].m_iVisible != 0) {
        m_vUserStates[node].m_iVisible = 0;
        break;
      }
      // Marking nodes as they are queued keeps a child reached by two paths from being queued
      // twice and ends the walk if the child lists form a loop.
      std::vector<uint8_t> met(m_vRecords.size(), 0);
      std::vector<uint64_t> queue{node};
      met[node] = 1;
      for (size_t front = 0; front < queue.size(); ++front) {
        m_vUserStates[queue[front]].m_iVisible = 1;
        for (uint64_t child : m_vRecords[queue[front]].children) {
          if (IsRecord(child) && met[child] == 0) {
            met[child] = 1;
            queue.push_back(child);
          }
        }
      }
      break;
    }
    default:
      break;
  }
  // For actions that saved no states the copy below does nothing. If groups were added meanwhile,
  // m_vUserStates is longer than the saved copy and just its old part is restored.
  if (checkOnly) {
    if (m_pView != nullptr) m_pView->SetCurTreeDisp(display);
    m_uCurRoot = root;
    m_uFirstShownRow = first;
    m_uSelectedRow = selected;
    // Groups made on the way stay, with their own states.
    std::copy(states.begin(), states.end(), m_vUserStates.begin());
    return true;
  }
  if (action >= eMoveTop && action <= eMoveToggleVisible) UpdateTreeSelection();
  bool result = true;
  // The result stays true unless a hook stops the chain and supplies its own answer. The move
  // itself is not undone in that case.
  NotifyTreePositionChanged(&result);
  return result;
}

// Tells the hooks of this tree's own view first, then those of the model's views. The first chain
// that is stopped ends the whole notification: its answer goes to result and false is returned.
// Otherwise result is left as the caller set it.
bool Tree::NotifyTreePositionChanged(bool* result) {
  if (m_pView != nullptr) {
    UlvViewAction::UlvViewActionInfo info(m_pView);
    if (!UlvCallHookChain(m_pView->GetViewActions(), info,
                          [](UlvViewAction* hook, auto& i) { hook->OnTreePositionChanged(i); })) {
      *result = info.GetBoolResult();
      return false;
    }
  }
  if (m_pModel == nullptr) return true;
  // A copy: a hook may open or close views. A view that left the model on
  // the way is not told.
  const std::set<UlvViewStatus*> views = m_pModel->GetView();
  for (UlvViewStatus* status : views) {
    // The lookup compares the pointer without following it, so it must come before status is used.
    if (m_pModel->GetView().count(status) == 0) continue;
    UlvViewInterface* view = status->GetUlvViewInterface();
    if (view == nullptr) continue;
    UlvViewAction::UlvViewActionInfo info(view);
    if (!UlvCallHookChain(view->GetViewActions(), info,
                          [](UlvViewAction* hook, auto& i) { hook->OnModelTreePositionChanged(i); })) {
      *result = info.GetBoolResult();
      return false;
    }
  }
  return true;
}

// The row counts from the first shown one. A row that is already selected, or that has no child
// behind it, returns false with nothing changed. Unlike MoveTree, this does not call the hooks.
bool Tree::SelectChild(uint32_t row) {
  if (!m_bBuilt || !IsOn() || row >= m_uRows || row == m_uSelectedRow ||
      uint64_t{m_uFirstShownRow} + row >= GetChildCount(m_uCurRoot)) {
    return false;
  }
  m_uSelectedRow = row;
  UpdateTreeSelection();
  return true;
}

// Makes the parent of d the current root and selects d's row, scrolling if needed. Grouping can
// change where the target sits, so find is called after each grouping to obtain its index again. A
// false return comes before anything is changed.
template <class Find>
bool Tree::PositionAt(uint32_t d, const Find& find) {
  if (d == 0 || !IsRecord(d) || !IsRecord(m_vRecords[d].parentIndex)) return false;
  m_uCurRoot = static_cast<uint32_t>(m_vRecords[d].parentIndex);
  // Each grouping leaves the root with at most child-limit children and
  // puts d one group deeper, so this ends.
  while (GetChildCount(m_uCurRoot) > m_uChildLimit && PrepareVirtualAssembly(m_uCurRoot)) {
    const uint32_t again = find();
    // If the target can no longer be found, the last good node and root are kept.
    if (again == 0 || !IsRecord(m_vRecords[again].parentIndex)) break;
    d = again;
    m_uCurRoot = static_cast<uint32_t>(m_vRecords[d].parentIndex);
  }
  const std::vector<uint64_t>& children = m_vRecords[m_uCurRoot].children;
  auto at = std::find(children.begin(), children.end(), d);
  const uint64_t position = at != children.end() ? static_cast<uint64_t>(at - children.begin()) : 0;
  m_uFirstShownRow = 0;
  m_uSelectedRow = static_cast<uint32_t>(position);
  // With 4 rows, position 6 gives first shown row 3 and selected row 3, the bottom one. The test
  // for zero rows keeps m_uRows - 1 from wrapping around.
  if (m_uRows != 0 && position >= m_uRows) {
    m_uFirstShownRow = static_cast<uint32_t>(position - m_uRows + 1);
    m_uSelectedRow = m_uRows - 1;
  }
  SetRemembered(m_uCurRoot, m_uFirstShownRow, m_uSelectedRow);
  // Holds just the target's own key for now. Callers that go on to UpdateTreeSelection have the
  // set rebuilt with the keys below the node as well.
  m_setSelectedInstances = {m_vInstanceKeys[d]};
  m_bQueryCacheValid = false;
  return true;
}

// Index 0 means the top of the tree. For other nodes the index itself is the lookup, as a record
// keeps its index when its parent's children are grouped.
bool Tree::SetCurTreePos(uint32_t node) {
  if (!IsOn()) return false;
  if (node == 0) {
    m_uCurRoot = m_uFirstShownRow = m_uSelectedRow = 0;
  } else {
    if (!PositionAt(node, [node] { return node; })) return false;
    UpdateAssemblyTreeDataForDraw();
  }
  UpdateTreeSelection();
  return true;
}

bool Tree::SetCurTreePosByPermanentId(const CString& id) {
  if (!IsOn()) return false;
  const uint32_t node = GetAssemblyTreeDataIndexByPermanentId(id);
  if (node == 0 || !PositionAt(node, [&] { return GetAssemblyTreeDataIndexByPermanentId(id); })) return false;
  UpdateAssemblyTreeDataForDraw();
  UpdateTreeSelection();
  return true;
}

// Follows the manager's selection into the tree. UpdateTreeSelection is deliberately not called,
// because it would delete the very selection this position is taken from. The position stays
// changed even when a hook makes the result false.
bool Tree::SetCurTreePosBySelection() {
  if (!IsOn() || m_pView == nullptr) return false;
  const UlvSelectionManager* manager = m_pView->GetSelectionManager();
  UlvParentInstancePathInfo key;
  if (manager == nullptr || !manager->GetSelectedElementInstance(key) || key.m_u64PathValue == 0) return false;
  const uint32_t node = GetAssemblyTreeDataIndex(key);
  if (node == 0 || !PositionAt(node, [&] { return FindKey(key); })) return false;
  UpdateAssemblyTreeDataForDraw();
  bool result = true;
  NotifyTreePositionChanged(&result);
  return result;
}

void Tree::UpdateTreeSelection() {
  UpdateAssemblyTreeDataForDraw();
  UlvSelectionManager* manager = m_pView != nullptr ? m_pView->GetSelectionManager() : nullptr;
  // This comes before the IsOn test, so the old selection is dropped even when the overlay is off.
  if (manager != nullptr && manager->GetNumSelected() != 0) manager->DeleteAllSelection();
  if (!IsOn()) return;
  m_setSelectedInstances.clear();
  m_bQueryCacheValid = false;
  // At the top no node counts as selected, so the set stays empty. CreateAllTree relies on this to
  // end with the selection cleared.
  if (m_uCurRoot == 0) return;
  const uint32_t node = GetShownChild(m_uSelectedRow);
  if (node == 0) return;
  std::vector<uint64_t> queue{node};
  if (manager != nullptr) {
    UlvSelectionBase selection;
    selection.m_pModel = m_pModel;
    selection.m_PathInfo = m_vInstanceKeys[node];
    selection.m_u64BlockPosition = m_vInstanceBlockPositions[node];
    selection.m_uKind = eDataObjectAssemblyTreeNode;
    selection.m_u64Id = node;
    manager->CreateSelection(selection);
    if (UlvIsDrawSelectedSharedInstanceMode(GetViewStatus())) {
      for (uint32_t shared : manager->GetShareAsmTreeSelectionIndex()) queue.push_back(shared);
    }
  }
  // The instance keys of everything below the selected node (and the nodes
  // sharing its permanent id), each node once.
  std::vector<uint8_t> met(m_vRecords.size(), 0);
  // The queue grows during the walk, so it is read by index; an iterator could be invalidated by
  // push_back.
  for (size_t front = 0; front < queue.size(); ++front) {
    const uint64_t at = queue[front];
    // The shared indices were queued unchecked, and a node can be queued again before its first
    // visit, so both tests are needed here as well.
    if (!IsRecord(at) || met[at] != 0) continue;
    met[at] = 1;
    if (m_vInstanceKeys[at].m_u64PathValue != 0) m_setSelectedInstances.insert(m_vInstanceKeys[at]);
    for (uint64_t child : m_vRecords[at].children) {
      if (IsRecord(child) && met[child] == 0) queue.push_back(child);
    }
  }
}

// ---------------------------------------------------------------- dump

uint32_t Tree::CreateAllTreeIter(st_TextNode* text, std::vector<uint8_t>& met) {
  // Adds one level of text nodes below text and returns how many were made. Grouping comes first
  // because it may add records, and met must then grow to cover them before the children are
  // looked at.
  const uint64_t node = text->m_u64Node;
  if (GetChildCount(node) > m_uChildLimit) PrepareVirtualAssembly(static_cast<uint32_t>(node));
  met.resize(m_vRecords.size(), 0);
  uint32_t made = 0;
  for (uint64_t child : m_vRecords[node].children) {
    // A record that was already met is skipped, so one reachable through two parents appears once
    // in the dump and a loop cannot make it endless.
    if (!IsRecord(child) || met[child] != 0) continue;
    met[child] = 1;
    auto* below = new st_TextNode();
    below->m_uDepth = text->m_uDepth + 1;
    below->m_u64Node = child;
    below->m_pParent = text;
    text->m_vChildren.push_back(below);
    ++made;
  }
  return made;
}

// Uses its own stack rather than recursion, so a very deep tree cannot exhaust the call stack. The
// children are copied out before their parent is deleted.
void Tree::FreeTextTree(st_TextNode* root) {
  std::vector<st_TextNode*> pending{root};
  while (!pending.empty()) {
    st_TextNode* text = pending.back();
    pending.pop_back();
    if (text == nullptr) continue;
    pending.insert(pending.end(), text->m_vChildren.begin(), text->m_vChildren.end());
    delete text;
  }
}

void Tree::CreateAllTree() {
  if (!BuildLazily()) return;
  // The text tree, depth first: each node's long child list is grouped
  // when the node is reached. Lines are numbered by the leaves: a first
  // child shares its parent's line, and every leaf ends one. (On the way
  // the current root would follow each node with its first row selected;
  // the dump ends at the top with the selection cleared, which is all that
  // remains of that, so only the end is done.)
  std::vector<uint8_t> met(m_vRecords.size(), 0);
  met[0] = 1;
  auto* top = new st_TextNode();
  std::vector<st_TextNode*> texts{top};
  CreateAllTreeIter(top, met);
  uint32_t lines = 0, depth = 0;
  std::vector<std::pair<st_TextNode*, size_t>> pending{{top, 0}};
  while (!pending.empty()) {
    st_TextNode* text = pending.back().first;
    const size_t next = pending.back().second++;
    if (text->m_vChildren.empty()) ++lines;
    if (next >= text->m_vChildren.size()) {
      pending.pop_back();
      continue;
    }
    st_TextNode* child = text->m_vChildren[next];
    child->m_uLine = lines;
    depth = std::max(depth, child->m_uDepth);
    texts.push_back(child);
    CreateAllTreeIter(child, met);
    pending.emplace_back(child, 0);
  }
  m_uCurRoot = m_uFirstShownRow = m_uSelectedRow = 0;
  if (GetChildCount(0) != 0) UpdateTreeSelection();

  // The grid of cells, within the budget.
  const uint64_t width = 2 * uint64_t{depth} + 1;
  const uint64_t shown = std::min<uint64_t>(lines, kDumpCellBudget / width);
  std::vector<uint8_t> cells(shown * width, eCellNone);
  // The largest value marks a line without a name; 0 would not do, being a valid record index.
  std::vector<uint64_t> named(shown, std::numeric_limits<uint64_t>::max());
  auto set = [&](uint64_t line, uint64_t column, uint8_t code) {
    if (line < shown) cells[line * width + column] = code;
  };
  for (const st_TextNode* text : texts) {
    const uint64_t column = 2 * uint64_t{text->m_uDepth};
    set(text->m_uLine, column, eCellNode);
    const std::vector<st_TextNode*>& children = text->m_vChildren;
    if (children.empty()) {
      if (text->m_uLine < shown) named[text->m_uLine] = text->m_u64Node;
      continue;
    }
    for (size_t k = 0; k < children.size(); ++k) {
      const uint8_t code = k == 0 ? (children.size() == 1 ? eCellOnly : eCellFirst)
                           : k + 1 == children.size() ? eCellLast
                                                      : eCellFurther;
      set(children[k]->m_uLine, column + 1, code);
      if (k == 0) continue;
      for (uint64_t line = uint64_t{children[k - 1]->m_uLine} + 1; line < children[k]->m_uLine && line < shown; ++line) {
        set(line, column + 1, eCellPass);
      }
    }
  }
  // From here on the grid and the record indices in named suffice, so the text nodes can go before
  // the log is written.
  FreeTextTree(top);

  CString glyphs[std::size(kCellGlyphs)];
  for (size_t i = 0; i < std::size(kCellGlyphs); ++i) UlvConvertFromUTF8(kCellGlyphs[i], glyphs[i]);
  for (uint64_t line = 0; line < shown; ++line) {
    CString text;
    for (uint64_t column = 0; column < width; ++column) text += glyphs[cells[line * width + column]];
    text += glyphs[eCellNone];
    if (named[line] != std::numeric_limits<uint64_t>::max() && IsRecord(named[line])) {
      // Names come from the file: control characters would break the log's
      // lines.
      CString name = m_vRecords[named[line]].name;
      for (int i = 0; i < name.GetLength(); ++i) {
        // Where char is signed, bytes from 0x80 up would be negative without this cast, would
        // compare below 0x20 and be blanked, spoiling names in other scripts.
        const unsigned char c = static_cast<unsigned char>(name.GetAt(i));
        if (c < 0x20 || c == 0x7F) name.SetAt(i, ' ');
      }
      text += name;
    }
    UlvWriteLog(0, text);
  }
  if (shown < lines) {
    CString rest;
    rest.Format("(%llu more lines left out)", static_cast<unsigned long long>(lines - shown));
    UlvWriteLog(0, rest);
  }
}

}  // namespace ulv
