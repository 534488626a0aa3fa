// The drawer's side of the document layer's render seam: views make,
// snapshot, restore and delete their drawers through it.
//
// The seam installs itself while the library loads. Programs that link the
// library's static archive keep this object only when something names it,
// so the archive's users are linked with ulv_drawer_seam_installed marked
// undefined (CMakeLists.txt).
#include "document/render_seam.h"
#include "render/open_gl_draw.h"

namespace ulv {

class UlvOpenGLDrawSeam final : public UlvDrawerSeam {
 public:
  constexpr UlvOpenGLDrawSeam() = default;

  UlvOpenGLDraw* CreateDrawer(UlvViewInterface* view) const override { return new UlvOpenGLDraw(view); }
  void DeleteDrawer(UlvOpenGLDraw* drawer) const override { delete drawer; }
  UlvOpenGLDraw* SnapShotDrawer(UlvOpenGLDraw* drawer) const override { return drawer->SnapShot(); }
  int32_t UndoDrawer(UlvOpenGLDraw* drawer, UlvOpenGLDraw* snapShot) const override {
    return drawer->Undo(snapShot);
  }
  void SetRedrawFlag(UlvOpenGLDraw* drawer) const override { drawer->SetDrawnRough(true); }
  void ClearKeptHighlights(UlvOpenGLDraw* drawer) const override {
    drawer->m_DrawInfo.m_listKeptTreeHighlight.clear();
    drawer->m_DrawInfo.m_listKeptSimpleHighlight.clear();
  }
  void ClearStringCache() const override { UlvOpenGLDraw::ClearStringCache(); }
};

namespace {

constinit const UlvOpenGLDrawSeam g_drawerSeam;

bool InstallDrawerSeam() {
  UlvSetDrawerSeam(&g_drawerSeam);
  return true;
}

}  // namespace

}  // namespace ulv

// Set once the seam is installed; named by the link of the static archive.
extern "C" {
extern const bool ulv_drawer_seam_installed;
const bool ulv_drawer_seam_installed = ulv::InstallDrawerSeam();
}
