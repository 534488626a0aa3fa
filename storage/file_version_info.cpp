/*
 * Keeps three process-wide values, each stored at most once through SetOnce, and answers
 * compatibility questions from them. The flags beside the values record that a setter has run,
 * which the values cannot show because 0 and null are legal settings. The two readability queries
 * do not consult those flags, so they also answer before setup is complete.
 */
#include "storage/file_version_info.h"

namespace ulv {

uint32_t UlvFileVersionInfo::s_iProductId = 0;
uint32_t UlvFileVersionInfo::s_iReleaseVersion = 0;
UlvFileVersionInfo::ReleaseVersionCheckFunc UlvFileVersionInfo::s_pfnReleaseVersionCheck = nullptr;
bool UlvFileVersionInfo::s_bProductIdInitialized = false;
bool UlvFileVersionInfo::s_bReleaseVersionInitialized = false;
bool UlvFileVersionInfo::s_bReleaseVersionCheckFuncInitialized = false;

namespace {

// Stores value into slot the first time only.
template <class T>
bool SetOnce(T& slot, bool& initialized, T value) {
  if (initialized) return false;
  slot = value;
  initialized = true;
  return true;
}

}  // namespace

bool UlvFileVersionInfo::SetProductId(uint32_t productId) {
  return SetOnce(s_iProductId, s_bProductIdInitialized, productId);
}

bool UlvFileVersionInfo::SetReleaseVersion(uint32_t releaseVersion) {
  return SetOnce(s_iReleaseVersion, s_bReleaseVersionInitialized, releaseVersion);
}

bool UlvFileVersionInfo::SetReleaseVersionCheckFunc(ReleaseVersionCheckFunc check) {
  return SetOnce(s_pfnReleaseVersionCheck, s_bReleaseVersionCheckFuncInitialized, check);
}

bool UlvFileVersionInfo::IsInitialized() {
  return s_bProductIdInitialized && s_bReleaseVersionInitialized && s_bReleaseVersionCheckFuncInitialized;
}

bool UlvFileVersionInfo::IsReadableVersion(uint32_t releaseVersion) {
  return s_pfnReleaseVersionCheck ? s_pfnReleaseVersionCheck(releaseVersion) : true;
}

bool UlvFileVersionInfo::IsReadableProductId(uint32_t productId) {
  // The relation is not symmetric: running product 0 reads files of product 4, but running product
  // 4 falls to the default and reads only its own. Before SetProductId the value is 0, so the
  // first case applies.
  switch (s_iProductId) {
    case 0:
      return productId == 0 || productId == 1 || productId == 4;
    case 3:
      return productId == 0 || productId == 1 || productId == 3;
    default:
      return productId == s_iProductId;
  }
}

}  // namespace ulv
