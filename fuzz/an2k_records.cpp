// The Type-14 and Type-4 record exports on arbitrary arguments and image
// bytes. Every call must end in a status; a refusal writes nothing; a record
// stays within the capacity given and passes the test reader.
//
// Input: one byte choosing the record (even: Type-14, odd: Type-4), the
// arguments as fixed-size big-endian fields (below), then the image bytes.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "QorviImageTools.h"
#include "record_reader.hpp"

namespace {

class Input {
 public:
  Input(const uint8_t* data, size_t size) : data_(data), size_(size) {}
  uint32_t Take(int bytes) {
    uint32_t v = 0;
    for (int i = 0; i < bytes; ++i) v = (v << 8) | (pos_ < size_ ? data_[pos_++] : 0);
    return v;
  }
  int TakeSigned16() { return static_cast<int16_t>(Take(2)); }
  std::string Text(size_t n) {
    n = std::min(n, size_ - pos_);
    std::string s(reinterpret_cast<const char*>(data_ + pos_), n);
    pos_ += n;
    // A C string ends at its first zero byte.
    return s.substr(0, std::strlen(s.c_str()));
  }
  std::vector<uint8_t> Rest() {
    std::vector<uint8_t> r(data_ + pos_, data_ + size_);
    pos_ = size_;
    return r;
  }

 private:
  const uint8_t* data_;
  size_t size_;
  size_t pos_ = 0;
};

constexpr uint8_t kGuard = 0xA5;
constexpr size_t kGuardBytes = 32;

[[noreturn]] void Fault(const char* what) {
  std::fprintf(stderr, "an2k_records: %s\n", what);
  __builtin_trap();
}

// The buffer after a call: the record (when there is one) and untouched guard
// bytes after it, nothing written at all on a refusal.
void CheckBuffer(const std::vector<uint8_t>& buffer, int status, size_t length, int capacity) {
  if (status != 0 && status != 1) Fault("status neither 0 nor 1");
  const size_t used = status == 0 ? length : 0;
  if (status == 0 && (capacity < 0 || length > size_t(capacity))) Fault("record longer than the capacity");
  for (size_t i = used; i < buffer.size(); ++i)
    if (buffer[i] != kGuard) Fault("byte written outside the record");
}

void Type14(Input& in) {
  const int idc = in.TakeSigned16();
  const unsigned fgp = in.Take(1);
  const int nqm = in.TakeSigned16();
  const int amp = static_cast<int8_t>(in.Take(1));
  const int cga = static_cast<int8_t>(in.Take(1));
  const int hll = in.TakeSigned16(), vll = in.TakeSigned16();
  const int year = in.TakeSigned16();
  const int month = static_cast<int8_t>(in.Take(1)), day = static_cast<int8_t>(in.Take(1));
  const int capacity = in.TakeSigned16();
  const size_t srcLength = in.Take(1), duiLength = in.Take(1), comLength = in.Take(2);
  const std::string src = in.Text(srcLength), dui = in.Text(duiLength), com = in.Text(comLength);
  const std::vector<uint8_t> image = in.Rest();

  std::vector<uint8_t> buffer(size_t(std::max(capacity, 0)) + kGuardBytes, kGuard);
  int length = -7;
  const int status = Qorvi_ANSIRecord14_Export2011(reinterpret_cast<char*>(buffer.data()), capacity, &length, idc, fgp,
                                                   nqm, amp, src.c_str(), dui.c_str(), com.c_str(), year, month, day,
                                                   hll, vll, cga, image.data(), int(image.size()));
  if (status != 0 && length != -7) Fault("length reported on a refusal");
  CheckBuffer(buffer, status, status == 0 ? size_t(length) : 0, capacity);
  if (status == 0) {
    const auto read = tg::an2k::testing::RecordReader_Tagged({buffer.data(), size_t(length)});
    if (!read.ok) Fault(read.error.c_str());
    const auto* data = read.records[0].FindField(999);
    if (!data || data->value.size() != image.size() || std::memcmp(data->value.data(), image.data(), image.size()) != 0)
      Fault("image bytes not carried as given");
  }
}

void Type4(Input& in) {
  const int idc = in.TakeSigned16();
  const unsigned fgp = in.Take(1);
  const int gca = static_cast<int8_t>(in.Take(1));
  const int slack = in.TakeSigned16();  // capacity relative to the record's size
  const std::vector<uint8_t> image = in.Rest();
  const int capacity = 18 + int(image.size()) + slack;

  std::vector<uint8_t> buffer(size_t(std::max(capacity, 0)) + kGuardBytes, kGuard);
  const int status =
      Qorvi_ANSIRecord4_Export2011(buffer.data(), capacity, nullptr, idc, fgp, gca, image.data(), int(image.size()));
  const size_t length = 18 + image.size();
  CheckBuffer(buffer, status, length, capacity);
  if (status == 0) {
    const auto read = tg::an2k::testing::RecordReader_Type4({buffer.data(), length});
    if (!read.ok) Fault(read.error.c_str());
    if (read.records[0].data != image) Fault("image bytes not carried as given");
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  Input in(data + 1, size - 1);
  if (data[0] % 2 == 0) {
    Type14(in);
  } else {
    Type4(in);
  }
  return 0;
}
