// A whole model drawn the way the sample host's draw command draws one: the
// input, a model image in memory (plain, in position-table mode, compressed
// or attached), opened read-only through the data space into a window view,
// the view fitted to the model's box, one paint (PreDraw, Draw), a pick at
// the window's centre, a second paint in one opaque colour with the pick's
// selection, a simple pick, then the model and the view closed.
// The GL context (EGL surfaceless, llvmpipe) and the window are made once
// for the process; the window is small, so a frame stays cheap.
#include <GL/gl.h>

#include <cmath>
#include <cstdint>
#include <map>
#include <vector>

#include "document/data_space.h"
#include "document/model_status_access.h"
#include "document/open_model_option.h"
#include "document/settings.h"
#include "document/view.h"
#include "foundation/box.h"
#include "platform/window.h"
#include "render/open_gl_draw.h"
#include "tests/fuzz/fuzz_common.h"
#include "tests/support/gl_context.h"

namespace {

constexpr int kWidth = 64;
constexpr int kHeight = 64;

ulv::HWND Window() {
  static int s_iTag = 0;
  return reinterpret_cast<ulv::HWND>(&s_iTag);
}

// The context and the window, once; the context stays current for the
// process (never destroyed: libFuzzer ends the process with exit).
void SetUpFrame() {
  static const bool s_bReady = [] {
    static ulv::test::GlContext s_gl;
    if (s_gl.Create(kWidth, kHeight) != ulv::test::GlContext::Result::Ok) ulv::fuzz::Fault(s_gl.error().c_str());
    if (!ulv::plat::RegisterWindow(Window(), ulv::CRect(0, 0, kWidth, kHeight))) ulv::fuzz::Fault("no window");
    const float black[4] = {0.0f, 0.0f, 0.0f, 1.0f};
    ulv::UlvSetPlaneBackgroundColor(black);
    return true;
  }();
  (void)s_bReady;
}

void Paint(ulv::UlvView& view) {
  glViewport(0, 0, kWidth, kHeight);
  glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
  glClearStencil(0);
  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
  view.PreDraw();
  view.GetOpenGLDraw()->Draw();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  ulv::fuzz::SetUp();
  SetUpFrame();
  std::vector<uint8_t> image(data, data + size);
  ulv::UlvDataSpace* space = ulv::UlvDataSpace::GetInstance();
  {
    ulv::UlvView view(Window(), false);
    ulv::plat::SetPaintHandler(Window(), [&view](ulv::HWND) { Paint(view); });
    ulv::UlvModelStatus* model = nullptr;
    const ulv::UlvOpenModelOption option(false, image.data(), image.size());
    if (space->OpenModel(ulv::CString("fuzz-frame.ulv"), {view.GetViewStatus()}, option, &model) == 0 &&
        model != nullptr) {
      // The host fits the view to the model's box when it has one; a box
      // of damaged bytes is the file's to survive.
      double box[2][3];
      if (ulv::UlvGetMMBox(model, box)) {
        const ulv::EBox scene(ulv::ECoord3(box[0][0], box[0][1], box[0][2]),
                              ulv::ECoord3(box[1][0], box[1][1], box[1][2]));
        view.SetSceneBox(scene);
        view.UlvAutoScale(scene, 1.2);
      }
      view.UlvRedrawWindow();
      const int32_t centre[2] = {kWidth / 2, kHeight / 2};
      view.GetOpenGLDraw()->DrawForPick(centre);
      // Again with what the pick selected highlighted and every part in
      // one opaque colour, so the occlusion queries run (the sample's
      // parts have transparent elements and are drawn without them).
      ulv::UlvSetDrawWithDefaultColor(view.GetViewStatus(), true);
      ulv::UlvSetDefaultFaceColor(view.GetViewStatus(), 0x808080FFu);
      view.UlvRedrawWindow();
      std::multimap<double, ulv::UlvSimpleSelection> hits;
      view.GetOpenGLDraw()->DrawForSimplePick(centre, hits, false);
    }
    ulv::plat::SetPaintHandler(Window(), nullptr);
    space->CloseAllView();
    space->CloseAllModel();
  }
  ulv::fuzz::EndInput();
  return 0;
}
