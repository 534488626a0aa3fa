// Damaged and hostile model files: the sample model, as a plain container,
// wrapped compressed or attached, and in position-table mode, is damaged by a
// fixed list of seeds (hostile values written over the fields that matter,
// flipped bytes, truncation, garbage appended, records resized so that the
// container still accepts them) and then used the way the data space uses
// models: opened read-only and writable, every block reachable from the
// model block activated and its arrays read, every model access shortcut
// run, a dump, a snapshot and undo or
// a save, one block modified and stored, the model closed and opened again,
// in each memory mode. Every outcome is allowed except a crash, a hang, a
// sanitizer report, an unbounded allocation (one above 256 MiB, or 1 GiB
// live, aborts under ASan; the address space is limited in the release
// build), a reader that accepts a display record whose arrays disagree with
// its counts, a writable session that changes bytes outside the records it
// stores, and a file grown out of proportion.
//
// The seeds are fixed ranges, one per variant: a seed that found a fault
// stays in its range, so the fault's test runs on every build.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "document/model_status.h"
#include "document/model_status_access.h"
#include "foundation/byte_io.h"
#include "foundation/log.h"
#include "outofcore/assembly_tree.h"
#include "outofcore/brep_data.h"
#include "outofcore/face_edge_data.h"
#include "outofcore/instance.h"
#include "outofcore/model.h"
#include "outofcore/model_access.h"
#include "outofcore/model_note.h"
#include "outofcore/out_of_core_manager.h"
#include "outofcore/outofcore_context.h"
#include "outofcore/permanent_id_table.h"
#include "outofcore/pmi.h"
#include "outofcore/poly_elem_data.h"
#include "outofcore/position_table.h"
#include "outofcore/position_table_manager.h"
#include "tests/outofcore/model_container.h"
#include "tests/support/sample_model.h"
#include "tests/support/sample_variants.h"
#include "tests/support/wrapped_container.h"

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/common_interface_defs.h>

// The allocator hooks of the sanitizer runtime (g++ ships no header for
// them).
extern "C" int __sanitizer_install_malloc_and_free_hooks(void (*malloc_hook)(const volatile void*, size_t),
                                                         void (*free_hook)(const volatile void*));
extern "C" size_t __sanitizer_get_allocated_size(const volatile void* pointer);
#endif

