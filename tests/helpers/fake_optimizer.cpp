// A stand-in optimiser for the launch tests: reports progress through the
// library's progress-file manager.
//
//   fake_optimizer <report file> <step>...
//
// First writes "progress_file <value of ULV_PROGRESS_FILE>" to the report
// file. Then runs the steps in order: "p<n>" sets the progress to n;
// "w<path>" waits (at most 30 s) until path exists; "m<path>" creates the
// file path (a marker for the test); "x<code>" exits with that
// code after the manager has been destroyed. Without an "x" step it exits 0.
//
//   fake_optimizer -i<saved file> [-u] [-o<final file>] [-a...] [-c...] [-e...]
//
// The optimiser's own command line, as a snapshot save launches it: writes
// "progress_file <value of ULV_PROGRESS_FILE>" and then "arg <word>" for each
// word after the program to <final file>.report (the saved file's name when
// there is no -o), sets the progress to 100 and exits 0.
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>

#include "storage/progress_file_manager.h"

namespace {

int RunAsOptimizer(int argc, char** argv) {
  std::string saved, final;
  for (int i = 1; i < argc; ++i) {
    const std::string word = argv[i];
    if (word.rfind("-i", 0) == 0) saved = word.substr(2);
    if (word.rfind("-o", 0) == 0) final = word.substr(2);
  }
  if (final.empty()) final = saved;
  if (final.empty()) return 102;
  if (FILE* out = std::fopen((final + ".report").c_str(), "w")) {
    const char* value = std::getenv("ULV_PROGRESS_FILE");
    std::fprintf(out, "progress_file %s\n", value ? value : "");
    for (int i = 1; i < argc; ++i) std::fprintf(out, "arg %s\n", argv[i]);
    std::fclose(out);
  }
  ulv::UlvExProcLibTetherwayUtil::UlvProgressFileManager manager;
  manager.SetProgress(100);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) return 100;
  if (argv[1][0] == '-') return RunAsOptimizer(argc, argv);
  if (FILE* out = std::fopen(argv[1], "w")) {
    const char* value = std::getenv("ULV_PROGRESS_FILE");
    std::fprintf(out, "progress_file %s\n", value ? value : "");
    std::fclose(out);
  }
  auto manager = std::make_unique<ulv::UlvExProcLibTetherwayUtil::UlvProgressFileManager>();
  for (int i = 2; i < argc; ++i) {
    std::string step = argv[i];
    if (step.empty()) continue;
    std::string arg = step.substr(1);
    switch (step[0]) {
      case 'p':
        manager->SetProgress(std::atoi(arg.c_str()));
        break;
      case 'w':
        for (int n = 0; n < 3000 && access(arg.c_str(), F_OK) != 0; ++n)
          std::this_thread::sleep_for(std::chrono::milliseconds(10));
        break;
      case 'm':
        if (FILE* marker = std::fopen(arg.c_str(), "w")) std::fclose(marker);
        break;
      case 'x':
        manager.reset();
        return std::atoi(arg.c_str());
      default:
        return 101;
    }
  }
  return 0;
}
