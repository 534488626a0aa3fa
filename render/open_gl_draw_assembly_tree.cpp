// The overlay's ring, snapshots, display-data build and update, and queries.
#include "render/open_gl_draw_assembly_tree.h"

#include <algorithm>
#include <limits>

#include "document/draw_object.h"
#include "document/hook_chain.h"
#include "document/model_status.h"
#include "document/settings.h"
#include "document/view_interface.h"
#include "outofcore/instance.h"
#include "outofcore/model_access.h"
#include "outofcore/out_of_core_manager.h"

namespace ulv {

namespace {

using Tree = UlvOpenGLDrawAssemblyTree;

// Empties v and gives its memory back.
template <class V>
void Free(V& v) {
  // The temporary takes over v's buffer and frees it as it dies; clear() alone would keep the
  // capacity.
  V().swap(v);
}

// The block of class Block at position in key's manager, or null.
template <class Block>
Block* BlockAt(uint32_t key, uint64_t position) {
  // Position 0 stands for no block, and the dynamic_cast also gives null when the block found
  // there is of another class.
  return position != 0 ? dynamic_cast<Block*>(UlvOutOfCoreManager::GetOutOfCoreData(key, position)) : nullptr;
}

// Ids below this many entries per record (and a little) keep a direct table.
constexpr uint64_t kDenseIdsPerRecord = 4;
// With 10 records the limit is 4 * 10 + 64 = 104, so a largest id of 103 still gets the direct
// table and 104 goes to the sorted list.
constexpr uint64_t kDenseIdSlack = 64;

// The key index's search: halving while more than this many candidates
// remain, then a scan.
constexpr size_t kKeyScanLength = 5;

// What the update carries down the tree.
struct Carried {
  uint32_t hasColor = 0;
  uint32_t color = 0;
  // s_iNoAlpha means no ancestor has given an alpha yet; the update takes only smaller values as
  // carried.
  uint32_t alpha = UlvOpenGLDrawAssemblyTree::UlvAssemblyTreeDispAttr::s_iNoAlpha;
  uint32_t visible = 1;
  // A negative row means no ancestor has handed one down, so the node keeps its own.
  int32_t row = -1;
};

}  // namespace

// ---------------------------------------------------------------- id map

void Tree::IdMap::Clear() {
  Free(m_vDirect);
  Free(m_vSorted);
}

// Fills exactly one of the two tables, which is how Find knows where to look. Node 0 doubles as
// "not found". The caller's pairs may come back reordered, since the sorted case sorts them in
// place.
void Tree::IdMap::Build(std::vector<std::pair<uint32_t, uint32_t>>& pairs, uint64_t recordCount) {
  Clear();
  uint64_t largest = 0;
  for (const auto& [id, node] : pairs) largest = std::max<uint64_t>(largest, id);
  if (pairs.empty()) return;
  if (largest < kDenseIdsPerRecord * recordCount + kDenseIdSlack) {
    m_vDirect.assign(largest + 1, 0);
    // A later pair overwrites an earlier one with the same id, the same rule the sorted table
    // follows.
    for (const auto& [id, node] : pairs) m_vDirect[id] = node;
    return;
  }
  // Equal ids keep record order, so the last of a run is the one that wins.
  std::stable_sort(pairs.begin(), pairs.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  for (const auto& pair : pairs) {
    if (!m_vSorted.empty() && m_vSorted.back().first == pair.first) {
      m_vSorted.back().second = pair.second;
    } else {
      m_vSorted.push_back(pair);
    }
  }
}

// An empty map has both tables empty and falls through to the size test, which gives 0 for any id.
uint32_t Tree::IdMap::Find(uint32_t id) const {
  if (!m_vSorted.empty()) {
    auto it = std::lower_bound(m_vSorted.begin(), m_vSorted.end(), id,
                               [](const auto& entry, uint32_t value) { return entry.first < value; });
    return it != m_vSorted.end() && it->first == id ? it->second : 0;
  }
  return id < m_vDirect.size() ? m_vDirect[id] : 0;
}

// ---------------------------------------------------------------- ring

Tree::~UlvOpenGLDrawAssemblyTree() {
  // Collected first, so a damaged ring frees each tree once.
  const std::vector<Tree*> ring = CollectRing();
  for (size_t i = 1; i < ring.size(); ++i) {
    ring[i]->m_pModel = nullptr;
    // The link has to be cut before the delete: the destructor of ring[i] collects its own ring,
    // and would otherwise delete the trees this loop still holds, and this one too.
    ring[i]->m_pNext = nullptr;
    delete ring[i];
  }
  m_pNext = nullptr;
}

std::vector<Tree*> Tree::CollectRing() {
  std::vector<Tree*> ring{this};
  // The walk ends at a null link, back at this tree, or at a tree already collected, so it
  // finishes on open and on wrongly closed rings as well. The result always starts with this tree
  // and is never empty.
  for (Tree* t = m_pNext; t != nullptr && t != this; t = t->m_pNext) {
    if (std::find(ring.begin(), ring.end(), t) != ring.end()) break;
    ring.push_back(t);
  }
  return ring;
}

// A lone head without a model adopts this one; otherwise a new tree goes in directly after the
// head. Adding B to H, A gives the order H, B, A.
void Tree::AddTreeOfModel(UlvModelStatus* model) {
  if (model == nullptr) return;
  if (m_pNext == nullptr) {
    if (m_pModel == nullptr) {
      m_pModel = model;
      return;
    }
  } else {
    const std::vector<Tree*> ring = CollectRing();
    for (size_t i = 1; i < ring.size(); ++i) {
      if (ring[i]->m_pModel == model) return;
    }
    // Only a walk that came back to the head inserts.
    if (ring.back()->m_pNext != this) return;
  }
  auto* tree = new Tree(m_pView);
  tree->m_pModel = model;
  // A lone tree has a null link rather than one to itself, so the second tree closes the ring by
  // pointing back at the head.
  tree->m_pNext = m_pNext != nullptr ? m_pNext : this;
  m_pNext = tree;
}

Tree* Tree::GetTreeOfModel(const UlvModelStatus* model) {
  // An unused head has a null model, so without this test a null argument would match it.
  if (model == nullptr) return nullptr;
  for (Tree* t : CollectRing()) {
    if (t->m_pModel == model) return t;
  }
  return nullptr;
}

// Returns a tree that is still alive, from which the caller must go on: this tree if nothing was
// unlinked, otherwise the predecessor of the removed one. This tree itself may be the one that is
// deleted.
Tree* Tree::RemoveTreeOfModel(const UlvModelStatus* model) {
  Tree* tree = GetTreeOfModel(model);
  if (tree == nullptr) return this;
  const std::vector<Tree*> ring = CollectRing();
  // The last tree is emptied, not deleted, so the caller keeps a head that AddTreeOfModel can fill
  // again.
  if (m_pNext == nullptr || ring.size() == 1) {
    ResetInstance();
    m_pModel = nullptr;
    m_pNext = nullptr;
    return this;
  }
  // The predecessor; an open ring has none for the head.
  if (ring.back()->m_pNext != this) return this;
  const size_t at = static_cast<size_t>(std::find(ring.begin(), ring.end(), tree) - ring.begin());
  // Adding the size before the modulo keeps the index from going below zero: in a ring of 3,
  // position 0 gives 2 and position 2 gives 1.
  Tree* previous = ring[(at + ring.size() - 1) % ring.size()];
  // If the match is the head, this call deletes the object the method runs on, so no member may be
  // touched afterwards.
  previous->DeleteNextTree();
  return previous;
}

void Tree::DeleteNextTree() {
  Tree* removed = m_pNext;
  if (removed == nullptr || removed == this || removed->m_pNext == nullptr) return;
  // When two trees become one the link turns null instead of pointing at itself, the form the
  // other methods expect of a lone tree.
  m_pNext = removed->m_pNext == this ? nullptr : removed->m_pNext;
  removed->ResetInstance();
  removed->m_pModel = nullptr;
  // With its link cleared, the removed tree's destructor finds only itself and leaves the rest of
  // the ring alone.
  removed->m_pNext = nullptr;
  delete removed;
}

// ---------------------------------------------------------------- snapshots

void Tree::CopyStateFrom(const Tree& o) {
  // View, model, ring link, snapshot partner and m_bSpare are left out on purpose of the copy and
  // are set by SnapShot and Undo where needed. A new member that belongs to the tree's state has
  // to be added here, or Undo will not bring it back.
  m_bBuilt = o.m_bBuilt;
  m_vRecords = o.m_vRecords;
  m_vAttributes = o.m_vAttributes;
  m_vInstanceKeys = o.m_vInstanceKeys;
  m_vInstanceBlockPositions = o.m_vInstanceBlockPositions;
  m_vUserStates = o.m_vUserStates;
  m_vPmiMarks = o.m_vPmiMarks;
  m_vKeyIndex = o.m_vKeyIndex;
  m_IdMap = o.m_IdMap;
  m_u64RealCount = o.m_u64RealCount;
  m_uCurRoot = o.m_uCurRoot;
  m_uFirstShownRow = o.m_uFirstShownRow;
  m_uSelectedRow = o.m_uSelectedRow;
  m_setSelectedInstances = o.m_setSelectedInstances;
  m_bQueryCacheValid = o.m_bQueryCacheValid;
  m_QueryCacheKey = o.m_QueryCacheKey;
  m_bQueryCacheResult = o.m_bQueryCacheResult;
  m_vItems = o.m_vItems;
  m_uRows = o.m_uRows;
  m_dRowHeight = o.m_dRowHeight;
  m_dLeftMargin = o.m_dLeftMargin;
  m_dOriginX = o.m_dOriginX;
  m_dOriginY = o.m_dOriginY;
  m_fAspect = o.m_fAspect;
  m_uChildLimit = o.m_uChildLimit;
}

// Copies each tree in ring order and ties each copy to its live tree through m_pSnapShotPartner.
// The result is the head's copy; deleting it deletes the other copies through the destructor.
Tree* Tree::SnapShot() {
  std::vector<Tree*> copies;
  for (Tree* t : CollectRing()) {
    auto* copy = new Tree(nullptr);
    copy->CopyStateFrom(*t);
    copy->m_pView = t->m_pView;
    copy->m_pModel = t->m_pModel;
    copy->m_pSnapShotPartner = t;
    copies.push_back(copy);
  }
  if (copies.size() >= 2) {
    // Three copies are linked 0 to 1, 1 to 2 and 2 to 0. A single copy keeps its null link.
    for (size_t i = 0; i < copies.size(); ++i) copies[i]->m_pNext = copies[(i + 1) % copies.size()];
  }
  return copies.front();
}

// Writes the saved state back into the live trees rather than swapping them in, so pointers to
// them stay valid. The live trees must still exist. Ring links and models are not restored. A tree
// that is not a snapshot gives 10 and leaves *head untouched.
int32_t Tree::Undo(const Tree* snapShot, Tree** head) {
  if (snapShot == nullptr || snapShot->m_pSnapShotPartner == nullptr) return 10;
  *head = snapShot->m_pSnapShotPartner;
  // CollectRing is not const, hence the cast; the copies are only read here, so one snapshot can
  // be restored repeatedly.
  for (Tree* copy : const_cast<Tree*>(snapShot)->CollectRing()) {
    Tree* live = copy->m_pSnapShotPartner;
    if (live == nullptr) continue;
    live->CopyStateFrom(*copy);
    live->m_bSpare = false;
  }
  return 0;
}

// ---------------------------------------------------------------- settings

const UlvViewStatus* Tree::GetViewStatus() const { return m_pView != nullptr ? m_pView->GetViewStatus() : nullptr; }

int32_t Tree::GetMode() const { return UlvGetShowAsmTreeMode(GetViewStatus()); }

// The first query pays for the build; later calls find m_bBuilt set and only test whether the tree
// is on.
bool Tree::BuildLazily() {
  PrepareForDraw();
  return IsOn();
}

// Gives 0 for a bad node, for k past the last child and for a child without a record, so callers
// need a single test.
uint32_t Tree::GetChildAt(uint64_t node, uint64_t k) const {
  if (!IsRecord(node) || k >= m_vRecords[node].children.size()) return 0;
  const uint64_t child = m_vRecords[node].children[k];
  return IsRecord(child) ? static_cast<uint32_t>(child) : 0;
}

// Returns the tree to its unbuilt state but keeps its view, model and ring link. As m_bBuilt is
// cleared, the next query or draw builds it again.
void Tree::ResetInstance() {
  m_bBuilt = false;
  m_uCurRoot = m_uFirstShownRow = m_uSelectedRow = 0;
  m_u64RealCount = 0;
  m_bQueryCacheValid = false;
  m_QueryCacheKey = UlvParentInstancePathInfo();
  m_bQueryCacheResult = false;
  m_bSpare = false;
  // The size and limit read here, without a view, are provisional: the build reads both again with
  // the view's status.
  m_uRows = static_cast<uint32_t>(UlvGetShowAsmTreeSize(nullptr));
  m_dRowHeight = UlvIsCaptureMode() ? 20.0 : 28.0;
  m_dLeftMargin = 0.1;
  m_dOriginX = 0.0;
  m_dOriginY = 14.0;
  m_fAspect = 1.0f;
  m_uChildLimit = static_cast<uint32_t>(UlvGetShowAsmTreeLimit(nullptr));
  Free(m_vRecords);
  Free(m_vAttributes);
  Free(m_vInstanceKeys);
  Free(m_vInstanceBlockPositions);
  Free(m_vUserStates);
  Free(m_vPmiMarks);
  Free(m_vKeyIndex);
  m_IdMap.Clear();
  m_setSelectedInstances.clear();
  Free(m_vItems);
}

// ---------------------------------------------------------------- build

void Tree::PrepareForDraw() {
  if (m_bBuilt) return;
  BuildAssemblyTreeDataForDraw();
  UpdateAssemblyTreeDataForDraw();
}

void Tree::BuildAssemblyTreeDataForDraw() {
  if (m_bBuilt || m_pModel == nullptr) return;
  // Set before any of the work, so a build that stops early is not tried again until
  // ResetInstance. A missing model returns before this and leaves the build open for later.
  m_bBuilt = true;
  const int32_t mode = GetMode();
  // The view's display flag gets its starting value once, on only for mode 1; later builds leave
  // the current choice alone.
  if (m_pView != nullptr && !m_pView->IsCurTreeDispInitialized()) {
    m_pView->SetCurTreeDisp(mode == 1);
    m_pView->SetCurTreeDispInitialized(true);
  }
  m_uRows = static_cast<uint32_t>(UlvGetShowAsmTreeSize(GetViewStatus()));
  m_uChildLimit = static_cast<uint32_t>(UlvGetShowAsmTreeLimit(GetViewStatus()));
  const UlvOutOfCoreManagerKeyOwner* owner = m_pModel->GetKey();
  if (mode == 0 || owner == nullptr) return;
  UlvAssemblyTree* block = UlvGetTestRootAssemblyTree(owner);
  const UlvMemoryBlockAssemblyTree* nodes = block != nullptr ? block->GetAssemblyTree() : nullptr;
  if (nodes == nullptr) return;

  // The block's records in place of their node indices; the records hold
  // what the image held, so the vectors are bounded by its bytes.
  const uint64_t h = nodes->GetAssemblyTreeSize();
  // Block records use node numbers 1 to h and slot 0 is the root above them, so 3 records need 4
  // entries. Numbers from m_u64RealCount up are virtual nodes.
  m_u64RealCount = h + 1;
  m_vRecords.resize(h + 1);
  m_vAttributes.resize(h + 1);
  m_vInstanceKeys.resize(h + 1);
  m_vInstanceBlockPositions.resize(h + 1);
  m_vUserStates.resize(h + 1);
  m_vPmiMarks.resize(h + 1);
  std::vector<uint8_t> present(h + 1, 0);
  std::vector<std::pair<uint32_t, uint32_t>> ids;
  ids.reserve(h);
  bool placed = true;
  for (uint64_t k = 0; k < h; ++k) {
    const UlvAssemblyTreeData& record = nodes->GetAssemblyTreeAt(k);
    const uint64_t node = record.nodeIndex;
    // The number is used as an index right below, so one outside 1 to h ends the build. The ids
    // gathered up to then are still put in the map.
    if (node == 0 || node > h) {
      placed = false;
      break;
    }
    m_vRecords[node] = record;
    m_vUserStates[node].m_iVisible = (record.color.flags & 1u) != 0 ? 1 : 0;
    present[node] = 1;
    ids.emplace_back(record.id, static_cast<uint32_t>(node));
  }
  m_IdMap.Build(ids, h + 1);
  if (!placed) return;
  // One child with the value 1: node 0 leads to node 1, where the walks over the real tree begin.
  m_vRecords[0].children.assign(1, 1);

  if (m_pView != nullptr) {
    UlvDrawObject::UlvDrawObjectInfo info(m_pView);
    const bool goOn = UlvCallHookChain(m_pView->GetDrawObjects(), info, [this](UlvDrawObject* hook, auto& i) {
      // The hook gets the record vector itself and may change its length as well as its contents,
      // so no reference into it may be held across this call.
      hook->OnBuildTreeData(i, m_vRecords);
    });
    // The host may have resized the records: every per-record vector
    // follows, and no real node lies past them.
    const size_t n = m_vRecords.size();
    m_vAttributes.resize(n);
    m_vInstanceKeys.resize(n);
    m_vInstanceBlockPositions.resize(n);
    m_vUserStates.resize(n);
    m_vPmiMarks.resize(n);
    present.resize(n, 0);
    // If the hook shortened the vector, the count of real nodes has to shrink too, because loops
    // use it as a bound for indexing.
    m_u64RealCount = std::min<uint64_t>(m_u64RealCount, n);
    if (!goOn || n == 0) return;
  }
  const bool walked = WalkBuiltTree(present, h);
  // Sorted even when the walk stopped, so the keys it found are found.
  std::sort(m_vKeyIndex.begin(), m_vKeyIndex.end(), [](const KeyEntry& a, const KeyEntry& b) {
    return a.first < b.first || (a.first == b.first && a.second < b.second);
  });
  if (!walked) return;
  MarkPmiNodes();
  FindInstanceBlocks();
}

// Returns true only if every real node was reached. On the way it fills the instance keys and the
// unsorted key index, and what was added before a failure stays.
bool Tree::WalkBuiltTree(const std::vector<uint8_t>& present, uint64_t h) {
  // Breadth first from node 1; each node must have a record, be met once
  // and name as third index a node met as third index by no other.
  const uint64_t n = std::min<uint64_t>(h + 1, m_vRecords.size());
  std::vector<uint8_t> taken(n, 0), thirdSeen(n, 0);
  std::vector<uint64_t> queue{1};
  for (size_t front = 0; front < queue.size(); ++front) {
    const uint64_t node = queue[front];
    // Child numbers enter the queue unchecked and are tested here, before their first use as an
    // index. The taken mark also ends loops among children.
    if (node >= n || present[node] == 0 || taken[node] != 0) return false;
    taken[node] = 1;
    const UlvAssemblyTreeData& record = m_vRecords[node];
    if (record.thirdIndex != 0) {
      if (record.thirdIndex >= n || present[record.thirdIndex] == 0 || thirdSeen[record.thirdIndex] != 0) return false;
      thirdSeen[record.thirdIndex] = 1;
    }
    if (record.geometryReference != 0) {
      const UlvParentInstancePathInfo key{record.geometryReference, static_cast<uint32_t>(record.thirdReference)};
      m_vInstanceKeys[node] = key;
      m_vKeyIndex.emplace_back(key, static_cast<uint32_t>(node));
    }
    queue.insert(queue.end(), record.children.begin(), record.children.end());
  }
  // With 3 records, node 1 holding 2 and 3 queues 3 nodes and passes; if node 3 hangs nowhere the
  // queue ends at 2 and the walk fails.
  return queue.size() == h;
}

// Marks each node that has a PMI position and its ancestors, so GetVisiblePmiPosition can skip
// branches without any. If 5 and 6 share parent 2 under 1, node 5 marks 5, 2 and 1, and node 6
// then marks only itself.
void Tree::MarkPmiNodes() {
  m_vPmiMarks[0] = 1;
  const uint64_t n = std::min<uint64_t>(m_u64RealCount, m_vRecords.size());
  for (uint64_t k = 1; k < n; ++k) {
    if (m_vRecords[k].blockPosition == 0) continue;
    // Each step marks a new node, so a loop of parents ends.
    for (uint64_t node = k; node != 0 && IsRecord(node) && m_vPmiMarks[node] == 0;
         node = m_vRecords[node].parentIndex) {
      m_vPmiMarks[node] = 1;
    }
  }
}

// Finds for each node the block that holds its instance record. It relies on m_vKeyIndex being
// sorted already, since it searches with FindKey.
void Tree::FindInstanceBlocks() {
  const UlvOutOfCoreManagerKeyOwner* owner = m_pModel->GetKey();
  const uint32_t key = owner->GetKey();
  const UlvInstance* rootBlock = UlvGetTestRootInstance(owner, -1.0f, nullptr);
  if (rootBlock == nullptr) return;
  // Only the position is kept, because the block itself may be gone once another is loaded.
  const uint64_t root = rootBlock->GetPosition();
  // Breadth first through both links; positions met are not walked again,
  // so a loop of links ends. A block is looked up afresh each time: with
  // one block loaded, activating the next may free the last.
  std::vector<uint64_t> queue{root};
  std::set<uint64_t> met{root};
  for (size_t front = 0; front < queue.size(); ++front) {
    UlvInstance* block = BlockAt<UlvInstance>(key, queue[front]);
    const UlvMemoryBlockInstance* records = block != nullptr ? block->GetInstance() : nullptr;
    // A block that cannot be had ends the whole search; nodes matched so far keep their positions
    // and the others stay at their initial value.
    if (records == nullptr) return;
    const uint64_t position = block->GetPosition();
    for (uint64_t k = 0; k < records->GetInstanceSize(); ++k) {
      const UlvInstanceData* record = records->GetInstanceAt(k);
      if (record->head.kind != eDataObjectInstance) continue;
      // The key pairs the path number with the record's slot in its block: path number 12 in slot
      // 7 looks up {12, 7}. The walk stored the same pair from geometryReference and
      // thirdReference.
      const uint32_t node = FindKey({record->pathNumber, static_cast<uint32_t>(k)});
      if (node != 0) m_vInstanceBlockPositions[node] = position;
    }
    for (int link = 1; link <= 2; ++link) {
      const uint64_t next = records->m_node.link[link];
      if (next != 0 && met.insert(next).second) queue.push_back(next);
    }
  }
}

// Derives the display attributes from records and user states: first the rows under the current
// root, then colour, alpha, visibility and row passed down from node 1. Run it again after
// changing any of these inputs.
void Tree::UpdateAssemblyTreeDataForDraw() {
  if (!m_bBuilt) BuildAssemblyTreeDataForDraw();
  if (m_pModel == nullptr || m_pModel->GetKey() == nullptr || !IsOn()) return;
  for (UlvAssemblyTreeDispAttr& attribute : m_vAttributes) attribute.m_iRow = -1;
  const uint64_t count = GetChildCount(m_uCurRoot);
  for (uint64_t k = 0; k < count; ++k) {
    // Every child first gets the row one past the last, meaning it has no place on show; the next
    // loop overwrites this for those that do.
    if (const uint32_t child = GetChildAt(m_uCurRoot, k)) m_vAttributes[child].m_iRow = static_cast<int32_t>(m_uRows);
  }
  // With 20 rows, 30 children and a first shown row of 25, j runs from 0 to 4. The sum is taken in
  // 64 bits so that it cannot wrap.
  for (uint64_t j = 0; j < m_uRows && uint64_t{m_uFirstShownRow} + j < count; ++j) {
    if (const uint32_t child = GetShownChild(j)) m_vAttributes[child].m_iRow = static_cast<int32_t>(j);
  }
  if (!IsRecord(1)) return;

  // Breadth first from node 1, each node once (the first parent to reach
  // it passes its state down).
  const bool ancestorWins = UlvIsTopInstanceColorHighPriority(GetViewStatus());
  std::vector<uint8_t> met(m_vRecords.size(), 0);
  std::vector<std::pair<uint32_t, Carried>> queue{{1, Carried()}};
  met[1] = 1;
  for (size_t front = 0; front < queue.size(); ++front) {
    const uint32_t node = queue[front].first;
    // A copy, not a reference: the appends below may move the queue, and changes here must reach
    // this node's children but not its siblings.
    Carried carried = queue[front].second;
    const UlvAssemblyTreeData& record = m_vRecords[node];
    UlvAssemblyTreeDispAttr& attribute = m_vAttributes[node];
    const bool visible = carried.visible != 0 && m_vUserStates[node].m_iVisible != 0;
    // A hidden ancestor hides everything below it, whatever the states of the nodes there.
    attribute.m_uVisible = carried.visible = visible ? 1 : 0;

    const bool colorGiven = (record.color.flags & UlvColor::s_iRgbGiven) != 0;
    const bool alphaGiven = (record.color.flags & UlvColor::s_iAlphaGiven) != 0;
    const uint32_t alpha = record.color.rgba & 0xFFu;
    auto takeColor = [&](uint32_t color) {
      attribute.m_uHasColor = 1;
      attribute.m_uColor = color;
    };
    // Take a red parent, a blue child and a grandchild without colour. If ancestors win, all three
    // are red; otherwise the child's blue replaces the red and goes on to the grandchild. A node
    // with no colour from either side leaves its attribute untouched.
    if (ancestorWins ? carried.hasColor != 0 : !colorGiven && carried.hasColor != 0) {
      takeColor(carried.color);
    } else if (colorGiven) {
      takeColor(record.color.rgba);
      carried.hasColor = 1;
      carried.color = record.color.rgba;
    }
    // Alpha follows the same rule as colour but separately, so a node can take its colour from one
    // ancestor and its alpha from another.
    const bool alphaCarried = carried.alpha < UlvAssemblyTreeDispAttr::s_iNoAlpha;
    if (ancestorWins ? alphaCarried : !alphaGiven && alphaCarried) {
      attribute.m_uAlpha = carried.alpha;
    } else if (alphaGiven) {
      attribute.m_uAlpha = carried.alpha = alpha;
    }

    // A child of the current root hands its row to its whole subtree, so everything under the
    // child in row 3 has row 3. Nodes outside those subtrees stay at -1.
    if (carried.row >= 0) {
      attribute.m_iRow = carried.row;
    } else {
      carried.row = attribute.m_iRow;
    }
    for (uint64_t child : record.children) {
      if (IsRecord(child) && met[child] == 0) {
        met[child] = 1;
        queue.emplace_back(static_cast<uint32_t>(child), carried);
      }
    }
  }
}

// ---------------------------------------------------------------- queries

const UlvAssemblyTreeData* Tree::GetAssemblyTreeData(uint32_t i) {
  return BuildLazily() && IsRecord(i) ? &m_vRecords[i] : nullptr;
}

// Changes made through this pointer show in the display attributes only after
// UpdateAssemblyTreeDataForDraw. The pointer does not survive ResetInstance, which frees the
// records.
UlvAssemblyTreeData* Tree::ModifyAssemblyTreeData(uint32_t i) {
  return BuildLazily() && IsRecord(i) ? &m_vRecords[i] : nullptr;
}

const UlvParentInstancePathInfo* Tree::GetParentInstancePathInfo(uint32_t i) {
  // A node without a geometry reference still yields a pointer, to a key left at its default; null
  // means there is no such record or the tree is off.
  return BuildLazily() && IsRecord(i) ? &m_vInstanceKeys[i] : nullptr;
}

// 0 covers both a node without a record and one whose instance block was not found.
uint64_t Tree::GetParentInstancePathPosition(uint32_t i) {
  return BuildLazily() && IsRecord(i) ? m_vInstanceBlockPositions[i] : 0;
}

const Tree::UlvAssemblyTreeDispAttr* Tree::GetAssemblyTreeDispAttr(uint32_t i) const {
  // Does not start a build, being const, so before the first build the vector is empty and the
  // answer is null.
  return i != 0 && i < m_vAttributes.size() && IsOn() ? &m_vAttributes[i] : nullptr;
}

// Needs m_vKeyIndex sorted by key, then node. Among equal keys the scan meets the smallest node
// first and returns it; 0 means not found.
uint32_t Tree::FindKey(const UlvParentInstancePathInfo& key) const {
  size_t low = 0, high = m_vKeyIndex.size();
  while (high - low > kKeyScanLength) {
    const size_t middle = low + (high - low) / 2;
    if (m_vKeyIndex[middle].first < key) {
      low = middle + 1;
    } else {
      // The middle entry may itself be the first match, so it stays a candidate. The loop still
      // ends: 6 candidates shrink to 4 this way, or to 2 the other way.
      high = middle + 1;
    }
  }
  for (size_t i = low; i < high; ++i) {
    if (m_vKeyIndex[i].first == key) return m_vKeyIndex[i].second;
  }
  return 0;
}

uint32_t Tree::GetAssemblyTreeDataIndex(const UlvParentInstancePathInfo& key) {
  return BuildLazily() ? FindKey(key) : 0;
}

// Does not build, so it gives 0 until the tree has been built. If several records share an id, the
// last in block order is returned.
uint32_t Tree::GetAssemblyTreeDataIndex(uint32_t id) const { return m_IdMap.Find(id); }

void Tree::GetAllAssemblyTreeDataIndicesByPermanentId(const CString& id, std::vector<uint32_t>& out) {
  out.clear();
  if (!BuildLazily()) return;
  // Virtual nodes are left out by the bound and node 0 by the start at 1; matches come out in
  // rising node order.
  const uint64_t n = std::min<uint64_t>(m_u64RealCount, m_vRecords.size());
  for (uint64_t i = 1; i < n; ++i) {
    if (m_vRecords[i].permanentId == id) out.push_back(static_cast<uint32_t>(i));
  }
}

uint32_t Tree::GetAssemblyTreeDataIndexByPermanentId(const CString& id) {
  std::vector<uint32_t> nodes;
  GetAllAssemblyTreeDataIndicesByPermanentId(id, nodes);
  return nodes.empty() ? 0 : nodes.front();
}

// Copies out whatever the caller asks for; any of the four pointers may be null. It does not
// build, and on failure nothing is written.
bool Tree::GetAllAssemblyTreeData(uint32_t i, UlvAssemblyTreeData* record, UlvAssemblyTreeDispAttr* attribute,
                                  UlvParentInstancePathInfo* key, UlvUserVisibleState* state) const {
  if (!m_bBuilt || !IsOn() || !IsRecord(i)) return false;
  if (record != nullptr) *record = m_vRecords[i];
  if (attribute != nullptr) *attribute = m_vAttributes[i];
  if (key != nullptr) *key = m_vInstanceKeys[i];
  if (state != nullptr) *state = m_vUserStates[i];
  return true;
}

// Lists the real nodes directly below i, looking through virtual ones. With 10 real nodes,
// children 3 and 12 of node i, and 5 and 6 under 12, the result is 3, 5, 6. Real children are not
// opened, and i itself is not listed.
void Tree::CollectNoVirtualChildInstancePathID(uint32_t i, std::vector<uint32_t>& out) const {
  if (!IsOn() || !IsRecord(i)) return;
  // Depth first in child order; each virtual node is opened once.
  std::vector<uint8_t> opened(m_vRecords.size(), 0);
  std::vector<std::pair<uint32_t, size_t>> stack{{i, 0}};
  opened[i] = 1;
  while (!stack.empty()) {
    auto& [node, next] = stack.back();
    const std::vector<uint64_t>& children = m_vRecords[node].children;
    if (next >= children.size()) {
      stack.pop_back();
      continue;
    }
    // next refers into the stack and must be advanced before emplace_back below, which may move
    // the entries.
    const uint64_t child = children[next++];
    if (child < m_u64RealCount) {
      out.push_back(static_cast<uint32_t>(child));
    } else if (IsRecord(child) && opened[child] == 0) {
      opened[child] = 1;
      stack.emplace_back(static_cast<uint32_t>(child), 0);
    }
  }
}

// Returns the old colour so that the caller can put it back later; with no such record, the given
// colour comes back and nothing changes.
UlvColor Tree::SetAssemblyTreeColor(uint32_t i, const UlvColor& color) {
  if (!BuildLazily() || !IsRecord(i)) return color;
  const UlvColor previous = m_vRecords[i].color;
  m_vRecords[i].color = color;
  // The update writes colour and alpha only where some apply, so without this reset a removed
  // colour would linger on the node and those below it.
  std::fill(m_vAttributes.begin(), m_vAttributes.end(), UlvAssemblyTreeDispAttr());
  UpdateAssemblyTreeDataForDraw();
  return previous;
}

UlvMMBox Tree::CalcModelMMBoxOfVisibleInstance() {
  UlvMMBox box(nullptr);
  if (!BuildLazily() || !IsRecord(1)) return box;
  std::vector<uint8_t> met(m_vRecords.size(), 0);
  std::vector<uint64_t> queue{1};
  met[1] = 1;
  for (size_t front = 0; front < queue.size(); ++front) {
    const uint64_t node = queue[front];
    const UlvAssemblyTreeData& record = m_vRecords[node];
    // Skipping the node before its children are queued leaves out the entire subtree of a hidden
    // node.
    if ((record.color.flags & 1u) == 0) continue;
    // A virtual group copies its grouped node's geometry reference, but its
    // box spans its children, hidden ones too: only real nodes count.
    if (record.geometryReference != 0 && node < m_u64RealCount) box.Grow(record.box);
    for (uint64_t child : record.children) {
      if (IsRecord(child) && met[child] == 0) {
        met[child] = 1;
        queue.push_back(child);
      }
    }
  }
  return box;
}

// Lists PMI positions with their accumulated placements, from the current root if operations are
// restricted to it, otherwise from node 0. Ancestors above a restricted start add their matrices,
// but their visibility is not tested.
void Tree::GetVisiblePmiPosition(std::vector<std::pair<uint64_t, EMatrix4>>& out) const {
  out.clear();
  if (!m_bBuilt || !IsOn()) return;
  const bool restricted = UlvIsRestrictOperationToCurrentAssemblyMode(GetViewStatus());
  const uint64_t start = restricted ? m_uCurRoot : 0;
  if (!IsRecord(start)) return;
  EMatrix4 placement;
  std::vector<uint8_t> met(m_vRecords.size(), 0);
  if (restricted && start != 0) {
    // The ancestors from the parent up to the child of node 0, each on the
    // right of those below it.
    met[start] = 1;
    for (uint64_t node = m_vRecords[start].parentIndex; node != 0 && IsRecord(node) && met[node] == 0;
         node = m_vRecords[node].parentIndex) {
      met[node] = 1;
      // For a start under 4, itself under 1, this gives M4 * M1; the walk below then puts the
      // start's own matrix on the left.
      placement = placement * m_vRecords[node].matrix;
    }
    // The marks of the upward walk would otherwise keep the downward walk from entering those
    // nodes.
    std::fill(met.begin(), met.end(), 0);
  }
  std::vector<std::pair<uint64_t, EMatrix4>> queue{{start, placement}};
  met[start] = 1;
  for (size_t front = 0; front < queue.size(); ++front) {
    const uint64_t node = queue[front].first;
    // Neither a hidden node nor one without PMI at or below it queues its children, so the whole
    // branch is dropped.
    if (m_vUserStates[node].m_iVisible == 0 || m_vPmiMarks[node] == 0) continue;
    const UlvAssemblyTreeData& record = m_vRecords[node];
    const EMatrix4 local = node == 0 ? queue[front].second : record.matrix * queue[front].second;
    // A virtual group carries its grouped node's PMI position only to be
    // walked through: the PMI is that node's, listed once.
    if (node != 0 && node < m_u64RealCount && record.blockPosition != 0) {
      out.emplace_back(record.blockPosition, local);
    }
    for (uint64_t child : record.children) {
      if (IsRecord(child) && met[child] == 0) {
        met[child] = 1;
        queue.emplace_back(child, local);
      }
    }
  }
}

// Remembers the last key and its answer, since a repeated question skips the set lookup. Code that
// changes m_setSelectedInstances must therefore clear m_bQueryCacheValid, or the same key gets the
// old answer.
bool Tree::IsSelectedElementInThisInstance(const UlvParentInstancePathInfo& key) {
  if (!IsOn()) return false;
  if (m_bQueryCacheValid && m_QueryCacheKey == key) return m_bQueryCacheResult;
  m_bQueryCacheResult = m_setSelectedInstances.count(key) != 0;
  m_QueryCacheKey = key;
  m_bQueryCacheValid = true;
  return m_bQueryCacheResult;
}

}  // namespace ulv