namespace ulv {
namespace {

using test::ModelOwner;

// ---- Bounds on the process --------------------------------------------------------

constexpr uint64_t kMaxAllocation = uint64_t{256} << 20;
constexpr int64_t kMaxLiveGrowth = int64_t{1} << 30;
// Far above what a run takes even under the sanitizers: a hang ends the
// process (SIGALRM) instead of the whole test run's time.
constexpr unsigned kWatchdogSeconds = 120;

#if defined(__SANITIZE_ADDRESS__)
std::atomic<int64_t> g_iLiveBytes{0};

[[noreturn]] void AbortAllocation(const char* message) {
  (void)!write(2, message, strlen(message));
  __sanitizer_print_stack_trace();
  abort();
}

void OnMalloc(const volatile void* /*pointer*/, size_t size) {
  if (size > kMaxAllocation) AbortAllocation("damaged model test: one allocation above 256 MiB\n");
  if (g_iLiveBytes.fetch_add(static_cast<int64_t>(size)) + static_cast<int64_t>(size) > kMaxLiveGrowth) {
    AbortAllocation("damaged model test: more than 1 GiB allocated\n");
  }
}

void OnFree(const volatile void* pointer) {
  // Called before the block is released, so its size is still known.
  g_iLiveBytes.fetch_sub(static_cast<int64_t>(__sanitizer_get_allocated_size(pointer)));
}
#endif

void BoundTheProcess() {
  alarm(kWatchdogSeconds);
#if defined(__SANITIZE_ADDRESS__)
  static const bool s_bInstalled = __sanitizer_install_malloc_and_free_hooks(&OnMalloc, &OnFree) != 0;
  (void)s_bInstalled;
#else
  // The address space in use now and 2 GiB more: an unbounded allocation
  // fails (and fails the test) instead of swapping the machine.
  long pages = 0;
  if (FILE* statm = std::fopen("/proc/self/statm", "r")) {
    if (std::fscanf(statm, "%ld", &pages) != 1) pages = 0;
    std::fclose(statm);
  }
  if (pages > 0) {
    const rlim_t limit = static_cast<rlim_t>(pages) * static_cast<rlim_t>(sysconf(_SC_PAGESIZE)) + (rlim_t{2} << 30);
    rlimit bound{limit, limit};
    setrlimit(RLIMIT_AS, &bound);
  }
#endif
}

// ---- Images -----------------------------------------------------------------------

using Bytes = std::vector<uint8_t>;

// A seeded generator (splitmix64): the same damage on every platform.
class Rng {
 public:
  explicit Rng(uint64_t seed) : m_iState(seed * 0x9E3779B97F4A7C15ull + 0x632BE59BD9B4E5ull) {}
  uint64_t Next() {
    uint64_t z = (m_iState += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
  }
  uint64_t Below(uint64_t n) { return n == 0 ? 0 : Next() % n; }

 private:
  uint64_t m_iState;
};

Bytes ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary | std::ios::ate);
  Bytes bytes(in ? static_cast<size_t>(in.tellg()) : 0);
  in.seekg(0);
  in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  return bytes;
}

void WriteFile(const std::string& path, const Bytes& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  ASSERT_TRUE(out.good()) << path;
}

uint64_t LoadLe(const Bytes& bytes, uint64_t at, uint32_t width) {
  uint64_t value = 0;
  for (uint32_t i = 0; i < width && at + i < bytes.size(); ++i) value |= uint64_t{bytes[at + i]} << (8 * i);
  return value;
}

void StoreLe(Bytes& bytes, uint64_t at, uint32_t width, uint64_t value) {
  for (uint32_t i = 0; i < width && at + i < bytes.size(); ++i) bytes[at + i] = static_cast<uint8_t>(value >> (8 * i));
}

// A field of an image that a reader trusts: where and how wide (1, 4, 8).
struct Field {
  uint64_t offset;
  uint32_t width;
};

// What damage aims at in a plain container image: the header's sizes and
// counters, every record's size words and trailer, the block heads and the
// block header words, the heads and first words of the records inside the
// blocks, and the node table behind the records. Also the record positions,
// as hostile values that point at real records.
struct ImageMap {
  std::vector<Field> fields;
  std::vector<uint64_t> records;
};

void AddWords(ImageMap& map, uint64_t from, uint64_t to, uint64_t limit) {
  for (uint64_t at = from; at + 4 <= to && at + 4 <= limit; at += 4) {
    map.fields.push_back({at, 4});
    if (at + 8 <= to && at + 8 <= limit) map.fields.push_back({at, 8});
  }
}

// A permanent-id table's count and the length words of its first ids (the
// table has no records for the record walk to find).
void AddPermanentIdFields(ImageMap& map, const Bytes& image, uint64_t data, uint64_t dataEnd) {
  if (LoadLe(image, data, 4) != eBlockTypePermanentId || dataEnd - data < 72) return;
  map.fields.push_back({data + 68, 4});
  for (uint64_t at = data + 72, n = 0; at + 4 <= dataEnd && n < 8; ++n) {
    map.fields.push_back({at, 4});
    at += 4 + LoadLe(image, at, 4);
  }
}

ImageMap MapContainer(const Bytes& image) {
  ImageMap map;
  const uint64_t size = image.size();
  for (uint64_t at = 8 + 72; at < 8 + 128; at += 8) map.fields.push_back({at, 8});
  for (uint64_t at = 8 + 128; at < 8 + 144; at += 4) map.fields.push_back({at, 4});
  const uint64_t end = std::min<uint64_t>(LoadLe(image, 8 + 72, 8), size);
  for (uint64_t p = 264; p + 24 <= end && map.records.size() < 64;) {
    const uint64_t recordSize = LoadLe(image, p, 8), dataSize = LoadLe(image, p + 8, 8);
    if (recordSize < 24 || recordSize > end - p) break;
    map.records.push_back(p);
    map.fields.push_back({p, 8});
    map.fields.push_back({p + 8, 8});
    map.fields.push_back({p + recordSize - 8, 8});
    if (recordSize != dataSize && dataSize >= 68 && dataSize <= recordSize - 24) {
      const uint64_t data = p + 16, dataEnd = data + dataSize;
      const uint64_t headerSize = LoadLe(image, data + 12, 4);
      AddWords(map, data, data + 68, dataEnd);  // the block head
      if (headerSize > 68 && headerSize <= dataSize) AddWords(map, data + 68, data + headerSize, dataEnd);
      // The records of the block, and each one's first words.
      for (uint64_t r = headerSize, n = 0; r >= 68 && r + 12 <= dataSize && n < 32; ++n) {
        AddWords(map, data + r, data + r + 48, dataEnd);
        const uint64_t recordBytes = LoadLe(image, data + r + 8, 4);
        if (recordBytes < 12) break;
        r += recordBytes;
      }
      // A position table's count.
      if (LoadLe(image, data, 4) == eBlockTypePositionTable && dataSize >= 8) map.fields.push_back({dataEnd - 8, 8});
      AddPermanentIdFields(map, image, data, dataEnd);
    }
    p += recordSize;
  }
  // The node table: its zero head, then the used slots.
  const uint64_t nodes = std::min<uint64_t>(LoadLe(image, 8 + 96, 8), 16);
  if (end < size) map.fields.push_back({end, 8});
  for (uint64_t i = 0; i < nodes; ++i) {
    const uint64_t slot = end + 8 + 360 * i;
    if (slot + 360 > size) break;
    for (uint64_t at = 0; at < 3; ++at) map.fields.push_back({slot + at, 1});
    for (uint64_t at = 8; at < 40 + 16 * 4; at += 8) map.fields.push_back({slot + at, 8});
  }
  return map;
}

// A hostile value for a field: edges of its width, neighbours of what it
// holds, sizes of the structures around, positions of other records.
uint64_t HostileValue(Rng& rng, const Bytes& image, const ImageMap& map, const Field& field) {
  const uint64_t old = LoadLe(image, field.offset, field.width);
  const uint64_t max = field.width == 8 ? ~uint64_t{0} : (uint64_t{1} << (8 * field.width)) - 1;
  static constexpr uint64_t kSmall[] = {0, 1, 2, 3, 12, 19, 20, 24, 64, 68, 72, 100, 104, 264, 360, 65536};
  uint64_t value = 0;
  switch (rng.Below(12)) {
    case 0: value = kSmall[rng.Below(std::size(kSmall))]; break;
    case 1: value = old + 1 + rng.Below(8); break;
    case 2: value = old - 1 - rng.Below(8); break;
    case 3: value = old ^ (uint64_t{1} << rng.Below(8 * field.width)); break;
    case 4: value = max - rng.Below(4); break;
    case 5: value = (max >> 1) + rng.Below(3); break;
    case 6: value = image.size() + rng.Below(17) - 8; break;
    case 7: value = map.records.empty() ? 0 : map.records[rng.Below(map.records.size())] + 16 * rng.Below(2); break;
    case 8: value = UlvPositionTableManager::s_iLogicalIdBit + rng.Below(4); break;
    case 9: value = old * 2 + rng.Below(2) * 65536; break;
    case 10: value = old + (uint64_t{1} << (8 * field.width - 1 - rng.Below(8))); break;
    default: value = rng.Next(); break;
  }
  return value & max;
}

void OverwriteFields(Rng& rng, Bytes& image, const ImageMap& map, uint64_t count) {
  for (uint64_t i = 0; i < count && !map.fields.empty(); ++i) {
    const Field& field = map.fields[rng.Below(map.fields.size())];
    StoreLe(image, field.offset, field.width, HostileValue(rng, image, map, field));
  }
}

void FlipBytes(Rng& rng, Bytes& image, uint64_t count) {
  for (uint64_t i = 0; i < count && !image.empty(); ++i) {
    image[rng.Below(image.size())] ^= static_cast<uint8_t>(1 + rng.Below(255));
  }
}

void Truncate(Rng& rng, Bytes& image, const ImageMap& map) {
  uint64_t length = rng.Below(image.size());
  // Half of the cuts fall next to a field: inside a size word, a trailer,
  // a block head.
  if (rng.Below(2) == 0 && !map.fields.empty()) {
    length = std::min<uint64_t>(map.fields[rng.Below(map.fields.size())].offset + rng.Below(9), image.size());
  }
  image.resize(length);
}

// Damage the container itself accepts: a used record's data size lowered
// (the block image cut short) or raised into its slack (bytes behind the
// image), the record marked free, or split into itself and a free record
// behind it. The size words and trailers stay consistent, so the damage
// reaches the block readers.
void ResealRecord(Rng& rng, Bytes& image, const ImageMap& map) {
  if (map.records.empty()) return;
  const uint64_t p = map.records[rng.Below(map.records.size())];
  const uint64_t recordSize = LoadLe(image, p, 8), dataSize = LoadLe(image, p + 8, 8);
  if (recordSize == dataSize) return;
  switch (rng.Below(4)) {
    case 0: StoreLe(image, p + 8, 8, rng.Below(2) == 0 ? rng.Below(dataSize) : dataSize - 1 - rng.Below(16)); break;
    case 1: StoreLe(image, p + 8, 8, dataSize + rng.Below(recordSize - 24 - dataSize + 1)); break;
    case 2: StoreLe(image, p + 8, 8, recordSize); break;
    default: {
      // The front keeps the head and a cut image: at least 24 bytes, and
      // the free record behind at least 24.
      if (recordSize < 48) return;
      const uint64_t front = 24 + rng.Below(recordSize - 47);
      StoreLe(image, p, 8, front);
      StoreLe(image, p + 8, 8, std::min<uint64_t>(dataSize, front - 24));
      StoreLe(image, p + front - 8, 8, p);
      StoreLe(image, p + front, 8, recordSize - front);
      StoreLe(image, p + front + 8, 8, recordSize - front);
      StoreLe(image, p + recordSize - 8, 8, p + front);
      break;
    }
  }
}

// Damages a plain container image: one of the ways, by the seed's draw.
void DamageContainer(Rng& rng, Bytes& image) {
  const ImageMap map = MapContainer(image);
  if (rng.Below(4) == 0) {
    ResealRecord(rng, image, map);
    if (rng.Below(2) == 0) return;
  }
  // Now and then the header's version byte says the previous format: every
  // block is then read in its version-19 form.
  if (rng.Below(8) == 0) image[8] = 19;
  switch (rng.Below(10)) {
    case 0: case 1: case 2: case 3: OverwriteFields(rng, image, map, 1 + rng.Below(3)); break;
    case 4: case 5: FlipBytes(rng, image, 1 + rng.Below(16)); break;
    case 6:
      OverwriteFields(rng, image, map, 1 + rng.Below(2));
      FlipBytes(rng, image, 1 + rng.Below(4));
      break;
    case 7: case 8: Truncate(rng, image, map); break;
    default: {
      // Garbage behind the end (or in place of the node table).
      if (rng.Below(2) == 0) image.resize(std::min<uint64_t>(LoadLe(image, 8 + 72, 8), image.size()));
      const uint64_t extra = 1 + rng.Below(2048);
      for (uint64_t i = 0; i < extra; ++i) image.push_back(static_cast<uint8_t>(rng.Next()));
      OverwriteFields(rng, image, map, rng.Below(2));
      break;
    }
  }
}

// The wrapper's own fields: the compressed file's header and block table.
void DamageCompressed(Rng& rng, test::CompressedImage& wrapped) {
  Bytes& image = wrapped.bytes;
  ImageMap map;
  map.fields = {{8, 8}, {16, 8}};
  for (uint64_t i = 0; i < wrapped.blockOffsets.size(); ++i) {
    map.fields.push_back({test::CompressedImage::EntryAt(i), 8});
    map.fields.push_back({test::CompressedImage::EntryAt(i) + 8, 4});
    map.fields.push_back({test::CompressedImage::EntryAt(i) + 12, 4});
  }
  for (uint64_t offset : wrapped.blockOffsets) map.records.push_back(offset);
  switch (rng.Below(4)) {
    case 0: case 1: OverwriteFields(rng, image, map, 1 + rng.Below(2)); break;
    case 2: FlipBytes(rng, image, 1 + rng.Below(8)); break;
    default: Truncate(rng, image, map); break;
  }
}

// The attached trailer: offset, marks and version byte.
void DamageAttached(Rng& rng, Bytes& image) {
  const uint64_t trailer = image.size() - 16;
  ImageMap map;
  map.fields = {{trailer, 8}, {trailer, 4}};
  for (uint64_t at = 8; at < 16; ++at) map.fields.push_back({trailer + at, 1});
  map.records = {0, 65536, trailer};
  switch (rng.Below(3)) {
    case 0: OverwriteFields(rng, image, map, 1 + rng.Below(2)); break;
    case 1: FlipBytes(rng, image, 1 + rng.Below(8)); break;
    default: Truncate(rng, image, map); break;
  }
}

// ---- Using a model ----------------------------------------------------------------

// Blocks reached per walk: the sample holds nine.
constexpr size_t kMaxWalk = 64;

template <class T>
T* As(UlvOutOfCoreData* block) {
  return dynamic_cast<T*>(block);
}

// What a session found and did.
struct WalkResult {
  size_t blocks = 0;      // block objects reached
  size_t loaded = 0;      // of which loaded without a reported failure
  uint64_t faceEdge = 0;  // position of the first face/edge block loaded
  uint64_t instance = 0;  // of the first instance block loaded
  uint64_t polyElem = 0;  // of the first polygon-element block loaded
  uint64_t pmi = 0;       // of the first PMI block loaded
  uint64_t assemblyTree = 0;  // of the first assembly tree loaded
  uint64_t permanentIds = 0;  // of the first permanent-id table loaded
  uint64_t modified = 0;  // raw position of the block modified, 0 for none
  uint64_t modifiedToo = 0;  // of a second one (a polygon-element or PMI block)
  uint64_t brep = 0;          // of the first B-rep block loaded
  uint64_t modifiedBrep = 0;  // of a B-rep block modified as well
};

// A display block that loaded must hold records the drawer can use: arrays
// as long as their counts say, every index below the vertex count; a
// section's stored set every index below its vertices and a normal per
// complete triangle.
void CheckStoredSet(const UlvFaceDispPolygon&) {}
void CheckStoredSet(const UlvMTriSection& s) {
  const uint64_t vertices = s.storedCoords.size() / 3;
  EXPECT_GE(s.storedNormals.size(), 3 * (s.storedIndices.size() / 3));
  for (uint32_t v : s.storedIndices) {
    EXPECT_LT(v, vertices);
    if (v >= vertices) break;
  }
}

template <class Record>
void CheckDisplayBlock(const Record& record, bool loaded) {
  double sum = 0;
  for (uint64_t i = 0; i < record.m_first.GetSize(); ++i) {
    const auto& f = *record.m_first.GetAt(i);
    for (float v : f.coords) sum += v;
    for (float v : f.normals) sum += v;
    for (uint32_t v : f.indices) sum += v;
    if (!loaded || f.kind == eDataObjectFree) continue;
    EXPECT_EQ(f.coords.size(), 3ull * f.vertexNum) << "face " << i;
    EXPECT_EQ(f.normals.size(), 3ull * f.vertexNum) << "face " << i;
    EXPECT_GE(f.indices.size(), 3ull * f.triangleNum) << "face " << i;
    for (uint32_t v : f.indices) {
      EXPECT_LT(v, f.vertexNum) << "face " << i;
      if (v >= f.vertexNum) break;
    }
    CheckStoredSet(f);
  }
  for (uint64_t i = 0; i < record.m_second.GetSize(); ++i) {
    const auto& e = *record.m_second.GetAt(i);
    for (float v : e.coords) sum += v;
    if (!loaded || e.kind == eDataObjectFree) continue;
    EXPECT_EQ(e.coords.size(), 3ull * e.vertexNum) << "edge " << i;
  }
  volatile double keep = sum;  // every element read
  (void)keep;
}

// A PMI block that loaded: every strip within its record's points, as the
// drawer walks them; every text line read.
void CheckPmi(const UlvMemoryBlockPMI& record, bool loaded) {
  double sum = 0;
  for (uint64_t i = 0; i < record.GetPMIDataSize(); ++i) {
    const UlvPMIData& d = record.GetPMIDataAt(i);
    if (d.head.kind != eDataObjectPMI) continue;
    if (loaded && !d.ArePointCountsHeld()) {
      ADD_FAILURE() << "PMI record " << i << " has strips past its points";
      continue;
    }
    size_t at = 0;
    for (uint32_t count : d.pointCounts) {
      for (uint32_t k = 0; k < 3 * count && at < d.points.size(); ++k) sum += d.points[at++];
    }
    for (const UlvPMIText& t : d.texts) {
      for (const CString& line : t.lines) sum += line.GetLength();
      sum += t.anchor[0] + t.fontSize;
    }
  }
  volatile double keep = sum;
  (void)keep;
}

// Reads an assembly tree's nodes (queuing their block positions in next) or
// a permanent-id table's ids; false for a block of another class.
bool ReadTreeOrIds(UlvOutOfCoreData* data, bool loaded, uint64_t position, WalkResult& result,
                   std::vector<uint64_t>& next) {
  if (auto* tree = As<UlvAssemblyTree>(data)) {
    if (const UlvMemoryBlockAssemblyTree* r = tree->GetAssemblyTree()) {
      if (loaded && result.assemblyTree == 0) result.assemblyTree = position;
      uint64_t sum = 0;
      for (uint64_t i = 0; i < r->GetAssemblyTreeSize(); ++i) {
        const UlvAssemblyTreeData& d = r->GetAssemblyTreeAt(i);
        next.push_back(d.blockPosition);
        sum += d.nodeIndex + d.parentIndex + d.thirdIndex + d.name.GetLength() + d.text.GetLength() +
               d.permanentId.GetLength() + d.attributes.GetEntries().size();
        for (uint64_t child : d.children) sum += child;
        double m[16];
        d.matrix.GetElements(m);
      }
      volatile uint64_t keep = sum;
      (void)keep;
    }
    return true;
  }
  if (auto* table = As<UlvPermanentIdTable>(data)) {
    if (const UlvMemoryBlockPermanentIdTable* r = table->GetPermanentIdTable()) {
      if (loaded && result.permanentIds == 0) result.permanentIds = position;
      uint64_t sum = 0;
      for (const CString& id : r->m_vIds) sum += id.GetLength();
      volatile uint64_t keep = sum;
      (void)keep;
    }
    return true;
  }
  return false;
}

// Reads a B-rep block's records and checks each one's geometry; false for a
// block of another class.
bool ReadBrep(UlvOutOfCoreData* data, bool loaded, uint64_t position, WalkResult& result) {
  auto* brep = As<UlvBrepData>(data);
  if (brep == nullptr) return false;
  if (const UlvMemoryBlockBrep* r = brep->GetBrep()) {
    if (loaded && result.brep == 0) result.brep = position;
    uint64_t sum = r->m_iBlockWord;
    for (uint64_t i = 0; i < r->GetBrepSize(); ++i) {
      const UlvBrep& b = *r->GetBrepAt(i);
      sum += b.id + b.geometry.size() + b.attributes.GetEntries().size() + (b.IsValidBrep() ? 1 : 0);
    }
    volatile uint64_t keep = sum;
    (void)keep;
  }
  return true;
}

// Activates every block reachable from the model block (links, instance
// records, resolution blocks, the note's positions, the assembly-tree nodes'
// block positions), each once, and reads what it holds. A record pointer is
// used only before the next block is activated: the classes share their
// memory records.
WalkResult WalkModel(uint32_t key) {
  WalkResult result;
  std::set<uint64_t> seen;
  std::vector<uint64_t> pending = {UlvModel::s_iModelBlockPosition};
  while (!pending.empty() && result.blocks < kMaxWalk) {
    const uint64_t position = pending.back();
    pending.pop_back();
    UlvOutOfCoreData* data = UlvOutOfCoreManager::GetOutOfCoreData(key, position);
    if (data == nullptr || !seen.insert(data->GetRawPosition()).second) continue;
    ++result.blocks;
    auto* node = dynamic_cast<UlvOutOfCoreTreeNode*>(data);
    if (node == nullptr) continue;
    const bool fresh = !data->IsActive();
    const bool loaded = data->Activate(false) && fresh;
    if (loaded) ++result.loaded;
    std::vector<uint64_t> next;
    if (const UlvMemoryBlock* block = node->GetBlock()) {
      next.assign(std::begin(block->GetNodeInfo()->link), std::end(block->GetNodeInfo()->link));
    }
    if (auto* instance = As<UlvInstance>(data)) {
      if (const UlvMemoryBlockInstance* r = instance->GetInstance()) {
        if (loaded && result.instance == 0) result.instance = position;
        volatile float levels = 0;
        for (float v : r->m_vLevelValues) levels = levels + v;
        for (uint64_t i = 0; i < r->GetInstanceSize(); ++i) {
          const UlvInstanceData& d = *r->GetInstanceAt(i);
          next.push_back(d.blockPosition);
          for (const UlvOneResolutionBlock& b : d.resolutionBlocks) {
            next.push_back(b.firstPosition);
            next.push_back(b.secondPosition);
            for (const auto& entry : b.attributes.GetEntries()) (void)entry;
          }
          double m[16];
          d.matrix.GetElements(m);
          for (const auto& entry : d.attributes.GetEntries()) (void)entry;
        }
      }
    } else if (auto* note = As<UlvModelNote>(data)) {
      if (const UlvMemoryBlockModelNote* r = note->GetModelNote()) {
        next.push_back(r->m_iRootAssemblyTreePosition);
        next.push_back(r->m_iPermanentIdTablePosition);
        for (const auto& entry : r->m_attributes.GetEntries()) (void)entry;
      }
    } else if (ReadTreeOrIds(data, loaded, position, result, next)) {
    } else if (ReadBrep(data, loaded, position, result)) {
    } else if (auto* faceEdge = As<UlvFaceEdgeData>(data)) {
      if (const UlvMemoryBlockFaceEdge* r = faceEdge->GetFaceEdge()) {
        if (loaded && result.faceEdge == 0) result.faceEdge = position;
        CheckDisplayBlock(*r, loaded);
        (void)faceEdge->GetTransParentDataStatus();
      }
    } else if (auto* polyElem = As<UlvPolyElemData>(data)) {
      if (const UlvMemoryBlockPolyElem* r = polyElem->GetPolyElem()) {
        if (loaded && result.polyElem == 0) result.polyElem = position;
        CheckDisplayBlock(*r, loaded);
        (void)polyElem->GetTransParentDataStatus();
      }
    } else if (auto* pmi = As<UlvPMI>(data)) {
      if (const UlvMemoryBlockPMI* r = pmi->GetPMI()) {
        if (loaded && result.pmi == 0) result.pmi = position;
        CheckPmi(*r, loaded);
      }
    } else if (auto* table = As<UlvPositionTable>(data)) {
      if (const UlvMemoryBlockPositionTable* r = table->GetPositionTable()) {
        uint64_t sum = 0;
        for (uint64_t i = 0; i < r->GetCount(); ++i) sum += r->GetPosition(i);
        volatile uint64_t keep = sum;
        (void)keep;
      }
    }
    for (uint64_t p : next) {
      if (p != 0) pending.push_back(p);
    }
  }
  return result;
}

// Adds a node to an assembly tree or an id to a permanent-id table; false
// for a block of another class.
bool ModifyTreeOrIds(UlvOutOfCoreData* data) {
  if (auto* tree = As<UlvAssemblyTree>(data)) {
    if (UlvMemoryBlockAssemblyTree* r = tree->ModifyAssemblyTree()) {
      UlvAssemblyTreeData& node = r->PushBackAssemblyTree();
      node = UlvAssemblyTreeData();
      node.head.kind = eDataObjectAssemblyTreeNode;
      node.nodeIndex = r->GetAssemblyTreeSize();
      node.name = "added";
      ++r->m_base.recordNum;
    }
    return true;
  }
  if (auto* table = As<UlvPermanentIdTable>(data)) {
    if (UlvMemoryBlockPermanentIdTable* r = table->ModifyPermanentIdTable()) r->m_vIds.push_back(CString("added"));
    return true;
  }
  return false;
}

// Modifies one block and stores it, the way by the seed: the model word in
// place, a grown face/edge block (which moves), an instance record, a tree
// node or a permanent id more. Returns the raw position of the record the
// block had, 0 when none was modified.
uint64_t ModifyOneBlock(uint32_t key, const WalkResult& walk, uint64_t seed) {
  const uint64_t positions[5] = {UlvModel::s_iModelBlockPosition, walk.faceEdge, walk.instance, walk.assemblyTree,
                                 walk.permanentIds};
  const uint64_t position = positions[seed % 5];
  UlvOutOfCoreData* data = position != 0 ? UlvOutOfCoreManager::GetOutOfCoreData(key, position) : nullptr;
  if (data == nullptr) return 0;
  const uint64_t raw = data->GetRawPosition();
  if (auto* model = As<UlvModel>(data)) {
    if (UlvMemoryBlockModel* r = model->ModifyModel()) r->m_iModelWord ^= 0x5A5A;
  } else if (auto* faceEdge = As<UlvFaceEdgeData>(data)) {
    if (UlvMemoryBlockFaceEdge* r = faceEdge->ModifyFaceEdge()) {
      UlvEdgeDispLine* edge = r->PushBackEdge();
      *edge = UlvEdgeDispLine();
      edge->kind = eDataObjectEdge;
      edge->id = 999;
      edge->vertexNum = 2;
      edge->coords = {0, 0, 0, 1, 1, 1};
      ++r->m_base.recordNum;
    }
  } else if (auto* instance = As<UlvInstance>(data)) {
    if (UlvMemoryBlockInstance* r = instance->ModifyInstance()) {
      UlvInstanceData& record = r->PushBackInstance();
      record = UlvInstanceData();
      record.head.kind = eDataObjectInstance;
      record.pathNumber = 77;
      ++r->m_base.recordNum;
    }
  } else if (!ModifyTreeOrIds(data)) {
    return 0;
  }
  data->Inactivate(false);
  return raw;
}

// On every other seed also modifies and stores a polygon-element block (a
// polyline more, so the block grows and moves) or a PMI block (a record
// more). Returns the raw position of the record the block had, 0 when none
// was modified.
uint64_t ModifyPolyElemOrPmi(uint32_t key, const WalkResult& walk, uint64_t seed) {
  if (seed / 3 % 2 == 0) return 0;
  const uint64_t position = seed / 6 % 2 == 0 ? walk.polyElem : walk.pmi;
  UlvOutOfCoreData* data = position != 0 ? UlvOutOfCoreManager::GetOutOfCoreData(key, position) : nullptr;
  if (data == nullptr) return 0;
  const uint64_t raw = data->GetRawPosition();
  if (auto* polyElem = As<UlvPolyElemData>(data)) {
    if (UlvMemoryBlockPolyElem* r = polyElem->ModifyPolyElem()) {
      UlvPolyline* line = r->PushBackPolyline();
      *line = UlvPolyline();
      line->kind = eDataObjectPolyline;
      line->vertexNum = 2;
      line->coords = {0, 0, 0, 1, 1, 0};
      ++r->m_base.recordNum;
    }
  } else if (auto* pmi = As<UlvPMI>(data)) {
    if (UlvMemoryBlockPMI* r = pmi->ModifyPMI()) {
      UlvPMIData& record = r->PushBackPMIData();
      record = UlvPMIData();
      record.head.kind = eDataObjectPMI;
      record.pointCounts = {2};
      record.points = {0, 0, 0, 1, 0, 0};
      ++r->m_base.recordNum;
    }
  } else {
    return 0;
  }
  data->Inactivate(false);
  return raw;
}

// On every other run of seven seeds also modifies and stores the B-rep block:
// a record more, so the block grows and moves. Returns the raw position of
// the record the block had, 0 when none was modified.
uint64_t ModifyBrep(uint32_t key, const WalkResult& walk, uint64_t seed) {
  if (seed / 7 % 2 == 0 || walk.brep == 0) return 0;
  auto* brep = As<UlvBrepData>(UlvOutOfCoreManager::GetOutOfCoreData(key, walk.brep));
  if (brep == nullptr) return 0;
  const uint64_t raw = brep->GetRawPosition();
  if (UlvMemoryBlockBrep* r = brep->ModifyBrep()) {
    UlvBrep& record = *r->PushBackBrep();
    record = UlvBrep();
    record.head.kind = eDataObjectAnalytic;
    record.id = 77;
    record.geometry = test::SampleBrepPlaneGeometry();
    ++r->m_base.recordNum;
  }
  brep->Inactivate(false);
  return raw;
}

// Every model access shortcut that reads the model, the way the drawer and
// the host call them: the chain by key owner and, through a model status,
// the root box and the elements of the display blocks the walk loaded. (The
// data space's test-model pair is left out: the data space, once made,
// would take the place of the memory modes this test sets.)
void RunShortcuts(UlvOutOfCoreManagerKeyOwner* owner, const WalkResult& walk) {
  uint64_t sum = 0;
  for (double ratio : {0.0, 0.5, 1.0}) {
    UlvGetDefaultOutOfCoreContext().resolutionLevelRatio = ratio;
    int32_t level = 0;
    sum += UlvGetTestRootInstance(owner, 1.0f, &level) != nullptr ? 1 + static_cast<uint64_t>(level) : 0;
  }
  UlvGetDefaultOutOfCoreContext().resolutionLevelRatio = 0.0;
  sum += UlvGetTestModel(owner) != nullptr;
  sum += UlvGetTestModelNote(owner) != nullptr;
  sum += UlvGetTestRootAssemblyTree(owner) != nullptr;
  sum += UlvGetTestPermanentIdTable(owner) != nullptr;
  sum += UlvGetUlvFileLastWriteTime(owner).GetLength() + UlvGetUlvFileLastWriteTimeLocal(owner).GetLength();
  sum += UlvGetRawRootPositionTablePosition(owner->GetKey());
  double cells[100] = {};
  UlvGetDecompressMainFileProgress(owner, cells);

  const UlvModelStatus status(CString(), owner, {}, false, {}, {}, {});
  double box[2][3];
  sum += UlvGetMMBox(&status, box);
  for (uint64_t id : {test::kSampleFirstFaceId, test::kSampleFirstFaceId + test::kSampleFaceNum - 1}) {
    if (const UlvFaceDispPolygon* face = UlvGetFaceDispPolygon(&status, walk.faceEdge, id)) sum += face->vertexNum;
  }
  for (uint64_t id : {test::kSampleFirstEdgeId, test::kSampleFirstEdgeId + test::kSampleEdgeNum - 1}) {
    if (const UlvEdgeDispLine* edge = UlvGetEdgeDispLine(&status, walk.faceEdge, id)) sum += edge->vertexNum;
  }
  for (uint64_t triangle : {0, 1, 2, 5, 1000}) {
    double corners[3][3];
    sum += UlvGetMTriTriangleFace(&status, walk.polyElem, 0, 0, triangle, corners);
  }
  volatile uint64_t keep = sum;
  (void)keep;
}

// The parts of a container image that a writable session must leave as
// they are: the header but for its fields 72 to 143, and every used record
// of the chain from 264 (as the container checks it: inside the record
// area, size words and trailer consistent), up to the first record that
// fails, but for the records named in stored and the position tables (which
// a session may rewrite in place).
std::vector<std::pair<uint64_t, Bytes>> KeptParts(const Bytes& image, const std::set<uint64_t>& stored) {
  std::vector<std::pair<uint64_t, Bytes>> kept;
  if (image.size() < 264) return kept;
  kept.push_back({0, Bytes(image.begin(), image.begin() + 8 + 72)});
  kept.push_back({8 + 144, Bytes(image.begin() + 8 + 144, image.begin() + 264)});
  const uint64_t end = std::min<uint64_t>(LoadLe(image, 8 + 72, 8), image.size());
  for (uint64_t p = 264; p + 24 <= end;) {
    const uint64_t recordSize = LoadLe(image, p, 8), dataSize = LoadLe(image, p + 8, 8);
    if (recordSize < 24 || recordSize > end - p || LoadLe(image, p + recordSize - 8, 8) != p) break;
    const bool used = recordSize != dataSize;
    if (used && dataSize > recordSize - 24) break;
    if (used && stored.count(p) == 0 && !(dataSize >= 4 && LoadLe(image, p + 16, 4) == eBlockTypePositionTable)) {
      kept.push_back({p, Bytes(image.begin() + p, image.begin() + p + recordSize)});
    }
    p += recordSize;
  }
  return kept;
}

// One session on a model file, the way the data space uses a model: open,
// walk, run the shortcuts; for a read-only model, by the seed, a record dump, a snapshot with
// an undo of the modification, or a save of the whole container (whose copy
// is opened and walked in turn); modify one block, flush, close. The memory
// modes vary with the seed too.
WalkResult UseModel(const std::string& path, UlvOutOfCoreFileType type, uint64_t seed, const std::string& scratch) {
  UlvOutOfCoreContextValues& context = UlvGetDefaultOutOfCoreContext();
  context.richMemoryMode = seed / 4 % 3 != 1;
  context.forbidAutoInactivate = seed / 4 % 3 == 2;
  WalkResult walk;
  bool saved = false;
  ModelOwner owner = test::OpenModelFile(path, type);
  if (owner->IsValidKey()) {
    const uint32_t key = owner->GetKey();
    walk = WalkModel(key);
    RunShortcuts(owner.get(), walk);
    const bool readOnly = type == eOutOfCoreFileReadOnly;
    std::unique_ptr<UlvOutOfCoreManager> snapShot;
    if (readOnly && seed % 4 == 0) {
      std::map<uint64_t, bool> used;
      UlvOutOfCoreManager::DumpBlockInfoForDebug(key, CString(scratch.c_str()), used);
    } else if (readOnly && seed % 4 == 1) {
      snapShot.reset(UlvOutOfCoreManager::SnapShot(key));
    }
    walk.modified = ModifyOneBlock(key, walk, seed);
    walk.modifiedToo = ModifyPolyElemOrPmi(key, walk, seed);
    walk.modifiedBrep = ModifyBrep(key, walk, seed);
    UlvOutOfCoreManager::FlushManager(key);
    if (snapShot != nullptr) {
      UlvOutOfCoreManager::Undo(key, snapShot.get());
      snapShot.reset();
      WalkModel(key);
    } else if (readOnly && seed % 4 == 2) {
      const CString copy(scratch.c_str());
      for (int slice = 0; slice < 100 && UlvOutOfCoreManager::Save(key, copy, 0) == 0; ++slice) {
        if (UlvOutOfCoreManager::IsSaveDone(key, copy)) {
          saved = true;
          break;
        }
      }
      UlvOutOfCoreManager::CleanUpSaveFileName(key, copy);
    }
  }
  test::CloseModelFile(owner);
  if (saved) {
    ModelOwner copy = test::OpenModelFile(scratch, eOutOfCoreFileReadOnly);
    if (copy->IsValidKey()) WalkModel(copy->GetKey());
    test::CloseModelFile(copy);
  }
  std::remove(scratch.c_str());
  context.richMemoryMode = true;
  context.forbidAutoInactivate = false;
  return walk;
}

// ---- The variants -----------------------------------------------------------------

enum class Wrap { kPlain, kCompressed, kAttached };

constexpr uint64_t kAttachedPrefix = test::kSampleAttachedPrefix;

class DamagedModelTest : public test::ModelFileTest {
 protected:
  void SetUp() override {
    BoundTheProcess();
    // Thousands of damaged images each log their failure: keep the log
    // from growing with them.
    UlvClearLog();
  }

