// The building blocks of ANSI/NIST-ITL records that every record type shares:
// the four separators, the length field of tagged records, dates, the limits
// every record keeps (IDC, character types) and the names of the image
// compression algorithms.
//
// A tagged record is a sequence of fields "<type>.<field>:<value>", each ended
// by GS, the last one by FS instead. A value is made of subfields separated by
// RS, each made of items separated by US. The first field, <type>.001 (LEN),
// counts the bytes of the whole record, itself included.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace tg::an2k {

inline constexpr char kFs = '\x1C';  // ends a record
inline constexpr char kGs = '\x1D';  // ends a field
inline constexpr char kRs = '\x1E';  // separates subfields
inline constexpr char kUs = '\x1F';  // separates items

// True when the text holds one of the four separators, which no value may
// carry: a reader would split the field there.
bool An2k_HasSeparator(std::string_view text);

// Number of decimal digits of a value (1 for 0).
int An2k_Digits(size_t value);

// The value of the LEN field of a tagged record of `type` whose bytes after
// the LEN field (including the final FS) are `rest`: the rest, the tag
// "<type>.001:", the digits of LEN itself and its GS. The digits of LEN are
// part of the count, so the value is the least fix-point, e.g. type 1 with a
// rest of 91 bytes gives 101, since 100 would need a third digit.
size_t An2k_TaggedLength(int type, size_t rest);

// The information designation character of a record, and the IDCs the
// Type-1 content list names: 0 to 99 (two digits).
inline constexpr int kMaxIdc = 99;
bool An2k_IsIdc(int idc);

// A day of the calendar (Gregorian, years 1-9999: the four digits of a date).
bool An2k_IsDate(int year, int month, int day);

// "YYYYMMDD" of a date, or an empty text when it is no day of the calendar.
std::string An2k_FormatDate(int year, int month, int day);

// Character types of the standard: "A" (letters A-Z and a-z only) and "ANS"
// (letters, digits, space and the printable special characters, that is
// printable 7-bit ASCII). The empty text is of every type; a field that
// needs at least one character checks that apart.
bool An2k_IsAlphabetic(std::string_view text);
bool An2k_IsPrintableAscii(std::string_view text);

// The destination and originating agency identifiers and the transaction
// control number of a Type-1 record (1.007-1.009): at least one character of
// type ANS.
bool An2k_IsAgencyText(std::string_view text);

// The name a compression algorithm code carries in a variable-resolution
// image record (field CGA of Types 13 to 15): 0 "NONE", 1 "WSQ20", 2 "JPEGB",
// 3 "JPEGL", 4 "JP2", 5 "JP2L", 6 "PNG"; nullptr for any other code. The same
// codes fill the binary GCA field of Type-4 records.
const char* An2k_CompressionName(int code);

}  // namespace tg::an2k
