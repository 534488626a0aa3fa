// Frame tests: a window view on a registered host window of the GL
// context's size, models written as the sample (edited through the blocks'
// own API where a test needs another tree) and opened read-only into it,
// and the host's paint step. The plane background colour is set, so no
// background texture covers the frame, and the progress strip is off.
#pragma once

#include <GL/gl.h>

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "document/data_space.h"
#include "document/draw_object.h"
#include "document/model_status.h"
#include "document/model_status_access.h"
#include "document/open_model_option.h"
#include "document/settings.h"
#include "document/view.h"
#include "document/view_status.h"
#include "foundation/box.h"
#include "outofcore/instance.h"
#include "outofcore/model_note.h"
#include "outofcore/out_of_core_manager.h"
#include "platform/window.h"
#include "render/open_gl_draw.h"
#include "render/open_gl_draw_assembly_tree.h"
#include "tests/render/open_gl_draw_peer.h"
#include "tests/support/gl_fixture.h"
#include "tests/support/sample_model.h"
#include "tests/support/temp_dir.h"

namespace ulv::test {

// Edits a written model: called with the key of a writable manager of it
// and where the sample put its blocks; the edits are stored when it returns.
using ModelEdit = std::function<void(uint32_t key, const SampleModelPositions& at)>;

// The block at position as T, or null.
template <class T>
T* FrameBlockAt(uint32_t key, uint64_t position) {
  return position != 0 ? dynamic_cast<T*>(UlvOutOfCoreManager::GetOutOfCoreData(key, position)) : nullptr;
}

// The root instance block's record, modified; every edit of a test goes
// through one of these and is stored by StoreBlock.
inline UlvMemoryBlockInstance* ModifyInstances(uint32_t key, const SampleModelPositions& at) {
  UlvInstance* block = FrameBlockAt<UlvInstance>(key, at.instance);
  return block != nullptr ? block->ModifyInstance() : nullptr;
}
inline void StoreBlock(uint32_t key, uint64_t position) {
  UlvOutOfCoreData* block = UlvOutOfCoreManager::GetOutOfCoreData(key, position);
  ASSERT_NE(block, nullptr);
  ASSERT_TRUE(block->Inactivate(false));
  ASSERT_EQ(block->GetRawPosition(), position) << "an edit moved the block";
}

// Sets the sample note's draw level count.
inline void SetDrawLevelCount(uint32_t key, const SampleModelPositions& at, uint32_t count) {
  UlvModelNote* note = FrameBlockAt<UlvModelNote>(key, at.note);
  ASSERT_NE(note, nullptr);
  UlvMemoryBlockModelNote* fields = note->ModifyModelNote();
  ASSERT_NE(fields, nullptr);
  fields->m_iNoteWord[6] = count;
  StoreBlock(key, at.note);
}

class FrameTest : public GlFixture {
 protected:
  static HWND Window() {
    static int s_iTag = 0;
    return reinterpret_cast<HWND>(&s_iTag);
  }

  void SetUp() override {
    GlFixture::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    ASSERT_TRUE(plat::RegisterWindow(Window(), CRect(0, 0, kWidth, kHeight)));
    const float black[4] = {0.0f, 0.0f, 0.0f, 1.0f};
    UlvSetPlaneBackgroundColor(black);
    UlvSetShowProgressMode(nullptr, false);
    InstallHooks();
    m_pView = std::make_unique<UlvView>(Window(), false);
  }
  void TearDown() override {
    m_pSpace->CloseAllView();
    m_pSpace->CloseAllModel();
    m_pView.reset();
    m_pSpace->SetDrawObject({});
    m_pSpace->SetViewAction({});
    plat::UnregisterWindow(Window());
    GlFixture::TearDown();
  }
  // Where a fixture sets the data space's hook prototypes: before the view
  // is made, which clones them.
  virtual void InstallHooks() {}

