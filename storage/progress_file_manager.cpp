#include "storage/progress_file_manager.h"

#include <cstdlib>
#include <vector>

#include "platform/clock.h"

namespace ulv::UlvExProcLibTetherwayUtil {

namespace {

constexpr const char* kProgressVariable = "ULV_PROGRESS_FILE";
constexpr int kDeleteAttempts = 100;
constexpr uint32_t kDeleteRetryMs = 10;

// Files that keep a progress file's name taken until the process ends.
std::vector<plat::FileHandle>& NameHolders() {
  static std::vector<plat::FileHandle> s_holders;
  return s_holders;
}

}  // namespace

UlvProgressFileManager::UlvProgressFileManager() {
  // Read once, on the program's own thread, before it starts any other.
  if (const char* value = std::getenv(kProgressVariable)) m_csPath = value;
  if (!m_csPath.IsEmpty()) OpenForReading();
}

void UlvProgressFileManager::OpenForReading() {
  if (!m_file.Open(m_csPath, plat::Access::Read, plat::Share::Read, plat::Disposition::OpenExisting,
                   plat::kOpenRandomAccess | plat::kOpenTemporary))
    return;
  if (m_file.GetSize() != 1) m_file.Close();  // not a progress file
}

void UlvProgressFileManager::SetProgress(int value) {
  if (value == m_lastValue || !m_file.IsOpen()) return;
  m_file.Close();
  plat::FileHandle writer;
  // Never creates the file: only an existing one-byte file is rewritten.
  if (!writer.Open(m_csPath, plat::Access::ReadWrite, plat::Share::None,
                   plat::Disposition::OpenExisting, plat::kOpenRandomAccess) ||
      writer.GetSize() != 1)
    return;
  const uint8_t byte = static_cast<uint8_t>(value & 0xFF);
  if (writer.WriteAt(0, &byte, 1) == 1) m_lastValue = byte;
  writer.Close();
  OpenForReading();
}

UlvProgressFileManager::~UlvProgressFileManager() {
  if (!m_file.IsOpen()) return;
  m_file.Close();
  for (int i = 0; i < kDeleteAttempts && plat::PathExists(m_csPath); ++i) {
    if (plat::DeleteFile(m_csPath)) break;
    plat::SleepMs(kDeleteRetryMs);
  }
  if (plat::PathExists(m_csPath)) return;
  plat::FileHandle holder;
  if (holder.Open(m_csPath, plat::Access::ReadWrite, plat::Share::ReadWrite,
                  plat::Disposition::CreateAlways,
                  plat::kOpenRandomAccess | plat::kOpenDeleteOnClose | plat::kOpenTemporary |
                      plat::kOpenPrivate))
    NameHolders().push_back(std::move(holder));
}

}  // namespace ulv::UlvExProcLibTetherwayUtil
