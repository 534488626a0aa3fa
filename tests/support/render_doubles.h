// Stand-ins for the drawing layer behind the document layer's render seam:
// a drawer that counts what the document asks of it, and an assembly-tree
// overlay whose trees answer from node tables the test gives per model.
// Header-only, so the benchmarks use them too.
//
// The fake objects are not the drawing layer's classes: they pass through
// the seam as opaque pointers and are cast back only here.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <vector>

#include "document/render_seam.h"
#include "document/selection.h"
#include "foundation/mm_box.h"
#include "platform/cstring.h"

namespace ulv::test {

// ---------------------------------------------------------------- drawer

struct FakeDrawer {
  UlvViewInterface* view = nullptr;
  int redrawFlags = 0;
  int keptHighlightClears = 0;
  int undos = 0;
  int state = 0;  // copied by snapshot and undo
};

// Drawers it did not make (those of views made before it was installed)
// go to the seam that was installed before it.
class FakeDrawerSeam : public UlvDrawerSeam {
 public:
  explicit FakeDrawerSeam(const UlvDrawerSeam* previous) : m_pPrevious(previous) {}

  static FakeDrawer* Of(UlvOpenGLDraw* drawer) { return reinterpret_cast<FakeDrawer*>(drawer); }

  UlvOpenGLDraw* CreateDrawer(UlvViewInterface* view) const override {
    ++created;
    auto* d = new FakeDrawer();
    d->view = view;
    return Made(d);
  }
  void DeleteDrawer(UlvOpenGLDraw* drawer) const override {
    if (!IsMine(drawer)) return m_pPrevious->DeleteDrawer(drawer);
    ++deleted;
    m_made.erase(drawer);
    delete Of(drawer);
  }
  UlvOpenGLDraw* SnapShotDrawer(UlvOpenGLDraw* drawer) const override {
    if (!IsMine(drawer)) return m_pPrevious->SnapShotDrawer(drawer);
    ++created;
    auto* d = new FakeDrawer(*Of(drawer));
    d->view = nullptr;
    return Made(d);
  }
  int32_t UndoDrawer(UlvOpenGLDraw* drawer, UlvOpenGLDraw* snapShot) const override {
    if (!IsMine(drawer)) return m_pPrevious->UndoDrawer(drawer, snapShot);
    if (snapShot == nullptr || failUndo) return 10;
    ++Of(drawer)->undos;
    Of(drawer)->state = Of(snapShot)->state;
    return 0;
  }
  void SetRedrawFlag(UlvOpenGLDraw* drawer) const override {
    if (!IsMine(drawer)) return m_pPrevious->SetRedrawFlag(drawer);
    ++Of(drawer)->redrawFlags;
  }
  void ClearKeptHighlights(UlvOpenGLDraw* drawer) const override {
    if (!IsMine(drawer)) return m_pPrevious->ClearKeptHighlights(drawer);
    ++Of(drawer)->keptHighlightClears;
  }
  void ClearStringCache() const override { ++stringCacheClears; }

  mutable int created = 0;
  mutable int deleted = 0;
  mutable int stringCacheClears = 0;
  bool failUndo = false;

 private:
  UlvOpenGLDraw* Made(FakeDrawer* d) const {
    auto* drawer = reinterpret_cast<UlvOpenGLDraw*>(d);
    m_made.insert(drawer);
    return drawer;
  }
  bool IsMine(const UlvOpenGLDraw* drawer) const { return m_made.count(drawer) != 0; }

  const UlvDrawerSeam* m_pPrevious;
  mutable std::set<const UlvOpenGLDraw*> m_made;
};

// ---------------------------------------------------------------- overlay

// One node of a model's tree as the fake overlay knows it.
struct FakeTreeNode {
  UlvParentInstancePathInfo path;
  CString permanentId;
  UlvMMBox box{nullptr};
};

// A view's ring: the head shows one model (or none); the others follow it.
struct FakeTree {
  UlvModelStatus* model = nullptr;
  std::vector<std::unique_ptr<FakeTree>> others;  // of a head only
  const FakeTree* partner = nullptr;              // in a snapshot copy
  FakeTree* liveHead = nullptr;                   // in a snapshot copy of a head
};

class FakeAssemblyTreeSeam : public UlvAssemblyTreeSeam {
 public:
  static FakeTree* Of(UlvOpenGLDrawAssemblyTree* tree) { return reinterpret_cast<FakeTree*>(tree); }
  static const FakeTree* Of(const UlvOpenGLDrawAssemblyTree* tree) {
    return reinterpret_cast<const FakeTree*>(tree);
  }
  static UlvOpenGLDrawAssemblyTree* Tree(FakeTree* tree) { return reinterpret_cast<UlvOpenGLDrawAssemblyTree*>(tree); }

