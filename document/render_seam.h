// The document layer's window onto the drawing layer above it.
//
// Every view owns a drawer (UlvOpenGLDraw) and an assembly-tree overlay
// (UlvOpenGLDrawAssemblyTree: the head of the view's ring of per-model
// trees). Both are classes of the drawing layer, which this layer never
// includes: views, the data space and the selection managers hold them as
// opaque pointers and reach them only through the two interfaces below,
// which the drawing layer implements by forwarding to the classes' own
// members and installs with UlvSetDrawerSeam and UlvSetAssemblyTreeSeam.
//
// Until a part is installed (or after it is removed) its default object
// answers: no drawer and no overlay is made, every call on one does nothing
// and every query answers null, 0 or false. A view made then keeps a null
// drawer or overlay for its whole life. Document code calls a seam only
// with the pointers the same seam made (never null unless a member says so).
//
// REQUIRES: an installed seam outlives every view, snapshot and pointer it
// made (install once, at start-up).
#pragma once

#include <cstdint>
#include <vector>

#include "foundation/mm_box.h"
#include "platform/cstring.h"

namespace ulv {

class UlvModelStatus;
class UlvOpenGLDraw;
class UlvOpenGLDrawAssemblyTree;
class UlvViewInterface;
struct UlvParentInstancePathInfo;

// What the document layer asks of a view's drawer.
class UlvDrawerSeam {
 public:
  constexpr UlvDrawerSeam() = default;

  // A new drawer for view (owned by the view), or null.
  virtual UlvOpenGLDraw* CreateDrawer(UlvViewInterface* view) const;
  virtual void DeleteDrawer(UlvOpenGLDraw* drawer) const;
  // UlvOpenGLDraw::SnapShot: a new drawer carrying this one's state, owned
  // by the caller (null: none).
  virtual UlvOpenGLDraw* SnapShotDrawer(UlvOpenGLDraw* drawer) const;
  // UlvOpenGLDraw::Undo from snapShot (may be null): 0, or non-zero when
  // it failed.
  virtual int32_t UndoDrawer(UlvOpenGLDraw* drawer, UlvOpenGLDraw* snapShot) const;
  // Sets the drawer's redraw (drawn-rough) flag: the view's UlvInvalidate.
  virtual void SetRedrawFlag(UlvOpenGLDraw* drawer) const;
  // Empties the drawer's two kept highlight lists (tree and simple
  // selections), which may hold elements of a model leaving the view.
  virtual void ClearKeptHighlights(UlvOpenGLDraw* drawer) const;
  // UlvOpenGLDraw::ClearStringCache: empties the process-wide text-bitmap
  // cache (called when the last model closes).
  virtual void ClearStringCache() const;

 protected:
  // Seams are never deleted through this class.
  ~UlvDrawerSeam() = default;
};

// What the document layer asks of a view's assembly-tree overlay. tree is
// any tree of a view's ring; head is the view's tree pointer (the ring's
// head).
class UlvAssemblyTreeSeam {
 public:
  constexpr UlvAssemblyTreeSeam() = default;

  // The empty head of a new view's ring (owned by the view), or null.
  virtual UlvOpenGLDrawAssemblyTree* CreateTreeHead(UlvViewInterface* view) const;
  // Deletes the head and every other tree of its ring.
  virtual void DeleteTreeRing(UlvOpenGLDrawAssemblyTree* head) const;
  // A copy of the ring from head, owned by the caller (null: none).
  virtual UlvOpenGLDrawAssemblyTree* SnapShotTree(UlvOpenGLDrawAssemblyTree* head) const;
  // Copies the snapshot ring back into the live trees it was taken from and
  // sets *newHead to the live head the view is to keep: 0, or non-zero
  // when it failed (then *newHead is left alone).
  virtual int32_t UndoTree(UlvOpenGLDrawAssemblyTree* head, UlvOpenGLDrawAssemblyTree* snapShot,
                           UlvOpenGLDrawAssemblyTree** newHead) const;
  // Adds a tree for model to the ring (nothing when one shows it).
  virtual void AddTreeOfModel(UlvOpenGLDrawAssemblyTree* head, UlvModelStatus* model) const;
  // Removes the tree of model; returns the head the view is to keep.
  virtual UlvOpenGLDrawAssemblyTree* RemoveTreeOfModel(UlvOpenGLDrawAssemblyTree* head,
                                                       const UlvModelStatus* model) const;
  // The ring's tree showing model, or null.
  virtual UlvOpenGLDrawAssemblyTree* GetTreeOfModel(UlvOpenGLDrawAssemblyTree* head,
                                                    const UlvModelStatus* model) const;
  // The model a tree shows, null for an empty head.
  virtual UlvModelStatus* GetModelStatus(const UlvOpenGLDrawAssemblyTree* tree) const;
  // The occurrence of node index (null when out of range).
  virtual const UlvParentInstancePathInfo* GetParentInstancePathInfo(UlvOpenGLDrawAssemblyTree* tree,
                                                                     uint32_t index) const;
  // The node index of an occurrence, 0 when absent.
  virtual uint32_t GetAssemblyTreeDataIndex(UlvOpenGLDrawAssemblyTree* tree,
                                            const UlvParentInstancePathInfo& path) const;
  // Empties out, then appends in ascending order every node index whose
  // permanent id equals id.
  virtual void GetAllAssemblyTreeDataIndicesByPermanentId(UlvOpenGLDrawAssemblyTree* tree, const CString& id,
                                                          std::vector<uint32_t>& out) const;
  // Node index's permanent id and box (its record in the display data);
  // false when there is no such record.
  virtual bool GetPermanentId(UlvOpenGLDrawAssemblyTree* tree, uint32_t index, CString& out) const;
  virtual bool GetNodeBox(UlvOpenGLDrawAssemblyTree* tree, uint32_t index, UlvMMBox& out) const;

 protected:
  ~UlvAssemblyTreeSeam() = default;
};

namespace render_seam_detail {
// Never null: the installed seams, or the default objects (which are
// constant-initialised and never destroyed, so they answer at any time of
// the process's life).
extern const UlvDrawerSeam* g_pDrawerSeam;
extern const UlvAssemblyTreeSeam* g_pAssemblyTreeSeam;
}  // namespace render_seam_detail

// The installed seams, or the default objects. Inline: the drawer's
// per-element questions to the selection managers pass through them.
inline const UlvDrawerSeam& UlvGetDrawerSeam() { return *render_seam_detail::g_pDrawerSeam; }
inline const UlvAssemblyTreeSeam& UlvGetAssemblyTreeSeam() { return *render_seam_detail::g_pAssemblyTreeSeam; }
// Installs a seam of the drawing layer; null returns to the default.
void UlvSetDrawerSeam(const UlvDrawerSeam* seam);
void UlvSetAssemblyTreeSeam(const UlvAssemblyTreeSeam* seam);

}  // namespace ulv
