// The spatial grouping of long child lists into virtual nodes.
//
// Each child of the node becomes an entry (its box, the positions in the
// child list of the entries it absorbed, its own position and node). Entries
// are ordered by size: inverted boxes first (min x above max x, or any box
// whose size is not a finite number, so the order stays a strict one), then
// by the sum of the extents, equal keys in insertion order. The passes:
// containment (a child inside a larger one joins it), merge of strongly
// overlapping ones while there are too many, expansion of groups while there
// are too few, and a spatial split in halves while still too many. Every
// pass is at worst quadratic in the number of children.
#include <algorithm>
#include <array>
#include <cmath>
#include <deque>
#include <limits>

#include "render/open_gl_draw_assembly_tree.h"

namespace ulv {

namespace {

using Tree = UlvOpenGLDrawAssemblyTree;

// Containment tolerance on every side, and the overlap that merges.
constexpr double kContainTolerance = 0.01;
constexpr double kMergeOverlap = 0.5;
// A member list this long is never expanded.
constexpr size_t kExpandLimit = 0xFFFF;

double Extent(const UlvMMBox& box, int axis) { return std::fabs(double{box.v[axis + 3]} - double{box.v[axis]}); }

struct Entry {
  UlvMMBox box;
  std::vector<uint32_t> members;  // positions of the entries absorbed
  uint32_t position = 0;          // in the node's child list
  uint32_t node = 0;
  bool inverted = false;
  double size = 0.0;  // 0 for inverted boxes

