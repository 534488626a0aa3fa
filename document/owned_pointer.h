// A pointer that may own what it points to: the link from a snapshot copy of
// a record to the snapshot objects it holds (the view copy of a view status,
// the table and manager snapshots of a model status).
//
// Ownership is explicit and single. Own() makes this link the owner; a copy
// of a link (copy construction or assignment) points to the same object but
// never owns it, so copying a snapshot record and destroying the copy
// deletes nothing, and every owned object is deleted exactly once, by the
// link that owns it. The deleter is captured where ownership is taken, so a
// record holding a link to a class it only declares can still be destroyed.
#pragma once

namespace ulv {

template <class T>
class UlvOwnedPointer {
 public:
  UlvOwnedPointer() = default;
  UlvOwnedPointer(const UlvOwnedPointer& other) : m_p(other.m_p) {}
  // Points to other's object without owning it. An owner assigned a link to
  // its own object keeps it (and its ownership): releasing it would leave
  // both links dangling.
  UlvOwnedPointer& operator=(const UlvOwnedPointer& other) {
    if (other.m_p != m_p) Share(other.m_p);
    return *this;
  }
  ~UlvOwnedPointer() { Reset(); }

  T* Get() const { return m_p; }
  bool IsOwner() const { return m_pDelete != nullptr; }

  // Points to p without owning it, first deleting an object this link owns.
  void Share(T* p) {
    Reset();
    m_p = p;
  }
  // Takes ownership of p (null: owns nothing), first deleting an object this
  // link owns. REQUIRES: T is complete here and p came from new.
  void Own(T* p) {
    Reset();
    m_p = p;
    if (p) m_pDelete = &DeleteObject;
  }
  // Gives up ownership without deleting and forgets the object.
  T* Release() {
    T* p = m_p;
    m_p = nullptr;
    m_pDelete = nullptr;
    return p;
  }
  // Deletes an owned object; either way the link becomes null.
  void Reset() {
    void (*del)(T*) = m_pDelete;
    T* p = m_p;
    m_p = nullptr;
    m_pDelete = nullptr;
    if (del) del(p);
  }

 private:
  static void DeleteObject(T* p) { delete p; }

  T* m_p = nullptr;
  void (*m_pDelete)(T*) = nullptr;  // set only in the owner
};

}  // namespace ulv
