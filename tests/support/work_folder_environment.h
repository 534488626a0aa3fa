// A test environment that keeps a test process's files in a private
// temporary folder, which is also the library's work folder (new work
// containers of managers go there too), and sets the container version
// information that models need to open. It never touches the data space, so
// a test may make that later, in a child process of its own. Register it
// once per test program with RegisterWorkFolderEnvironment.
#pragma once

#include <gtest/gtest.h>

#include <memory>

#include "foundation/folders.h"
#include "foundation/log.h"
#include "outofcore/out_of_core_manager.h"
#include "platform/cstring.h"
#include "storage/file_version_info.h"
#include "tests/support/temp_dir.h"

namespace ulv::test {

class WorkFolderEnvironment : public ::testing::Environment {
 public:
  void SetUp() override {
    m_dir = std::make_unique<TempDir>();
    const CString work(m_dir->File("work").c_str());
    ASSERT_TRUE(UlvSetWork(work));
    UlvOutOfCoreManager::SetOutOfCoreFileBase(UlvGetWorkUlvPath());
    UlvFileVersionInfo::SetProductId(0);
    UlvFileVersionInfo::SetReleaseVersion(1);
    UlvFileVersionInfo::SetReleaseVersionCheckFunc(nullptr);
  }
  void TearDown() override {
    UlvClearLog();
    m_dir.reset();
  }

 private:
  std::unique_ptr<TempDir> m_dir;
};

inline ::testing::Environment* RegisterWorkFolderEnvironment() {
  return ::testing::AddGlobalTestEnvironment(new WorkFolderEnvironment);
}

}  // namespace ulv::test
