#include "foundation/timer.h"

#include "platform/clock.h"

namespace ulv {

namespace {

// Wrapping 32-bit addition: the counters are statistics, and an overflow
// must neither trap nor be undefined.
void AddWrapping(int32_t* value, uint32_t amount) {
  *value = static_cast<int32_t>(static_cast<uint32_t>(*value) + amount);
}

}  // namespace

// The platform clock already has millisecond resolution, so there is no timer
// period to negotiate: the clock is read directly.
uint32_t UlvGetTime() { return plat::GetTickMs(); }

bool UlvIsTimeUp(uint32_t deadline) {
  if (deadline == 0) return false;
  return UlvGetTime() > deadline;
}

int32_t UlvCountInterval::s_ai[UlvCountInterval::s_iNum] = {};
int32_t UlvCountInterval::s_aiCount[UlvCountInterval::s_iNum] = {};

UlvCountInterval::UlvCountInterval(int32_t* accumulator, int32_t* counter)
    : m_pAccumulator(accumulator), m_pCounter(counter) {
  if (counter) {
    AddWrapping(counter, 1);
    m_bSampled = *counter % 10 == 1;
  } else {
    m_bSampled = true;
  }
  if (m_bSampled) m_uStart = UlvGetTime();
}

UlvCountInterval::~UlvCountInterval() {
  if (m_bSampled && m_pAccumulator) AddWrapping(m_pAccumulator, UlvGetTime() - m_uStart);
}

void UlvCountInterval::ResetAllValue() {
  for (int i = 0; i < s_iNum; ++i) {
    s_ai[i] = 0;
    s_aiCount[i] = 0;
  }
}

UlvIntervalString::UlvIntervalString() : m_uStart(UlvGetTime()) {}

CString UlvIntervalString::GetIntervalString() const {
  CString text;
  text.Format(" (%0.3lf[s])", static_cast<double>(UlvGetTime() - m_uStart) / 1000.0);
  return text;
}

}  // namespace ulv
