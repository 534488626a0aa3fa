// A private temporary folder for one test: created under /tmp with mkdtemp,
// removed with everything in it (read-only entries included, links never
// followed) when the object goes.
#pragma once

#include <string>

namespace ulv::test {

class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::string& path() const { return m_path; }
  // path() + "/" + name.
  std::string File(const std::string& name) const { return m_path + "/" + name; }

 private:
  std::string m_path;
};

// Writes bytes to a new file (replacing one); false on failure.
bool WriteTextFile(const std::string& path, const std::string& bytes);
// The whole file, or an empty string when it cannot be read.
std::string ReadTextFile(const std::string& path);

}  // namespace ulv::test