  // The sample model's container image, plain or in position-table mode.
  Bytes SampleImage() { return Sample(test::SampleForm::kPlain); }
  Bytes PositionTableImage() { return Sample(test::SampleForm::kPositionTables); }
  Bytes Sample(test::SampleForm form) {
    std::string error;
    Bytes image = test::SampleImage(form, m_dir.path(), &error);
    EXPECT_FALSE(image.empty()) << error;
    return image;
  }

  static Bytes Wrapped(Wrap wrap, const Bytes& container) {
    if (wrap == Wrap::kCompressed) return test::BuildCompressed(container).bytes;
    if (wrap == Wrap::kAttached) return test::BuildAttached(container, kAttachedPrefix);
    return container;
  }

  // The undamaged variant loads every block of the sample: the walk reaches
  // what the damage is to break.
  void ExpectWholeWalk(Wrap wrap, const Bytes& container) {
    // Model, note, instance, face/edge, B-rep, polygon elements, assembly
    // tree, PMI, permanent ids; a root position table is not linked from the
    // model and is not walked.
    constexpr size_t blocks = 9;
    const std::string path = m_dir.File("whole.ulv");
    WriteFile(path, Wrapped(wrap, container));
    const WalkResult walk = UseModel(path, eOutOfCoreFileReadOnly, 1, m_dir.File("scratch"));
    EXPECT_EQ(walk.blocks, blocks);
    EXPECT_EQ(walk.loaded, blocks);
    EXPECT_NE(walk.faceEdge, 0u);
    EXPECT_NE(walk.instance, 0u);
    EXPECT_NE(walk.polyElem, 0u);
    EXPECT_NE(walk.pmi, 0u);
    EXPECT_NE(walk.assemblyTree, 0u);
    EXPECT_NE(walk.permanentIds, 0u);
    EXPECT_NE(walk.brep, 0u);
    std::remove(path.c_str());
  }

