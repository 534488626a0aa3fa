// The process-wide runtime modes, kept inside the data space (one live
// record, returned by UlvDataSpace::GetStatus; every snapshot holds a whole
// copy). Storage, the out-of-core data and the drawer read it.
//
// Setters accept the values listed beside each field and leave the field as
// it was for any other value; nothing here fails or reports.
#pragma once

#include <cstdint>

#include "platform/export.h"

namespace ulv {

class ULV_API UlvDataSpaceStatus {
 public:
  // An index into the level ratios {0, 0.25, 0.5, 0.75, 1.0}. Any value is
  // stored; GetResolutionLevelRatio clamps.
  enum UlvResolutionMode : int32_t {
    eResolutionNone = 0,
    eResolutionQuarter = 1,
    eResolutionHalf = 2,
    eResolutionThreeQuarters = 3,
    eResolutionFull = 4,
  };

  UlvDataSpaceStatus() = default;
  UlvDataSpaceStatus(const UlvDataSpaceStatus&) = default;
  UlvDataSpaceStatus(UlvDataSpaceStatus&&) = default;
  UlvDataSpaceStatus& operator=(const UlvDataSpaceStatus&) = default;
  UlvDataSpaceStatus& operator=(UlvDataSpaceStatus&&) = default;

  bool IsEmbedMode() const { return m_bEmbedMode; }
  void SetEmbedMode(bool on) { m_bEmbedMode = on; }
  // 0..3; decides the drawer's hardware level (high or middle).
  int32_t GetDrawingMode() const { return m_iDrawingMode; }
  void SetDrawingMode(int32_t mode);
  bool IsCaptureMode() const { return m_bCaptureMode; }
  void SetCaptureMode(bool on) { m_bCaptureMode = on; }
  // 0..1.
  int32_t GetTestExecute() const { return m_iTestExecute; }
  void SetTestExecute(int32_t value);
  // 0..3. The setter always writes the data space's own record, whichever
  // record it is called on.
  int32_t GetSimpleMode() const { return m_iSimpleMode; }
  void SetSimpleMode(int32_t mode);
  // Keep each block's raw image for its next activation (on by default).
  // Changed only while no model is open.
  bool IsRichMemoryMode() const { return m_bRichMemoryMode; }
  void SetRichMemoryMode(bool on);
  // Give every block its own memory record instead of one per block kind.
  // Changed only while no model is open.
  bool IsForbidAutoInactivate() const { return m_bForbidAutoInactivate; }
  void SetForbidAutoInactivate(bool on);
  // Open files without memory mappings.
  bool IsForceDisableMapping() const { return m_bForceDisableMapping; }
  void SetForceDisableMapping(bool on) { m_bForceDisableMapping = on; }
  // Bytes a block reader or writer may take from the stack before it uses
  // the scratch buffer instead.
  uint32_t GetAvairableStackForUlvBase() const { return m_uAvairableStack; }
  void SetAvairableStackForUlvBase(uint32_t bytes) { m_uAvairableStack = bytes; }
  // Records now (UlvGetTime) as the last open-model time.
  void SetLastOpenModelTime();
  // The milliseconds from the last model open to the first draw after it:
  // the first call after an open fixes the first-draw time at now, later
  // calls return the same value until the next open.
  uint32_t GetOpenToDrawTime(uint32_t now);
  // Frames per second wanted (0: no level-of-detail control); at most 60.
  uint32_t GetFPSKeepMode() const { return m_uFPSKeepMode; }
  void SetFPSKeepMode(uint32_t fps);
  // 1e-6 <= ratio <= 1e6 (NaN refused).
  float GetResolutionRatio() const { return m_fResolutionRatio; }
  void SetResolutionRatio(float ratio);
  UlvResolutionMode GetResolutionMode() const { return m_eResolutionMode; }
  void SetResolutionMode(UlvResolutionMode mode) { m_eResolutionMode = mode; }
  // The level ratio of the resolution mode: 0.0 below mode 0, 1.0 from mode
  // 5 on, else the table entry.
  double GetResolutionLevelRatio() const;
  // The process id of the Mirrow companion process.
  uint32_t GetMirrowHanManPID() const { return m_uMirrowHanManPID; }
  void SerMirrowHanManPID(uint32_t pid) { m_uMirrowHanManPID = pid; }
  // 0..10, or -1 to measure this machine: a fixed workload timed with
  // UlvGetTime gives 0 under 80 ms, 1 under 200 ms, else ms / 100 up to 10.
  int32_t GetFastMode() const { return m_iFastMode; }
  void SetFastMode(int32_t mode);
  // The user-interface language, a Windows LANGID (written by UlvSetLocale).
  uint16_t GetLanguage() const { return m_uLanguage; }
  void SetLanguage(uint16_t languageId) { m_uLanguage = languageId; }

  // The fast mode for a measured workload time.
  static int32_t FastModeForElapsed(uint32_t elapsedMs);

 private:
  bool m_bEmbedMode = false;
  int32_t m_iDrawingMode = 0;
  bool m_bCaptureMode = false;
  int32_t m_iTestExecute = 0;
  int32_t m_iSimpleMode = 0;
  bool m_bRichMemoryMode = true;
  bool m_bForbidAutoInactivate = false;
  bool m_bForceDisableMapping = false;
  uint32_t m_uAvairableStack = 200000;
  uint32_t m_uLastOpenModelTime = 0;
  uint32_t m_uFirstDrawTime = 0;
  uint32_t m_uFPSKeepMode = 20;
  float m_fResolutionRatio = 1.0f;
  UlvResolutionMode m_eResolutionMode = eResolutionNone;
  uint32_t m_uMirrowHanManPID = 0;
  int32_t m_iFastMode = 0;
  uint16_t m_uLanguage = 0;
};

}  // namespace ulv
