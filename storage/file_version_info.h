// UlvFileVersionInfo: the running application's identity, against which
// every container header is checked when a container is opened.
//
// The host sets three values once per process: its product id, its release
// version, and the function that decides which release versions of files
// written by this product it can read (null accepts every release). Each
// setter succeeds only on its first call; later calls change nothing. Until
// all three have been set no container header passes its check, so no model
// opens.
#pragma once

#include <cstdint>

#include "platform/export.h"

namespace ulv {

class ULV_API UlvFileVersionInfo {
 public:
  // Decides whether a file written by this product's release version can be
  // read.
  using ReleaseVersionCheckFunc = bool (*)(uint32_t releaseVersion);

  // The first call stores the value and returns true; every later call
  // returns false and keeps the first value.
  static bool SetProductId(uint32_t productId);
  static bool SetReleaseVersion(uint32_t releaseVersion);
  static bool SetReleaseVersionCheckFunc(ReleaseVersionCheckFunc check);

  static uint32_t GetProductId() { return s_iProductId; }
  static uint32_t GetReleaseVersion() { return s_iReleaseVersion; }
  // All three values have been set.
  static bool IsInitialized();
  // The check function's answer for releaseVersion; true when none is set.
  static bool IsReadableVersion(uint32_t releaseVersion);
  // Whether files written by productId may be read: running product 0 reads
  // products 0, 1 and 4; running product 3 reads 0, 1 and 3; any other
  // running product reads only its own files.
  static bool IsReadableProductId(uint32_t productId);

 private:
  static uint32_t s_iProductId;
  static uint32_t s_iReleaseVersion;
  static ReleaseVersionCheckFunc s_pfnReleaseVersionCheck;
  static bool s_bProductIdInitialized;
  static bool s_bReleaseVersionInitialized;
  static bool s_bReleaseVersionCheckFuncInitialized;
};

}  // namespace ulv
