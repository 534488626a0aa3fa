// Sample host: drives the library the way a viewer application would.
//   ulv_host version      prints the library's version
//   ulv_host selfcheck    exercises the platform layer through the shared library
//   ulv_host sample FILE  writes the sample model (a unit cube placed three
//                         times on a ground square, a PMI label, its assembly
//                         tree and permanent ids) as a new container at FILE
//   ulv_host dump FILE    opens the container at FILE read-only and prints its
//                         record dump, every block reached from its model and,
//                         by type, the records not reached
#include <unistd.h>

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
#include "foundation/folders.h"
#include "outofcore/out_of_core_manager.h"
#include "storage/file_version_info.h"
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

}  // namespace

int main(int argc, char** argv) {
  if (argc >= 2 && std::strcmp(argv[1], "version") == 0) {
    std::printf("ulv %s\n", ULV_VERSION_STRING);
    return 0;
  }
  if (argc >= 2 && std::strcmp(argv[1], "selfcheck") == 0) return RunSelfCheck();
  if (argc == 3 && std::strcmp(argv[1], "sample") == 0) return RunSample(argv[2]);
  if (argc == 3 && std::strcmp(argv[1], "dump") == 0) return RunDump(argv[2]);
  std::fprintf(stderr, "usage: %s version|selfcheck|sample FILE|dump FILE\n", argc > 0 ? argv[0] : "ulv_host");
  return 2;
}
