// Sample host: drives the library the way a viewer application would.
//   ulv_host version      prints the library's version
//   ulv_host selfcheck    exercises the platform layer through the shared library
//   ulv_host sample FILE  writes the sample model (a unit cube placed three
//                         times on a ground square, a PMI label, its assembly
//                         tree and permanent ids) as a new container at FILE
//   ulv_host dump FILE    opens the container at FILE read-only and prints its
//                         record dump, every block reached from its model and,
//                         by type, the records not reached
//   ulv_host draw FILE OUT.png
//                         opens the container at FILE read-only in a view of
//                         its own GL context, fits the view to the model,
//                         paints a frame and writes it to OUT.png; prints the
//                         size and the number of pixels drawn
#include <unistd.h>

#include <GL/gl.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "platform/clock.h"
#include "platform/codepage.h"
#include "platform/cstring.h"
#include "platform/file.h"
#include "platform/keystate.h"
#include "platform/message.h"
#include "platform/path.h"
#include "platform/process.h"
#include "platform/resources.h"
#include "platform/sysinfo.h"
#include "platform/window.h"
#include "document/data_space.h"
#include "document/model_status_access.h"
#include "document/open_model_option.h"
#include "document/settings.h"
#include "document/view.h"
#include "foundation/box.h"
#include "foundation/folders.h"
#include "outofcore/out_of_core_manager.h"
#include "render/open_gl_draw.h"
#include "storage/file_version_info.h"
#include "tests/support/gl_context.h"
#include "tests/support/png_file.h"
#include "tests/support/sample_model.h"

namespace {

using ulv::CString;
namespace plat = ulv::plat;

class SelfCheck {
 public:
  void Check(bool ok, const char* what) {
    std::printf("%-48s %s\n", what, ok ? "ok" : "FAILED");
    if (!ok) ++m_failures;
  }
  int failures() const { return m_failures; }

