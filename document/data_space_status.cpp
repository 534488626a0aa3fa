#include "document/data_space_status.h"

#include <cstddef>
#include <vector>

#include "document/data_space.h"
#include "foundation/timer.h"

namespace ulv {

namespace {

constexpr double kResolutionLevelRatio[] = {0.0, 0.25, 0.5, 0.75, 1.0};

// Sinks of the fast-mode workload: they keep every allocation and every
// comparison observable, so the measured work is the same at any
// optimisation level.
volatile uint32_t g_uFastModeCounter = 0;
double* volatile g_pFastModeValue = nullptr;

// The fixed workload behind SetFastMode(-1): two large arrays, then 40,000
// iterations that each allocate and free an 8-byte value and do integer and
// floating arithmetic on one element of each array, stepping 100 bytes
// through the int array and 200 bytes through the double array.
void RunFastModeWorkload() {
  constexpr size_t kElements = 1000001;
  constexpr size_t kIterations = 40000;
  constexpr size_t kIntStep = 100 / sizeof(int32_t);
  constexpr size_t kDoubleStep = 200 / sizeof(double);
  static_assert((kIterations - 1) * kIntStep < kElements && (kIterations - 1) * kDoubleStep < kElements);
  std::vector<int32_t> ints(kElements, 31);
  std::vector<double> doubles(kElements, 255.0);
  for (size_t i = 0; i < kIterations; ++i) {
    double* value = new double(1.23);
    g_pFastModeValue = value;
    int32_t& n = ints[i * kIntStep];
    double& x = doubles[i * kDoubleStep];
    n = n * 7 + static_cast<int32_t>(i % 13);
    x = x * *value - static_cast<double>(n) / 3.0;
    if (x > static_cast<double>(n)) g_uFastModeCounter = g_uFastModeCounter + 1;
    delete value;
  }
  g_pFastModeValue = nullptr;
}

}  // namespace

void UlvDataSpaceStatus::SetDrawingMode(int32_t mode) {
  if (mode >= 0 && mode <= 3) m_iDrawingMode = mode;
}

void UlvDataSpaceStatus::SetTestExecute(int32_t value) {
  if (value >= 0 && value <= 1) m_iTestExecute = value;
}

void UlvDataSpaceStatus::SetSimpleMode(int32_t mode) {
  if (mode >= 0 && mode <= 3) UlvDataSpace::GetStatus().m_iSimpleMode = mode;
}

void UlvDataSpaceStatus::SetRichMemoryMode(bool on) {
  if (UlvDataSpace::GetInstance()->GetAllModelStatus().empty()) m_bRichMemoryMode = on;
}

void UlvDataSpaceStatus::SetForbidAutoInactivate(bool on) {
  if (UlvDataSpace::GetInstance()->GetAllModelStatus().empty()) m_bForbidAutoInactivate = on;
}

void UlvDataSpaceStatus::SetLastOpenModelTime() { m_uLastOpenModelTime = UlvGetTime(); }

uint32_t UlvDataSpaceStatus::GetOpenToDrawTime(uint32_t now) {
  if (m_uFirstDrawTime < m_uLastOpenModelTime) m_uFirstDrawTime = now;
  return m_uFirstDrawTime - m_uLastOpenModelTime;
}

void UlvDataSpaceStatus::SetFPSKeepMode(uint32_t fps) { m_uFPSKeepMode = fps > 60 ? 60 : fps; }

void UlvDataSpaceStatus::SetResolutionRatio(float ratio) {
  // Written so that NaN fails the test.
  if (ratio >= 1e-6f && ratio <= 1e6f) m_fResolutionRatio = ratio;
}

double UlvDataSpaceStatus::GetResolutionLevelRatio() const {
  if (m_eResolutionMode < 0) return 0.0;
  if (m_eResolutionMode >= 5) return 1.0;
  return kResolutionLevelRatio[m_eResolutionMode];
}

int32_t UlvDataSpaceStatus::FastModeForElapsed(uint32_t elapsedMs) {
  if (elapsedMs < 80) return 0;
  if (elapsedMs < 200) return 1;
  return elapsedMs / 100 > 10 ? 10 : static_cast<int32_t>(elapsedMs / 100);
}

void UlvDataSpaceStatus::SetFastMode(int32_t mode) {
  if (mode == -1) {
    uint32_t start = 0;
    uint32_t end = 0;
    do {  // again when the clock wrapped during the run
      start = UlvGetTime();
      RunFastModeWorkload();
      end = UlvGetTime();
    } while (end < start);
    m_iFastMode = FastModeForElapsed(end - start);
  } else if (mode >= 0 && mode <= 10) {
    m_iFastMode = mode;
  }
}

}  // namespace ulv
