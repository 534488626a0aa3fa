/*
 * Creates a uniquely named folder under /tmp and tears it down in two nftw walks, with whole-file
 * binary read and write helpers alongside.
 */
#include "tests/support/temp_dir.h"

#include <ftw.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <stdexcept>

namespace ulv::test {

namespace {

int MakeWritable(const char* path, const struct stat* st, int type, struct FTW*) {
  // Existing mode bits stay and owner access is added: 0500 becomes 0700.
  if (type == FTW_D || type == FTW_DNR) chmod(path, (st->st_mode & 07777) | S_IRWXU);
  return 0;
}

int RemoveEntry(const char* path, const struct stat*, int type, struct FTW*) {
  if (type == FTW_DP || type == FTW_DNR || type == FTW_D) {
    rmdir(path);
  } else {
    unlink(path);
  }
  // Zero keeps nftw walking, so an entry that cannot be removed does not stop the rest.
  return 0;
}

}  // namespace

TempDir::TempDir() {
  char tmpl[] = "/tmp/ulv-test-XXXXXX";
  if (!mkdtemp(tmpl)) throw std::runtime_error("mkdtemp failed");
  // mkdtemp has replaced the X's in tmpl by now.
  m_path = tmpl;
}

TempDir::~TempDir() {
  // Folders first get their owner bits back so their entries can go.
  nftw(m_path.c_str(), MakeWritable, 16, FTW_PHYS);
  // FTW_DEPTH reports a folder after its entries, as rmdir needs it empty.
  nftw(m_path.c_str(), RemoveEntry, 16, FTW_PHYS | FTW_DEPTH);
}

bool WriteTextFile(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  return static_cast<bool>(out);
}

std::string ReadTextFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

}  // namespace ulv::test