  // Damages the container (or, for a wrapped one, sometimes the wrapper)
  // by the seed and runs the sessions: read-only; for a plain container
  // also writable, and read-only again on what that session left.
  void RunSeed(Wrap wrap, const Bytes& container, uint64_t seed) {
    Rng rng(seed);
    Bytes image;
    if (wrap == Wrap::kPlain || rng.Below(2) == 0) {
      Bytes damaged = container;
      DamageContainer(rng, damaged);
      image = Wrapped(wrap, damaged);
    } else if (wrap == Wrap::kCompressed) {
      test::CompressedImage wrapped = test::BuildCompressed(container);
      DamageCompressed(rng, wrapped);
      image = std::move(wrapped.bytes);
    } else {
      image = test::BuildAttached(container, kAttachedPrefix);
      DamageAttached(rng, image);
    }
    const std::string path = m_dir.File("damaged.ulv");
    const std::string scratch = m_dir.File("scratch");
    WriteFile(path, image);
    UseModel(path, eOutOfCoreFileReadOnly, seed, scratch);
    if (wrap == Wrap::kPlain) {
      const WalkResult writable = UseModel(path, eOutOfCoreFileWritable, seed, scratch);
      // Nothing was written outside the records the session stored, and
      // no unbounded write grew the file.
      const Bytes after = ReadFile(path);
      for (const auto& [offset, bytes] : KeptParts(image, {writable.modified, writable.modifiedToo, writable.modifiedBrep})) {
        EXPECT_TRUE(offset + bytes.size() <= after.size() &&
                    std::equal(bytes.begin(), bytes.end(), after.begin() + static_cast<std::ptrdiff_t>(offset)))
            << "bytes at " << offset << " changed";
      }
      EXPECT_LE(after.size(), image.size() + (uint64_t{1} << 20));
      UseModel(path, eOutOfCoreFileReadOnly, seed + 1, scratch);
    }
    std::remove(path.c_str());
    std::remove(scratch.c_str());
    std::remove((path + ".urf").c_str());
    UlvClearLog();
  }

