/*
 * Keeps the set of elements and tree nodes picked in one view and answers questions about them. A
 * request goes through CreateSelection, which settles the current tree, clears whatever may not
 * stay selected beside the new pick, stores a heap copy and adds a tree node for a first element.
 * Lookups go through IsSelectedElementInThisInstance, which rebuilds the occurrence cache when it
 * is stale or describes another path. The cache borrows pointers from the owned set, so code that
 * changes the set must also reset m_bCacheValid. Boxes come from the overlay's tree records or
 * from display blocks, and SnapShot and Undo copy the state out and back.
 */
#include "document/selection_manager.h"

#include <algorithm>
#include <limits>

#include "document/data_space.h"
#include "document/model_status.h"
#include "document/render_seam.h"
#include "document/view_interface.h"
#include "document/view_status.h"
#include "foundation/matrix4.h"
#include "outofcore/instance.h"
#include "outofcore/out_of_core_manager.h"

namespace ulv {

namespace {

// RebuildCache files by this test and GetSelectedElement looks up by it, so a kind added here
// moves on both sides at once.
bool IsLineKind(uint32_t kind) {
  return kind == eDataObjectEdge || kind == eDataObjectTriSection || kind == eDataObjectPolyline;
}

bool IsElementKind(uint32_t kind) { return kind == eDataObjectFace || IsLineKind(kind); }

// A tree record index as the overlay numbers them; false when id cannot be
// one.
bool ToTreeIndex(uint64_t id, uint32_t* index) {
  // Without the test the cast would wrap: id 4294967296 would name record 0.
  if (id > std::numeric_limits<uint32_t>::max()) return false;
  *index = static_cast<uint32_t>(id);
  return true;
}

// The box of the display block an occurrence's record draws at its finest
// level (the first position of its first resolution block, else the
// second), under the record's matrix; false when there is none or its box
// is empty.
bool GetOccurrenceBox(uint32_t key, const UlvSelection& s, UlvMMBox* out) {
  // The record is borrowed from its instance block, so the position and the matrix are both taken
  // from it before another block is activated.
  const UlvInstanceData* record = UlvFindInstanceRecord(key, s.m_u64BlockPosition, s.m_PathInfo.m_uIndex);
  if (record == nullptr || record->resolutionBlocks.empty()) return false;
  const UlvOneResolutionBlock& level = record->resolutionBlocks.front();
  const uint64_t position = level.firstPosition != 0 ? level.firstPosition : level.secondPosition;
  // Copied first: activating the display block may unload the instance block.
  const EFixedMatrix4 matrix = record->GetFixedMatrix();
  auto* block = dynamic_cast<UlvOutOfCoreTreeNode*>(UlvOutOfCoreManager::GetOutOfCoreData(key, position));
  const UlvMemoryBlock* memory = block != nullptr ? block->GetBlock() : nullptr;
  if (memory == nullptr) return false;
  const UlvMMBox box = memory->GetNodeInfo()->box;
  // Written as a negated comparison so that a NaN extent is refused as well as a minimum above the
  // maximum. Only the x extent is tested.
  if (!(box.v[3] >= box.v[0])) return false;
  UlvMMBoxCorner corners;
  // The bits of i choose maximum or minimum per axis: 4 for x, 2 for y, 1 for z. Corner 5 is thus
  // maximum x, minimum y, maximum z.
  for (int i = 0; i < 8; ++i) {
    corners.v[i][0] = (i & 4) ? box.v[3] : box.v[0];
    corners.v[i][1] = (i & 2) ? box.v[4] : box.v[1];
    corners.v[i][2] = (i & 1) ? box.v[5] : box.v[2];
  }
  matrix.MultMatrix(&corners, &corners);
  *out = UlvMMBox(nullptr);
  // All eight corners are needed because a rotation can make any of them extreme; the result is
  // the axis-aligned box around the turned one.
  for (const auto& c : corners.v) out->Grow(c[0], c[1], c[2]);
  return true;
}

}  // namespace

// Frees the selections only; the view and the current tree are borrowed.
UlvSelectionManager::~UlvSelectionManager() {
  for (UlvSelection* s : m_setSelection) delete s;
}

UlvModelStatus* UlvSelectionManager::GetCurTreeModel() const {
  return m_pCurTree != nullptr ? UlvGetAssemblyTreeSeam().GetModelStatus(m_pCurTree) : nullptr;
}

// Returns the stored copy, whose path may differ from base's: for a tree node the path comes from
// the tree record that the id names.
UlvSelection* UlvSelectionManager::CreateSelection(const UlvSelectionBase& base) {
  if (base.m_pModel == nullptr) return nullptr;
  const UlvAssemblyTreeSeam& trees = UlvGetAssemblyTreeSeam();
  if (m_pCurTree != nullptr) {
    UlvModelStatus* model = trees.GetModelStatus(m_pCurTree);
    if (model == nullptr) return nullptr;
    if (base.m_pModel != model) {
      UlvOpenGLDrawAssemblyTree* head = m_pView != nullptr ? m_pView->GetOpenGLDrawAssemblyTree() : nullptr;
      UlvOpenGLDrawAssemblyTree* tree = head != nullptr ? trees.GetTreeOfModel(head, base.m_pModel) : nullptr;
      // Checked before anything is deleted, so a model without a tree in this view leaves the
      // present selections and tree as they were.
      if (tree == nullptr || trees.GetModelStatus(tree) != base.m_pModel) return nullptr;
      DeleteAllSelection();
      m_pCurTree = tree;
    }
  } else {
    UlvOpenGLDrawAssemblyTree* head = m_pView != nullptr ? m_pView->GetOpenGLDrawAssemblyTree() : nullptr;
    if (head == nullptr) return nullptr;
    UlvOpenGLDrawAssemblyTree* tree = trees.GetTreeOfModel(head, base.m_pModel);
    if (tree == nullptr || trees.GetModelStatus(tree) != base.m_pModel) return nullptr;
    m_pCurTree = tree;
  }

  auto* selection = new UlvSelection(base);
  if (base.m_uKind == eDataObjectAssemblyTreeNode) {
    uint32_t index = 0;
    const UlvParentInstancePathInfo* path =
        ToTreeIndex(base.m_u64Id, &index) ? trees.GetParentInstancePathInfo(m_pCurTree, index) : nullptr;
    if (path == nullptr) {
      delete selection;
      return nullptr;
    }
    selection->m_PathInfo = *path;
    selection->m_u64BlockPosition = 0;
    selection->m_u64Spare = 0;
    std::vector<UlvSelection*> others;
    // The ones to remove are gathered first, because DeleteSelection erases from the set and would
    // invalidate the iterator of this loop.
    for (UlvSelection* s : m_setSelection) {
      if (s->m_PathInfo != selection->m_PathInfo) others.push_back(s);
    }
    for (UlvSelection* s : others) DeleteSelection(s);
    const UlvViewStatus* status = m_pView != nullptr ? m_pView->GetViewStatus() : nullptr;
    const UlvDrawStatus& settings = status != nullptr ? status->GetDrawStatus() : UlvDataSpace::GetDrawStatus();
    // Has to follow the deletions above, since DeleteSelection empties the shared-instance list
    // that this call fills.
    if (settings.m_bDrawSelectedSharedInstanceMode) CreateShareAsmTreeSelection(index);
  } else if (!IsSelectedElementInThisInstance(base.m_PathInfo, base.m_pModel)) {
    // Nothing is selected in this occurrence, so whatever is stored belongs to another one. The
    // tree stays because it was just confirmed or chosen for base's model.
    DeleteAllSelectionKeepTree();
  }
  m_setSelection.insert(selection);

  // A size of 1 means the element is the first of its occurrence. Its companion node keeps a null
  // model and block position 0, so one picked face gives GetNumSelected 2 but
  // GetFaceEdgeNumSelected 1.
  if (m_setSelection.size() == 1 && selection->m_uKind != eDataObjectAssemblyTreeNode) {
    auto* node = new UlvSelection();
    node->m_PathInfo = selection->m_PathInfo;
    node->m_uKind = eDataObjectAssemblyTreeNode;
    node->m_u64Id = trees.GetAssemblyTreeDataIndex(m_pCurTree, selection->m_PathInfo);
    m_setSelection.insert(node);
  }
  m_bCacheValid = false;
  return selection;
}

UlvSelection* UlvSelectionManager::ToggleSelection(const UlvSelectionBase& base) {
  if (base.m_uKind == eDataObjectAssemblyTreeNode || base.m_pModel == nullptr) return nullptr;
  // Line kinds match by id alone: toggling edge 7 while polyline 7 is selected deletes the
  // polyline. Removing the last element leaves its tree node stored, and a later pick in that
  // occurrence reuses it.
  if (UlvSelection* s = GetSelectedElement(base.m_pModel, base.m_PathInfo, base.m_uKind, base.m_u64Id)) {
    DeleteSelection(s);
    return nullptr;
  }
  return CreateSelection(base);
}

void UlvSelectionManager::DeleteSelection(UlvSelection* s) {
  // Only a pointer found in the set is freed, so one that is not stored does no harm to the set.
  // After a successful call the caller's pointer is dangling.
  if (m_setSelection.erase(s) != 0) delete s;
  m_vShareAsmTreeSelectionIndex.clear();
  m_bCacheValid = false;
}

void UlvSelectionManager::DeleteAllSelectionKeepTree() {
  for (UlvSelection* s : m_setSelection) delete s;
  m_setSelection.clear();
  m_bCacheValid = false;
  m_vShareAsmTreeSelectionIndex.clear();
}

void UlvSelectionManager::DeleteAllSelection() {
  DeleteAllSelectionKeepTree();
  m_pCurTree = nullptr;
}

// Files pointers to the selections of path by kind; they stay usable only until the set changes.
void UlvSelectionManager::RebuildCache(const UlvParentInstancePathInfo& path) {
  m_FaceCache.Clear();
  m_EdgeCache.Clear();
  m_pNodeCache = nullptr;
  for (UlvSelection* s : m_setSelection) {
    if (s->m_PathInfo != path) continue;
    if (s->m_uKind == eDataObjectFace) {
      m_FaceCache.Add(s->m_u64Id, s);
    } else if (IsLineKind(s->m_uKind)) {
      m_EdgeCache.Add(s->m_u64Id, s);
    } else if (s->m_uKind == eDataObjectAssemblyTreeNode) {
      m_pNodeCache = s;
    }
  }
  m_CachePath = path;
  m_bCacheValid = true;
}

bool UlvSelectionManager::IsSelectedElementInThisInstance(const UlvParentInstancePathInfo& path,
                                                          UlvModelStatus* model) {
  if (m_setSelection.empty() || m_pCurTree == nullptr || model == nullptr) return false;
  UlvModelStatus* treeModel = GetCurTreeModel();
  if (treeModel == nullptr || model != treeModel) return false;
  // A valid cache for the same path is reused, so repeated questions about one occurrence cost no
  // pass over the set.
  if (!m_bCacheValid || m_CachePath != path) RebuildCache(path);
  return !m_FaceCache.IsEmpty() || !m_EdgeCache.IsEmpty() || m_pNodeCache != nullptr;
}

UlvSelection* UlvSelectionManager::GetSelectedElement(UlvModelStatus* model, const UlvParentInstancePathInfo& path,
                                                      uint32_t kind, uint64_t id) {
  if (!IsSelectedElementInThisInstance(path, model)) return nullptr;
  if (kind == eDataObjectFace) return m_FaceCache.Find(id);
  if (IsLineKind(kind)) return m_EdgeCache.Find(id);
  if (kind == eDataObjectAssemblyTreeNode && m_pNodeCache != nullptr && m_pNodeCache->m_u64Id == id) {
    return m_pNodeCache;
  }
  return nullptr;
}

bool UlvSelectionManager::GetSelectedElementInstance(UlvParentInstancePathInfo& out) const {
  if (m_setSelection.empty()) return false;
  // Any stored selection would do, since CreateSelection keeps all of them in one occurrence.
  out = (*m_setSelection.begin())->m_PathInfo;
  return true;
}

void UlvSelectionManager::GetAllSelection(std::set<UlvSelectionBase>& out) const {
  // Copies only the base part, and entries equal under its order merge with those already in out.
  for (const UlvSelection* s : m_setSelection) out.insert(*s);
}

uint64_t UlvSelectionManager::GetFaceEdgeNumSelected() const {
  return static_cast<uint64_t>(std::count_if(m_setSelection.begin(), m_setSelection.end(),
                                             [](const UlvSelection* s) { return IsElementKind(s->m_uKind); }));
}

// The tree can outlive its selections, after DeleteAllSelectionKeepTree for example, so an empty
// set is reported as no tree.
UlvOpenGLDrawAssemblyTree* UlvSelectionManager::GetCurSelectedTree() const {
  return m_setSelection.empty() ? nullptr : m_pCurTree;
}

void UlvSelectionManager::CreateShareAsmTreeSelection(uint32_t treeIndex) {
  const UlvAssemblyTreeSeam& trees = UlvGetAssemblyTreeSeam();
  // Cleared before the checks, so a record without a permanent id leaves an empty list, not the
  // previous node's.
  m_vShareAsmTreeSelectionIndex.clear();
  CString permanentId;
  if (m_pCurTree == nullptr || !trees.GetPermanentId(m_pCurTree, treeIndex, permanentId)) return;
  trees.GetAllAssemblyTreeDataIndicesByPermanentId(m_pCurTree, permanentId, m_vShareAsmTreeSelectionIndex);
}

UlvMMBox UlvSelectionManager::GetSelectedInstanceMMBox() {
  UlvMMBox box(nullptr);
  const UlvModelStatus* model = GetCurTreeModel();
  if (m_setSelection.empty() || model == nullptr || model->GetKey() == nullptr) return box;
  const uint32_t key = model->GetKey()->GetKey();
  const UlvAssemblyTreeSeam& trees = UlvGetAssemblyTreeSeam();
  for (const UlvSelection* s : m_setSelection) {
    UlvMMBox part(nullptr);
    uint32_t index = 0;
    if (s->m_uKind == eDataObjectAssemblyTreeNode) {
      if (ToTreeIndex(s->m_u64Id, &index) && trees.GetNodeBox(m_pCurTree, index, part)) box.Grow(part);
    } else if (GetOccurrenceBox(key, *s, &part)) {
      box.Grow(part);
    }
  }
  return box;
}

void UlvSelectionManager::GetSelectedSharedInstanceMMBox(std::vector<UlvMMBox>& out) const {
  out.clear();
  if (m_vShareAsmTreeSelectionIndex.empty() || m_pCurTree == nullptr) return;
  const UlvAssemblyTreeSeam& trees = UlvGetAssemblyTreeSeam();
  for (uint32_t index : m_vShareAsmTreeSelectionIndex) {
    UlvMMBox box(nullptr);
    if (trees.GetNodeBox(m_pCurTree, index, box)) {
      // The lower bound is s_fEmptyMax and the upper s_fEmptyMin, because an empty box holds its
      // largest value as minimum and its smallest as maximum.
      for (float& v : box.v) v = std::clamp(v, UlvMMBox::s_fEmptyMax, UlvMMBox::s_fEmptyMin);
    } else {
      box = UlvMMBox(nullptr);
    }
    // Appended even when empty, so that box i belongs to index i of the shared-instance list.
    out.push_back(box);
  }
}

UlvSelectionManager* UlvSelectionManager::SnapShot() const {
  auto* copy = new UlvSelectionManager(m_pView);
  // Deep copies, so each manager frees its own. The cache pointers are not carried over, as they
  // would refer to this manager's selections.
  for (const UlvSelection* s : m_setSelection) copy->m_setSelection.insert(new UlvSelection(*s));
  copy->m_vShareAsmTreeSelectionIndex = m_vShareAsmTreeSelectionIndex;
  copy->m_CachePath = m_CachePath;
  copy->m_pCurTree = m_pCurTree;
  return copy;
}

// The snapshot must be non-null and a manager other than this one, whose selections are freed
// first. It is only read, so it can be applied again and stays with its owner.
int32_t UlvSelectionManager::Undo(const UlvSelectionManager* snapShot) {
  DeleteAllSelectionKeepTree();
  for (const UlvSelection* s : snapShot->m_setSelection) m_setSelection.insert(new UlvSelection(*s));
  m_vShareAsmTreeSelectionIndex = snapShot->m_vShareAsmTreeSelectionIndex;
  m_CachePath = snapShot->m_CachePath;
  m_pCurTree = snapShot->m_pCurTree;
  m_bCacheValid = false;
  return 0;
}

}  // namespace ulv
