// The one place where damaged file data is reported.
//
// Every decoder that finds a byte image or file structure it cannot trust
// calls UlvReportCorruption where it finds it, naming the structure and the
// failed check ("block head", "header size below the least size"), then
// fails its operation. One function for every case means one breakpoint
// catches them all. Programming errors are debug asserts instead; this is
// only for bytes that came from a file.
#pragma once

#include <cstdint>
#include <string>

namespace ulv {

// Records one corruption: counts it, keeps the text "structure: reason" as
// the last report and writes the log line "corrupt data,structure: reason". Returns false, so a decoder can write
// `return UlvReportCorruption(...)`.
bool UlvReportCorruption(const char* structure, const char* reason);

// Reports made since the process started (or since the last reset).
uint64_t UlvGetCorruptionCount();
// "structure: reason" of the last report; empty when none.
std::string UlvGetLastCorruption();
// For tests: forgets the count and the last report.
void UlvResetCorruptionReports();

}  // namespace ulv
