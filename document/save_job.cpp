/*
 * Works out the final file name of a save and builds the optimiser's command line in a fixed order
 * of options, where the job's flags and two file tests decide what goes in.
 */
#include "document/save_job.h"

#include "document/data_space.h"
#include "foundation/folders.h"
#include "storage/file.h"

namespace ulv {

CString SaveJob::GetFinalFileName(const CString& path) const {
  if (!m_bUseTmpFileName) return path;
  // The extension is cut by length, without comparing its text: "part.ulv.tmp" has 12 characters,
  // less 4 leaves "part.ulv". A path shorter than the extension gives an empty name.
  const int length = path.GetLength() - UlvDataSpace::GetTmpFileNameExt().GetLength();
  return path.Left(length > 0 ? length : 0);
}

UlvCommandLine SaveJob::MakeOptimizerCommandLine(const CString& optimizer, const CString& path,
                                                 const CString& modelFile) const {
  UlvCommandLine line(optimizer);
  line.AppendText(" ");
  line.AppendQuoted("-i", path);
  line.AppendText(" ");
  if (m_bUseTmpFileName) {
    line.AppendWord("-u");
    line.AppendText(" ");
    line.AppendQuoted("-o", GetFinalFileName(path));
    line.AppendText(" ");
  }
  if (m_bOptimizeWithModule) {
    line.AppendQuoted("-a", UlvGetModulePathName());
    line.AppendText(" ");
    const CString config = UlvGetConfigPathName();
    if (UlvIsFileExist(config)) {
      line.AppendQuoted("-c", config);
      line.AppendText(" ");
    }
  }
  if (UlvFile::IsAttachedUlv(modelFile, nullptr)) {
    line.AppendQuoted("-e", modelFile);
    line.AppendText(" ");
  }
  return line;
}

}  // namespace ulv
