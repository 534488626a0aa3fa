/*
 * Builds a command line in two forms side by side, as quoted text and as a word list whose first
 * entry is the program.
 */
#include "storage/command_line.h"

namespace ulv {

UlvCommandLine::UlvCommandLine(const CString& program) : m_csText("\"" + program + "\"") {
  m_vWords.push_back(program);
}

void UlvCommandLine::AppendQuoted(const char* option, const CString& value) {
  m_csText += option;
  m_csText += "\"" + value + "\"";
  m_vWords.push_back(option + value);
}

void UlvCommandLine::AppendWord(const char* option) {
  m_csText += option;
  m_vWords.push_back(option);
}

}  // namespace ulv