  // The undamaged variant first, then the seeds first to first + count.
  void RunSeeds(Wrap wrap, const Bytes& container, uint64_t first, uint64_t count) {
    ExpectWholeWalk(wrap, container);
    if (HasFatalFailure()) return;
    for (uint64_t seed = first; seed < first + count; ++seed) {
      SCOPED_TRACE("seed " + std::to_string(seed));
      RunSeed(wrap, container, seed);
      if (HasFatalFailure()) return;
    }
  }
};

TEST_F(DamagedModelTest, PlainContainer) { RunSeeds(Wrap::kPlain, SampleImage(), 1000, 400); }

TEST_F(DamagedModelTest, CompressedContainer) { RunSeeds(Wrap::kCompressed, SampleImage(), 2000, 800); }

TEST_F(DamagedModelTest, AttachedContainer) { RunSeeds(Wrap::kAttached, SampleImage(), 3000, 800); }

TEST_F(DamagedModelTest, PositionTableMode) { RunSeeds(Wrap::kPlain, PositionTableImage(), 4000, 200); }

// ---- Compressed files that claim more than they hold ------------------------------
//
// Block-table entries may share compressed bytes, so a file of a few
// kilobytes can present a container of hundreds of megabytes. Each fixture
// below is the sample model in the first block of such a file, with the rest
// claimed: a session on it costs what it reads, not what the file claims.

constexpr uint64_t kClaimBlock = test::CompressedImage::kBlock;

// The sample container in block 0 with its header's node table running over
// blocks of zeros to the end of blocks * 65536 bytes.
Bytes ClaimedNodeTable(const Bytes& container, uint64_t blocks) {
  Bytes first = container;
  const uint64_t end = LoadLe(first, 8 + 72, 8);
  StoreLe(first, 8 + 80, 8, blocks * kClaimBlock - end);
  first.resize(kClaimBlock, 0);  // the slots past the node count are not read
  std::vector<size_t> blockOf(blocks, 1);
  blockOf[0] = 0;
  return test::BuildCompressedFromBlocks({first, Bytes(kClaimBlock, 0)}, blockOf);
}

// The sample container's records in block 0, then free records of 32 bytes
// (their size words only; the blocks after the first share one block of
// them) up to the last block, which holds the node table.
Bytes ClaimedRecords(const Bytes& container, uint64_t blocks) {
  const uint64_t end = LoadLe(container, 8 + 72, 8);
  const uint64_t claimedEnd = (blocks - 1) * kClaimBlock;
  // Byte by byte, so that a head that runs into the next block is whole.
  auto records = [&](uint64_t blockStart, Bytes& block) {
    for (uint64_t at = 0; at < kClaimBlock; ++at) {
      if (blockStart + at < end) continue;
      const uint64_t inRecord = (blockStart + at - end) % 32;
      if (inRecord < 16) block[at] = inRecord % 8 == 0 ? 32 : 0;
    }
  };
  Bytes first(container.begin(), container.begin() + static_cast<std::ptrdiff_t>(end));
  first.resize(kClaimBlock, 0);
  StoreLe(first, 8 + 72, 8, claimedEnd);
  StoreLe(first, 8 + 80, 8, kClaimBlock);
  records(0, first);
  Bytes middle(kClaimBlock, 0);
  records(kClaimBlock, middle);
  Bytes table(container.begin() + static_cast<std::ptrdiff_t>(end), container.end());
  table.resize(kClaimBlock, 0);  // the slots past the node count are not read
  std::vector<size_t> blockOf(blocks, 1);
  blockOf[0] = 0;
  blockOf[blocks - 1] = 2;
  return test::BuildCompressedFromBlocks({first, middle, table}, blockOf);
}

TEST_F(DamagedModelTest, CompressedClaimsCostWhatIsRead) {
  const Bytes container = SampleImage();
  // The records and the used head of the node table fit the first block.
  ASSERT_LT(LoadLe(container, 8 + 72, 8) + 8 + 360 * LoadLe(container, 8 + 96, 8), kClaimBlock);
  const struct {
    const char* name;
    Bytes image;
    std::vector<uint64_t> seeds;  // by UseModel's draw: 0 dump, 1 snapshot and undo, 2 save, 3 neither
  } fixtures[] = {
      // 275 MB of node table from 68 KB: opening copied it whole.
      {"claimed node table", ClaimedNodeTable(container, 4200), {0, 1, 3, 4, 5, 7}},
      // 16 MB of 32-byte free records: the dump kept every one in a map.
      {"claimed records", ClaimedRecords(container, 256), {0, 1, 2, 3, 4}},
  };
  // What a session on the sample itself loads: the claims leave the model
  // as sound as that.
  const std::string sample = m_dir.File("sample.ulv");
  WriteFile(sample, container);
  const size_t whole = UseModel(sample, eOutOfCoreFileReadOnly, 3, m_dir.File("scratch")).loaded;
  std::remove(sample.c_str());
  ASSERT_GT(whole, 0u);
  for (const auto& fixture : fixtures) {
    SCOPED_TRACE(fixture.name);
    ASSERT_LT(fixture.image.size(), 70000u);
    const std::string path = m_dir.File("claims.ulv");
    WriteFile(path, fixture.image);
    for (const uint64_t seed : fixture.seeds) {
      SCOPED_TRACE(seed);
      const WalkResult walk = UseModel(path, eOutOfCoreFileReadOnly, seed, m_dir.File("scratch"));
      EXPECT_EQ(walk.loaded, whole);
    }
    std::remove(path.c_str());
    UlvClearLog();
  }
}

}  // namespace
}  // namespace ulv
