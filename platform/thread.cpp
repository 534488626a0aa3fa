#include "platform/thread.h"

#include <pthread.h>
#include <unistd.h>

#include <cerrno>
#include <memory>

namespace ulv::plat {

namespace {

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
// Instrumented frames are several times larger than plain ones.
constexpr size_t kBuildStackFloor = 1024 * 1024;
#else
constexpr size_t kBuildStackFloor = kMinThreadStackBytes;
#endif
constexpr size_t kMaxThreadStackBytes = 64 * 1024 * 1024;

void* ThreadEntry(void* arg) {
  std::unique_ptr<std::function<void()>> body(static_cast<std::function<void()>*>(arg));
  (*body)();
  return nullptr;
}

size_t RoundUpToPage(size_t n) {
  long page = sysconf(_SC_PAGESIZE);
  size_t p = page > 0 ? static_cast<size_t>(page) : 4096u;
  return (n + p - 1) / p * p;
}

}  // namespace

bool StartDetachedThread(std::function<void()> body, size_t stackBytes) {
  size_t size = stackBytes < kBuildStackFloor ? kBuildStackFloor : stackBytes;
  long sysMin = sysconf(_SC_THREAD_STACK_MIN);
  if (sysMin > 0 && size < static_cast<size_t>(sysMin)) size = static_cast<size_t>(sysMin);
  size = RoundUpToPage(size);

  auto owned = std::make_unique<std::function<void()>>(std::move(body));
  pthread_attr_t attr;
  if (pthread_attr_init(&attr) != 0) return false;
  pthread_attr_setdetachstate(&attr, PTHREAD_CREATE_DETACHED);
  int rc = EINVAL;
  // The thread's static TLS comes out of its stack, so a size that looks
  // large enough can still be refused (EINVAL); grow it until accepted.
  for (; size <= kMaxThreadStackBytes; size *= 2) {
    if (pthread_attr_setstacksize(&attr, size) != 0) continue;
    pthread_t thread;
    rc = pthread_create(&thread, &attr, &ThreadEntry, owned.get());
    if (rc != EINVAL) break;
  }
  pthread_attr_destroy(&attr);
  if (rc != 0) return false;
  owned.release();  // the thread owns it now
  return true;
}

}  // namespace ulv::plat
