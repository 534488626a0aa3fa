/*
 * Both classes open a named file through a platform handle, pass the handle to a UlvWinMappedFile
 * factory, and keep the resulting shared pointer beside a length recorded on creation. Until
 * creation has succeeded, reads give 0 bytes and writes do nothing. An owner's write first goes
 * through PrepareWrite, which can raise the recorded length; the reader's length stays fixed and
 * bounds what it reads.
 */
#include "storage/win_tmp_share_file.h"

#include "foundation/system_info.h"
#include "platform/file.h"
#include "storage/win_file.h"

namespace ulv {

namespace {
constexpr uint64_t kDefaultOwnerSize = 65536;
}  // namespace

UlvWinTmpShareFileOwner::~UlvWinTmpShareFileOwner() = default;

bool UlvWinTmpShareFileOwner::CreateOwner(const CString& name, uint64_t size) {
  if (name.IsEmpty()) return false;
  plat::FileHandle file;
  if (!file.Open(name, plat::Access::ReadWrite, plat::Share::ReadWrite, plat::Disposition::CreateAlways,
                 plat::kOpenRandomAccess | plat::kOpenDeleteOnClose | plat::kOpenTemporary |
                     plat::kOpenPrivate))
    return false;
  // Release gives up the handle, so the local FileHandle no longer closes it on return. Neither
  // read-only nor cached, the file gets its writes directly, where readers can see them.
  UlvSharedPtr<IWritableFile> mapped = UlvWinMappedFile::CreateWritableFile(file.Release(), false, false);
  if (!mapped) return false;
  mapped->PrepareFileMapping(size == 0 ? kDefaultOwnerSize : size);
  m_iSize = mapped->GetLength();
  m_pFile = mapped;
  return true;
}

void UlvWinTmpShareFileOwner::PrepareWrite(uint64_t needed) {
  if (!IsValid() || m_iSize >= needed) return;
  // From 65536 with 200000 needed, the loop goes through 131072 to 262144.
  uint64_t size = m_iSize == 0 ? UlvGetAllocationGranularity() : m_iSize;
  while (size < needed) size = size > UINT64_MAX / 2 ? needed : size * 2;
  m_pFile->PrepareFileMapping(size);
  m_iSize = size;
}

void UlvWinTmpShareFileOwner::Write(uint64_t position, const void* data, uint64_t length) {
  // Refusing the range here keeps position + length from wrapping to a small number that
  // PrepareWrite would take as already covered.
  if (!IsValid() || length > UINT64_MAX - position) return;
  PrepareWrite(position + length);
  m_pFile->Write(position, data, length);
}

uint64_t UlvWinTmpShareFileOwner::Read(uint64_t position, void* buffer, uint64_t length) {
  return IsValid() ? m_pFile->Read(position, buffer, length) : 0;
}

void UlvWinTmpShareFileOwner::Flush() {
  if (IsValid()) m_pFile->Flush();
}

void UlvWinTmpShareFileOwner::DeleteFileA() { m_pFile = UlvSharedPtr<IWritableFile>(); }

UlvWinTmpShareFileReader::~UlvWinTmpShareFileReader() = default;

bool UlvWinTmpShareFileReader::CreateReader(const CString& name) {
  if (name.IsEmpty()) return false;
  plat::FileHandle file;
  if (!file.Open(name, plat::Access::Read, plat::Share::ReadWrite, plat::Disposition::OpenExisting,
                 plat::kOpenRandomAccess | plat::kOpenTemporary))
    return false;
  UlvSharedPtr<IReadableFile> mapped = UlvWinMappedFile::CreateReadableFile(file.Release(), false);
  if (!mapped) return false;
  m_iSize = mapped->GetLength();
  mapped->PrepareFileMapping(m_iSize);
  m_pFile = mapped;
  return true;
}

uint64_t UlvWinTmpShareFileReader::Read(uint64_t position, void* buffer, uint64_t length) {
  if (!IsValid() || position >= m_iSize) return 0;
  // Since position is below m_iSize, the subtraction cannot wrap: size 100, position 90 and length
  // 20 read 10 bytes.
  return m_pFile->Read(position, buffer, length < m_iSize - position ? length : m_iSize - position);
}

void UlvWinTmpShareFileReader::DeleteFileA() { m_pFile = UlvSharedPtr<IReadableFile>(); }

}  // namespace ulv
