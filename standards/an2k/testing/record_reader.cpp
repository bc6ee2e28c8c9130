#include "record_reader.hpp"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <stdexcept>

namespace tg::an2k::testing {
namespace {

constexpr uint8_t FS = 0x1C, GS = 0x1D, RS = 0x1E, US = 0x1F;

// Thrown at the first fault; turned into ReadResult::error.
struct Fault : std::runtime_error {
  Fault(size_t at, const std::string& what) : std::runtime_error(what + " (byte " + std::to_string(at) + ")") {}
};

bool IsDigit(uint8_t c) { return c >= '0' && c <= '9'; }

bool IsSeparator(uint8_t c) { return c >= FS && c <= US; }

// Decimal digits from `pos` up to the byte `stop`; no sign, no leading zero
// unless `fixedDigits` asks for exactly that many digits.
long long ReadNumber(std::span<const uint8_t> b, size_t& pos, uint8_t stop, int fixedDigits, const char* what) {
  const size_t start = pos;
  long long v = 0;
  while (pos < b.size() && IsDigit(b[pos])) {
    if (pos - start >= 12) throw Fault(start, std::string(what) + " has too many digits");
    v = v * 10 + (b[pos] - '0');
    ++pos;
  }
  const size_t n = pos - start;
  if (n == 0) throw Fault(start, std::string(what) + " is not a number");
  if (fixedDigits > 0 && n != size_t(fixedDigits))
    throw Fault(start, std::string(what) + " does not have " + std::to_string(fixedDigits) + " digits");
  if (fixedDigits == 0 && n > 1 && b[start] == '0') throw Fault(start, std::string(what) + " has a leading zero");
  if (pos >= b.size() || b[pos] != stop) throw Fault(pos, std::string(what) + " is not followed by its separator");
  ++pos;
  return v;
}

bool ParseInt(const std::string& s, long long& v) {
  if (s.empty() || s.size() > 12) return false;
  size_t i = s[0] == '-' ? 1 : 0;
  if (i == s.size()) return false;
  v = 0;
  for (; i < s.size(); ++i) {
    if (!IsDigit(static_cast<uint8_t>(s[i]))) return false;
    v = v * 10 + (s[i] - '0');
  }
  if (s[0] == '-') v = -v;
  return true;
}

std::vector<std::vector<std::string>> Split(const std::string& value) {
  std::vector<std::vector<std::string>> subfields(1, std::vector<std::string>(1));
  for (char c : value) {
    if (static_cast<uint8_t>(c) == RS) {
      subfields.emplace_back(1);
    } else if (static_cast<uint8_t>(c) == US) {
      subfields.back().emplace_back();
    } else {
      subfields.back().back() += c;
    }
  }
  return subfields;
}

void CheckCount(const Record& r) {
  const Field* cnt = r.FindField(3);
  if (!cnt) throw Fault(0, "Type-1 record without CNT (1.003)");
  const auto& s = cnt->subfields;
  long long count = 0;
  if (s[0].size() != 2 || s[0][0] != "1" || !ParseInt(s[0][1], count))
    throw Fault(0, "CNT does not start with \"1\" and the record count");
  if (count != static_cast<long long>(s.size()) - 1)
    throw Fault(0, "CNT counts " + std::to_string(count) + " records but lists " + std::to_string(s.size() - 1));
  for (size_t i = 1; i < s.size(); ++i) {
    long long type = 0, idc = 0;
    if (s[i].size() != 2 || !ParseInt(s[i][0], type) || !ParseInt(s[i][1], idc) || type < 2 || type > 99 || idc < 0)
      throw Fault(0, "CNT entry " + std::to_string(i) + " is not a record type and an IDC");
  }
}

// One tagged record starting at pos; returns the position after it.
size_t ReadTagged(std::span<const uint8_t> all, size_t pos, const ReaderOptions& options, Record& r) {
  const size_t start = pos;
  const long long type = ReadNumber(all, pos, '.', 0, "record type");
  if (type < 1 || type > 99) throw Fault(start, "record type out of 1-99");
  if (ReadNumber(all, pos, ':', 3, "first field number") != 1) throw Fault(start, "first field is not LEN");
  const size_t lenAt = pos;
  size_t p = pos;
  while (p < all.size() && IsDigit(all[p])) ++p;
  if (p >= all.size() || (all[p] != GS && all[p] != FS)) throw Fault(p, "LEN is not ended by GS");
  const long long len = ReadNumber(all, pos, all[p], 0, "LEN");
  if (len < 0 || static_cast<size_t>(len) > all.size() - start)
    throw Fault(lenAt, "LEN " + std::to_string(len) + " runs past the " + std::to_string(all.size() - start) +
                           " bytes there are");
  const size_t end = start + static_cast<size_t>(len);
  if (all[end - 1] != FS) throw Fault(end - 1, "LEN does not end on FS");
  r = Record();
  r.type = static_cast<int>(type);
  r.length = static_cast<size_t>(len);
  std::span<const uint8_t> b = all.first(end);
  if (all[pos - 1] == FS) {
    if (pos != end) throw Fault(pos - 1, "FS inside the record");
    return end;
  }
  int last = 1;
  while (pos < end) {
    const size_t fieldAt = pos;
    if (ReadNumber(b, pos, '.', 0, "field tag type") != type) throw Fault(fieldAt, "field of another record type");
    Field f;
    f.number = static_cast<int>(ReadNumber(b, pos, ':', 3, "field number"));
    if (f.number <= 1) throw Fault(fieldAt, "field number " + std::to_string(f.number) + " after LEN");
    if (options.ascendingFields ? f.number <= last : false)
      throw Fault(fieldAt, "field " + std::to_string(f.number) + " after field " + std::to_string(last));
    last = f.number;
    if (f.number == 999 && type >= 10) {
      f.binary = true;
      f.value.assign(b.begin() + long(pos), b.begin() + long(end - 1));
      pos = end;
    } else {
      const size_t valueAt = pos;
      while (pos < end && b[pos] != GS && b[pos] != FS) ++pos;
      if (pos == end) throw Fault(valueAt, "field not ended");
      if (b[pos] == FS && pos != end - 1) throw Fault(pos, "FS before the end of the record");
      f.value.assign(b.begin() + long(valueAt), b.begin() + long(pos));
      ++pos;
      f.subfields = Split(f.value);
    }
    r.fields.push_back(std::move(f));
  }
  if (r.type == 1) {
    CheckCount(r);
  } else if (const Field* idc = r.FindField(2)) {
    long long v = 0;
    if (ParseInt(idc->value, v)) r.idc = static_cast<int>(v);
  }
  return end;
}

size_t ReadType4(std::span<const uint8_t> all, size_t pos, Record& r) {
  if (all.size() - pos < 18) throw Fault(pos, "Type-4 record shorter than its 18-byte header");
  const uint8_t* h = all.data() + pos;
  const uint32_t len = (uint32_t(h[0]) << 24) | (uint32_t(h[1]) << 16) | (uint32_t(h[2]) << 8) | h[3];
  if (len < 18) throw Fault(pos, "Type-4 LEN below 18");
  if (len > all.size() - pos) throw Fault(pos, "Type-4 LEN runs past the bytes there are");
  r = Record();
  r.type = 4;
  r.length = len;
  r.idc = h[4];
  r.imp = h[5];
  for (int i = 0; i < 6; ++i) r.fgp[size_t(i)] = h[6 + i];
  r.isr = h[12];
  r.hll = (h[13] << 8) | h[14];
  r.vll = (h[15] << 8) | h[16];
  r.gca = h[17];
  r.data.assign(h + 18, h + len);
  if (r.fgp[0] == 255) throw Fault(pos + 6, "Type-4 without a finger position");
  for (int i = 0; i < 6; ++i)
    if (r.fgp[size_t(i)] != 255 && r.fgp[size_t(i)] > 27) throw Fault(pos + 6 + size_t(i), "unknown finger position");
  if (r.isr > 1) throw Fault(pos + 12, "ISR neither 0 nor 1");
  if (r.hll == 0 || r.vll == 0) throw Fault(pos + 13, "HLL or VLL is 0");
  if (r.gca > 6) throw Fault(pos + 17, "unknown compression code");
  if (r.gca == 0 && r.data.size() != size_t(r.hll) * size_t(r.vll))
    throw Fault(pos + 18, "uncompressed data is not HLL x VLL bytes");
  return pos + len;
}

template <typename Body>
ReadResult Guarded(Body body) {
  ReadResult result;
  try {
    body(result.records);
    result.ok = true;
  } catch (const Fault& f) {
    result.error = f.what();
  }
  return result;
}

}  // namespace

const Field* Record::FindField(int number) const {
  for (const Field& f : fields)
    if (f.number == number) return &f;
  return nullptr;
}

std::string Record::Text(int number) const {
  const Field* f = FindField(number);
  return f ? f->value : "<missing>";
}

ReadResult RecordReader_Tagged(std::span<const uint8_t> bytes, const ReaderOptions& options) {
  return Guarded([&](std::vector<Record>& records) {
    Record r;
    const size_t end = ReadTagged(bytes, 0, options, r);
    if (end != bytes.size()) throw Fault(end, "bytes after the record");
    records.push_back(std::move(r));
  });
}

ReadResult RecordReader_Type4(std::span<const uint8_t> bytes) {
  return Guarded([&](std::vector<Record>& records) {
    Record r;
    const size_t end = ReadType4(bytes, 0, r);
    if (end != bytes.size()) throw Fault(end, "bytes after the record");
    records.push_back(std::move(r));
  });
}

ReadResult RecordReader_Transaction(std::span<const uint8_t> bytes, const ReaderOptions& options) {
  return Guarded([&](std::vector<Record>& records) {
    Record first;
    size_t pos = ReadTagged(bytes, 0, options, first);
    if (first.type != 1) throw Fault(0, "transaction does not start with a Type-1 record");
    const auto listed = first.FindField(3)->subfields;
    records.push_back(std::move(first));
    for (size_t i = 1; i < listed.size(); ++i) {
      long long type = 0, idc = 0;
      ParseInt(listed[i][0], type);  // CheckCount has seen both are numbers
      ParseInt(listed[i][1], idc);
      if (pos >= bytes.size()) throw Fault(pos, "CNT lists more records than there are");
      Record r;
      const size_t at = pos;
      pos = type == 4 ? ReadType4(bytes, pos, r) : ReadTagged(bytes, pos, options, r);
      if (r.type != type)
        throw Fault(at, "record " + std::to_string(i) + " is Type-" + std::to_string(r.type) + ", CNT says Type-" +
                            std::to_string(type));
      if (r.idc != idc)
        throw Fault(at, "record " + std::to_string(i) + " has IDC " + std::to_string(r.idc) + ", CNT says " +
                            std::to_string(idc));
      records.push_back(std::move(r));
    }
    if (pos != bytes.size()) throw Fault(pos, "bytes after the records CNT lists");
  });
}

std::string RecordReader_Show(std::span<const uint8_t> bytes) {
  static const char* const kNames[] = {"<FS>", "<GS>", "<RS>", "<US>"};
  std::string out;
  for (uint8_t c : bytes) {
    if (IsSeparator(c)) {
      out += kNames[c - FS];
    } else if (c < 0x20 || c >= 0x7F) {
      char hex[8];
      std::snprintf(hex, sizeof hex, "<%02X>", c);
      out += hex;
    } else {
      out += static_cast<char>(c);
    }
  }
  return out;
}

namespace {

std::vector<std::span<const uint8_t>> Items(std::span<const uint8_t> b) {
  std::vector<std::span<const uint8_t>> out;
  size_t start = 0;
  for (size_t i = 0; i < b.size(); ++i) {
    if (!IsSeparator(b[i])) continue;
    if (i > start) out.push_back(b.subspan(start, i - start));
    out.push_back(b.subspan(i, 1));
    start = i + 1;
  }
  if (start < b.size()) out.push_back(b.subspan(start));
  return out;
}

bool Same(std::span<const uint8_t> a, std::span<const uint8_t> b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin());
}

}  // namespace

