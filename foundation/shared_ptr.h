// UlvSharedPtr: the reference-counted pointer through which file objects and
// the out-of-core storage are shared.
//
// Two fields: the object and a separately allocated signed 32-bit count.
// Invariants:
//   - every copy of one pointer shares one count;
//   - a pointer made from a raw non-null object starts a count of 1; a null
//     pointer holds no count and never allocates one;
//   - the count is touched only while the object pointer is non-null;
//   - when the count reaches 0 the object is deleted through its virtual
//     destructor, the count is freed and both fields become null.
// Two pointers of different interface types may share one object and one
// count (construction from an object pointer and an existing count); the
// last release deletes through whichever interface it holds, which is sound
// because T's destructor is virtual.
//
// Not thread-safe: counts are plain increments for the library's one thread.
#pragma once

#include <cstdint>
#include <type_traits>

namespace ulv {

template <class T>
class UlvSharedPtr {
 public:
  UlvSharedPtr() = default;

  // Takes ownership of a raw object (null gives an empty pointer).
  explicit UlvSharedPtr(T* object) : m_pObject(object), m_pCount(object ? new int32_t(1) : nullptr) {}

  // Shares an object already counted by count (typically a pointer of another
  // interface type onto the same object). REQUIRES: count is the count of
  // object's owners, or object is null.
  UlvSharedPtr(T* object, int32_t* count) : m_pObject(object), m_pCount(object ? count : nullptr) {
    AddRef();
  }

  UlvSharedPtr(const UlvSharedPtr& other) : m_pObject(other.m_pObject), m_pCount(other.m_pCount) { AddRef(); }

  // Takes the new reference before dropping the old one, so assigning a
  // pointer to itself, or to a pointer held inside the object it releases
  // (p = p->child), never touches a deleted object.
  UlvSharedPtr& operator=(const UlvSharedPtr& other) {
    T* object = other.m_pObject;
    int32_t* count = other.m_pCount;
    if (object) ++*count;
    Release();
    m_pObject = object;
    m_pCount = object ? count : nullptr;
    return *this;
  }

  ~UlvSharedPtr() { Release(); }

  T* Get() const { return m_pObject; }
  T& operator*() const { return *m_pObject; }
  T* operator->() const { return m_pObject; }
  explicit operator bool() const { return m_pObject != nullptr; }

  // The shared count (null for an empty pointer), for making a pointer of
  // another interface type onto the same object.
  int32_t* GetCount() const { return m_pCount; }

 private:
  void AddRef() {
    if (m_pObject) ++*m_pCount;
  }

  void Release() {
    static_assert(std::has_virtual_destructor_v<T>, "UlvSharedPtr deletes through T: T needs a virtual destructor");
    if (!m_pObject) return;
    T* object = m_pObject;
    int32_t* count = m_pCount;
    m_pObject = nullptr;
    m_pCount = nullptr;
    if (--*count == 0) Destroy(object, count);
  }

  // Kept out of line: the last release is the rare path, and inlining the
  // deletes into every caller makes the compiler's use-after-free analysis
  // flag shared counts it cannot see are still above zero.
  [[gnu::noinline, gnu::cold]] static void Destroy(T* object, int32_t* count) {
    delete count;
    delete object;
  }

  T* m_pObject = nullptr;
  int32_t* m_pCount = nullptr;
};

}  // namespace ulv
