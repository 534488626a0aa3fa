// A command line built twice over: the Windows text (program and values in
// quotation marks), which launch records keep and logs show, and the words
// actually passed to the program, the same words without the quoting. Built
// this way a value is always exactly one word, whatever characters it holds.
#pragma once

#include <vector>

#include "platform/cstring.h"

namespace ulv {

class UlvCommandLine {
 public:
  // Text: the program in quotation marks. Words: the program.
  explicit UlvCommandLine(const CString& program);

  // Text only (the blanks between options).
  void AppendText(const char* text) { m_csText += text; }
  // Text: option, then value in quotation marks. Word: option + value.
  void AppendQuoted(const char* option, const CString& value);
  // Text and word: option as it stands.
  void AppendWord(const char* option);

  const CString& GetText() const { return m_csText; }
  const std::vector<CString>& GetWords() const { return m_vWords; }

 private:
  CString m_csText;
  std::vector<CString> m_vWords;
};

}  // namespace ulv
