// A stand-in converter for the conversion tests.
//
//   fake_converter -i<input> -o<output> -c<configuration> -w<work folder>
//
// Appends to <work folder>/fake_converter_args.txt one line per argument
// (argv[0] included) and a line "cwd <current folder>". The input file tells
// it what to do: a line "exit <n>" sets the exit code (0 by default) and a
// line "output" makes it write a small output file first, a line "kill" ends
// it with SIGKILL.
#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

int main(int argc, char** argv) {
  std::string input, output, work;
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    if (a.rfind("-i", 0) == 0) input = a.substr(2);
    if (a.rfind("-o", 0) == 0) output = a.substr(2);
    if (a.rfind("-w", 0) == 0) work = a.substr(2);
  }
  if (!work.empty()) {
    std::ofstream log(work + "/fake_converter_args.txt", std::ios::app);
    for (int i = 0; i < argc; ++i) log << argv[i] << "\n";
    char cwd[4096];
    if (getcwd(cwd, sizeof cwd)) log << "cwd " << cwd << "\n";
  }
  int code = 0;
  bool writeOutput = false;
  std::ifstream in(input);
  for (std::string line; std::getline(in, line);) {
    if (line.rfind("exit ", 0) == 0) code = std::atoi(line.c_str() + 5);
    if (line == "output") writeOutput = true;
    if (line == "kill") raise(SIGKILL);
  }
  if (writeOutput && !output.empty()) std::ofstream(output, std::ios::binary) << "converted";
  return code;
}
