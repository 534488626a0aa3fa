// UlvIdIndex: pointers by 64-bit element id, for the per-element questions
// the drawer asks of the selection managers (one per drawn element).
//
// Filled unsorted, then prepared once before the first lookup after a
// change: sorted by id (stably, so of equal ids the first added answers)
// and, when the ids are dense (their range at most kDenseFactor times their
// count, plus kDenseSlack), also spread into a direct table indexed by
// id - smallest id. A lookup is then one range check and one load; for
// sparse ids it starts where the last lookup ended (the drawer asks in
// rising id order mostly) and falls back to a binary search.
#pragma once

#include <algorithm>
#include <cstdint>
#include <utility>
#include <vector>

namespace ulv {

template <class T>
class UlvIdIndex {
 public:
  static constexpr uint64_t kDenseFactor = 8;
  static constexpr uint64_t kDenseSlack = 64;

  void Clear() {
    m_vEntries.clear();
    m_vDirect.clear();
    m_bPrepared = false;
  }
  void Add(uint64_t id, T* p) {
    m_vEntries.emplace_back(id, p);
    m_bPrepared = false;
  }
  bool IsEmpty() const { return m_vEntries.empty(); }

  // The first pointer added with id, or null.
  T* Find(uint64_t id) {
    if (!m_bPrepared) Prepare();
    if (!m_vDirect.empty()) {
      const uint64_t offset = id - m_u64Base;  // wraps below the base: out of range
      return offset < m_vDirect.size() ? m_vDirect[offset] : nullptr;
    }
    // The drawer asks about a block's elements mostly in rising id order:
    // the answer is then where the last one was, or just after it.
    size_t at = m_iCursor;
    if (!IsLowerBound(at, id)) {
      at = at + 1;
      if (!IsLowerBound(at, id)) {
        at = static_cast<size_t>(
            std::lower_bound(m_vEntries.begin(), m_vEntries.end(), id,
                             [](const std::pair<uint64_t, T*>& e, uint64_t value) { return e.first < value; }) -
            m_vEntries.begin());
      }
    }
    m_iCursor = at;
    return at < m_vEntries.size() && m_vEntries[at].first == id ? m_vEntries[at].second : nullptr;
  }

 private:
  // Whether entry i is the first whose id is not below id (i may be the end).
  bool IsLowerBound(size_t i, uint64_t id) const {
    const size_t n = m_vEntries.size();
    return i <= n && (i == n || m_vEntries[i].first >= id) && (i == 0 || m_vEntries[i - 1].first < id);
  }

  void Prepare() {
    std::stable_sort(m_vEntries.begin(), m_vEntries.end(),
                     [](const std::pair<uint64_t, T*>& a, const std::pair<uint64_t, T*>& b) { return a.first < b.first; });
    m_vDirect.clear();
    if (!m_vEntries.empty()) {
      m_u64Base = m_vEntries.front().first;
      const uint64_t range = m_vEntries.back().first - m_u64Base;
      const uint64_t count = m_vEntries.size();
      if (range <= count * kDenseFactor + kDenseSlack) {
        m_vDirect.assign(static_cast<size_t>(range) + 1, nullptr);
        for (const auto& [id, p] : m_vEntries) {
          T*& slot = m_vDirect[static_cast<size_t>(id - m_u64Base)];
          if (slot == nullptr) slot = p;
        }
      }
    }
    m_iCursor = 0;
    m_bPrepared = true;
  }

  std::vector<std::pair<uint64_t, T*>> m_vEntries;
  std::vector<T*> m_vDirect;
  uint64_t m_u64Base = 0;
  size_t m_iCursor = 0;  // the last lookup's lower bound
  bool m_bPrepared = false;
};

}  // namespace ulv
