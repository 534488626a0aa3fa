// The process-wide store of localised user-interface texts.
//
// Texts live in UTF-8 string-table files, <folder>/<file>.utf8, one per
// component; a lookup names the file, the section and the key, and gets the
// value in the current language, else in the default language, else nothing
// ("Cannot find string"). Each file is read on its first lookup and kept; a
// file that is missing or unreadable is remembered as empty and not looked
// for again until the folder or a language changes.
//
// File syntax (read line by line, LF or CRLF, a leading byte-order mark
// skipped; trailing white space of each line is dropped first):
//
//   ; comment        a line starting with ';' or '/' (or an empty line)
//   [Section]        the name up to the first ']', not trimmed; a '[' line
//                    without ']' mutes key lines until the next section
//   Key_TAG = value  split at the first '='; the left part (trimmed) at its
//                    last '_' into key and language tag; the value trimmed
//
// A line of the default language stores its value only when the key is not
// yet in the section (the first such line wins); otherwise a line of the
// current language stores it, replacing any earlier one; other tags are
// ignored. So the current language wins whatever the order of the lines.
// Tags compare with CollateNoCase; file, section and key names compare with
// CompareNoCase, so all of them are found in any letter case (the file's
// name too: when the exact name is missing, a name in the folder that
// differs only in letter case is used).
//
// Escapes in a value: \\ backslash, \n line feed, \r carriage return, \t tab,
// \0 ends the value, a backslash before any other character gives that
// character, and a backslash ending the line is dropped. Names and values
// are converted from UTF-8 to the ANSI code page (ill-formed bytes become
// U+FFFD, then whatever the code page makes of it).
//
// Built-in tables: the host ships seven tables as resources of type
// "RT_RCDATA" named after the file with "_utf8" in place of ".utf8". Once per
// process, when the work folder is set, they are written into its "string"
// folder (made with mode 0700), whichever folder is being set: each created
// exclusively with mode 0600, never over an existing name (a file or a link),
// and deleted again when the write fails or falls short. While the work
// folder is unset nothing is written and the default folder is empty, which
// finds nothing.
//
// Nothing is locked: the instance is made once (thread-safe), everything
// else is for the host's thread.
#pragma once

#include <map>

#include "platform/cstring.h"
#include "platform/export.h"

namespace ulv {

class ULV_API UlvStringPool {
 public:
  // Orders names as the lookups compare them: CompareNoCase.
  struct NoCaseLess {
    bool operator()(const CString& a, const CString& b) const { return a.CompareNoCase(b) < 0; }
  };
  using KeyToString = std::map<CString, CString, NoCaseLess>;
  using SectionToKeyToString = std::map<CString, KeyToString, NoCaseLess>;

  // ".utf8", the extension of string-table files.
  static const CString c_csStringPoolExtension;

  UlvStringPool(const UlvStringPool& other);
  // Copies the three settings, and the cache when other is another object.
  UlvStringPool& operator=(const UlvStringPool& other);
  virtual ~UlvStringPool();

  // The value, or "Cannot find string".
  static CString GetString(const CString& file, const CString& section, const CString& key);
  // True and out = the value; false with out unchanged.
  static bool GetString(const CString& file, const CString& section, const CString& key, CString& out);

  // Set the folder of the table files and the two languages. The folder's
  // separators, of either kind, become the platform's and trailing ones go
  // (a lone root separator stays). Any change, compared without letter case,
  // empties the cache.
  static void Initialize(const CString& folder, const CString& language, const CString& defaultLanguage);
  static void SetStringPoolPath(const CString& folder);
  static void SetLanguage(const CString& language);
  static void SetDefaultLanguage(const CString& defaultLanguage);

 private:
  // The default set-up: the work folder's "string" folder (empty while the
  // work folder is unset), "ENG" and "ENG".
  UlvStringPool();

  static UlvStringPool& GetInstance();
  void InitializeImpl(const CString& folder, const CString& language, const CString& defaultLanguage);
  // Enters the file into the cache (empty when it cannot be read) and
  // returns its entry.
  SectionToKeyToString& LoadFile(const CString& file);
  SectionToKeyToString& GetSectionToKeyToStringMap(const CString& file);
  KeyToString& GetKeyToStringMap(const CString& file, const CString& section);
  bool GetStringImpl(const CString& file, const CString& section, const CString& key, CString& out);

  CString m_csFolder;
  CString m_csLanguage;
  CString m_csDefaultLanguage;
  std::map<CString, SectionToKeyToString, NoCaseLess> m_cache;
};

// The folder as the pool stores it: both separators turned into the
// platform's, trailing ones removed (a lone root separator stays).
CString NormalizeStringPoolFolder(const CString& folder);

}  // namespace ulv
