// Every document test process works in a private temporary work folder.
#include "tests/support/work_folder_environment.h"

namespace {

[[maybe_unused]] ::testing::Environment* const g_pEnvironment = ulv::test::RegisterWorkFolderEnvironment();

}  // namespace