  UlvOpenGLDrawAssemblyTree* CreateTreeHead(UlvViewInterface*) const override { return Tree(new FakeTree()); }
  void DeleteTreeRing(UlvOpenGLDrawAssemblyTree* head) const override { delete Of(head); }
  UlvOpenGLDrawAssemblyTree* SnapShotTree(UlvOpenGLDrawAssemblyTree* head) const override {
    ++snapShots;
    auto* copy = new FakeTree();
    copy->model = Of(head)->model;
    copy->partner = Of(head);
    copy->liveHead = Of(head);
    return Tree(copy);
  }
  int32_t UndoTree(UlvOpenGLDrawAssemblyTree*, UlvOpenGLDrawAssemblyTree* snapShot,
                   UlvOpenGLDrawAssemblyTree** newHead) const override {
    if (snapShot == nullptr || failUndo) return 1;
    *newHead = Tree(Of(snapShot)->liveHead);
    return 0;
  }
  void AddTreeOfModel(UlvOpenGLDrawAssemblyTree* head, UlvModelStatus* model) const override {
    FakeTree* h = Of(head);
    if (Find(h, model) != nullptr) return;
    if (h->model == nullptr) {
      h->model = model;
      return;
    }
    h->others.push_back(std::make_unique<FakeTree>());
    h->others.back()->model = model;
  }
  UlvOpenGLDrawAssemblyTree* RemoveTreeOfModel(UlvOpenGLDrawAssemblyTree* head,
                                               const UlvModelStatus* model) const override {
    FakeTree* h = Of(head);
    if (model == nullptr) return head;
    if (h->model == model) {
      if (h->others.empty()) {
        h->model = nullptr;
        return head;
      }
      // The next tree becomes the head and takes the rest of the ring.
      std::unique_ptr<FakeTree> next = std::move(h->others.front());
      for (size_t i = 1; i < h->others.size(); ++i) next->others.push_back(std::move(h->others[i]));
      h->others.clear();
      delete h;
      return Tree(next.release());
    }
    for (auto it = h->others.begin(); it != h->others.end(); ++it) {
      if ((*it)->model == model) {
        h->others.erase(it);
        break;
      }
    }
    return head;
  }
  UlvOpenGLDrawAssemblyTree* GetTreeOfModel(UlvOpenGLDrawAssemblyTree* head,
                                            const UlvModelStatus* model) const override {
    return model != nullptr ? Tree(Find(Of(head), model)) : nullptr;
  }
  UlvModelStatus* GetModelStatus(const UlvOpenGLDrawAssemblyTree* tree) const override { return Of(tree)->model; }
  const UlvParentInstancePathInfo* GetParentInstancePathInfo(UlvOpenGLDrawAssemblyTree* tree,
                                                             uint32_t index) const override {
    const FakeTreeNode* node = Node(tree, index);
    return node != nullptr ? &node->path : nullptr;
  }
  uint32_t GetAssemblyTreeDataIndex(UlvOpenGLDrawAssemblyTree* tree,
                                    const UlvParentInstancePathInfo& path) const override {
    const std::vector<FakeTreeNode>* nodes = NodesOf(tree);
    for (size_t i = 1; nodes != nullptr && i < nodes->size(); ++i) {
      if ((*nodes)[i].path == path) return static_cast<uint32_t>(i);
    }
    return 0;
  }
  void GetAllAssemblyTreeDataIndicesByPermanentId(UlvOpenGLDrawAssemblyTree* tree, const CString& id,
                                                  std::vector<uint32_t>& out) const override {
    out.clear();
    const std::vector<FakeTreeNode>* nodes = NodesOf(tree);
    for (size_t i = 1; nodes != nullptr && i < nodes->size(); ++i) {
      if ((*nodes)[i].permanentId == id) out.push_back(static_cast<uint32_t>(i));
    }
  }
  bool GetPermanentId(UlvOpenGLDrawAssemblyTree* tree, uint32_t index, CString& out) const override {
    const FakeTreeNode* node = Node(tree, index);
    if (node == nullptr) return false;
    out = node->permanentId;
    return true;
  }
  bool GetNodeBox(UlvOpenGLDrawAssemblyTree* tree, uint32_t index, UlvMMBox& out) const override {
    const FakeTreeNode* node = Node(tree, index);
    if (node == nullptr) return false;
    out = node->box;
    return true;
  }

  // The nodes of each model's tree; node 0 is the pseudo-root.
  std::map<const UlvModelStatus*, std::vector<FakeTreeNode>> nodes;
  mutable int snapShots = 0;
  bool failUndo = false;

 private:
  static FakeTree* Find(FakeTree* head, const UlvModelStatus* model) {
    if (head->model == model) return head;
    for (auto& other : head->others) {
      if (other->model == model) return other.get();
    }
    return nullptr;
  }
  const std::vector<FakeTreeNode>* NodesOf(UlvOpenGLDrawAssemblyTree* tree) const {
    auto it = nodes.find(Of(tree)->model);
    return it != nodes.end() ? &it->second : nullptr;
  }
  const FakeTreeNode* Node(UlvOpenGLDrawAssemblyTree* tree, uint32_t index) const {
    const std::vector<FakeTreeNode>* list = NodesOf(tree);
    return list != nullptr && index < list->size() ? &(*list)[index] : nullptr;
  }
};

// Installs both doubles for the life of the object, then the seams that
// were installed before.
class RenderDoubles {
 public:
  RenderDoubles()
      : m_pPreviousDrawers(&UlvGetDrawerSeam()), m_pPreviousTrees(&UlvGetAssemblyTreeSeam()),
        drawers(m_pPreviousDrawers) {
    UlvSetDrawerSeam(&drawers);
    UlvSetAssemblyTreeSeam(&trees);
  }
  ~RenderDoubles() {
    UlvSetDrawerSeam(m_pPreviousDrawers);
    UlvSetAssemblyTreeSeam(m_pPreviousTrees);
  }
  RenderDoubles(const RenderDoubles&) = delete;
  RenderDoubles& operator=(const RenderDoubles&) = delete;

 private:
  const UlvDrawerSeam* m_pPreviousDrawers;
  const UlvAssemblyTreeSeam* m_pPreviousTrees;

 public:
  FakeDrawerSeam drawers;
  FakeAssemblyTreeSeam trees;
};

}  // namespace ulv::test
