// A temporary folder for benchmarks that write and open models: made under
// /tmp, set as the library's work folder and out-of-core file base, with the
// file version info that lets their containers pass the header check;
// removed (with everything in it) when the object dies, so it must outlive
// the models opened from it.
#pragma once

#include <stdlib.h>

#include <filesystem>
#include <string>
#include <system_error>

#include "foundation/folders.h"
#include "outofcore/out_of_core_manager.h"
#include "platform/cstring.h"
#include "storage/file_version_info.h"

namespace ulv::bench {

class BenchWorkFolder {
 public:
  // prefix: the folder's name before its unique suffix.
  explicit BenchWorkFolder(const std::string& prefix) {
    std::string name = "/tmp/" + prefix + "-XXXXXX";
    m_path = mkdtemp(name.data()) != nullptr ? name : "/tmp";
    UlvSetWork(CString((m_path + "/work").c_str()));
    UlvOutOfCoreManager::SetOutOfCoreFileBase(UlvGetWorkUlvPath());
    UlvFileVersionInfo::SetProductId(0);
    UlvFileVersionInfo::SetReleaseVersion(1);
    UlvFileVersionInfo::SetReleaseVersionCheckFunc(nullptr);
  }
  ~BenchWorkFolder() {
    if (m_path == "/tmp") return;
    std::error_code ignored;
    std::filesystem::remove_all(m_path, ignored);
  }
  BenchWorkFolder(const BenchWorkFolder&) = delete;
  BenchWorkFolder& operator=(const BenchWorkFolder&) = delete;

  // A path inside the folder.
  std::string File(const std::string& name) const { return m_path + "/" + name; }

 private:
  std::string m_path;
};

}  // namespace ulv::bench
