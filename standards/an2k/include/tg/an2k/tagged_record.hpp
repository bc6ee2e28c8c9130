// A tagged ANSI/NIST-ITL record (Types 1, 2, 9, 10, 13 to 17, ...) built field
// by field in memory and written with its LEN field in front.
//
//   TaggedRecord r(14);
//   r.addNumber(2, idc);                      // "14.002:<idc>" GS
//   r.addItems(18, {"1", "XX"});              // "14.018:1" US "XX" GS
//   r.setBinaryField(999, image);             // "14.999:" and the bytes, last
//   r.write(out, written);                    // "14.001:<LEN>" GS ... FS
//
// Fields are written in the order they are added (the caller keeps the
// standard's ascending order); the binary field, when there is one, always
// comes last. Every add checks its value and leaves the record unchanged when
// it refuses one: a value holding a separator, a field number outside
// 2..999 (LEN is the record's own), or text beyond the record's limit.
#pragma once

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace tg::an2k {

// One subfield: its items, in order.
using Items = std::vector<std::string>;

class TaggedRecord {
 public:
  static constexpr size_t kNoLimit = SIZE_MAX;

  // type: the record type, 1 to 99. maxText: the most bytes the tagged text
  // (every field but LEN, with tags and separators, without the binary
  // field's bytes) may take.
  explicit TaggedRecord(int type, size_t maxText = kNoLimit);

  int Type() const { return type_; }
  // The fields added so far, each with its tag and its GS.
  const std::string& Text() const { return text_; }
  size_t TextSize() const { return text_.size() + binaryTag_.size(); }

  // "<type>.<field>:<value>" GS.
  bool AddText(int field, std::string_view value);
  bool AddNumber(int field, long long value);
  // An optional field: an empty value leaves it out (true, nothing added),
  // since the standard writes no empty field.
  bool AddOptionalText(int field, std::string_view value);
  // "YYYYMMDD"; refused when it is no day of the calendar.
  bool AddDate(int field, int year, int month, int day);
  // One subfield of items joined by US.
  bool AddItems(int field, std::initializer_list<std::string_view> items);
  bool AddItems(int field, std::span<const std::string> items);
  // Subfields joined by RS, each of items joined by US.
  bool AddSubfields(int field, std::span<const Items> subfields);
  // The fields of another record of the same type, after ours.
  bool Append(const TaggedRecord& other);

  // The binary field that ends the record: "<type>.<field>:" then the bytes,
  // then FS. The bytes are not copied: they must outlive every write. A second
  // call replaces the first.
  bool SetBinaryField(int field, std::span<const uint8_t> data);

  // Bytes of the whole record, LEN included.
  size_t Length() const;
  // Writes the record into out when it fits (written = its length); otherwise
  // returns false and writes nothing.
  bool Write(std::span<uint8_t> out, size_t& written) const;
  std::vector<uint8_t> Bytes() const;

 private:
  bool ValidField(int field) const { return field >= 2 && field <= 999; }
  std::string Tag(int field) const;
  bool AddField(int field, std::string_view value);
  bool Fits(size_t more) const { return more <= maxText_ && TextSize() <= maxText_ - more; }

  int type_;
  size_t maxText_;
  std::string text_;
  std::string binaryTag_;
  std::span<const uint8_t> binary_;
};

}  // namespace tg::an2k
