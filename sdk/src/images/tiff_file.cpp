/*
 * Reads and writes little-endian, uncompressed greyscale TIFF files with one 8-bit sample per
 * pixel. Tiff_Decode reads only the first directory, checking the fixed-value tags and collecting
 * width, height, strip offsets and rows per strip. It then takes the pixels as one contiguous run
 * from the first strip's offset; strip byte counts and resolution tags are not read. Tiff_Encode
 * writes the header, one directory at offset 8 and, when a dpi is given, two resolution rationals,
 * all inside a zero-filled 512-byte area followed by the pixels.
 */
#include "tg/sdk/images/tiff_file.hpp"

#include "tg/common/byte_reader.hpp"

namespace tg::sdk {
namespace {

constexpr uint16_t kLittleEndian = 0x4949;  // "II"
constexpr uint16_t kMagic = 42;
constexpr size_t kEntryBytes = 12;

// Field types whose values the reader takes.
constexpr uint16_t kTypeShort = 3;
constexpr uint16_t kTypeLong = 4;

namespace tag {
constexpr uint16_t kNewSubfileType = 254;
constexpr uint16_t kImageWidth = 256;
constexpr uint16_t kImageLength = 257;
constexpr uint16_t kBitsPerSample = 258;
constexpr uint16_t kCompression = 259;
constexpr uint16_t kPhotometric = 262;
constexpr uint16_t kStripOffsets = 273;
constexpr uint16_t kSamplesPerPixel = 277;
constexpr uint16_t kRowsPerStrip = 278;
constexpr uint16_t kStripByteCounts = 279;
constexpr uint16_t kXResolution = 282;
constexpr uint16_t kYResolution = 283;
constexpr uint16_t kPlanarConfig = 284;
constexpr uint16_t kResolutionUnit = 296;
}  // namespace tag

constexpr int kDpi500 = 500;
constexpr int kDpi1000 = 1000;

struct Entry {
  uint16_t tag = 0;
  uint16_t type = 0;
  uint32_t count = 0;
  uint32_t value = 0;  // LONG values at 32 bits, every other type at its low 16 bits
};

// Holds only the values decoding needs; checked tags leave no trace here.
struct Directory {
  uint32_t width = 0, height = 0;
  bool hasStrips = false, hasRowsPerStrip = false;
  Entry strips;
  uint32_t rowsPerStrip = 0;
};

TiffError Check(const Entry& e, uint32_t wanted, TiffError error) {
  return e.value == wanted ? TiffError::None : error;
}

// Each entry is stored, checked against its one accepted value, or ignored; the first failing
// check ends the directory read with its error.
TiffError Take(const Entry& e, Directory& d) {
  switch (e.tag) {
    case tag::kNewSubfileType:
      return Check(e, 0, TiffError::SubfileType);
    case tag::kImageWidth:
      d.width = e.value;
      return TiffError::None;
    case tag::kImageLength:
      d.height = e.value;
      return TiffError::None;
    case tag::kBitsPerSample:
      return Check(e, 8, TiffError::BitsPerSample);
    case tag::kCompression:
      return Check(e, 1, TiffError::Compression);
    case tag::kPhotometric:
      return Check(e, 1, TiffError::Photometric);
    case tag::kStripOffsets:
      d.strips = e;
      d.hasStrips = true;
      return TiffError::None;
    case tag::kSamplesPerPixel:
      return Check(e, 1, TiffError::SamplesPerPixel);
    case tag::kRowsPerStrip:
      d.rowsPerStrip = e.value;
      d.hasRowsPerStrip = true;
      return TiffError::None;
    case tag::kPlanarConfig:
      return Check(e, 1, TiffError::PlanarConfig);
    default:
      return TiffError::None;  // resolution tags included: never taken from the file
  }
}

Entry ReadEntry(const uint8_t* p) {
  Entry e;
  e.tag = GetU16le(p);
  e.type = GetU16le(p + 2);
  e.count = GetU32le(p + 4);
  // A SHORT value sits in the first two of the four value bytes, which the little-endian 16-bit
  // read takes.
  e.value = e.type == kTypeLong ? GetU32le(p + 8) : GetU16le(p + 8);
  return e;
}

// The offset of the first strip. A strip-offset array longer than the four
// value bytes lies where the value points; a shorter one is the value itself.
bool FirstStripOffset(std::span<const uint8_t> file, const Directory& d, uint64_t& offset) {
  const Entry& s = d.strips;
  // There is one strip when RowsPerStrip is missing or equals the height; its offset is then the
  // value itself.
  const bool severalStrips = d.hasRowsPerStrip && d.rowsPerStrip != d.height;
  const uint32_t itemBytes = s.type == kTypeShort ? 2 : 4;
  // Example: two SHORT offsets take 4 bytes and sit inline, the first in the low 16 bits of the
  // value; three LONG offsets take 12 bytes and lie at the offset the value gives.
  if (!severalStrips || uint64_t(s.count) * itemBytes <= 4) {
    offset = s.value;
    return true;
  }
  ByteReader r(file);
  if (s.type == kTypeShort) {
    uint16_t v = 0;
    if (!r.Seek(s.value) || !r.U16le(v)) return false;
    offset = v;
  } else {
    uint32_t v = 0;
    if (!r.Seek(s.value) || !r.U32le(v)) return false;
    offset = v;
  }
  return true;
}

TiffError ReadDirectory(std::span<const uint8_t> file, uint32_t at, Directory& d) {
  ByteReader r(file);
  uint16_t count = 0;
  // A directory offset beyond the file, or a missing entry count, is a directory error.
  if (!r.Seek(at) || !r.U16le(count)) return TiffError::Directory;
  // Entries are read while they lie inside the file.
  for (uint16_t i = 0; i < count && r.Remaining() >= kEntryBytes; ++i) {
    const uint8_t* p = nullptr;
    // The remaining-bytes test in the loop guarantees these 12 bytes, so the view's result is not
    // tested.
    r.View(kEntryBytes, &p);
    const TiffError error = Take(ReadEntry(p), d);
    if (error != TiffError::None) return error;
  }
  // A directory cut short by the end of the file still succeeds with the entries read so far.
  return TiffError::None;
}

// Builds the directory of the files the SDK writes: 14 entries, or 11
// without the resolution.
void PutEntry(uint8_t* p, uint16_t t, uint16_t type, uint32_t value) {
  PutU16le(p, t);
  PutU16le(p + 2, type);
  PutU32le(p + 4, 1);
  PutU32le(p + 8, value);
}

constexpr uint16_t kTypeRational = 5;
constexpr size_t kHeaderBytes = 512;
constexpr uint32_t kDirectoryOffset = 8;
constexpr uint16_t kEntryCount = 14;
// 10 + 14 entries of 12 bytes = 178, plus the 4-byte next-directory offset, gives 182; the Y
// rational follows 8 bytes later.
constexpr uint32_t kXResolutionAt = 182;
constexpr uint32_t kYResolutionAt = 190;
constexpr uint16_t kUnitInch = 2;

bool IsResolutionTag(uint16_t t) {
  return t == tag::kXResolution || t == tag::kYResolution || t == tag::kResolutionUnit;
}

}  // namespace

TiffError Tiff_Decode(std::span<const uint8_t> file, FileImage& image) {
  image = {};
  ByteReader r(file);
  uint16_t order = 0, magic = 0;
  uint32_t first = 0;
  if (!r.U16le(order) || !r.U16le(magic) || !r.U32le(first)) return TiffError::Truncated;
  // Big-endian "MM" files are refused.
  if (order != kLittleEndian) return TiffError::NotLittleEndian;
  if (magic != kMagic) return TiffError::NotTiff;
  Directory d;
  const TiffError error = ReadDirectory(file, first, d);
  if (error != TiffError::None) return error;
  // Width and height must have appeared and be non-zero.
  if (d.width == 0 || d.height == 0) return TiffError::Size;
  uint64_t offset = 0;
  if (!d.hasStrips || !FirstStripOffset(file, d, offset) || offset > file.size()) return TiffError::StripOffsets;
  // Computed in 64 bits; the subtraction cannot underflow after the offset check above.
  if (uint64_t(d.width) * d.height > file.size() - offset) return TiffError::Truncated;
  image.width = int(d.width);
  image.height = int(d.height);
  image.dataOffset = size_t(offset);
  // Resolution comes from the size alone: 1000 by 1000 gives 1000, and any other size gives 500.
  image.resolution = (d.width == kDpi1000 && d.height == kDpi1000) ? kDpi1000 : kDpi500;
  return TiffError::None;
}

std::vector<uint8_t> Tiff_Encode(const uint8_t* pixels, int width, int height, std::optional<int> dpi) {
  const size_t bytes = size_t(width) * size_t(height);
  // The pixels start at byte 512; every byte not written below stays zero.
  std::vector<uint8_t> file(kHeaderBytes + bytes, 0);
  file[0] = file[1] = 'I';
  PutU16le(&file[2], kMagic);
  PutU32le(&file[4], kDirectoryOffset);
  // Entries are in ascending tag order, as TIFF requires within a directory.
  const struct {
    uint16_t tag, type;
    uint32_t value;
  } entries[kEntryCount] = {
      {tag::kNewSubfileType, kTypeLong, 0},
      {tag::kImageWidth, kTypeLong, uint32_t(width)},
      {tag::kImageLength, kTypeLong, uint32_t(height)},
      {tag::kBitsPerSample, kTypeShort, 8},
      {tag::kCompression, kTypeShort, 1},
      {tag::kPhotometric, kTypeShort, 1},
      {tag::kStripOffsets, kTypeLong, uint32_t(kHeaderBytes)},
      {tag::kSamplesPerPixel, kTypeShort, 1},
      {tag::kRowsPerStrip, kTypeLong, uint32_t(height)},
      {tag::kStripByteCounts, kTypeLong, uint32_t(bytes)},
      {tag::kXResolution, kTypeRational, kXResolutionAt},
      {tag::kYResolution, kTypeRational, kYResolutionAt},
      {tag::kPlanarConfig, kTypeShort, 1},
      {tag::kResolutionUnit, kTypeShort, kUnitInch},
  };
  uint16_t count = 0;
  // Entries follow the 2-byte count, starting at byte 10.
  uint8_t* p = &file[kDirectoryOffset + 2];
  for (const auto& e : entries) {
    // Without a dpi the three resolution entries are left out, giving 11 entries, and the
    // rationals at 182 and 190 stay zero.
    if (!dpi && IsResolutionTag(e.tag)) continue;
    PutEntry(p, e.tag, e.type, e.value);
    p += kEntryBytes;
    ++count;
  }
  // The count is written after the loop, once the skipped entries are known.
  PutU16le(&file[kDirectoryOffset], count);
  // The u32 after the entries (0: no further directory) is already zero.
  if (dpi) {
    // Each rational is dpi over 1.
    PutU32le(&file[kXResolutionAt], uint32_t(*dpi));
    PutU32le(&file[kXResolutionAt + 4], 1);
    PutU32le(&file[kYResolutionAt], uint32_t(*dpi));
    PutU32le(&file[kYResolutionAt + 4], 1);
  }
  if (bytes) std::copy(pixels, pixels + bytes, file.begin() + kHeaderBytes);
  return file;
}

}  // namespace tg::sdk
