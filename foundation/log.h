// The diagnostic log: one plain-text file per process in the work folder,
//
//   <work>/UlvLog<pid>.txt
//
// opened (created afresh) on the first line written, one line per call:
//
//   "%7.3lf,%s\n"   seconds since the first line of the process, message
//
// The two public writers compose the message as "%ld,%s" (the number as a
// signed 32-bit value: 4294967295 prints as -1) or "%.4lf,%s". Nothing is
// ever reported: while the file cannot be created every line is dropped, and
// the next line tries again. The file is created without following a
// symbolic link. The time origin is taken once per process, at the first
// line, and survives UlvClearLog. Default message boxes (platform/message.h)
// are written to the log as lines of their own, from library start-up on;
// the file still appears only when the first line is written.
#pragma once

#include <cstdint>
#include <cstdio>

#include "platform/cstring.h"
#include "platform/export.h"

namespace ulv {

// Writes the line of "%ld,%s" of n and text.
ULV_API void UlvWriteLog(uint32_t n, const CString& text);
// Writes the line of "%.4lf,%s" of x and text.
ULV_API void UlvWriteLog2(double x, const CString& text);
// Writes one line with message as it stands.
ULV_API void WriteLogLine(const CString& message);
// Closes the log and deletes its file; nothing when it is not open. The next
// line creates the file again, with the same time origin.
ULV_API void UlvClearLog();

// The open log file, opening it first when needed; null when it cannot be
// created. The handle stays the log's: callers never close it.
FILE* OpenLogFile();
// The log file's path once it has been opened, else empty.
CString GetLogFilePath();

}  // namespace ulv
