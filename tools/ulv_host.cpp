// Sample host: drives the library the way a viewer application would.
//   ulv_host version      prints the library's version
//   ulv_host selfcheck    exercises the platform layer
#include <cstdio>
#include <cstring>

#include "platform/clock.h"
#include "platform/cstring.h"

namespace {

int SelfCheck() {
  int failures = 0;
  auto check = [&](bool ok, const char* what) {
    std::printf("%-40s %s\n", what, ok ? "ok" : "FAILED");
    if (!ok) ++failures;
  };
  ulv::CString s;
  s.Format("%s-%04d", "KES", 7);
  check(s == "KES-0007", "string formatting");
  uint32_t t0 = ulv::plat::GetTickMs();
  ulv::plat::SleepMs(5);
  check(ulv::plat::GetTickMs() - t0 >= 5, "millisecond clock");
  std::printf("%d failure(s)\n", failures);
  return failures == 0 ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc >= 2 && std::strcmp(argv[1], "version") == 0) {
    std::printf("ulv %s\n", ULV_VERSION_STRING);
    return 0;
  }
  if (argc >= 2 && std::strcmp(argv[1], "selfcheck") == 0) return SelfCheck();
  std::fprintf(stderr, "usage: %s version|selfcheck\n", argc > 0 ? argv[0] : "ulv_host");
  return 2;
}