 private:
  int m_failures = 0;
};

void CheckStrings(SelfCheck& c) {
  CString s;
  s.Format("%s-%04d", "KES", 7);
  c.Check(s == "KES-0007", "string formatting");
  CString t("  a\\b\\c.ulv ");
  t.Trim();
  t.Replace('\\', '/');
  c.Check(t == "a/b/c.ulv" && t.ReverseFind('/') == 3 && t.Mid(4) == "c.ulv", "string editing");
}

void CheckCodePages(SelfCheck& c) {
  const std::u16string wide = u"caf\u00E9 \u65E5\u672C";
  bool ok = plat::GetAnsiCodePage() == plat::kCodePageUtf8 &&
            plat::Utf8ToWide(plat::WideToUtf8(wide)) == wide &&
            plat::Utf8ToWide("\xC0") == u"\uFFFD";
  ok = ok && plat::SetAnsiCodePage(plat::kCodePage1252) && plat::WideToAnsi(wide) == "caf\xE9 ??";
  ok = ok && plat::SetAnsiCodePage(plat::kCodePage932) && plat::AnsiToWide("\x93\xFA\x96\x7B") == u"\u65E5\u672C";
  ok = plat::SetAnsiCodePage(plat::kCodePageUtf8) && ok;
  c.Check(ok, "code pages (UTF-8, 1252, 932)");
}

void CheckPaths(SelfCheck& c) {
  const CString p = plat::JoinPath("/models", "\\engine.ulv");
  c.Check(p == "/models/engine.ulv" && plat::RemoveFileSpec(p) == "/models" && plat::FileNamePart(p) == "engine.ulv" &&
              plat::IsAbsolutePath(p) && !plat::IsAbsolutePath("engine.ulv") &&
              plat::ExecutableName("ulvopt") == CString("ulvopt"),
          "path joining and splitting");
}

void CheckFiles(SelfCheck& c) {
  char tmpl[] = "/tmp/ulv-host-XXXXXX";
  if (!mkdtemp(tmpl)) {
    c.Check(false, "temporary folder");
    return;
  }
  const CString dir(tmpl);
  const CString a = plat::JoinPath(dir, "a.bin"), b = plat::JoinPath(dir, "b.bin");

  plat::FileHandle w;
  bool ok = w.Open(a, plat::Access::ReadWrite, plat::Share::None, plat::Disposition::CreateNew, plat::kOpenPrivate) &&
            w.WriteExactAt(plat::kAllocationGranularity, "ulv", 3) &&
            w.GetSize() == static_cast<int64_t>(plat::kAllocationGranularity) + 3;
  plat::FileHandle other;
  ok = ok && !other.Open(a, plat::Access::Read, plat::Share::Read, plat::Disposition::OpenExisting) &&
       plat::LastError() == EWOULDBLOCK;
  w.Close();
  char buf[3] = {};
  ok = ok && other.Open(a, plat::Access::Read, plat::Share::Read, plat::Disposition::OpenExisting) &&
       other.ReadExactAt(plat::kAllocationGranularity, buf, 3) && std::memcmp(buf, "ulv", 3) == 0 &&
       other.GetLastWriteFileTime() > 116444736000000000ull;
  other.Close();
  c.Check(ok, "file create, sharing, positional I/O");

  plat::FileHandle t;
  ok = t.Open(plat::JoinPath(dir, "cache"), plat::Access::ReadWrite, plat::Share::None,
              plat::Disposition::CreateAlways, plat::kOpenDeleteOnClose | plat::kOpenRandomAccess) &&
       !plat::PathExists(plat::JoinPath(dir, "cache"));
  t.Close();
  c.Check(ok, "delete-on-close");

  FILE* f = std::fopen(b.GetString(), "w");
  ok = f != nullptr;
  if (f) std::fclose(f);
  ok = ok && !plat::RenameNoReplace(a, b) && plat::PathExists(a);
  ok = ok && plat::SetReadOnly(b, true) && !plat::DeleteFile(b) && plat::SetReadOnly(b, false);
  ok = plat::DeleteFile(b) && ok;
  ok = ok && plat::RenameNoReplace(a, b) && !plat::PathExists(a);
  std::vector<plat::DirEntry> entries;
  ok = ok && plat::ListDirectory(dir, entries) && entries.size() == 1 && entries[0].name == "b.bin";
  ok = plat::DeleteFile(b) && ok;
  ok = plat::RemoveDirectory(dir) && ok;
  c.Check(ok, "rename without replace, read-only, delete");
}

void CheckProcess(SelfCheck& c) {
  std::vector<uint32_t> pids;
  bool listed = plat::ListRunningProcesses(pids);
  bool self = false;
  for (uint32_t pid : pids) self = self || pid == plat::GetCurrentProcessId();
  c.Check(listed && self && plat::IsProcessRunning(plat::GetCurrentProcessId()), "process list");
  const CString exe = plat::GetHostExecutablePath();
  c.Check(plat::FileNamePart(exe) == "ulv_host", "host executable path");
}

void CheckServices(SelfCheck& c) {
  const uint32_t t0 = plat::GetTickMs();
  plat::SleepMs(5);
  c.Check(plat::GetTickMs() - t0 >= 5, "millisecond clock");

  plat::SetKeyDown(plat::Key::Shift, true);
  bool keys = plat::IsKeyDown(plat::Key::Shift) && !plat::IsKeyDown(plat::Key::Control);
  plat::SetKeyDown(plat::Key::Shift, false);
  c.Check(keys && !plat::IsKeyDown(plat::Key::Shift), "key state");

  static const char kData[] = "table";
  plat::RegisterResource("RT_RCDATA", "selfcheck.utf8", kData, 5);
  c.Check(plat::FindResource("rt_rcdata", "SELFCHECK.UTF8").size() == 5, "host resources");
  plat::UnregisterAllResources();

  std::string shown;
  plat::SetMessageBoxHandler([&](const char* text, const char*) { shown = text; });
  plat::ShowMessageBox("selfcheck message");
  plat::SetMessageBoxHandler(nullptr);
  c.Check(shown == "selfcheck message", "message-box handler");
}

int RunSelfCheck() {
  SelfCheck c;
  CheckStrings(c);
  CheckCodePages(c);
  CheckPaths(c);
  CheckFiles(c);
  CheckProcess(c);
  CheckServices(c);
  std::printf("%d failure(s)\n", c.failures());
  return c.failures() == 0 ? 0 : 1;
}

// A private work folder for the model commands (the library's log and
// scratch files go there), removed with its files when the command ends.
class ModelSession {
 public:
  ModelSession() {
    char tmpl[] = "/tmp/ulv-host-XXXXXX";
    if (mkdtemp(tmpl) == nullptr) return;
    m_folder = CString(tmpl);
    m_ok = ulv::UlvSetWork(m_folder);
    ulv::UlvOutOfCoreManager::SetOutOfCoreFileBase(ulv::UlvGetWorkUlvPath());
    // Containers of this host: product 0, release 1, any release accepted.
    ulv::UlvFileVersionInfo::SetProductId(0);
    ulv::UlvFileVersionInfo::SetReleaseVersion(1);
    ulv::UlvFileVersionInfo::SetReleaseVersionCheckFunc(nullptr);
  }
  ~ModelSession() {
    if (m_folder.IsEmpty()) return;
    std::vector<plat::DirEntry> entries;
    plat::ListDirectory(m_folder, entries);
    for (const plat::DirEntry& entry : entries) plat::DeleteFile(plat::JoinPath(m_folder, entry.name));
    plat::RemoveDirectory(m_folder);
  }
  bool ok() const { return m_ok; }
  CString File(const char* name) const { return plat::JoinPath(m_folder, name); }

