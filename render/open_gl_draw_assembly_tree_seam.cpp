// The overlay's side of the render seam: the document layer's views, data
// space and selection managers reach their trees through it. Installed when
// the library is loaded; the constructor of the trees lives here, so every
// program that uses the overlay class links the installer too (the tests
// link the library as a static archive, which keeps only the objects that
// something names).
#include "document/render_seam.h"
#include "render/open_gl_draw_assembly_tree.h"

namespace ulv {

class UlvOpenGLDrawAssemblyTreeSeam final : public UlvAssemblyTreeSeam {
 public:
  using Tree = UlvOpenGLDrawAssemblyTree;

  constexpr UlvOpenGLDrawAssemblyTreeSeam() = default;

  Tree* CreateTreeHead(UlvViewInterface* view) const override { return new Tree(view); }
  void DeleteTreeRing(Tree* head) const override { delete head; }
  Tree* SnapShotTree(Tree* head) const override { return head->SnapShot(); }
  int32_t UndoTree(Tree* head, Tree* snapShot, Tree** newHead) const override {
    return head->Undo(snapShot, newHead);
  }
  void AddTreeOfModel(Tree* head, UlvModelStatus* model) const override { head->AddTreeOfModel(model); }
  Tree* RemoveTreeOfModel(Tree* head, const UlvModelStatus* model) const override {
    return head->RemoveTreeOfModel(model);
  }
  Tree* GetTreeOfModel(Tree* head, const UlvModelStatus* model) const override { return head->GetTreeOfModel(model); }
  UlvModelStatus* GetModelStatus(const Tree* tree) const override { return tree->GetModelStatus(); }
  const UlvParentInstancePathInfo* GetParentInstancePathInfo(Tree* tree, uint32_t index) const override {
    return tree->GetParentInstancePathInfo(index);
  }
  uint32_t GetAssemblyTreeDataIndex(Tree* tree, const UlvParentInstancePathInfo& path) const override {
    return tree->GetAssemblyTreeDataIndex(path);
  }
  void GetAllAssemblyTreeDataIndicesByPermanentId(Tree* tree, const CString& id,
                                                  std::vector<uint32_t>& out) const override {
    tree->GetAllAssemblyTreeDataIndicesByPermanentId(id, out);
  }
  bool GetPermanentId(Tree* tree, uint32_t index, CString& out) const override {
    const UlvAssemblyTreeData* record = tree->GetAssemblyTreeData(index);
    if (record == nullptr) return false;
    out = record->permanentId;
    return true;
  }
  bool GetNodeBox(Tree* tree, uint32_t index, UlvMMBox& out) const override {
    const UlvAssemblyTreeData* record = tree->GetAssemblyTreeData(index);
    if (record == nullptr) return false;
    out = record->box;
    return true;
  }
};

namespace {

constinit const UlvOpenGLDrawAssemblyTreeSeam g_seam;

struct SeamInstaller {
  SeamInstaller() { UlvSetAssemblyTreeSeam(&g_seam); }
};
const SeamInstaller g_installer;

}  // namespace

UlvOpenGLDrawAssemblyTree::UlvOpenGLDrawAssemblyTree(UlvViewInterface* view) : m_pView(view) { ResetInstance(); }

}  // namespace ulv
