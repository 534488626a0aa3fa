// The converter run: turns a model file of another format into the work
// container (<work>/work<pid>.ulv) with the converter beside the host.
#pragma once

#include "platform/cstring.h"
#include "platform/export.h"

namespace ulv {

// Runs the converter on inputPath and waits for it, without a time limit:
//
//   "<converter>" -i"<input>" -o"<work container>" -c"<config.txt>" -w"<work folder>"
//
// (each value is one word of the program's arguments; the program starts
// hidden in the app folder with this process's environment). The work
// container is deleted first. Results:
//   0  the converter exited with 0 and the work container exists
//   10 waiting for it failed
//   20 it ended without an exit code (a signal ended it)
//   30 it exited with a non-zero code
//   40 it could not be started
//   50 it exited with 0 but wrote no work container
ULV_API long UlvConvertToUlv(CString inputPath);

}  // namespace ulv
