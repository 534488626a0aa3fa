/*
 * Answers the block layer's questions about memory modes, resolution and host callbacks from one
 * process-wide context. UlvGetOutOfCoreContext picks the installed object on every call and
 * otherwise falls back to the default values. The table lookups here serve that values object:
 * they find the model by key and return null for whatever they cannot index.
 */
#include "outofcore/outofcore_context.h"

namespace ulv {
namespace {

// Borrowed, not owned: replacing it deletes nothing, and null selects the default values.
const UlvOutOfCoreContext* g_pInstalledContext = nullptr;

}  // namespace

UlvGetOutOfCoreDataFunc UlvOutOfCoreContextValues::GetGetOutOfCoreDataFunc(uint32_t key, uint32_t typeByte) const {
  auto it = models.find(key);
  // The bound test runs before the array access, so a typeByte equal to s_iCallbackKeyNum already
  // gives null.
  if (it == models.end() || typeByte >= s_iCallbackKeyNum) return nullptr;
  return it->second.getOutOfCoreData[typeByte];
}

UlvGetAllPositionFunc UlvOutOfCoreContextValues::GetAllPositionFunc(uint32_t key, uint32_t row,
                                                                    uint32_t attributeKey) const {
  auto it = models.find(key);
  if (it == models.end() || row >= s_iPositionFuncRowNum || attributeKey >= s_iCallbackKeyNum) return nullptr;
  return it->second.getAllPosition[row][attributeKey];
}

UlvReplaceAllPositionFunc UlvOutOfCoreContextValues::GetReplaceAllPositionFunc(uint32_t key, uint32_t row,
                                                                            uint32_t attributeKey) const {
  auto it = models.find(key);
  if (it == models.end() || row >= s_iPositionFuncRowNum || attributeKey >= s_iCallbackKeyNum) return nullptr;
  return it->second.replaceAllPosition[row][attributeKey];
}

// Never destroyed: the layer may read it at any time of the process's life,
// after the data space has gone at exit too.
UlvOutOfCoreContextValues& UlvGetDefaultOutOfCoreContext() {
  static UlvOutOfCoreContextValues* const s_pDefaultContext = new UlvOutOfCoreContextValues();
  return *s_pDefaultContext;
}

const UlvOutOfCoreContext& UlvGetOutOfCoreContext() {
  return g_pInstalledContext ? *g_pInstalledContext : UlvGetDefaultOutOfCoreContext();
}

void UlvSetOutOfCoreContext(const UlvOutOfCoreContext* context) { g_pInstalledContext = context; }

}  // namespace ulv
