#include "foundation/application.h"

namespace ulv {

namespace {

UlvApp g_theApp;

// Runs the application's initialisation once the object exists, as the
// framework does when the library is loaded.
struct AppStartup {
  AppStartup() { g_theApp.InitInstance(); }
};
AppStartup g_startup;

}  // namespace

bool UlvApp::InitInstance() { return true; }

}  // namespace ulv
