// Reports how it was started, for the process-launch tests.
//
//   spawn_probe <report file> [exit code | "signal" | "wait" <release file>] [more words...]
//
// Writes to the report file, one item per line: "arg <word>" for every
// argument (argv[0] included), "cwd <folder>", "env <NAME=value>" for every
// variable whose name starts with ULV_, "fd <n>" for every open descriptor,
// "blocked <n>" for every blocked signal and "ignored <n>" for every ignored
// one. Then exits with the given code (0 by default), ends itself with
// SIGKILL for "signal", or waits (at most 30 s) for the release file.
#include <dirent.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

extern char** environ;

int main(int argc, char** argv) {
  if (argc < 2) return 100;
  FILE* out = std::fopen(argv[1], "w");
  if (!out) return 101;
  for (int i = 0; i < argc; ++i) std::fprintf(out, "arg %s\n", argv[i]);
  char cwd[4096];
  if (getcwd(cwd, sizeof cwd)) std::fprintf(out, "cwd %s\n", cwd);
  for (char** e = environ; *e; ++e)
    if (std::strncmp(*e, "ULV_", 4) == 0) std::fprintf(out, "env %s\n", *e);
  int own = fileno(out);
  if (DIR* d = opendir("/proc/self/fd")) {
    int listing = dirfd(d);
    while (dirent* ent = readdir(d)) {
      if (ent->d_name[0] == '.') continue;
      int fd = std::atoi(ent->d_name);
      if (fd != own && fd != listing) std::fprintf(out, "fd %d\n", fd);
    }
    closedir(d);
  }
  sigset_t mask;
  sigprocmask(SIG_BLOCK, nullptr, &mask);
  for (int s = 1; s < NSIG; ++s) {
    if (sigismember(&mask, s) == 1) std::fprintf(out, "blocked %d\n", s);
    struct sigaction sa;
    if (sigaction(s, nullptr, &sa) == 0 && sa.sa_handler == SIG_IGN)
      std::fprintf(out, "ignored %d\n", s);
  }
  std::fclose(out);

  if (argc < 3) return 0;
  std::string mode = argv[2];
  if (mode == "signal") raise(SIGKILL);
  if (mode == "wait" && argc > 3) {
    for (int i = 0; i < 3000; ++i) {
      if (access(argv[3], F_OK) == 0) return 0;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return 102;
  }
  return std::atoi(argv[2]);
}
