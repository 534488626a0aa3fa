/*
 * Keeps one process-wide record of corruption reports, a count and the latest text, and sends each
 * report to the log as well.
 */
#include "foundation/corruption.h"

#include "foundation/log.h"
#include "platform/cstring.h"

namespace ulv {
namespace {

struct CorruptionReports {
  uint64_t count = 0;
  std::string last;
};

// Built on first use, so a report made during another file's static initialisation still finds it
// constructed.
CorruptionReports& Reports() {
  static CorruptionReports s_reports;
  return s_reports;
}

}  // namespace

bool UlvReportCorruption(const char* structure, const char* reason) {
  CorruptionReports& reports = Reports();
  ++reports.count;
  // Null arguments become empty text: "block head" with a null reason gives "block head: ".
  reports.last.assign(structure ? structure : "");
  reports.last.append(": ");
  reports.last.append(reason ? reason : "");
  CString line;
  line.Format("corrupt data,%s", reports.last.c_str());
  WriteLogLine(line);
  return false;
}

uint64_t UlvGetCorruptionCount() { return Reports().count; }

std::string UlvGetLastCorruption() { return Reports().last; }

void UlvResetCorruptionReports() { Reports() = CorruptionReports{}; }

}  // namespace ulv
