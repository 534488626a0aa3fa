// The built-element list every memory record of a block keeps its records
// in (display elements, polygon elements, tree nodes, B-rep and PMI records).
#pragma once

#include <cassert>
#include <cstdint>
#include <utility>
#include <vector>

namespace ulv {

// Elements of one list of a memory record. Elements at and past the count
// stay constructed for reuse, so decoding the next block resizes their
// vectors in place instead of allocating: clearing or shrinking sets the
// count only, pushing reuses an element with its old contents (the caller
// overwrites them). Invariant: count <= built count == the vector's size.
template <class Element>
class UlvDisplayElementList {
 public:
  UlvDisplayElementList() = default;
  UlvDisplayElementList(const UlvDisplayElementList&) = default;
  UlvDisplayElementList& operator=(const UlvDisplayElementList&) = default;
  // A move takes the elements and the count over and leaves the source
  // empty, so the invariant holds on both sides.
  UlvDisplayElementList(UlvDisplayElementList&& other) noexcept
      : m_vElements(std::move(other.m_vElements)), m_iCount(other.m_iCount) {
    other.m_vElements.clear();
    other.m_iCount = 0;
  }
  UlvDisplayElementList& operator=(UlvDisplayElementList&& other) noexcept {
    if (this != &other) {
      m_vElements = std::move(other.m_vElements);
      m_iCount = other.m_iCount;
      other.m_vElements.clear();
      other.m_iCount = 0;
    }
    return *this;
  }

  uint64_t GetSize() const { return m_iCount; }
  uint64_t GetBuiltSize() const { return m_vElements.size(); }
  // Element i; i must be below the built count (not checked against the
  // count).
  Element* GetAt(uint64_t i) {
    assert(i < m_vElements.size());
    return &m_vElements[i];
  }
  const Element* GetAt(uint64_t i) const {
    assert(i < m_vElements.size());
    return &m_vElements[i];
  }
  // The last counted element; null when the count is 0.
  Element* GetBack() { return m_iCount == 0 ? nullptr : GetAt(m_iCount - 1); }
  // Appends an all-zero element when every built element is in use, else
  // reuses the next one as it stands; returns it.
  Element* PushBack() {
    if (m_iCount == m_vElements.size()) m_vElements.emplace_back();
    return &m_vElements[m_iCount++];
  }
  void Clear() { m_iCount = 0; }
  // The count becomes n; elements are built up to n when fewer exist.
  void PopBackTo(uint64_t n) {
    Reserve(n);
    m_iCount = n;
  }
  // At least n elements built afterwards; never fewer than before.
  void Reserve(uint64_t n) {
    if (m_vElements.size() < n) m_vElements.resize(n);
  }

 private:
  std::vector<Element> m_vElements;
  uint64_t m_iCount = 0;
};

}  // namespace ulv
