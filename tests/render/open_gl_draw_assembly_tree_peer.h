// What the assembly-tree overlay keeps private, read and called by tests and
// benchmarks.
#pragma once

#include <cstdint>
#include <vector>

#include "render/open_gl_draw_assembly_tree.h"

namespace ulv {

// Static forwarders with no state of their own, so each call reads the tree as it stands; only the
// grouping call takes it non-const.
struct UlvOpenGLDrawAssemblyTreeTestPeer {
  using Tree = UlvOpenGLDrawAssemblyTree;
  // Returns false when the node's child list is already within the limit, so a second call on a
  // grouped node changes nothing.
  static bool PrepareVirtualAssembly(Tree& t, uint32_t p) { return t.PrepareVirtualAssembly(p); }
  static bool IsBuilt(const Tree& t) { return t.m_bBuilt; }
  // The live vector, not a copy: grouping appends records to it, so references to single elements
  // may dangle afterwards.
  static const std::vector<UlvAssemblyTreeData>& Records(const Tree& t) { return t.m_vRecords; }
  static uint32_t CurRoot(const Tree& t) { return t.m_uCurRoot; }
  static uint32_t FirstShownRow(const Tree& t) { return t.m_uFirstShownRow; }
  static uint32_t SelectedRow(const Tree& t) { return t.m_uSelectedRow; }
  static uint32_t Rows(const Tree& t) { return t.m_uRows; }
  static uint32_t ChildLimit(const Tree& t) { return t.m_uChildLimit; }
  // Null for a lone tree; otherwise the links circle back to the head.
  static Tree* Next(const Tree& t) { return t.m_pNext; }
};

}  // namespace ulv
