// Bounds-checked reading and writing of little- and big-endian fields.
//
// Every reply of a device and every file that comes from outside is parsed
// through ByteReader: a getter that would read past the end returns false and
// leaves the reader failed, so a parser checks once at the end instead of
// before every field.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>

namespace tg {

class ByteReader {
 public:
  ByteReader(const uint8_t* data, size_t size) : data_(data), size_(data ? size : 0) {}
  explicit ByteReader(std::span<const uint8_t> bytes) : ByteReader(bytes.data(), bytes.size()) {}

  size_t Position() const { return pos_; }
  size_t size() const { return size_; }
  size_t Remaining() const { return failed_ ? 0 : size_ - pos_; }
  bool Ok() const { return !failed_; }
  const uint8_t* Current() const { return data_ + pos_; }

  bool Seek(size_t pos) {
    if (failed_ || pos > size_) return Fail();
    pos_ = pos;
    return true;
  }
  bool Skip(size_t n) {
    if (n > Remaining()) return Fail();
    pos_ += n;
    return true;
  }
  bool Bytes(void* out, size_t n) {
    if (n > Remaining()) return Fail();
    if (n) std::memcpy(out, data_ + pos_, n);
    pos_ += n;
    return true;
  }
  // A view of the next n bytes, advancing past them.
  bool View(size_t n, const uint8_t** out) {
    if (n > Remaining()) return Fail();
    *out = data_ + pos_;
    pos_ += n;
    return true;
  }

  bool U8(uint8_t& v) { return Get(v, 1, false); }
  bool U16le(uint16_t& v) { return Get(v, 2, false); }
  bool U32le(uint32_t& v) { return Get(v, 4, false); }
  bool U64le(uint64_t& v) { return Get(v, 8, false); }
  bool U16be(uint16_t& v) { return Get(v, 2, true); }
  bool U32be(uint32_t& v) { return Get(v, 4, true); }
  bool I16le(int16_t& v) {
    uint16_t u;
    if (!U16le(u)) return false;
    v = static_cast<int16_t>(u);
    return true;
  }
  bool I32le(int32_t& v) {
    uint32_t u;
    if (!U32le(u)) return false;
    v = static_cast<int32_t>(u);
    return true;
  }
  bool F32le(float& v) {
    uint32_t u;
    if (!U32le(u)) return false;
    std::memcpy(&v, &u, 4);
    return true;
  }

 private:
  template <typename T>
  bool Get(T& v, size_t n, bool bigEndian) {
    if (n > Remaining()) return Fail();
    uint64_t acc = 0;
    for (size_t i = 0; i < n; ++i) {
      const uint64_t b = data_[pos_ + i];
      acc |= bigEndian ? b << (8 * (n - 1 - i)) : b << (8 * i);
    }
    pos_ += n;
    v = static_cast<T>(acc);
    return true;
  }
  bool Fail() {
    failed_ = true;
    return false;
  }

  const uint8_t* data_;
  size_t size_;
  size_t pos_ = 0;
  bool failed_ = false;
};

// Field stores into a caller buffer whose size the caller has already checked.
inline void PutU16le(uint8_t* p, uint16_t v) {
  p[0] = static_cast<uint8_t>(v);
  p[1] = static_cast<uint8_t>(v >> 8);
}
inline void PutU32le(uint8_t* p, uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}
inline void PutU64le(uint8_t* p, uint64_t v) {
  for (int i = 0; i < 8; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}
inline void PutU16be(uint8_t* p, uint16_t v) {
  p[0] = static_cast<uint8_t>(v >> 8);
  p[1] = static_cast<uint8_t>(v);
}
inline void PutU32be(uint8_t* p, uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(v >> (8 * (3 - i)));
}
inline void PutF32le(uint8_t* p, float f) {
  uint32_t u;
  std::memcpy(&u, &f, 4);
  PutU32le(p, u);
}
inline uint16_t GetU16le(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }
inline uint32_t GetU32le(const uint8_t* p) {
  return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
}
inline uint64_t GetU64le(const uint8_t* p) { return uint64_t(GetU32le(p)) | (uint64_t(GetU32le(p + 4)) << 32); }
inline uint16_t GetU16be(const uint8_t* p) { return static_cast<uint16_t>((p[0] << 8) | p[1]); }
inline uint32_t GetU32be(const uint8_t* p) {
  return (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | uint32_t(p[3]);
}

}  // namespace tg
