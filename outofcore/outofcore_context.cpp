#include "outofcore/outofcore_context.h"

namespace ulv {
namespace {

const UlvOutOfCoreContext* g_pInstalledContext = nullptr;

}  // namespace

UlvGetOutOfCoreDataFunc UlvOutOfCoreContextValues::GetGetOutOfCoreDataFunc(uint32_t key, uint32_t typeByte) const {
  auto it = models.find(key);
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

UlvOutOfCoreContextValues& UlvGetDefaultOutOfCoreContext() {
  static UlvOutOfCoreContextValues s_defaultContext;
  return s_defaultContext;
}

const UlvOutOfCoreContext& UlvGetOutOfCoreContext() {
  return g_pInstalledContext ? *g_pInstalledContext : UlvGetDefaultOutOfCoreContext();
}

void UlvSetOutOfCoreContext(const UlvOutOfCoreContext* context) { g_pInstalledContext = context; }

}  // namespace ulv