std::vector<uint8_t> RecordReader_Bytes(std::string_view shown) {
  static const char* const kNames[] = {"<FS>", "<GS>", "<RS>", "<US>"};
  std::vector<uint8_t> out;
  for (size_t i = 0; i < shown.size();) {
    bool named = false;
    for (int k = 0; k < 4 && !named; ++k) {
      if (shown.substr(i, 4) == kNames[k]) {
        out.push_back(static_cast<uint8_t>(FS + k));
        i += 4;
        named = true;
      }
    }
    if (named) continue;
    if (shown[i] == '<' && i + 3 < shown.size() && shown[i + 3] == '>' && std::isxdigit(uint8_t(shown[i + 1])) &&
        std::isxdigit(uint8_t(shown[i + 2]))) {
      out.push_back(static_cast<uint8_t>(std::stoi(std::string(shown.substr(i + 1, 2)), nullptr, 16)));
      i += 4;
      continue;
    }
    out.push_back(static_cast<uint8_t>(shown[i++]));
  }
  return out;
}

std::string RecordReader_Compare(std::span<const uint8_t> expected, std::span<const uint8_t> actual) {
  const auto e = Items(expected), a = Items(actual);
  size_t k = 0, offset = 0;
  while (k < e.size() && k < a.size() && Same(e[k], a[k])) offset += e[k++].size();
  if (k == e.size() && k == a.size()) return {};
  const auto show = [](const std::vector<std::span<const uint8_t>>& v, size_t i) {
    return i < v.size() ? "\"" + RecordReader_Show(v[i]) + "\"" : std::string("nothing");
  };
  const size_t from = offset > 40 ? offset - 40 : 0;
  return "item " + std::to_string(k) + " at byte " + std::to_string(offset) + ": expected " + show(e, k) + ", got " +
         show(a, k) + " after \"..." + RecordReader_Show(expected.subspan(from, offset - from)) + "\"";
}

}  // namespace tg::an2k::testing