  // Writes the sample model as a new file, edits it and opens it read-only
  // into the view; at receives where its blocks lie.
  UlvModelStatus* OpenSample(const ModelEdit& edit = {}, SampleModelPositions* at = nullptr) {
    const CString path(m_dir.File("model" + std::to_string(m_iModels++) + ".ulv").c_str());
    SampleModelPositions positions;
    std::string error;
    EXPECT_TRUE(WriteSampleModel(path, &positions, &error)) << error;
    if (edit) {
      UlvOutOfCoreManagerKeyOwner owner =
          UlvOutOfCoreManager::GetEmptyManagerKey(path, eOutOfCoreFileWritable, 1, nullptr, 0);
      EXPECT_TRUE(owner.IsValidKey());
      edit(owner.GetKey(), positions);
      UlvOutOfCoreManager::FlushManager(owner.GetKey());
    }
    if (at != nullptr) *at = positions;
    UlvModelStatus* model = nullptr;
    EXPECT_EQ(m_pSpace->OpenModel(path, {m_pView->GetViewStatus()}, UlvOpenModelOption(), &model), 0);
    return model;
  }

  // Fits the view to the box of every open model, with margin, and sets
  // the view's matrices as the paint step does.
  void FitToModels(double margin = 1.25) {
    EBox box;
    for (UlvModelStatus* model : m_pView->UlvGetModelForDraw()) {
      double b[2][3];
      if (!UlvGetMMBox(model, b)) continue;
      const EBox one(ECoord3(b[0][0], b[0][1], b[0][2]), ECoord3(b[1][0], b[1][1], b[1][2]));
      if (box.IsEmpty()) {
        box = one;
      } else {
        box += one;
      }
    }
    FitTo(box, margin);
  }
  // Fits the view to box, with margin, and sets its matrices.
  void FitTo(const EBox& box, double margin) {
    m_pView->SetSceneBox(box);
    m_pView->UlvAutoScale(box, margin);
    m_pView->PreDraw();
  }

  // The host's paint step: the whole window, cleared, then the view's
  // matrices and the frame.
  void Paint() {
    glViewport(0, 0, kWidth, kHeight);
    glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
    glClearStencil(0);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
    m_pView->PreDraw();
    Drawer().Draw();
  }

  // The pixels of the window that are not the black Paint clears to.
  static size_t DrawnPixelCount() {
    const std::vector<uint8_t> rgba = ReadPixelsRgba(0, 0, kWidth, kHeight);
    size_t drawn = 0;
    for (size_t i = 0; i < rgba.size(); i += 4) drawn += rgba[i] != 0 || rgba[i + 1] != 0 || rgba[i + 2] != 0 ? 1 : 0;
    return drawn;
  }

  // The window pixel (x right, y up as GL reads) that a world point falls
  // on under the view's matrices.
  void PixelOf(const ECoord3& world, int* x, int* y) {
    const ECoord3 ndc = world * m_pView->UlvGetModelviewProjectionMatrix();
    *x = static_cast<int>((ndc.x + 1.0) * kWidth / 2.0);
    *y = static_cast<int>((ndc.y + 1.0) * kHeight / 2.0);
  }
  // The same in the pick point's convention (y down from the top).
  void PickPointOf(const ECoord3& world, int32_t point[2]) {
    int x = 0, y = 0;
    PixelOf(world, &x, &y);
    point[0] = x;
    point[1] = kHeight - 1 - y;
  }

  UlvOpenGLDraw& Drawer() { return *m_pView->GetOpenGLDraw(); }
  UlvDrawInfo& Info() { return UlvOpenGLDrawTestPeer::DrawInfo(Drawer()); }
  const UlvDrawDebugInfo& Debug() { return Drawer().GetDrawDebugInfo(); }

  UlvDataSpace* m_pSpace = UlvDataSpace::GetInstance();
  TempDir m_dir;
  int m_iModels = 0;
  std::unique_ptr<UlvView> m_pView;
};

}  // namespace ulv::test
