// Image files are outside input: every damaged file is refused with its
// reason, and no file makes a reader read outside the bytes it was given.
#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "qorvi.h"
#include "sdk_test_support.hpp"
#include "tg/common/byte_reader.hpp"
#include "tg/sdk/images/bmp_file.hpp"
#include "tg/sdk/images/image_files.hpp"
#include "tg/sdk/images/tiff_file.hpp"

namespace tg::sdk::test {
namespace {

using Bytes = std::vector<uint8_t>;

Bytes SmallBmp() {
  const Bytes image = PatternImage(8, 6);
  return Bmp_Encode(image.data(), 8, 6, 500);
}
Bytes SmallTiff() {
  const Bytes image = PatternImage(8, 6);
  return Tiff_Encode(image.data(), 8, 6, 500);
}

// The value field of the directory entry of a tag in an SDK-written TIFF.
uint8_t* TiffValue(Bytes& f, uint16_t tag) {
  for (int i = 0; i < 14; ++i) {
    uint8_t* e = &f[10 + 12 * i];
    if (GetU16le(e) == tag) return e + 8;
  }
  return nullptr;
}

struct BmpCase {
  const char* what;
  std::function<void(Bytes&)> damage;
  BmpError error;
};

TEST(BmpDamage, EachDamageHasItsReason) {
  const BmpCase cases[] = {
      {"signature", [](Bytes& f) { f[1] = 'A'; }, BmpError::NotBmp},
      {"planes", [](Bytes& f) { PutU16le(&f[26], 2); }, BmpError::Planes},
      {"24 bits", [](Bytes& f) { PutU16le(&f[28], 24); }, BmpError::BitCount},
      {"run-length", [](Bytes& f) { PutU32le(&f[30], 1); }, BmpError::Compression},
      {"top-down", [](Bytes& f) { PutU32le(&f[22], uint32_t(-6)); }, BmpError::Size},
      {"zero width", [](Bytes& f) { PutU32le(&f[18], 0); }, BmpError::Size},
      {"width over 16 bits", [](Bytes& f) { PutU32le(&f[18], 0x10008); }, BmpError::Size},
      {"huge height", [](Bytes& f) { PutU32le(&f[22], 0xFFFF); }, BmpError::Truncated},
      {"offset in header", [](Bytes& f) { PutU32le(&f[10], 20); }, BmpError::DataOffset},
      {"offset past end", [](Bytes& f) { PutU32le(&f[10], 0xFFFFFFF0u); }, BmpError::DataOffset},
      {"rows cut", [](Bytes& f) { f.pop_back(); }, BmpError::Truncated},
      {"headers cut", [](Bytes& f) { f.erase(f.begin() + 53, f.end()); }, BmpError::Truncated},
  };
  for (const BmpCase& c : cases) {
    Bytes f = SmallBmp();
    c.damage(f);
    FileImage image;
    EXPECT_EQ(Bmp_Decode(f, image), c.error) << c.what;
  }
}

TEST(BmpDamage, StoredDataOffsetIsHonoured) {
  // A bitmap with a short palette (16 entries) keeps its pixels at 118.
  const Bytes good = SmallBmp();
  Bytes f(good.begin(), good.begin() + 54 + 64);
  f.insert(f.end(), good.begin() + 1078, good.end());
  PutU32le(&f[10], 54 + 64);
  FileImage image;
  ASSERT_EQ(Bmp_Decode(f, image), BmpError::None);
  EXPECT_EQ(image.dataOffset, 118u);
  EXPECT_EQ(image.resolution, 500);
}

struct TiffCase {
  const char* what;
  std::function<void(Bytes&)> damage;
  TiffError error;
};

TEST(TiffDamage, EachDamageHasItsReason) {
  const TiffCase cases[] = {
      {"big-endian", [](Bytes& f) { f[0] = f[1] = 'M'; }, TiffError::NotLittleEndian},
      {"not 42", [](Bytes& f) { PutU16le(&f[2], 43); }, TiffError::NotTiff},
      {"reduced image", [](Bytes& f) { PutU32le(TiffValue(f, 254), 1); }, TiffError::SubfileType},
      {"16 bits", [](Bytes& f) { PutU16le(TiffValue(f, 258), 16); }, TiffError::BitsPerSample},
      {"LZW", [](Bytes& f) { PutU16le(TiffValue(f, 259), 5); }, TiffError::Compression},
      {"white is zero", [](Bytes& f) { PutU16le(TiffValue(f, 262), 0); }, TiffError::Photometric},
      {"RGB", [](Bytes& f) { PutU16le(TiffValue(f, 277), 3); }, TiffError::SamplesPerPixel},
      {"planar", [](Bytes& f) { PutU16le(TiffValue(f, 284), 2); }, TiffError::PlanarConfig},
      {"directory past end", [](Bytes& f) { PutU32le(&f[4], 0x7FFFFFFF); }, TiffError::Directory},
      {"zero width", [](Bytes& f) { PutU32le(TiffValue(f, 256), 0); }, TiffError::Size},
      {"no strips", [](Bytes& f) { PutU16le(TiffValue(f, 273) - 8, 999); }, TiffError::StripOffsets},
      {"strip past end", [](Bytes& f) { PutU32le(TiffValue(f, 273), 100000); }, TiffError::StripOffsets},
      {"strip array past end",
       [](Bytes& f) {
         PutU32le(TiffValue(f, 278), 2);            // several strips...
         PutU32le(TiffValue(f, 273) - 4, 3);        // ...of which the array of three...
         PutU32le(TiffValue(f, 273), 0xFFFFFFF0u);  // ...lies outside the file
       },
       TiffError::StripOffsets},
      {"huge size", [](Bytes& f) { PutU32le(TiffValue(f, 256), 0xFFFFFFFFu); }, TiffError::Truncated},
      {"pixels cut", [](Bytes& f) { f.pop_back(); }, TiffError::Truncated},
      {"header cut", [](Bytes& f) { f.erase(f.begin() + 7, f.end()); }, TiffError::Truncated},
  };
  for (const TiffCase& c : cases) {
    Bytes f = SmallTiff();
    c.damage(f);
    FileImage image;
    EXPECT_EQ(Tiff_Decode(f, image), c.error) << c.what;
  }
}

TEST(TiffDamage, SeveralStripsReadFromTheFirstStripOffset) {
  Bytes f = SmallTiff();
  // Three strips of two rows; the offsets array at 300 points at 512.
  PutU32le(TiffValue(f, 278), 2);
  PutU32le(TiffValue(f, 273) - 4, 3);
  PutU32le(TiffValue(f, 273), 300);
  PutU32le(&f[300], 512);
  PutU32le(&f[304], 528);
  PutU32le(&f[308], 544);
  FileImage image;
  ASSERT_EQ(Tiff_Decode(f, image), TiffError::None);
  EXPECT_EQ(image.dataOffset, 512u);
  // One strip whose rows-per-strip value exceeds the height: the value is the offset.
  Bytes g = SmallTiff();
  PutU32le(TiffValue(g, 278), 0xFFFFFFFFu);
  ASSERT_EQ(Tiff_Decode(g, image), TiffError::None);
  EXPECT_EQ(image.dataOffset, 512u);
}

using DamagedFiles = SdkSession;

TEST_F(DamagedFiles, EveryTruncationIsRefusedWithFourAndLeavesTheBuffer) {
  for (auto [format, good] : {std::pair{FileFormat::Bmp, SmallBmp()}, std::pair{FileFormat::Tiff, SmallTiff()}}) {
    ScopedBuffer buf;
    ASSERT_EQ(Qorvi_Mem_NewBuffer(&buf), QORVI_OK);
    const uint8_t marker[3] = {7, 8, 9};
    ASSERT_EQ(Qorvi_Mem_CopyArrayToBuffer(marker, 3, &buf), QORVI_OK);
    for (size_t n = 0; n < good.size(); ++n) {
      // A copy of exactly n bytes, so that a read past them is caught.
      const Bytes cut(good.begin(), good.begin() + long(n));
      ASSERT_EQ(ImageFile_Decode(format, cut, buf.b), QORVI_FILE_UNREADABLE) << n;
    }
    EXPECT_EQ(BufferBytes(buf.b), Bytes(marker, marker + 3)) << "a refused file changes nothing";
    EXPECT_EQ(ImageFile_Decode(format, good, buf.b), QORVI_OK);
  }
}

}  // namespace
}  // namespace tg::sdk::test
