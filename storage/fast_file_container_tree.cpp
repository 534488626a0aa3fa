// The free-record tree of the container: node slots in the unused-record
// file, and the insert, split, delete and range-maintenance operations.
//
// Nodes are read and written whole (360 bytes) through the unused-record
// file. Every node read is checked, and every walk visits at most node-count
// nodes and follows a child only when the child names the branch as its
// parent, so a loop, a shared child or a stray position in the file ends the
// walk. The first inconsistency marks the tree damaged; from then on every
// tree operation answers false, so free space is no longer reused.
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <vector>

#include "storage/fast_file_container.h"

namespace ulv {

namespace {

// Slots start after eight reserved bytes, so file offset 0 is never a node. That lets 0 stand for
// "no parent", "no root" and "no slot found" throughout.
constexpr uint64_t kNodeTableStart = 8;
// In-use, branch, count, range, parent and own position: what a walk needs
// to decide whether to enter a node.
constexpr uint64_t kNodeHeadSize = offsetof(UlvFastFileContainerBase::Node, m_aiData);
// Upper bound of the root's range. With a lower bound of 0 it takes in every 64-bit size.
constexpr uint64_t kFullRange = ~uint64_t{0};
// Parent link of the walk's first node when it is not the root: not checked.
constexpr uint64_t kAnyParent = ~uint64_t{0};
// Entries that go to each half when a full leaf of 20 is split, that is 10.
constexpr uint32_t kHalf = UlvFastFileContainerBase::s_iMaxEntriesPerNode / 2;

using Node = UlvFastFileContainerBase::Node;

// A branch uses one word of m_aiData per child, while a leaf uses two per entry. The node's
// m_bBranch flag decides which layout applies, so it must be set to match.
void SetChild(Node& node, uint32_t i, uint64_t position) { node.m_aiData[i] = position; }

void SetEntry(Node& node, uint32_t i, uint64_t size, uint64_t position) {
  node.m_aiData[2 * i] = size;
  node.m_aiData[2 * i + 1] = position;
}

// Index of position among the branch's children, or -1.
int FindChild(const Node& branch, uint64_t position) {
  for (uint32_t i = 0; i < branch.m_iCount; ++i) {
    if (branch.Child(i) == position) return static_cast<int>(i);
  }
  return -1;
}

// A fresh in-use node of the given kind and range.
Node MakeNode(bool branch, uint64_t lower, uint64_t upper, uint64_t parent, uint64_t self) {
  Node node{};
  node.m_bInUse = 1;
  node.m_bBranch = branch ? 1 : 0;
  node.m_iLower = lower;
  node.m_iUpper = upper;
  node.m_iParent = parent;
  node.m_iSelf = self;
  return node;
}

}  // namespace

// Accepts only exact slot starts below m_iNodeNum. With 360-byte nodes and three slots, 8, 368 and
// 728 pass, while 1088 and 400 do not. The test against the table start comes first because the
// unsigned subtraction would wrap.
bool UlvFastFileContainerBase::IsNodePosition(uint64_t position) const {
  if (position < kNodeTableStart) return false;
  const uint64_t offset = position - kNodeTableStart;
  return offset % s_iNodeSize == 0 && offset / s_iNodeSize < m_iNodeNum;
}

// Returns false in every case so that a caller can mark and fail in one statement. Only the first
// reason is reported, since later ones may just follow from it.
bool UlvFastFileContainerBase::MarkTreeDamaged(const char* reason) {
  if (!m_bTreeDamaged) {
    m_bTreeDamaged = true;
    ReportDamage("unused-record tree", reason);
  }
  return false;
}

bool UlvFastFileContainerBase::ReadNodeInfo(uint64_t nodePosition, Node* node) {
  return ReadNodeHead(nodePosition, node) && ReadNodeBody(node);
}

// Fills the node only up to m_aiData. A free slot also answers true, with its remaining fields
// unchecked, so callers must test m_bInUse before relying on the node.
bool UlvFastFileContainerBase::ReadNodeHead(uint64_t nodePosition, Node* node) {
  if (!IsNodePosition(nodePosition)) return MarkTreeDamaged("node position outside the node table");
  if (ReadFromUnusedRecordFile(nodePosition, node, kNodeHeadSize) != kNodeHeadSize) {
    return MarkTreeDamaged("node slot cut short");
  }
  if (node->m_bInUse > 1) return MarkTreeDamaged("node in-use flag");
  if (!node->m_bInUse) return true;
  if (node->m_bBranch > 1) return MarkTreeDamaged("node branch flag");
  // The count bounds the loops and memmove lengths over m_aiData, so it has to be checked before
  // anyone indexes with it.
  if (node->m_iCount > s_iMaxEntriesPerNode) return MarkTreeDamaged("node entry count above 20");
  if (node->m_iLower > node->m_iUpper) return MarkTreeDamaged("node range");
  // Later writes take their file offset from m_iSelf. A wrong value would send the update to
  // another slot.
  if (node->m_iSelf != nodePosition) return MarkTreeDamaged("node own position");
  if (node->m_iParent != 0 && !IsNodePosition(node->m_iParent)) return MarkTreeDamaged("node parent position");
  return true;
}

// Expects a node already filled by ReadNodeHead, because the file offset comes from m_iSelf. Child
// positions of a branch are checked here; the sizes and record positions in a leaf are not, and
// TakeOutSpecifiedSizeUnusedRecord compares them with the record itself.
bool UlvFastFileContainerBase::ReadNodeBody(Node* node) {
  const uint64_t bodySize = s_iNodeSize - kNodeHeadSize;
  if (ReadFromUnusedRecordFile(node->m_iSelf + kNodeHeadSize, node->m_aiData, bodySize) != bodySize) {
    return MarkTreeDamaged("node slot cut short");
  }
  if (node->m_bInUse && node->m_bBranch) {
    for (uint32_t i = 0; i < node->m_iCount; ++i) {
      if (!IsNodePosition(node->Child(i))) return MarkTreeDamaged("node child position");
    }
  }
  return true;
}

void UlvFastFileContainerBase::WriteNodeInfo(const Node* node) {
  WriteToUnusedRecordFile(node->m_iSelf, node, s_iNodeSize);
}

// Returns a slot for the caller to fill, reusing a free one if a short probe finds it and
// otherwise growing the table by one. Nothing is written here, so the slot becomes in use on file
// only when the caller writes its node.
uint64_t UlvFastFileContainerBase::GetEmptyNode() {
  uint64_t slot = 0;
  // Equal counts mean that there is no free slot to look for. The zero test also keeps the modulo
  // below from dividing by zero.
  if (m_iNodeNum != m_iValidNodeNum && m_iNodeNum != 0) {
    uint64_t p = m_iEmptyNodeProbeIndex;
    for (int probe = 0; probe < 10; ++probe) {
      // The step grows with the index: from 10 it is floor(3.14) + 1 = 4, giving 14, which wraps
      // to 2 in a table of 12. The sequence need not reach each slot, so ten misses do not prove
      // the table full; they only lead to an append.
      p = (p + static_cast<uint64_t>(std::floor(static_cast<double>(p) * 0.31415926)) + 1) % m_iNodeNum;
      uint8_t inUse = 1;
      const uint64_t position = kNodeTableStart + s_iNodeSize * p;
      // One byte is enough because the in-use flag is at the start of the slot. A failed read
      // counts as occupied.
      if (ReadFromUnusedRecordFile(position, &inUse, 1) == 1 && inUse == 0) {
        slot = position;
        break;
      }
    }
    // The next search goes on from here instead of repeating the same probes.
    m_iEmptyNodeProbeIndex = p;
  }
  if (slot == 0) {
    slot = kNodeTableStart + s_iNodeSize * m_iNodeNum;
    ++m_iNodeNum;
  }
  ++m_iValidNodeNum;
  return slot;
}

// Depth-first walk shared by find, insert and delete. skip sees only a node's head and prunes the
// subtree; leaf gets a whole leaf and returns true to end the walk with success, or false to go on
// to the next one. A false result means either that no leaf accepted or that the tree is damaged.
// Position 0 starts at the root.
template <class Skip, class Leaf>
bool UlvFastFileContainerBase::WalkLeaves(uint64_t nodePosition, Skip skip, Leaf leaf) {
  if (m_bTreeDamaged) return false;
  uint64_t expectedParent = kAnyParent;
  if (nodePosition == 0) {
    if (m_iRootNodePosition == 0) return false;
    nodePosition = m_iRootNodePosition;
    expectedParent = 0;
  }
  struct Step {
    uint64_t position;
    uint64_t parent;
  };
  std::vector<Step> stack;
  stack.reserve(64);
  stack.push_back({nodePosition, expectedParent});
  uint64_t visits = 0;
  while (!stack.empty()) {
    const Step step = stack.back();
    stack.pop_back();
    if (++visits > m_iNodeNum) return MarkTreeDamaged("tree walk meets a node twice");
    // The head decides whether the subtree is skipped; only the nodes walked
    // into are read whole.
    Node node;
    if (!ReadNodeHead(step.position, &node)) return false;
    if (!node.m_bInUse) return MarkTreeDamaged("tree reaches a free node slot");
    if (step.parent != kAnyParent && node.m_iParent != step.parent) return MarkTreeDamaged("node parent link");
    if (skip(node)) continue;
    if (!ReadNodeBody(&node)) return false;
    if (node.m_bBranch) {
      // Pushed in reverse so that child 0 is popped first and leaves are met in child order,
      // smaller size ranges before larger.
      for (uint32_t i = node.m_iCount; i-- > 0;) stack.push_back({node.Child(i), node.m_iSelf});
    } else if (leaf(node)) {
      return true;
    }
    // The leaf callback can itself mark the tree damaged and return false, which must not be taken
    // as "try the next leaf".
    if (m_bTreeDamaged) return false;
  }
  return false;
}

bool UlvFastFileContainerBase::FindDataForReuse(uint64_t nodePosition, uint64_t size, uint64_t* sizeOut,
                                                uint64_t* positionOut) {
  return WalkLeaves(
      nodePosition, [size](const Node& node) { return node.m_iUpper < size; },
      [&](const Node& node) {
        for (uint32_t i = 0; i < node.m_iCount; ++i) {
          // Entries are kept in ascending size, so the first that is large enough is the tightest
          // fit in this leaf. For a request of 100, sizes 40, 90, 120 and 300 give 120. If none
          // fits, the walk moves on to the next leaf.
          if (node.EntrySize(i) >= size) {
            *sizeOut = node.EntrySize(i);
            *positionOut = node.EntryPosition(i);
            return true;
          }
        }
        return false;
      });
}

// Inserts into the first leaf whose range holds the size, splitting that leaf when it is full.
// Both range ends are inclusive, so a size on the boundary of two leaves goes into the earlier
// one.
bool UlvFastFileContainerBase::AddInfo(uint64_t nodePosition, uint64_t size, uint64_t recordPosition) {
  return WalkLeaves(
      nodePosition, [size](const Node& node) { return size < node.m_iLower || size > node.m_iUpper; },
      [&](Node& node) {
        if (node.m_iCount < s_iMaxEntriesPerNode) {
          uint32_t at = 0;
          while (at < node.m_iCount && node.EntrySize(at) < size) ++at;
          // Opens a gap of one pair at the insertion point. An equal size is placed before the
          // existing ones, which keeps the ascending order.
          std::memmove(&node.m_aiData[2 * at + 2], &node.m_aiData[2 * at],
                       sizeof(uint64_t) * 2 * (node.m_iCount - at));
          SetEntry(node, at, size, recordPosition);
          ++node.m_iCount;
          WriteNodeInfo(&node);
          return true;
        }
        uint64_t first = 0;
        uint64_t second = 0;
        // The halves are written before anything refers to them. They name the old leaf as parent,
        // which is already right if that leaf becomes their branch and is corrected below if they
        // move under its parent.
        if (!DivideNode(node.m_iSelf, &first, &second)) return false;
        Node parent;
        bool underParent = false;
        if (node.m_iParent != 0) {
          if (!ReadNodeInfo(node.m_iParent, &parent)) return false;
          if (!parent.m_bInUse || !parent.m_bBranch) return MarkTreeDamaged("leaf's parent is not a branch");
          // With room in the parent, the two halves replace the leaf there and the depth stays the
          // same. Without a parent, or with a full one, the leaf itself turns into a branch over
          // the halves and the tree grows one level at that place.
          underParent = parent.m_iCount != s_iMaxEntriesPerNode;
        }
        if (underParent) {
          const int at = FindChild(parent, node.m_iSelf);
          if (at < 0) return MarkTreeDamaged("leaf missing from its parent");
          const auto i = static_cast<uint32_t>(at);
          // Children A, leaf, C become A, first, second, C: those after the leaf move up one word,
          // then the halves fill its old place and the gap.
          std::memmove(&parent.m_aiData[i + 2], &parent.m_aiData[i + 1],
                       sizeof(uint64_t) * (parent.m_iCount - i - 1));
          SetChild(parent, i, first);
          SetChild(parent, i + 1, second);
          ++parent.m_iCount;
          WriteNodeInfo(&parent);
          node.m_bInUse = 0;
          WriteNodeInfo(&node);
          if (m_iValidNodeNum > 0) --m_iValidNodeNum;
          for (const uint64_t child : {first, second}) {
            Node half;
            if (!ReadNodeInfo(child, &half)) return false;
            half.m_iParent = parent.m_iSelf;
            WriteNodeInfo(&half);
          }
        } else {
          // The node keeps its slot, range and parent link, so neither its parent nor
          // m_iRootNodePosition needs a change.
          node.m_bBranch = 1;
          node.m_iCount = 2;
          std::memset(node.m_aiData, 0, sizeof(node.m_aiData));
          SetChild(node, 0, first);
          SetChild(node, 1, second);
          WriteNodeInfo(&node);
        }
        // Each half holds 10 of 20 entries, so this nested insert finds room without another
        // split. The first half refuses a size above its upper bound, and the second is then
        // tried.
        if (!AddInfo(first, size, recordPosition)) AddInfo(second, size, recordPosition);
        return true;
      });
}

// Copies a full leaf into two new leaves and leaves the original untouched; linking the halves in
// is up to AddInfo. Anything but an in-use leaf with exactly 20 entries is refused.
bool UlvFastFileContainerBase::DivideNode(uint64_t nodePosition, uint64_t* first, uint64_t* second) {
  Node node;
  if (!ReadNodeInfo(nodePosition, &node)) return false;
  if (!node.m_bInUse || node.m_bBranch || node.m_iCount != s_iMaxEntriesPerNode) return false;
  // Size of the tenth entry, used as the end of the low range and the start of the high one. With
  // sizes 10, 20, ... 200 the boundary is 100. It is shared because entries of equal size may lie
  // on both sides of the cut.
  const uint64_t boundary = node.EntrySize(kHalf - 1);
  // Each half is written before the next slot is taken, so the second probe
  // cannot hand out the slot just given to the first.
  Node low = MakeNode(false, node.m_iLower, boundary, nodePosition, GetEmptyNode());
  low.m_iCount = kHalf;
  std::memcpy(low.m_aiData, node.m_aiData, sizeof(uint64_t) * 2 * kHalf);
  WriteNodeInfo(&low);
  Node high = MakeNode(false, boundary, node.m_iUpper, nodePosition, GetEmptyNode());
  high.m_iCount = kHalf;
  std::memcpy(high.m_aiData, &node.m_aiData[2 * kHalf], sizeof(uint64_t) * 2 * kHalf);
  WriteNodeInfo(&high);
  *first = low.m_iSelf;
  *second = high.m_iSelf;
  return true;
}

// The size only steers the walk; the entry is identified by its record position, since several
// records can have the same size. If a leaf in range lacks it, the walk goes on, as a boundary
// size may be in the neighbouring leaf.
bool UlvFastFileContainerBase::DeleteInfo(uint64_t nodePosition, uint64_t size, uint64_t recordPosition) {
  return WalkLeaves(
      nodePosition, [size](const Node& node) { return size < node.m_iLower || size > node.m_iUpper; },
      [&](Node& node) {
        uint32_t at = 0;
        while (at < node.m_iCount && node.EntryPosition(at) != recordPosition) ++at;
        if (at == node.m_iCount) return false;
        // The node's image is written only when entries remain: an emptied
        // leaf goes to DeleteNode as it is stored.
        if (node.m_iCount == 1) {
          DeleteNode(node.m_iSelf);
          return true;
        }
        std::memmove(&node.m_aiData[2 * at], &node.m_aiData[2 * at + 2],
                     sizeof(uint64_t) * 2 * (node.m_iCount - at - 1));
        --node.m_iCount;
        // Clears the pair left over at the end after the shift.
        SetEntry(node, node.m_iCount, 0, 0);
        WriteNodeInfo(&node);
        return true;
      });
}

bool UlvFastFileContainerBase::DeleteNode(uint64_t nodePosition) {
  // Climbs while a parent loses its only child; each step frees one slot.
  for (uint64_t steps = 0; steps <= m_iNodeNum; ++steps) {
    Node node;
    if (!ReadNodeInfo(nodePosition, &node)) return false;
    if (!node.m_bInUse) return MarkTreeDamaged("deleting a free node slot");
    // The root is never freed. It goes back to an empty leaf with its slot and range unchanged, so
    // m_iRootNodePosition stays valid and the next insert has a leaf to go to.
    if (node.m_iParent == 0) {
      node.m_bBranch = 0;
      node.m_iCount = 0;
      std::memset(node.m_aiData, 0, sizeof(node.m_aiData));
      WriteNodeInfo(&node);
      return true;
    }
    node.m_bInUse = 0;
    WriteNodeInfo(&node);
    if (m_iValidNodeNum > 0) --m_iValidNodeNum;
    Node parent;
    if (!ReadNodeInfo(node.m_iParent, &parent)) return false;
    if (!parent.m_bInUse || !parent.m_bBranch) return MarkTreeDamaged("node's parent is not a branch");
    // Removing the only child would leave an empty branch, so the parent is deleted in the next
    // round instead.
    if (parent.m_iCount == 1) {
      if (parent.Child(0) != nodePosition) return false;
      nodePosition = parent.m_iSelf;
      continue;
    }
    if (parent.m_iCount == 0) return false;
    const int found = FindChild(parent, nodePosition);
    if (found < 0) return MarkTreeDamaged("node missing from its parent");
    const auto at = static_cast<uint32_t>(found);
    std::memmove(&parent.m_aiData[at], &parent.m_aiData[at + 1], sizeof(uint64_t) * (parent.m_iCount - at - 1));
    --parent.m_iCount;
    SetChild(parent, parent.m_iCount, 0);
    // The previous child absorbs the range, or the next one for the first.
    const uint64_t neighbourPosition = parent.Child(at > 0 ? at - 1 : 0);
    Node neighbour;
    if (!ReadNodeInfo(neighbourPosition, &neighbour)) return false;
    if (!neighbour.m_bInUse) return MarkTreeDamaged("neighbour is a free node slot");
    // Without this, sizes in the removed range would belong to no leaf. For children 0-100,
    // 100-250 and 250-900, deleting the second widens the first to 0-250; deleting the first makes
    // the second 0-250.
    neighbour.m_iLower = std::min(neighbour.m_iLower, node.m_iLower);
    neighbour.m_iUpper = std::max(neighbour.m_iUpper, node.m_iUpper);
    WriteNodeInfo(&neighbour);
    // Must follow the write above, because it reads the neighbour back from the file. If the
    // neighbour is a branch, its outer descendants need the wider range too.
    MaintainChildNodeRange(neighbourPosition);
    WriteNodeInfo(&parent);
    return true;
  }
  return MarkTreeDamaged("parent chain longer than the node table");
}

// Carries a widened range down to a leaf, so that a walk which enters the branch also finds a leaf
// for the new sizes. DeleteNode extends a neighbour on one side, so each level needs either its
// first child's lower bound or its last child's upper bound moved.
bool UlvFastFileContainerBase::MaintainChildNodeRange(uint64_t nodePosition) {
  // Follows one path down, widening the outer child at each level.
  for (uint64_t steps = 0; steps <= m_iNodeNum; ++steps) {
    Node node;
    if (!ReadNodeInfo(nodePosition, &node)) return false;
    if (!node.m_bInUse) return MarkTreeDamaged("range maintenance reaches a free node slot");
    if (!node.m_bBranch) return true;
    if (node.m_iCount == 0) return false;
    Node first;
    if (!ReadNodeInfo(node.Child(0), &first)) return false;
    if (!first.m_bInUse || first.m_iParent != nodePosition) return MarkTreeDamaged("node parent link");
    if (first.m_iLower > node.m_iLower) {
      first.m_iLower = node.m_iLower;
      WriteNodeInfo(&first);
      nodePosition = first.m_iSelf;
      continue;
    }
    Node last;
    if (!ReadNodeInfo(node.Child(node.m_iCount - 1u), &last)) return false;
    if (!last.m_bInUse || last.m_iParent != nodePosition) return MarkTreeDamaged("node parent link");
    if (last.m_iUpper < node.m_iUpper) {
      last.m_iUpper = node.m_iUpper;
      WriteNodeInfo(&last);
      nodePosition = last.m_iSelf;
      continue;
    }
    // The outer children already reach both ends of the range, so nothing below needs widening.
    return true;
  }
  return MarkTreeDamaged("tree deeper than the node table");
}

// Finds a free record of at least the given size, removes it from the tree and returns any large
// remainder to it. A position of 0 means that nothing was taken, and recordSize is then left
// unset.
void UlvFastFileContainerBase::TakeOutSpecifiedSizeUnusedRecord(uint64_t size, uint64_t* position,
                                                                uint64_t* recordSize) {
  *position = 0;
  uint64_t foundSize = 0;
  uint64_t foundPosition = 0;
  if (!FindDataForReuse(0, size, &foundSize, &foundPosition)) return;
  // The entry must describe a free record of the chain exactly; anything
  // else means the tree and the records disagree, and reusing the entry
  // could overwrite data.
  RecordHead head;
  if (!ReadLinkedRecordHead(foundPosition, &head) || head.IsUsed() || head.m_iRecordSize != foundSize) {
    MarkTreeDamaged("entry does not match a free record");
    return;
  }
  // Deletion goes by the size found, not the size asked for, because the entry is filed under its
  // own size.
  if (!DeleteInfo(0, foundSize, foundPosition)) {
    MarkTreeDamaged("entry found but not removed");
    return;
  }
  *position = foundPosition;
  *recordSize = foundSize;
  // A remainder is split off only from 50 upwards. Asking for 200 and finding 260 hands out 200
  // and files 60 at position + 200; finding 249 hands out all 249, and the caller learns this from
  // recordSize.
  if (foundSize >= size + 50) {
    const uint64_t rest = foundSize - size;
    // The free record is written before its entry is added, with the same size in both, since a
    // later take-out compares the two and marks the tree damaged if they differ.
    WriteFreeRecord(foundPosition + size, rest);
    SetRecordBoundary(foundPosition + size, true);
    AddInfo(0, rest, foundPosition + size);
    *recordSize = size;
  }
}

// Sets up a tree of one empty leaf as root. The counts must be zero before GetEmptyNode runs: it
// then skips probing and appends slot 0, at offset 8.
void UlvFastFileContainerBase::InitializeTree() {
  const uint8_t zero[8] = {};
  WriteToUnusedRecordFile(0, zero, sizeof(zero));
  m_iValidNodeNum = 0;
  m_iNodeNum = 0;
  m_iRootNodePosition = 0;
  const uint64_t root = GetEmptyNode();
  // The range covers all sizes from the start. Splits share it out and deletions merge it back, so
  // an insert from the root has a leaf to go to.
  const Node node = MakeNode(false, 0, kFullRange, 0, root);
  WriteNodeInfo(&node);
  m_iRootNodePosition = root;
}

}  // namespace ulv
