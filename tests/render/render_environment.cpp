// Every render test process works in a private temporary work folder, where
// the models of the overlay's tests are written and opened.
#include "tests/support/work_folder_environment.h"

namespace {

[[maybe_unused]] ::testing::Environment* const g_pEnvironment = ulv::test::RegisterWorkFolderEnvironment();

}  // namespace
