/*
 * Supplies the do-nothing behaviour of both seams and holds the two process-wide pointers through
 * which the document layer reaches the drawing layer. The base class members are themselves the
 * defaults, so an installed seam that leaves one out inherits the neutral answer. The pointers
 * start at the default objects and the setters put them back there on null, so callers can
 * dereference them without a test.
 */
#include "document/render_seam.h"

namespace ulv {

namespace {

class DefaultDrawerSeam final : public UlvDrawerSeam {};
class DefaultAssemblyTreeSeam final : public UlvAssemblyTreeSeam {};

// The constexpr base constructors let these objects be built at compile time, and constinit makes
// the build fail if that stops being true. Code running in another file's static initialiser can
// therefore use them already.
constinit const DefaultDrawerSeam g_defaultDrawerSeam;
constinit const DefaultAssemblyTreeSeam g_defaultAssemblyTreeSeam;

}  // namespace

namespace render_seam_detail {
constinit const UlvDrawerSeam* g_pDrawerSeam = &g_defaultDrawerSeam;
constinit const UlvAssemblyTreeSeam* g_pAssemblyTreeSeam = &g_defaultAssemblyTreeSeam;
}  // namespace render_seam_detail

// The defaults: no drawing layer.

UlvOpenGLDraw* UlvDrawerSeam::CreateDrawer(UlvViewInterface*) const { return nullptr; }
void UlvDrawerSeam::DeleteDrawer(UlvOpenGLDraw*) const {}
UlvOpenGLDraw* UlvDrawerSeam::SnapShotDrawer(UlvOpenGLDraw*) const { return nullptr; }
// Zero is the success value, so undoing a view that has no drawer does not count as a failure.
int32_t UlvDrawerSeam::UndoDrawer(UlvOpenGLDraw*, UlvOpenGLDraw*) const { return 0; }
void UlvDrawerSeam::SetRedrawFlag(UlvOpenGLDraw*) const {}
void UlvDrawerSeam::ClearKeptHighlights(UlvOpenGLDraw*) const {}
void UlvDrawerSeam::ClearStringCache() const {}

UlvOpenGLDrawAssemblyTree* UlvAssemblyTreeSeam::CreateTreeHead(UlvViewInterface*) const { return nullptr; }
void UlvAssemblyTreeSeam::DeleteTreeRing(UlvOpenGLDrawAssemblyTree*) const {}
UlvOpenGLDrawAssemblyTree* UlvAssemblyTreeSeam::SnapShotTree(UlvOpenGLDrawAssemblyTree*) const { return nullptr; }
// Reports success without writing the new head, so the caller's variable must hold a usable value
// before the call.
int32_t UlvAssemblyTreeSeam::UndoTree(UlvOpenGLDrawAssemblyTree*, UlvOpenGLDrawAssemblyTree*,
                                      UlvOpenGLDrawAssemblyTree**) const {
  return 0;
}
void UlvAssemblyTreeSeam::AddTreeOfModel(UlvOpenGLDrawAssemblyTree*, UlvModelStatus*) const {}
// Hands the given head back, so a view that stores the result keeps the pointer it had.
UlvOpenGLDrawAssemblyTree* UlvAssemblyTreeSeam::RemoveTreeOfModel(UlvOpenGLDrawAssemblyTree* head,
                                                                  const UlvModelStatus*) const {
  return head;
}
UlvOpenGLDrawAssemblyTree* UlvAssemblyTreeSeam::GetTreeOfModel(UlvOpenGLDrawAssemblyTree*,
                                                               const UlvModelStatus*) const {
  return nullptr;
}
UlvModelStatus* UlvAssemblyTreeSeam::GetModelStatus(const UlvOpenGLDrawAssemblyTree*) const { return nullptr; }
const UlvParentInstancePathInfo* UlvAssemblyTreeSeam::GetParentInstancePathInfo(UlvOpenGLDrawAssemblyTree*,
                                                                                uint32_t) const {
  return nullptr;
}
uint32_t UlvAssemblyTreeSeam::GetAssemblyTreeDataIndex(UlvOpenGLDrawAssemblyTree*,
                                                       const UlvParentInstancePathInfo&) const {
  return 0;
}
// Clearing out keeps indices from an earlier call from being taken for matches.
void UlvAssemblyTreeSeam::GetAllAssemblyTreeDataIndicesByPermanentId(UlvOpenGLDrawAssemblyTree*, const CString&,
                                                                     std::vector<uint32_t>& out) const {
  out.clear();
}
bool UlvAssemblyTreeSeam::GetPermanentId(UlvOpenGLDrawAssemblyTree*, uint32_t, CString&) const { return false; }
bool UlvAssemblyTreeSeam::GetNodeBox(UlvOpenGLDrawAssemblyTree*, uint32_t, UlvMMBox&) const { return false; }

// Only the pointer changes: the seam that was installed before is not deleted and stays with its
// owner.
void UlvSetDrawerSeam(const UlvDrawerSeam* seam) {
  render_seam_detail::g_pDrawerSeam = seam != nullptr ? seam : &g_defaultDrawerSeam;
}

void UlvSetAssemblyTreeSeam(const UlvAssemblyTreeSeam* seam) {
  render_seam_detail::g_pAssemblyTreeSeam = seam != nullptr ? seam : &g_defaultAssemblyTreeSeam;
}

}  // namespace ulv
