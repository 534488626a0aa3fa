// UlvSelectionManager: what the user picked in one view, within one
// assembly tree. Each view owns one (made by the view, deleted with it).
//
// Invariants:
//   - every stored selection belongs to the current tree's model (tree-node
//     selections carry a null model): selecting in another model's tree
//     first deletes every selection;
//   - elements (faces, edges, triangle sections, polylines) are selected in
//     one instance occurrence at a time: selecting an element of another
//     occurrence first deletes every selection (the current tree stays);
//   - while anything is selected, one tree-node selection names the
//     occurrence of the elements (added with the first element).
// The occurrence cache answers the drawer's per-element questions for the
// occurrence it describes; every change of the selections invalidates it,
// and the next question about another occurrence rebuilds it. Its indexes
// are prepared for lookups by id on the first lookup (id_index.h), so
// selecting, which only asks whether the occurrence holds anything, never
// prepares them.
//
// The current tree is an overlay of the drawing layer, reached through the
// render seam (render_seam.h); without an overlay nothing can be selected.
#pragma once

#include <cstdint>
#include <set>
#include <utility>
#include <vector>

#include "document/id_index.h"
#include "document/selection.h"
#include "foundation/mm_box.h"
#include "platform/export.h"

namespace ulv {

class UlvModelStatus;
class UlvOpenGLDrawAssemblyTree;
class UlvViewInterface;

class ULV_API UlvSelectionManager {
 public:
  virtual ~UlvSelectionManager();
  UlvSelectionManager(const UlvSelectionManager&) = delete;
  UlvSelectionManager& operator=(const UlvSelectionManager&) = delete;

  // Stores a selection for base and returns it (owned by the manager), or
  // null when base has no model, the model's tree is not in the view, or a
  // tree node names no record. See the invariants above for what it
  // deletes first.
  UlvSelection* CreateSelection(const UlvSelectionBase& base);
  // Deletes the stored selection of base's element and returns null, or
  // creates one. Tree nodes and selections without a model: null, nothing
  // changes.
  UlvSelection* ToggleSelection(const UlvSelectionBase& base);
  // Frees s when it is stored; either way empties the shared-instance list.
  void DeleteSelection(UlvSelection* s);
  // Frees every selection and forgets the current tree and the
  // shared-instance list.
  void DeleteAllSelection();
  void ResetInstance() { DeleteAllSelection(); }

  // The stored selection of an element of the occurrence path in model:
  // faces by id, edges, triangle sections and polylines by id (the three
  // kinds share one index, so the id alone decides), the tree node of the
  // occurrence when its id matches. Null otherwise.
  UlvSelection* GetSelectedElement(UlvModelStatus* model, const UlvParentInstancePathInfo& path, uint32_t kind,
                                   uint64_t id);
  // Whether something is selected in the occurrence path of model (which
  // must be the current tree's model).
  bool IsSelectedElementInThisInstance(const UlvParentInstancePathInfo& path, UlvModelStatus* model);
  // The occurrence of the stored selection of lowest address; false when
  // nothing is selected.
  bool GetSelectedElementInstance(UlvParentInstancePathInfo& out) const;
  // Inserts a copy of every stored selection into out.
  void GetAllSelection(std::set<UlvSelectionBase>& out) const;
  uint64_t GetNumSelected() const { return m_setSelection.size(); }
  // The selected faces, edges, triangle sections and polylines.
  uint64_t GetFaceEdgeNumSelected() const;
  // The current tree while something is selected, else null.
  UlvOpenGLDrawAssemblyTree* GetCurSelectedTree() const;

  // The tree records sharing the permanent id of the selected tree node
  // (filled when the view draws selected shared instances).
  const std::vector<uint32_t>& GetShareAsmTreeSelectionIndex() const { return m_vShareAsmTreeSelectionIndex; }
  void DeleteShareAsmTreeSelection() { m_vShareAsmTreeSelectionIndex.clear(); }

  // The union of the selections' boxes as a float box: tree nodes by their
  // records' boxes, elements by the box of their occurrence's display block
  // under the record's matrix. Empty (min +1e30, max -1e30) when nothing is
  // selected or there is no tree, model or key owner.
  UlvMMBox GetSelectedInstanceMMBox();
  // Empties out, then appends per shared-instance index the box of that
  // tree record clamped to [-1e30, 1e30] (empty when there is none).
  void GetSelectedSharedInstanceMMBox(std::vector<UlvMMBox>& out) const;

 private:
  friend class UlvViewInterface;

  explicit UlvSelectionManager(UlvViewInterface* view) : m_pView(view) {}

  // Fills the shared-instance list with every tree record sharing the
  // permanent id of record treeIndex.
  void CreateShareAsmTreeSelection(uint32_t treeIndex);
  // Frees every selection, keeping the current tree.
  void DeleteAllSelectionKeepTree();
  // Makes the occurrence cache describe path.
  void RebuildCache(const UlvParentInstancePathInfo& path);
  // A new manager with copies of the selections, the shared-instance list,
  // the cached occurrence, the view and the current tree (owned by the
  // caller); its cache is invalid.
  UlvSelectionManager* SnapShot() const;
  // Takes the snapshot's selections, shared-instance list, cached
  // occurrence and current tree (the view stays): 0.
  int32_t Undo(const UlvSelectionManager* snapShot);
  // The current tree's model, null without a tree.
  UlvModelStatus* GetCurTreeModel() const;

  std::set<UlvSelection*> m_setSelection;  // owned
  UlvIdIndex<UlvSelection> m_FaceCache;
  UlvIdIndex<UlvSelection> m_EdgeCache;  // edges, triangle sections and polylines
  UlvSelection* m_pNodeCache = nullptr;
  std::vector<uint32_t> m_vShareAsmTreeSelectionIndex;
  bool m_bCacheValid = false;
  UlvParentInstancePathInfo m_CachePath;
  UlvViewInterface* m_pView;
  UlvOpenGLDrawAssemblyTree* m_pCurTree = nullptr;
};

}  // namespace ulv
