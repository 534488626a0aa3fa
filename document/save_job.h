// SaveJob: one registered save of models of a snapshot into new container
// files (UlvDataSpace::BeginSaveCurSnapShot), and the optimiser command line
// run on each saved file.
//
// Ownership: the data space owns its jobs. A job names the models by their
// snapshot copies, which the snapshot owns; the data space finishes or
// removes every job of a snapshot before it deletes the snapshot, so a job
// never outlives the copies it names.
#pragma once

#include <map>

#include "platform/cstring.h"
#include "storage/command_line.h"

namespace ulv {

class UlvModelStatus;

class SaveJob {
 public:
  // The path each snapshot copy is saved to (with temporary names, the
  // target followed by ".tmp"), in copy-address order.
  std::map<UlvModelStatus*, CString> m_mapSaveFileName;
  // The optimiser is told the host executable and its configuration file.
  bool m_bOptimizeWithModule = false;
  // The save goes to a ".tmp" name; the optimiser writes the final file.
  bool m_bUseTmpFileName = false;
  // The listeners are not told of the optimisers started.
  bool m_bNoNotify = false;

  // The file the optimiser is to leave: path itself, or with temporary names
  // path without its ".tmp".
  CString GetFinalFileName(const CString& path) const;
  // The optimiser's command line for the saved file path of a model whose
  // own file is modelFile, every option followed by a blank:
  //   "<optimizer>" -i"<path>"
  //   with temporary names:      -u -o"<final name>"
  //   with optimise-with-module: -a"<host executable>", and -c"<config.txt>"
  //                              when the host's folder holds one
  //   for an attached container: -e"<modelFile>"
  UlvCommandLine MakeOptimizerCommandLine(const CString& optimizer, const CString& path,
                                          const CString& modelFile) const;
};

}  // namespace ulv
