// Every out-of-core test process works in a private temporary work folder:
// the log lines of damaged images and the work containers of new managers go
// there, never into the build tree. The running product may read the
// containers it writes.
#include <gtest/gtest.h>

#include <memory>

#include "foundation/folders.h"
#include "foundation/log.h"
#include "outofcore/out_of_core_manager.h"
#include "platform/cstring.h"
#include "storage/file_version_info.h"
#include "tests/support/temp_dir.h"

namespace ulv {
namespace {

class WorkFolderEnvironment : public ::testing::Environment {
 public:
  void SetUp() override {
    m_dir = std::make_unique<test::TempDir>();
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
  std::unique_ptr<test::TempDir> m_dir;
};

[[maybe_unused]] ::testing::Environment* const g_pEnvironment =
    ::testing::AddGlobalTestEnvironment(new WorkFolderEnvironment);

}  // namespace
}  // namespace ulv