  void SetBox(const UlvMMBox& b) {
    box = b;
    size = Extent(b, 0) + Extent(b, 1) + Extent(b, 2);
    inverted = !(b.v[0] <= b.v[3]) || !std::isfinite(size);
    if (inverted) size = 0.0;
  }
};

// The size order: false sorts before true, then the smaller size.
bool SizeLess(const Entry& a, const Entry& b) {
  if (a.inverted != b.inverted) return a.inverted;
  return a.size < b.size;
}

// c inside n with the tolerance on every side.
bool Contains(const UlvMMBox& n, const UlvMMBox& c) {
  for (int axis = 0; axis < 3; ++axis) {
    if (!(double{n.v[axis]} <= double{c.v[axis]} + kContainTolerance)) return false;
    if (!(double{c.v[axis + 3]} <= double{n.v[axis + 3]} + kContainTolerance)) return false;
  }
  return true;
}

// How much of the shorter of [a0, a1] and [b0, b1] the two share: 0
// apart, 1 when one lies strictly inside the other.
double IntervalRatio(double a0, double a1, double b0, double b1) {
  if (a1 < b0 || b1 < a0) return 0.0;
  if ((a0 < b0 && b1 < a1) || (b0 < a0 && a1 < b1)) return 1.0;
  const double e = std::min(b1 - a0, a1 - b0);
  if (e <= 0.0) return 0.0;
  return std::min(1.0, e / std::min(a1 + kContainTolerance - a0, b1 + kContainTolerance - b0));
}

// The product of the three axis ratios (each in [0, 1], so a 0 ends it).
double Overlap(const UlvMMBox& a, const UlvMMBox& b) {
  double product = 1.0;
  for (int axis = 0; axis < 3 && product > 0.0; ++axis) {
    product *= IntervalRatio(a.v[axis], a.v[axis + 3], b.v[axis], b.v[axis + 3]);
  }
  return product;
}

// The entries of list in size order, equal keys in list order.
std::vector<uint32_t> SizeOrder(const std::vector<Entry>& entries, std::vector<uint32_t> list) {
  std::stable_sort(list.begin(), list.end(),
                   [&](uint32_t a, uint32_t b) { return SizeLess(entries[a], entries[b]); });
  return list;
}

// Containment: every entry that some entry at least two places later holds
// joins it (an inverted entry joins the first inverted one there, and a
// valid box ends its search). The entries no one took, in order.
std::vector<uint32_t> ContainmentPass(std::vector<Entry>& entries) {
  std::vector<uint32_t> all(entries.size());
  for (uint32_t i = 0; i < all.size(); ++i) all[i] = i;
  const std::vector<uint32_t> order = SizeOrder(entries, std::move(all));
  std::vector<uint32_t> left;
  for (size_t i = 0; i < order.size(); ++i) {
    const Entry& c = entries[order[i]];
    bool taken = false;
    for (size_t j = i + 2; j < order.size() && !taken; ++j) {
      Entry& n = entries[order[j]];
      if (c.inverted && !n.inverted) break;
      if (c.inverted || Contains(n.box, c.box)) {
        n.members.push_back(c.position);
        taken = true;
      }
    }
    if (!taken) left.push_back(order[i]);
  }
  return left;
}

// Merge: in size order, each entry joins the first entry at least two
// places later that overlaps it by more than half (inverted ones the first
// inverted one, a valid box ending their search); the one joined grows and
// moves to its new place in the order. The entries no one took, in order.
std::vector<uint32_t> MergePass(std::vector<Entry>& entries, const std::vector<uint32_t>& list) {
  std::vector<uint32_t> order = SizeOrder(entries, list);
  std::vector<uint8_t> taken(entries.size(), 0);
  for (size_t i = 0; i < order.size(); ++i) {
    const Entry& c = entries[order[i]];
    for (size_t j = i + 2; j < order.size(); ++j) {
      const uint32_t ni = order[j];
      Entry& n = entries[ni];
      if (c.inverted && !n.inverted) break;
      if (!c.inverted && Overlap(c.box, n.box) <= kMergeOverlap) continue;
      n.members.push_back(c.position);
      UlvMMBox grown = n.box;
      grown.Grow(c.box);
      n.SetBox(grown);
      taken[order[i]] = 1;
      // The grown entry sorts after everything up to its new key, c
      // included, so the walk meets it again later.
      order.erase(order.begin() + static_cast<std::ptrdiff_t>(j));
      auto at = std::upper_bound(order.begin(), order.end(), ni,
                                 [&](uint32_t a, uint32_t b) { return SizeLess(entries[a], entries[b]); });
      order.insert(at, ni);
      break;
    }
  }
  std::vector<uint32_t> left;
  for (uint32_t e : order) {
    if (taken[e] == 0) left.push_back(e);
  }
  return left;
}

// Expansion while fewer than limit: the entry with the fewest members gives
// them all back when they fit, else hands all but its last member to that
// last one, which comes back alone.
void Expand(std::vector<Entry>& entries, std::vector<uint32_t>& list, size_t limit) {
  while (list.size() < limit) {
    Entry* chosen = nullptr;
    for (uint32_t e : list) {
      const size_t n = entries[e].members.size();
      if (n == 0 || n >= kExpandLimit) continue;
      if (chosen == nullptr || n < chosen->members.size()) chosen = &entries[e];
    }
    if (chosen == nullptr) return;
    std::vector<uint32_t> members;
    members.swap(chosen->members);
    if (list.size() + members.size() <= limit) {
      list.insert(list.end(), members.begin(), members.end());
      continue;
    }
    const uint32_t last = members.back();
    members.pop_back();
    list.push_back(last);
    std::vector<uint32_t>& into = entries[last].members;
    into.insert(into.end(), members.begin(), members.end());
  }
}

// Every entry of list takes the union of its box and its members' boxes.
void GrowByMembers(std::vector<Entry>& entries, const std::vector<uint32_t>& list) {
  for (uint32_t e : list) {
    UlvMMBox box = entries[e].box;
    for (uint32_t m : entries[e].members) box.Grow(entries[m].box);
    entries[e].SetBox(box);
  }
}

// Splits group in two halves of floor(k / 2) and the rest, along the axis
// on which the means of the two halves of the sorted centres differ most;
// the order along it leans on the other two axes so that ties break the
// same way everywhere. Inverted entries take no part in the statistics and
// go last.
std::pair<std::vector<uint32_t>, std::vector<uint32_t>> SplitInHalves(const std::vector<Entry>& entries,
                                                                      std::vector<uint32_t> group) {
  const size_t k = group.size(), half = k / 2;
  auto centre = [&](uint32_t e, int axis) {
    return (double{entries[e].box.v[axis]} + double{entries[e].box.v[axis + 3]}) / 2.0;
  };
  std::array<double, 3> mid{}, span{}, difference{};
  for (int axis = 0; axis < 3; ++axis) {
    std::vector<double> centres;
    for (uint32_t e : group) {
      if (!entries[e].inverted) centres.push_back(centre(e, axis));
    }
    if (centres.empty()) continue;
    std::sort(centres.begin(), centres.end());
    mid[axis] = (centres.front() + centres.back()) / 2.0;
    span[axis] = centres.back() + 1.0 - centres.front();
    double low = 0.0, high = 0.0;
    for (size_t i = 0; i < centres.size(); ++i) (i < half ? low : high) += centres[i];
    const double lowMean = half != 0 ? low / static_cast<double>(half) : 0.0;
    const double highMean = k - half != 0 ? high / static_cast<double>(k - half) : 0.0;
    difference[axis] = highMean - lowMean;
  }
  const int axis = difference[0] > difference[1] && difference[0] > difference[2] ? 0
                   : difference[1] > difference[2]                               ? 1
                                                                                 : 2;
  auto key = [&](uint32_t e) {
    if (entries[e].inverted) return std::numeric_limits<double>::infinity();
    double value = centre(e, axis);
    for (int other = 0; other < 3; ++other) {
      if (other != axis && span[other] != 0.0) value += (centre(e, other) - mid[other]) / span[other];
    }
    return value;
  };
  std::vector<std::pair<double, uint32_t>> keyed;
  keyed.reserve(k);
  for (uint32_t e : group) keyed.emplace_back(key(e), e);
  std::stable_sort(keyed.begin(), keyed.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  std::pair<std::vector<uint32_t>, std::vector<uint32_t>> halves;
  for (size_t i = 0; i < keyed.size(); ++i) (i < half ? halves.first : halves.second).push_back(keyed[i].second);
  return halves;
}

// The spatial split of list into at most limit groups: the inverted
// entries form one group of their own; the others are halved breadth first
// until there are enough groups. Each group's first entry heads it.
void SpatialSplit(std::vector<Entry>& entries, std::vector<uint32_t>& list, size_t limit) {
  std::vector<uint32_t> inverted, valid;
  for (uint32_t e : list) (entries[e].inverted ? inverted : valid).push_back(e);
  const size_t groups = inverted.empty() ? limit : limit - 1;
  std::deque<std::vector<uint32_t>> queue;
  queue.push_back(std::move(valid));
  while (queue.size() < groups) {
    std::vector<uint32_t> group = std::move(queue.front());
    queue.pop_front();
    auto halves = SplitInHalves(entries, std::move(group));
    queue.push_back(std::move(halves.first));
    queue.push_back(std::move(halves.second));
  }
  list.clear();
  auto head = [&](const std::vector<uint32_t>& group) {
    if (group.empty()) return;
    Entry& first = entries[group[0]];
    UlvMMBox box = first.box;
    for (size_t i = 1; i < group.size(); ++i) {
      first.members.push_back(entries[group[i]].position);
      box.Grow(entries[group[i]].box);
    }
    first.SetBox(box);
    list.push_back(group[0]);
  };
  for (const std::vector<uint32_t>& group : queue) head(group);
  head(inverted);
}

// Each entry of list takes every entry absorbed into it directly or
// through others, sorted by position; the absorbed entries' lists empty.
void Flatten(std::vector<Entry>& entries, const std::vector<uint32_t>& list) {
  std::vector<uint8_t> met(entries.size(), 0);
  for (uint32_t e : list) met[e] = 1;
  for (uint32_t e : list) {
    std::vector<uint32_t> pending;
    pending.swap(entries[e].members);
    std::vector<uint32_t> all;
    while (!pending.empty()) {
      const uint32_t m = pending.back();
      pending.pop_back();
      if (met[m] != 0) continue;
      met[m] = 1;
      all.push_back(m);
      pending.insert(pending.end(), entries[m].members.begin(), entries[m].members.end());
      entries[m].members.clear();
    }
    std::sort(all.begin(), all.end());
    entries[e].members = std::move(all);
  }
}

}  // namespace

bool Tree::PrepareVirtualAssembly(uint32_t p) {
  const uint64_t limit = m_uChildLimit;
  if (!m_bBuilt || p == 0 || limit == 0 || !IsRecord(p) || GetChildCount(p) <= limit) return false;
  const std::vector<uint64_t>& children = m_vRecords[p].children;
  // A damaged list (a child outside the records, node 0, the node itself or
  // a child listed twice) is left as it is.
  std::vector<Entry> entries(children.size());
  std::vector<uint8_t> listed(m_vRecords.size(), 0);
  for (size_t i = 0; i < children.size(); ++i) {
    const uint64_t child = children[i];
    if (child == 0 || child == p || !IsRecord(child) || listed[child] != 0) return false;
    listed[child] = 1;
    entries[i].SetBox(m_vRecords[child].box);
    entries[i].position = static_cast<uint32_t>(i);
    entries[i].node = static_cast<uint32_t>(child);
  }
  if (m_vRecords.size() + children.size() >= std::numeric_limits<uint32_t>::max()) return false;

  std::vector<uint32_t> list = ContainmentPass(entries);
  if (list.size() > limit) list = MergePass(entries, list);
  if (list.size() < limit) {
    Expand(entries, list, limit);
    GrowByMembers(entries, list);
  }
  if (list.size() > limit) SpatialSplit(entries, list, limit);
  Flatten(entries, list);

  // The new child list: single entries as they were, groups as new
  // virtual nodes after every record.
  UlvAssemblyTreeData group = m_vRecords[p];
  group.children.clear();
  group.parentIndex = p;
  group.matrix = EMatrix4();
  UlvAssemblyTreeDispAttr attribute = m_vAttributes[p];
  attribute.m_bVirtual = true;
  UlvUserVisibleState state;
  state.m_iVisible = m_vUserStates[p].m_iVisible;
  const UlvParentInstancePathInfo key = m_vInstanceKeys[p];
  const uint64_t position = m_vInstanceBlockPositions[p];
  const uint8_t mark = m_vPmiMarks[p];
  std::vector<uint64_t> rebuilt;
  rebuilt.reserve(list.size());
  for (uint32_t e : list) {
    const Entry& entry = entries[e];
    if (entry.members.empty()) {
      rebuilt.push_back(entry.node);
      continue;
    }
    const uint64_t v = m_vRecords.size();
    group.children.assign(1, entry.node);
    for (uint32_t m : entry.members) group.children.push_back(entries[m].node);
    group.box = entry.box;
    m_vRecords.push_back(group);
    m_vAttributes.push_back(attribute);
    m_vInstanceKeys.push_back(key);
    m_vInstanceBlockPositions.push_back(position);
    m_vPmiMarks.push_back(mark);
    m_vUserStates.push_back(state);
    for (uint64_t child : m_vRecords[v].children) m_vRecords[child].parentIndex = v;
    rebuilt.push_back(v);
  }
  m_vRecords[p].children = std::move(rebuilt);
  return true;
}

}  // namespace ulv