 private:
  CString m_folder;
  bool m_ok = false;
};

int RunSample(const char* path) {
  ModelSession session;
  if (!session.ok()) {
    std::fprintf(stderr, "no work folder\n");
    return 1;
  }
  ulv::test::SampleModelPositions at;
  std::string error;
  if (!ulv::test::WriteSampleModel(CString(path), &at, &error)) {
    std::fprintf(stderr, "sample %s: %s\n", path, error.c_str());
    return 1;
  }
  std::printf("wrote %s: model 264, note %llu, instances %llu, faces and edges %llu, polygon elements %llu, "
              "PMI %llu\n",
              path, static_cast<unsigned long long>(at.note), static_cast<unsigned long long>(at.instance),
              static_cast<unsigned long long>(at.faceEdge), static_cast<unsigned long long>(at.polyElem),
              static_cast<unsigned long long>(at.pmi));
  std::printf("assembly tree %llu, permanent ids %llu\n", static_cast<unsigned long long>(at.assemblyTree),
              static_cast<unsigned long long>(at.permanentIds));
  std::printf("B-rep %llu\n", static_cast<unsigned long long>(at.brep));
  return 0;
}

int RunDump(const char* path) {
  ModelSession session;
  if (!session.ok()) {
    std::fprintf(stderr, "no work folder\n");
    return 1;
  }
  std::string text, error;
  const bool ok = ulv::test::DumpModel(CString(path), session.File("dump.txt"), &text, &error);
  std::fwrite(text.data(), 1, text.size(), stdout);
  if (!ok) {
    std::fprintf(stderr, "dump %s: %s\n", path, error.c_str());
    return 1;
  }
  return 0;
}

// The draw command's window: a handle the window registry knows, the size
// of the context's pbuffer.
constexpr int kDrawWidth = 640;
constexpr int kDrawHeight = 480;
const float kDrawBackground[4] = {0.1f, 0.1f, 0.15f, 1.0f};

// Paints a frame of the model at path into a window view and writes it to
// png, the host's way: its own context and window, the view fitted to the
// model, the paint handler running PreDraw and Draw.
int RunDraw(const char* path, const char* png) {
  ModelSession session;
  if (!session.ok()) {
    std::fprintf(stderr, "no work folder\n");
    return 1;
  }
  ulv::test::GlContext gl;
  if (gl.Create(kDrawWidth, kDrawHeight) != ulv::test::GlContext::Result::Ok) {
    std::fprintf(stderr, "draw: no GL context: %s\n", gl.error().c_str());
    return 1;
  }
  static int s_iWindowTag = 0;
  const ulv::HWND window = reinterpret_cast<ulv::HWND>(&s_iWindowTag);
  plat::RegisterWindow(window, ulv::CRect(0, 0, kDrawWidth, kDrawHeight));
  // A plain background: no tiled texture behind the model.
  ulv::UlvSetPlaneBackgroundColor(kDrawBackground);
  ulv::UlvDataSpace* space = ulv::UlvDataSpace::GetInstance();
  int status = 1;
  {
    ulv::UlvView view(window, false);
    plat::SetPaintHandler(window, [&view](ulv::HWND) {
      glViewport(0, 0, kDrawWidth, kDrawHeight);
      glClearColor(kDrawBackground[0], kDrawBackground[1], kDrawBackground[2], kDrawBackground[3]);
      glClearStencil(0);
      glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
      view.PreDraw();
      view.GetOpenGLDraw()->Draw();
    });
    ulv::UlvModelStatus* model = nullptr;
    double box[2][3];
    const int32_t opened = space->OpenModel(CString(path), {view.GetViewStatus()}, ulv::UlvOpenModelOption(), &model);
    if (opened != 0 || model == nullptr) {
      std::fprintf(stderr, "draw %s: the model does not open (%d)\n", path, static_cast<int>(opened));
    } else if (!ulv::UlvGetMMBox(model, box)) {
      std::fprintf(stderr, "draw %s: the model has no box\n", path);
    } else {
      const ulv::EBox scene(ulv::ECoord3(box[0][0], box[0][1], box[0][2]), ulv::ECoord3(box[1][0], box[1][1], box[1][2]));
      view.SetSceneBox(scene);
      view.UlvAutoScale(scene, 1.2);
      view.UlvRedrawWindow();
      // The rows top first, as the PNG holds them, and the pixels that are
      // not the background (the top-left corner's colour: the fitted model
      // leaves a margin, and the loading-progress strip runs along the
      // bottom).
      const std::vector<uint8_t> rgba = ulv::test::ReadPixelsRgba(0, 0, kDrawWidth, kDrawHeight);
      std::vector<uint32_t> pixels(static_cast<size_t>(kDrawWidth) * kDrawHeight);
      const uint32_t background = ulv::test::ReadPixel(0, kDrawHeight - 1);
      uint64_t drawn = 0;
      for (int y = 0; y < kDrawHeight; ++y) {
        for (int x = 0; x < kDrawWidth; ++x) {
          const uint8_t* p = &rgba[(static_cast<size_t>(y) * kDrawWidth + x) * 4];
          const uint32_t pixel = ulv::test::PackRgba(p[0], p[1], p[2], p[3]);
          pixels[static_cast<size_t>(kDrawHeight - 1 - y) * kDrawWidth + x] = pixel;
          if (pixel != background) ++drawn;
        }
      }
      const std::string encoded = ulv::test::EncodeRgbaPng(kDrawWidth, kDrawHeight, pixels);
      FILE* out = std::fopen(png, "wb");
      bool written = out != nullptr && !encoded.empty() &&
                     std::fwrite(encoded.data(), 1, encoded.size(), out) == encoded.size();
      if (out != nullptr && std::fclose(out) != 0) written = false;
      if (!written) {
        std::fprintf(stderr, "draw: %s cannot be written\n", png);
      } else {
        std::printf("drew %s: %d x %d pixels, %llu drawn; wrote %s\n", path, kDrawWidth, kDrawHeight,
                    static_cast<unsigned long long>(drawn), png);
        status = drawn != 0 ? 0 : 1;
        if (drawn == 0) std::fprintf(stderr, "draw %s: nothing was drawn\n", path);
      }
    }
    space->CloseAllModel();
  }
  plat::UnregisterWindow(window);
  return status;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc >= 2 && std::strcmp(argv[1], "version") == 0) {
    std::printf("ulv %s\n", ULV_VERSION_STRING);
    return 0;
  }
  if (argc >= 2 && std::strcmp(argv[1], "selfcheck") == 0) return RunSelfCheck();
  if (argc == 3 && std::strcmp(argv[1], "sample") == 0) return RunSample(argv[2]);
  if (argc == 3 && std::strcmp(argv[1], "dump") == 0) return RunDump(argv[2]);
  if (argc == 4 && std::strcmp(argv[1], "draw") == 0) return RunDraw(argv[2], argv[3]);
  std::fprintf(stderr, "usage: %s version|selfcheck|sample FILE|dump FILE|draw FILE OUT.png\n",
               argc > 0 ? argv[0] : "ulv_host");
  return 2;
}
