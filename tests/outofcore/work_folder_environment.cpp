// Every out-of-core test process works in a private temporary work folder:
// the log lines of damaged images and the work containers of new managers go
// there, never into the build tree. The running product may read the
// containers it writes.
#include "tests/support/work_folder_environment.h"

namespace {

[[maybe_unused]] ::testing::Environment* const g_pEnvironment = ulv::test::RegisterWorkFolderEnvironment();

}  // namespace
