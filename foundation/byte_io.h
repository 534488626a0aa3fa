// Bounded little-endian access to byte images: the one reader and the one
// writer every file-structure decoder and encoder of the library goes
// through.
//
// Contract: a read or write never touches a byte outside [data, data +
// size). An operation that does not fit returns false and leaves the
// position where it was, so a decoder checks each step and reports the
// structure it was reading. Positions and lengths are 64-bit and every bound
// is tested in a form that cannot overflow (n <= size - position).
//
// The unchecked fixed-width loads and stores stay in byte_io_detail; callers
// use the bounded operations. Neither class owns its bytes: the image must
// outlive the reader or writer over it.
#pragma once

#include <bit>
#include <cstdint>
#include <cstring>
#include <type_traits>
#include <vector>

namespace ulv {

// True when count elements of elementSize bytes fit in available bytes,
// tested without multiplying (so a hostile count cannot wrap).
// REQUIRES: elementSize > 0.
constexpr bool UlvFitsCount(uint64_t count, uint64_t available, uint64_t elementSize) {
  return count <= available / elementSize;
}

// The unchecked fixed-width loads and stores behind the two classes; only
// they call them, after checking the bounds, and the array decoders of the
// display blocks, after checking the bounds of the whole array (Take, and
// GetRemaining of the reader).
namespace byte_io_detail {

template <size_t N>
using Bits = std::conditional_t<N == 1, uint8_t, std::conditional_t<N == 2, uint16_t, std::conditional_t<N == 4, uint32_t, uint64_t>>>;

template <class U>
U ToLittle(U bits) {
  if constexpr (std::endian::native == std::endian::big && sizeof(U) == 2) return __builtin_bswap16(bits);
  if constexpr (std::endian::native == std::endian::big && sizeof(U) == 4) return __builtin_bswap32(bits);
  if constexpr (std::endian::native == std::endian::big && sizeof(U) == 8) return __builtin_bswap64(bits);
  return bits;
}

template <class T>
T Load(const uint8_t* p) {
  Bits<sizeof(T)> bits;
  std::memcpy(&bits, p, sizeof bits);
  bits = ToLittle(bits);
  T value;
  std::memcpy(&value, &bits, sizeof(T));
  return value;
}

template <class T>
void Store(uint8_t* p, T value) {
  Bits<sizeof(T)> bits;
  std::memcpy(&bits, &value, sizeof(T));
  bits = ToLittle(bits);
  std::memcpy(p, &bits, sizeof bits);
}

}  // namespace byte_io_detail

class UlvByteReader {
 public:
  UlvByteReader(const void* data, uint64_t size, uint64_t position = 0)
      : m_pData(static_cast<const uint8_t*>(data)), m_iSize(size), m_iPosition(position <= size ? position : size) {}
  explicit UlvByteReader(const std::vector<uint8_t>& bytes) : UlvByteReader(bytes.data(), bytes.size()) {}

  uint64_t GetPosition() const { return m_iPosition; }
  uint64_t GetSize() const { return m_iSize; }
  uint64_t GetRemaining() const { return m_iSize - m_iPosition; }
  bool Has(uint64_t length) const { return length <= m_iSize - m_iPosition; }
  const uint8_t* GetData() const { return m_pData; }

  // Moves to an absolute position at most the size.
  bool Seek(uint64_t position) {
    if (position > m_iSize) return false;
    m_iPosition = position;
    return true;
  }
  bool Skip(uint64_t length) {
    if (!Has(length)) return false;
    m_iPosition += length;
    return true;
  }

  // Fixed-width little-endian values: u8, u16, u32, u64, i32, i64, f32, f64.
  template <class T>
  bool Read(T* value) {
    static_assert(std::is_arithmetic_v<T> && !std::is_same_v<T, bool>, "read fixed-width numbers");
    if (!Has(sizeof(T))) return false;
    *value = byte_io_detail::Load<T>(m_pData + m_iPosition);
    m_iPosition += sizeof(T);
    return true;
  }
  // A value at an absolute offset; the position does not move.
  template <class T>
  bool ReadAt(uint64_t offset, T* value) const {
    static_assert(std::is_arithmetic_v<T> && !std::is_same_v<T, bool>, "read fixed-width numbers");
    if (offset > m_iSize || sizeof(T) > m_iSize - offset) return false;
    *value = byte_io_detail::Load<T>(m_pData + offset);
    return true;
  }

  bool ReadBytes(void* out, uint64_t length) {
    if (!Has(length)) return false;
    if (length != 0) std::memcpy(out, m_pData + m_iPosition, length);
    m_iPosition += length;
    return true;
  }
  // Replaces out with the next length bytes. The length is checked against
  // the image before anything is allocated.
  bool ReadBytes(std::vector<uint8_t>* out, uint64_t length) {
    if (!Has(length)) return false;
    out->assign(m_pData + m_iPosition, m_pData + m_iPosition + length);
    m_iPosition += length;
    return true;
  }

 private:
  const uint8_t* m_pData;
  uint64_t m_iSize;
  uint64_t m_iPosition;
};

class UlvByteWriter {
 public:
  UlvByteWriter(void* data, uint64_t size, uint64_t position = 0)
      : m_pData(static_cast<uint8_t*>(data)), m_iSize(size), m_iPosition(position <= size ? position : size) {}
  explicit UlvByteWriter(std::vector<uint8_t>& bytes) : UlvByteWriter(bytes.data(), bytes.size()) {}

  uint64_t GetPosition() const { return m_iPosition; }
  uint64_t GetSize() const { return m_iSize; }
  uint64_t GetRemaining() const { return m_iSize - m_iPosition; }
  bool Has(uint64_t length) const { return length <= m_iSize - m_iPosition; }

  bool Seek(uint64_t position) {
    if (position > m_iSize) return false;
    m_iPosition = position;
    return true;
  }
  // Writes length zero bytes.
  bool FillZero(uint64_t length) {
    if (!Has(length)) return false;
    if (length != 0) std::memset(m_pData + m_iPosition, 0, length);
    m_iPosition += length;
    return true;
  }

  template <class T>
  bool Write(T value) {
    static_assert(std::is_arithmetic_v<T> && !std::is_same_v<T, bool>, "write fixed-width numbers");
    if (!Has(sizeof(T))) return false;
    byte_io_detail::Store(m_pData + m_iPosition, value);
    m_iPosition += sizeof(T);
    return true;
  }
  template <class T>
  bool WriteAt(uint64_t offset, T value) {
    static_assert(std::is_arithmetic_v<T> && !std::is_same_v<T, bool>, "write fixed-width numbers");
    if (offset > m_iSize || sizeof(T) > m_iSize - offset) return false;
    byte_io_detail::Store(m_pData + offset, value);
    return true;
  }
  // The next length bytes, for an encoder that fills them in place, and
  // moves past them; null (the position unchanged) when they do not fit.
  uint8_t* Take(uint64_t length) {
    if (!Has(length)) return nullptr;
    uint8_t* p = m_pData + m_iPosition;
    m_iPosition += length;
    return p;
  }
  bool WriteBytes(const void* bytes, uint64_t length) {
    if (!Has(length)) return false;
    if (length != 0) std::memcpy(m_pData + m_iPosition, bytes, length);
    m_iPosition += length;
    return true;
  }

 private:
  uint8_t* m_pData;
  uint64_t m_iSize;
  uint64_t m_iPosition;
};

}  // namespace ulv
