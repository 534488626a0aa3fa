/*
 * Runs the converter as a child process and succeeds only when it exits with 0 and has left a work
 * container behind.
 */
#include "storage/convert_to_ulv.h"

#include "foundation/folders.h"
#include "platform/file.h"
#include "platform/spawn.h"
#include "storage/command_line.h"

namespace ulv {

namespace {
constexpr uint32_t kWaitStepMs = 1000;
}  // namespace

long UlvConvertToUlv(CString inputPath) {
  const CString output = UlvGetWorkUlvPathName();
  // With the old container gone, the existence test at the end can only find one written after
  // this point.
  plat::DeleteFile(output);
  SetWorkFolderImpl("");

  UlvCommandLine line(GetConverterPathName());
  line.AppendText(" ");
  line.AppendQuoted("-i", inputPath);
  line.AppendText(" ");
  line.AppendQuoted("-o", output);
  line.AppendText(" ");
  line.AppendQuoted("-c", UlvGetConfigPathName());
  line.AppendText(" ");
  line.AppendQuoted("-w", UlvGetWorkUlvPath());

  plat::SpawnRequest request;
  request.program = line.GetWords().front();
  request.arguments = line.GetWords();
  request.workingFolder = GetAppFolder();
  plat::ChildProcess child;
  if (child.Start(request) != 0) return 40;
  plat::WaitResult waited;
  // Timeout only means that one step of 1000 ms has passed, so the loop waits on.
  while ((waited = child.Wait(kWaitStepMs)) == plat::WaitResult::Timeout) {
  }
  if (waited == plat::WaitResult::Failed) return 10;
  uint32_t code = 0;
  if (!child.GetExitCode(code)) return 20;
  if (code != 0) return 30;
  return UlvIsFileExist(output) ? 0 : 50;
}

}  // namespace ulv
