/*
 * Keeps one process-wide table from a type and name pair to a byte range, guarded by a single
 * mutex. Registration and lookup fold their keys the same way, so they meet on the same entry. A
 * lookup returns the stored span, which still points at the registrant's bytes.
 */
#include "platform/resources.h"

#include <map>
#include <mutex>
#include <string>
#include <utility>

namespace ulv::plat {

namespace {

// Names fold ASCII letters to upper case, as resource names are compared.
std::string Fold(const char* s) {
  std::string out = s ? s : "";
  for (char& c : out) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return out;
}

struct Registry {
  std::mutex mutex;
  std::map<std::pair<std::string, std::string>, std::span<const uint8_t>> entries;
};

Registry& GetRegistry() {
  static auto* registry = new Registry();  // lives to the process end
  return *registry;
}

}  // namespace

void RegisterResource(const char* type, const char* name, const void* data, size_t size) {
  Registry& r = GetRegistry();
  std::lock_guard<std::mutex> lock(r.mutex);
  // Null data is stored as an empty span whatever size says, so a later lookup cannot tell such an
  // entry from an absent one.
  r.entries[{Fold(type), Fold(name)}] =
      std::span<const uint8_t>(data ? static_cast<const uint8_t*>(data) : nullptr, data ? size : 0);
}

void UnregisterAllResources() {
  Registry& r = GetRegistry();
  std::lock_guard<std::mutex> lock(r.mutex);
  r.entries.clear();
}

std::span<const uint8_t> FindResource(const char* type, const char* name) {
  Registry& r = GetRegistry();
  std::lock_guard<std::mutex> lock(r.mutex);
  auto it = r.entries.find({Fold(type), Fold(name)});
  return it == r.entries.end() ? std::span<const uint8_t>() : it->second;
}

}  // namespace ulv::plat
