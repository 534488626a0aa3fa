#include "storage/storage_context.h"

#include <atomic>

namespace ulv {
namespace {

// The prefetch of the file cache may read the stack budget from its own
// thread, so the installed pointer is read and written atomically.
std::atomic<const UlvStorageContext*> g_installedContext{nullptr};

}  // namespace

UlvStorageContextValues& UlvGetDefaultStorageContext() {
  static UlvStorageContextValues s_defaultContext;
  return s_defaultContext;
}

const UlvStorageContext& UlvGetStorageContext() {
  const UlvStorageContext* context = g_installedContext.load(std::memory_order_acquire);
  return context ? *context : UlvGetDefaultStorageContext();
}

void UlvSetStorageContext(const UlvStorageContext* context) {
  g_installedContext.store(context, std::memory_order_release);
}

}  // namespace ulv
