// Builds expected block images byte by byte, little-endian, for golden and
// damage tests, independently of the encoders under test; and runs memory
// records' codecs over whole images.
#pragma once

#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <vector>

#include <gtest/gtest.h>

#include "foundation/byte_io.h"

namespace ulv::test {

class ImageBytes {
 public:
  ImageBytes& U8(uint8_t v) { return Raw(&v, 1); }
  ImageBytes& U32(uint32_t v) { return Raw(&v, 4); }
  ImageBytes& U64(uint64_t v) { return Raw(&v, 8); }
  ImageBytes& F32(float v) { return Raw(&v, 4); }
  ImageBytes& F64(double v) { return Raw(&v, 8); }
  ImageBytes& Zero(size_t n) {
    bytes.insert(bytes.end(), n, 0);
    return *this;
  }
  // The current block head: type, record count, object version 1, header
  // size, links, box and split axis.
  ImageBytes& Head(uint32_t type, uint32_t recordNum, uint32_t headerSize, const uint64_t (&links)[3] = {0, 0, 0},
                   const float (&box)[6] = {0, 0, 0, 0, 0, 0}, uint32_t splitAxis = 0) {
    U32(type).U32(recordNum).U32(1).U32(headerSize);
    return HeadTail(links, box, splitAxis);
  }
  // The 64-byte version-19 head: no object version.
  ImageBytes& HeadVer19(uint32_t type, uint32_t recordNum, uint32_t headerSize, const uint64_t (&links)[3] = {0, 0, 0},
                        const float (&box)[6] = {0, 0, 0, 0, 0, 0}, uint32_t splitAxis = 0) {
    U32(type).U32(recordNum).U32(headerSize);
    return HeadTail(links, box, splitAxis);
  }
  // Empty attribute data: 14 zero bytes.
  ImageBytes& NoAttributes() { return Zero(14); }

  size_t Size() const { return bytes.size(); }

  std::vector<uint8_t> bytes;

 private:
  ImageBytes& Raw(const void* p, size_t n) {
    const size_t at = bytes.size();
    bytes.resize(at + n);
    std::memcpy(bytes.data() + at, p, n);
    return *this;
  }
  ImageBytes& HeadTail(const uint64_t (&links)[3], const float (&box)[6], uint32_t splitAxis) {
    for (uint64_t l : links) U64(l);
    for (float f : box) F32(f);
    return U32(splitAxis);
  }
};

// The empty image of a display block of type (face/edge 1, polygon elements
// 8): the block head, width 4, origin 0, step 0.01, no records.
inline std::vector<uint8_t> EmptyDisplayImage(uint32_t type) {
  ImageBytes b;
  b.Head(type, 0, 100);
  return b.U32(4).F32(0).F32(0).F32(0).F32(0.01f).Zero(12).bytes;
}

// A display record through its block codec (display_record_codec.h): the
// GetSizeToStore result and, when it is not negative, the encoded image
// (empty when Encode fails) with the small flags of both lists.
struct DisplayImage {
  int64_t size = 0;
  std::vector<uint8_t> image;
  std::vector<uint8_t> firstSmall, secondSmall;
};

template <class Codec>
DisplayImage StoreDisplay(typename Codec::Record& record, uint32_t type) {
  DisplayImage s;
  s.size = Codec::GetSizeToStore(record, type, s.firstSmall, s.secondSmall);
  if (s.size < 0) return s;
  s.image.assign(static_cast<size_t>(s.size), 0);
  if (!Codec::Encode(record, type, s.firstSmall, s.secondSmall, s.image)) s.image.clear();
  return s;
}

template <class Codec>
bool LoadDisplay(const std::vector<uint8_t>& image, typename Codec::Record& record, uint32_t type, bool ver19 = false,
                 std::vector<uint8_t>* firstSmall = nullptr, std::vector<uint8_t>* secondSmall = nullptr) {
  uint32_t transparency = 0;
  return Codec::Decode(image.data(), image.size(), ver19, type, record, firstSmall, secondSmall, &transparency);
}

// Overwrites a value at an offset of an image.
template <class T>
void Patch(std::vector<uint8_t>& image, size_t offset, T value) {
  std::memcpy(image.data() + offset, &value, sizeof(T));
}

// The record's whole image (GetSizeToStore with sizeArgs, then Store into a
// zero-filled buffer of that size), or an empty vector when either fails.
template <class Record, class... SizeArgs>
std::vector<uint8_t> Encode(Record& record, SizeArgs... sizeArgs) {
  const int32_t size = record.GetSizeToStore(sizeArgs...);
  if (size < 0) return {};
  std::vector<uint8_t> image(static_cast<size_t>(size), 0);
  UlvByteWriter writer(image);
  if (!record.Store(writer)) return {};
  return image;
}

template <class Record>
bool Decode(const std::vector<uint8_t>& image, Record* record, bool ver19 = false) {
  UlvByteReader reader(image);
  return record->Load(reader, ver19);
}

// One damage: a u32 written over a good image.
struct PatchCase {
  const char* name;
  size_t offset;
  uint32_t value;
};

// Every image shorter than good, and good with each patch, fails to load.
template <class Record>
void ExpectDamageFails(const std::vector<uint8_t>& good, bool ver19, std::initializer_list<PatchCase> patches) {
  {
    Record record;
    ASSERT_TRUE(Decode(good, &record, ver19));
  }
  for (size_t length = 0; length < good.size(); ++length) {
    Record record;
    EXPECT_FALSE(Decode(std::vector<uint8_t>(good.begin(), good.begin() + length), &record, ver19)) << length;
  }
  for (const PatchCase& c : patches) {
    SCOPED_TRACE(c.name);
    std::vector<uint8_t> image = good;
    Patch(image, c.offset, c.value);
    Record record;
    EXPECT_FALSE(Decode(image, &record, ver19));
  }
}

}  // namespace ulv::test
