// A reader of ANSI/NIST-ITL records for tests, written apart from the record
// builder so that the two do not share a fault: it walks the bytes as the
// standard lays them out and reports the first thing that breaks the syntax.
//
// Tagged records: "<type>.001:<LEN>" first; LEN equal to the bytes of the
// record; every field tagged "<type>.<3 digits>:" with the record's own type,
// in ascending order unless told otherwise; fields ended by GS and the last
// one by FS, which appears nowhere else; for types 10 and above field 999
// holds binary data up to the final FS. Values are split into subfields (RS)
// and items (US). Type-1 records must carry a well-formed CNT (1.003).
//
// Binary Type-4 records: LEN at least 18 and within the bytes; IDC, IMP,
// FGP (first position set, the rest 255 or a position), ISR 0 or 1, HLL and
// VLL above 0, GCA a known code (0-6), and for GCA 0 exactly HLL * VLL bytes
// of data.
//
// Transactions: a Type-1 record, then exactly the records its CNT lists, in
// that order, with those types and IDCs, and nothing after them.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace tg::an2k::testing {

struct Field {
  int number = 0;
  std::string value;                                // as written (binary bytes for DATA)
  std::vector<std::vector<std::string>> subfields;  // value split by RS, then US
  bool binary = false;
};

struct Record {
  int type = 0;
  size_t length = 0;  // LEN, equal to the bytes the record takes
  // Tagged records.
  std::vector<Field> fields;
  // Type-4 records.
  int idc = -1;  // tagged records: the value of <type>.002 when it is a number (Type-1: -1)
  int imp = 0;
  std::array<uint8_t, 6> fgp{};
  int isr = 0;
  int hll = 0;
  int vll = 0;
  int gca = 0;
  std::vector<uint8_t> data;

  const Field* FindField(int number) const;
  // The value of a field, or "<missing>" when the record lacks it.
  std::string Text(int number) const;
};

struct ReaderOptions {
  bool ascendingFields = true;
};

struct ReadResult {
  bool ok = false;
  std::string error;  // what broke, and at which byte
  std::vector<Record> records;
};

// One tagged record filling `bytes` exactly.
ReadResult RecordReader_Tagged(std::span<const uint8_t> bytes, const ReaderOptions& options = {});
// One binary Type-4 record filling `bytes` exactly.
ReadResult RecordReader_Type4(std::span<const uint8_t> bytes);
// A Type-1 record and the records its CNT lists (types 4 binary, others tagged).
ReadResult RecordReader_Transaction(std::span<const uint8_t> bytes, const ReaderOptions& options = {});

// The record with separators shown as <FS>, <GS>, <RS>, <US> and other
// control bytes as <xx>, for failure messages.
std::string RecordReader_Show(std::span<const uint8_t> bytes);

// The bytes of a text written in the notation of RecordReader_Show, so that
// expected records read as the standard prints them:
// "1.001:97<GS>1.002:0502<GS>...<FS>".
std::vector<uint8_t> RecordReader_Bytes(std::string_view shown);

// Compares a record with the expected bytes item by item (the runs of bytes
// between separators, and each separator): an empty text when they are the
// same, otherwise which item differs first, both versions of it and what
// came before it.
std::string RecordReader_Compare(std::span<const uint8_t> expected, std::span<const uint8_t> actual);

}  // namespace tg::an2k::testing
