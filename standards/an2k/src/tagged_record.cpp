#include "tg/an2k/tagged_record.hpp"

#include <cassert>
#include <cstdio>
#include <cstring>

#include "tg/an2k/record_format.hpp"

namespace tg::an2k {

TaggedRecord::TaggedRecord(int type, size_t maxText) : type_(type), maxText_(maxText) {
  assert(type >= 1 && type <= 99);
}

std::string TaggedRecord::Tag(int field) const {
  char text[16];
  std::snprintf(text, sizeof text, "%d.%03d:", type_, field);
  return text;
}

bool TaggedRecord::AddField(int field, std::string_view value) {
  if (!ValidField(field)) return false;
  const std::string t = Tag(field);
  if (!Fits(t.size() + value.size() + 1)) return false;
  text_ += t;
  text_ += value;
  text_ += kGs;
  return true;
}

bool TaggedRecord::AddText(int field, std::string_view value) {
  if (An2k_HasSeparator(value)) return false;
  return AddField(field, value);
}

bool TaggedRecord::AddOptionalText(int field, std::string_view value) {
  return value.empty() ? ValidField(field) : AddText(field, value);
}

bool TaggedRecord::AddNumber(int field, long long value) { return AddField(field, std::to_string(value)); }

bool TaggedRecord::AddDate(int field, int year, int month, int day) {
  const std::string date = An2k_FormatDate(year, month, day);
  return !date.empty() && AddField(field, date);
}

bool TaggedRecord::AddItems(int field, std::initializer_list<std::string_view> items) {
  const Items one(items.begin(), items.end());
  return AddSubfields(field, std::span<const Items>(&one, 1));
}

bool TaggedRecord::AddItems(int field, std::span<const std::string> items) {
  const Items one(items.begin(), items.end());
  return AddSubfields(field, std::span<const Items>(&one, 1));
}

bool TaggedRecord::AddSubfields(int field, std::span<const Items> subfields) {
  std::string value;
  for (size_t s = 0; s < subfields.size(); ++s) {
    if (s > 0) value += kRs;
    for (size_t i = 0; i < subfields[s].size(); ++i) {
      if (An2k_HasSeparator(subfields[s][i])) return false;
      if (i > 0) value += kUs;
      value += subfields[s][i];
    }
  }
  return AddField(field, value);
}

bool TaggedRecord::Append(const TaggedRecord& other) {
  if (other.type_ != type_ || !Fits(other.text_.size())) return false;
  text_ += other.text_;
  return true;
}

bool TaggedRecord::SetBinaryField(int field, std::span<const uint8_t> data) {
  if (!ValidField(field)) return false;
  const std::string t = Tag(field);
  const size_t textOnly = text_.size();
  if (t.size() > maxText_ || textOnly > maxText_ - t.size()) return false;
  binaryTag_ = t;
  binary_ = data;
  return true;
}

size_t TaggedRecord::Length() const {
  // Without a binary field the last GS turns into FS, so the rest is the text;
  // with one, the binary field adds its tag, its bytes and the FS.
  size_t rest = text_.size();
  if (!binaryTag_.empty()) rest += binaryTag_.size() + binary_.size() + 1;
  return An2k_TaggedLength(type_, rest);
}

bool TaggedRecord::Write(std::span<uint8_t> out, size_t& written) const {
  const size_t total = Length();
  if (out.size() < total) return false;
  char head[48];
  const int headLength = std::snprintf(head, sizeof head, "%d.001:%zu%c", type_, total, kGs);
  uint8_t* p = out.data();
  auto put = [&p](const void* bytes, size_t n) {
    if (n) std::memcpy(p, bytes, n);
    p += n;
  };
  put(head, static_cast<size_t>(headLength));
  put(text_.data(), text_.size());
  if (!binaryTag_.empty()) {
    put(binaryTag_.data(), binaryTag_.size());
    put(binary_.data(), binary_.size());
    *p++ = static_cast<uint8_t>(kFs);
  } else {
    p[-1] = static_cast<uint8_t>(kFs);
  }
  assert(static_cast<size_t>(p - out.data()) == total);
  written = total;
  return true;
}

std::vector<uint8_t> TaggedRecord::Bytes() const {
  std::vector<uint8_t> out(Length());
  size_t written = 0;
  Write(out, written);
  return out;
}

}  // namespace tg::an2k
