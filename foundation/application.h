// The library's application object and its load-time start-up.
//
// Loading the library constructs the application object and then runs its
// initialisation, before the host can call anything. Nothing else happens at
// load: the process globals (the work-folder state, the cached names, the
// counters) are empty or zero until first used, so no folder or file exists
// until the host calls something that needs one. They live as long as the
// process and are destroyed in reverse order at unload.
#pragma once

namespace ulv {

class UlvApp {
 public:
  // The framework's per-process initialisation; there is nothing of the
  // library's own to do. Always true.
  bool InitInstance();
};

}  // namespace ulv
