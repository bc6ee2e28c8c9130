// Streams our encoder writes: their segments and comments, round trips at
// every size, argument checks, and decoding of the parts of the syntax our
// encoder does not write (NIST comment blocks, restart markers).
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>

#include "test_streams.hpp"
#include "tg/wsq/entropy_encoder.hpp"
#include "tg/wsq/stream_format.hpp"
#include "tg/wsq/wsq.hpp"

namespace tg::wsq {
namespace {

using test::FindSegment;
using test::SyntheticPrint;
using test::WalkStream;

std::vector<uint8_t> Encode(const GreyImage& img, float rate, const char* comment = nullptr) {
  std::vector<uint8_t> s;
  EXPECT_EQ(Wsq_Encode(img.pixels.data(), img.width, img.height, rate, comment, s), Status::Ok);
  return s;
}

std::string CommentText(const std::vector<uint8_t>& s, const test::Segment& seg) {
  return std::string(s.begin() + long(seg.offset + 4), s.begin() + long(seg.offset + 2 + seg.length));
}

std::vector<uint8_t> ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

GreyImage ToGrey(const DecodedImage& d) {
  GreyImage g(d.width, d.height);
  g.pixels = d.pixels;
  return g;
}

TEST(WsqStream, CommentSegmentsFollowStartOfImage) {
  const GreyImage img = SyntheticPrint(96, 80);
  struct Case {
    float rate;
    const char* comment;
    const char* rateText;
  };
  for (const Case& c : {Case{0.75f, "Tessarigon Ostrin ", "WSQ_BITRATE 0.75"}, Case{2.25f, "", "WSQ_BITRATE 2.25"}}) {
    const std::vector<uint8_t> s = Encode(img, c.rate, c.comment);
    const std::vector<test::Segment> segs = WalkStream(s);
    ASSERT_GE(segs.size(), 4u);
    EXPECT_EQ(segs[0].marker, kMarkerSoi);
    ASSERT_EQ(segs[1].marker, kMarkerCom);
    ASSERT_EQ(segs[2].marker, kMarkerCom);
    EXPECT_EQ(CommentText(s, segs[1]), c.rateText);
    EXPECT_EQ(segs[1].length, std::strlen(c.rateText) + 2);
    EXPECT_EQ(CommentText(s, segs[2]), c.comment);
    EXPECT_EQ(segs[2].length, std::strlen(c.comment) + 2);
    EXPECT_EQ(segs[3].marker, kMarkerDtt);
    EXPECT_FALSE(FindSegment(segs, kMarkerCom, 2));
  }
}

TEST(WsqStream, NoCommentWithoutCommentText) {
  const std::vector<uint8_t> s = Encode(SyntheticPrint(96, 80), 0.75f);
  const std::vector<test::Segment> segs = WalkStream(s);
  EXPECT_FALSE(FindSegment(segs, kMarkerCom));
  ASSERT_GE(segs.size(), 2u);
  EXPECT_EQ(segs[1].marker, kMarkerDtt);
  const std::vector<uint16_t> expected = {kMarkerSoi, kMarkerDtt, kMarkerDqt, kMarkerSof, kMarkerDht,
                                          kMarkerSob, kMarkerSob, kMarkerSob, kMarkerEoi};
  ASSERT_EQ(segs.size(), expected.size());
  for (size_t i = 0; i < expected.size(); ++i) EXPECT_EQ(segs[i].marker, expected[i]) << i;
}

// Our transform table is byte for byte the one of NIST's reference streams.
TEST(WsqStream, TransformTableMatchesReferenceStreams) {
  const std::string path = std::string(TG_TESTDATA_DIR) + "/wsq-reference/wsq75/cmp00009.wsq";
  if (!std::filesystem::exists(path)) GTEST_SKIP() << "WSQ reference data not found at " << path;
  const std::vector<uint8_t> ref = ReadFile(path);
  const std::vector<uint8_t> ours = Encode(SyntheticPrint(80, 72), 0.75f);
  const auto a = FindSegment(WalkStream(ref), kMarkerDtt);
  const auto b = FindSegment(WalkStream(ours), kMarkerDtt);
  ASSERT_TRUE(a && b);
  ASSERT_EQ(a->length, b->length);
  EXPECT_TRUE(std::equal(ref.begin() + long(a->offset), ref.begin() + long(a->offset + 2 + a->length),
                         ours.begin() + long(b->offset)));
}

// Every size decodes to its own size and stays close to its image; the
// smallest ones run the shortest splits (5 samples) that the filters allow.
TEST(WsqStream, RoundTripAtEverySize) {
  const std::pair<int, int> sizes[] = {{65, 65},  {65, 200}, {200, 65},  {66, 67},  {80, 97},
                                       {100, 77}, {512, 65}, {257, 129}, {129, 257}};
  for (auto [w, h] : sizes) {
    for (float rate : {0.75f, 2.25f}) {
      const GreyImage img = SyntheticPrint(w, h);
      DecodedImage d;
      ASSERT_EQ(Wsq_Decode(Encode(img, rate), d), Status::Ok) << w << "x" << h;
      EXPECT_EQ(d.width, w);
      EXPECT_EQ(d.height, h);
      EXPECT_EQ(d.ppi, -1);
      ASSERT_EQ(d.pixels.size(), size_t(w) * h);
      EXPECT_GT(Image_Psnr(ToGrey(d), img), 20.0) << w << "x" << h << " at " << rate;
    }
  }
}

// Below the smallest size the encoder refuses the image, on either side in
// width and in height (the decoder still reads such frames, below).
TEST(WsqStream, SmallestImageSize) {
  const GreyImage big = SyntheticPrint(1000, 1000);
  struct Case {
    int width, height;
    Status expected;
  };
  const Case cases[] = {{65, 65, Status::Ok},
                        {64, 65, Status::InvalidArgument},
                        {65, 64, Status::InvalidArgument},
                        {1000, 65, Status::Ok},
                        {257, 1, Status::InvalidArgument},
                        {1000, 9, Status::InvalidArgument},
                        {32, 32, Status::InvalidArgument},
                        {17, 23, Status::InvalidArgument},
                        {100, 37, Status::InvalidArgument}};
  for (const Case& c : cases) {
    std::vector<uint8_t> s = {1};
    EXPECT_EQ(Wsq_Encode(big.pixels.data(), c.width, c.height, 0.75f, nullptr, s), c.expected)
        << c.width << "x" << c.height;
    EXPECT_EQ(s.empty(), c.expected != Status::Ok);
  }
}

// Frames below the encoder's smallest size, as other encoders write them,
// decode to their images: the shortest splits (4 samples and fewer) fold the
// symmetric extension more than once, down to single rows and columns.
TEST(WsqStream, SmallFramesDecode) {
  const std::pair<int, int> sizes[] = {{64, 64}, {64, 200}, {200, 64}, {40, 40}, {33, 17},
                                       {16, 16}, {7, 90},   {2, 3},    {1, 1},   {300, 1}};
  for (auto [w, h] : sizes) {
    const GreyImage img = test::ProfileImage(w, h);
    DecodedImage d;
    ASSERT_EQ(Wsq_Decode(test::FineStream(img), d), Status::Ok) << w << "x" << h;
    ASSERT_EQ(d.width, w);
    ASSERT_EQ(d.height, h);
    const test::ImageDifference diff = test::LargestDifference(img, d.pixels);
    EXPECT_LE(diff.largest, 1) << w << "x" << h << ": off by " << diff.largest << " at " << diff.x << "," << diff.y;
  }
}

// Widths 65 to 80 make the last horizontal split 5 samples long (3 low-pass,
// 2 high-pass), heights 65 to 80 the last vertical one. Its ends are rebuilt
// from the symmetric extension of the signal, so such images come back
// whole, their leftmost columns and top rows too. NIST's reference decoder
// departs from the extension there. Measured on our encoder's streams of
// crops of NIST's reference prints (0.75 and 2.25 bpp): 65 to 80 pixels
// wide, its decodes differ from ours in up to the 45 leftmost columns, by up
// to 23 grey levels; 65 to 80 pixels high, in up to the 45 top rows, by up to
// 26 levels (on a fifth of the streams: in the others the lowest subbands
// concerned, two rows high, are left uncoded); 65 to 80 pixels both ways,
// anywhere, by up to 29 levels. Narrower or shorter frames, which only other
// encoders write, differ in every column or row, by up to about 240 levels.
TEST(WsqStream, NarrowAndShortImagesDecodeToTheirEdges) {
  const std::pair<int, int> sizes[] = {{65, 140}, {72, 300}, {80, 200}, {66, 66}, {140, 65}, {300, 72}, {200, 80}};
  for (auto [w, h] : sizes) {
    const GreyImage img = test::ProfileImage(w, h);
    DecodedImage d;
    ASSERT_EQ(Wsq_Decode(test::FineStream(img), d), Status::Ok) << w << "x" << h;
    const test::ImageDifference diff = test::LargestDifference(img, d.pixels);
    EXPECT_LE(diff.largest, 1) << w << "x" << h << ": off by " << diff.largest << " at " << diff.x << "," << diff.y;
  }
}

// Nearly blank images: a few strong coefficients in subbands of tiny
// variance, for which the rate model's bins are far too fine for 16-bit
// indices at the higher bit rates (a two-level step, with nothing in most
// subbands, too). Such bins are widened until every index fits in signed 16
// bits, so every rate encodes, decoders that hold indices so read it, and it
// decodes close to the image, its dark pixels still dark: a 3 x 3 spot comes
// back softened, its finest detail lying in subbands of variance below 1.01,
// which are not coded at any rate.
TEST(WsqStream, NearlyBlankImagesEncodeAtEveryRate) {
  struct Case {
    const char* name;
    GreyImage image;
  };
  std::vector<Case> cases;
  GreyImage spot(500, 500, 255);
  for (int y = 250; y < 253; ++y)
    for (int x = 250; x < 253; ++x) spot.At(x, y) = 0;
  cases.push_back({"3 x 3 spot", spot});
  GreyImage step(500, 500, 0);
  for (int y = 0; y < step.height; ++y)
    for (int x = step.width / 2; x < step.width; ++x) step.At(x, y) = 255;
  cases.push_back({"two-level step", step});
  // The edge of a print coming into a white frame: 132 of its 467,327
  // pixels darker than mid-grey.
  GreyImage print;
  const bool havePrint = Pgm_Read(std::string(TG_TESTDATA_DIR) + "/wsq-reference/input/sample_01.pgm", print);
  if (havePrint) {
    GreyImage crop(707, 661);
    for (int y = 0; y < crop.height; ++y)
      for (int x = 0; x < crop.width; ++x) crop.At(x, y) = print.At(300 + x, 420 + y);
    cases.push_back({"blank crop of a print", crop});
  }
  for (const Case& c : cases) {
    for (float rate : {0.75f, 1.0f, 1.5f, 2.0f, 2.25f, 3.0f}) {
      std::vector<uint8_t> s;
      ASSERT_EQ(Wsq_Encode(c.image.pixels.data(), c.image.width, c.image.height, rate, nullptr, s), Status::Ok)
          << c.name << " at " << rate;
      EXPECT_LE(test::LargestIndex(s), kMaxWrittenIndex) << c.name << " at " << rate;
      DecodedImage d;
      ASSERT_EQ(Wsq_Decode(s, d), Status::Ok) << c.name << " at " << rate;
      EXPECT_GE(Image_Psnr(ToGrey(d), c.image), 45.0) << c.name << " at " << rate;
      double darkSum = 0.0;
      int dark = 0;
      for (size_t i = 0; i < d.pixels.size(); ++i) {
        if (c.image.pixels[i] >= 128) continue;
        darkSum += d.pixels[i];
        ++dark;
      }
      ASSERT_GT(dark, 0);
      EXPECT_LT(darkSum / dark, 128.0) << c.name << " at " << rate << ": its dark pixels came back light";
    }
  }
  if (!havePrint) GTEST_SKIP() << "WSQ reference image sample_01 not found; the crop of a print was left out";
}

TEST(WsqStream, QualityAndSizeGrowWithBitRate) {
  const GreyImage img = SyntheticPrint(320, 288, 5);
  double lastPsnr = 0.0;
  size_t lastSize = 0;
  for (float rate : {0.5f, 0.75f, 1.5f, 2.25f, 4.0f}) {
    const std::vector<uint8_t> s = Encode(img, rate);
    DecodedImage d;
    ASSERT_EQ(Wsq_Decode(s, d), Status::Ok);
    const double psnr = Image_Psnr(ToGrey(d), img);
    EXPECT_GT(psnr, lastPsnr) << rate;
    EXPECT_GT(s.size(), lastSize) << rate;
    lastPsnr = psnr;
    lastSize = s.size();
  }
  EXPECT_GT(lastPsnr, 35.0);
}

TEST(WsqStream, FlatImageDecodesExactly) {
  for (uint8_t level : {uint8_t(0), uint8_t(117), uint8_t(255)}) {
    const GreyImage img(70, 66, level);
    DecodedImage d;
    ASSERT_EQ(Wsq_Decode(Encode(img, 0.75f), d), Status::Ok);
    EXPECT_EQ(d.pixels, img.pixels);
  }
}

// A uniform image as NIST's encoder writes it: every bin width 0, so nothing
// is coded, and both Huffman tables with all 16 code counts 0. `coded`
// bytes after the first block header give subband 0 a bin width: then the
// block has data that no code of the empty table reads.
std::vector<uint8_t> UniformStream(int width, int height, uint16_t level, const std::vector<uint8_t>& coded = {}) {
  FrameHeader frame;
  frame.width = uint16_t(width);
  frame.height = uint16_t(height);
  frame.shift = {0, level};
  frame.scale = {0, 0};
  QuantFields q;
  q.center = {2, 44};
  if (!coded.empty()) q.bin[0] = {0, 1};
  std::vector<uint8_t> s;
  Format_WriteMarker(s, kMarkerSoi);
  Format_WriteTransformTable(s);
  Format_WriteQuantTable(s, q);
  Format_WriteFrameHeader(s, frame);
  Format_WriteHuffmanTables(s, {HuffmanTable{}, HuffmanTable{}});
  for (int b = 0; b < kBlocks; ++b) {
    Format_WriteBlockHeader(s, kBlockTable[b]);
    if (b == 0) s.insert(s.end(), coded.begin(), coded.end());
  }
  Format_WriteMarker(s, kMarkerEoi);
  return s;
}

TEST(WsqStream, UniformImagesWithEmptyHuffmanTables) {
  for (uint16_t level : {0, 128, 255}) {
    DecodedImage d;
    ASSERT_EQ(Wsq_Decode(UniformStream(80, 72, level), d), Status::Ok) << level;
    EXPECT_EQ(d.pixels, std::vector<uint8_t>(80 * 72, uint8_t(level))) << level;
  }
  DecodedImage d;
  EXPECT_EQ(Wsq_Decode(UniformStream(80, 72, 128, {0x12, 0x34, 0x56}), d), Status::Malformed);
  EXPECT_TRUE(d.pixels.empty());
}

// Streams of NIST's encoder from uniform 500 x 500 images.
TEST(WsqStream, NistStreamsOfUniformImages) {
  const std::string folder = std::string(TG_TESTDATA_DIR) + "/wsq-blank";
  if (!std::filesystem::exists(folder)) GTEST_SKIP() << "blank WSQ streams not found at " << folder;
  const std::pair<const char*, uint8_t> streams[] = {{"white-500.wsq", 255}, {"grey128-500.wsq", 128}};
  for (auto [name, level] : streams) {
    DecodedImage d;
    ASSERT_EQ(Wsq_Decode(ReadFile(folder + "/" + name), d), Status::Ok) << name;
    EXPECT_EQ(d.width, 500);
    EXPECT_EQ(d.height, 500);
    EXPECT_EQ(d.ppi, 500);
    EXPECT_EQ(d.pixels, std::vector<uint8_t>(500 * 500, level)) << name;
  }
}

TEST(WsqStream, EncoderRefusesBadArguments) {
  const GreyImage img = SyntheticPrint(70, 70);
  const std::string tooLong(kMaxCommentLength + 1, 'x');
  struct Case {
    const uint8_t* pixels;
    int width, height;
    float rate;
    const char* comment;
  };
  const Case cases[] = {
      {nullptr, 70, 70, 0.75f, nullptr},           {img.pixels.data(), 0, 70, 0.75f, nullptr},
      {img.pixels.data(), 70, -1, 0.75f, nullptr}, {img.pixels.data(), 65536, 70, 0.75f, nullptr},
      {img.pixels.data(), 70, 70, 0.0f, nullptr},  {img.pixels.data(), 70, 70, -1.0f, nullptr},
      {img.pixels.data(), 70, 70, NAN, nullptr},   {img.pixels.data(), 70, 70, 0.75f, tooLong.c_str()},
      {img.pixels.data(), 70, 70, 8.01f, nullptr},
  };
  for (const Case& c : cases) {
    std::vector<uint8_t> s = {1, 2, 3};
    EXPECT_EQ(Wsq_Encode(c.pixels, c.width, c.height, c.rate, c.comment, s), Status::InvalidArgument);
    EXPECT_TRUE(s.empty());
  }
}

std::vector<uint8_t> WithCommentAfterSoi(std::vector<uint8_t> s, const std::string& text) {
  std::vector<uint8_t> com;
  Format_WriteComment(com, text);
  s.insert(s.begin() + 2, com.begin(), com.end());
  return s;
}

TEST(WsqStream, ResolutionComesFromNistComment) {
  const std::vector<uint8_t> plain = Encode(SyntheticPrint(80, 72), 0.75f, "no resolution here");
  DecodedImage d;
  ASSERT_EQ(Wsq_Decode(WithCommentAfterSoi(plain, "NIST_COM 2\nPIX_WIDTH 80\nPPI 500\n"), d), Status::Ok);
  EXPECT_EQ(d.ppi, 500);
  ASSERT_EQ(Wsq_Decode(plain, d), Status::Ok);
  EXPECT_EQ(d.ppi, -1);
}

// A 65 x 65 stream written by hand: only subbands 0 .. 3 coded (3 x 3, 2 x 3,
// 3 x 2 and 2 x 2), their 25 indices split by restart markers after the given
// tokens.
std::vector<uint8_t> HandBuiltStream(const std::vector<size_t>& restartsAfter, bool junkBeforeRestart = false) {
  QuantFields q;
  q.center = {2, 44};
  for (int k = 0; k < 4; ++k) q.bin[k] = {0, 3}, q.zero[k] = {1, 36};
  FrameHeader frame;
  frame.width = frame.height = 65;
  frame.shift = {0, 128};
  frame.scale = {0, 1};
  TokenSink sink;
  for (int i : {5, 0, 0, -3, 80, 0, 0, 0, 1, 2, -75, 0, 0, 0, 0, 9, 4, -2, 0, 0, 7, 0, 3, 0, -1}) sink.Add(i);
  sink.Finish();
  std::array<uint32_t, 256> freq{};
  sink.CountSymbols(freq);
  const HuffmanTable table = Huffman_Build(freq);
  std::vector<uint8_t> s;
  Format_WriteMarker(s, kMarkerSoi);
  Format_WriteTransformTable(s);
  Format_WriteQuantTable(s, q);
  Format_WriteFrameHeader(s, frame);
  Format_WriteHuffmanTables(s, {table, table});
  const uint8_t drt[] = {0xFF, 0xA7, 0x00, 0x04, 0x00, 0x02};
  s.insert(s.end(), std::begin(drt), std::end(drt));
  Format_WriteBlockHeader(s, 0);
  const std::vector<Token>& tokens = sink.Tokens();
  size_t from = 0;
  for (size_t i = 0; i < restartsAfter.size(); ++i) {
    const size_t cut = restartsAfter[i];
    Entropy_Encode(std::vector<Token>(tokens.begin() + long(from), tokens.begin() + long(cut)), Huffman_Codes(table),
                   s);
    if (junkBeforeRestart) s.push_back(0x00);
    Format_WriteMarker(s, uint16_t(0xFF00 | (kRestartFirst + i % 8)));
    from = cut;
  }
  Entropy_Encode(std::vector<Token>(tokens.begin() + long(from), tokens.end()), Huffman_Codes(table), s);
  Format_WriteBlockHeader(s, 1);
  Format_WriteBlockHeader(s, 1);
  Format_WriteMarker(s, kMarkerEoi);
  return s;
}

TEST(WsqStream, RestartMarkersAreFollowed) {
  DecodedImage plain, restarted;
  ASSERT_EQ(Wsq_Decode(HandBuiltStream({}), plain), Status::Ok);
  ASSERT_EQ(Wsq_Decode(HandBuiltStream({1, 2, 5, 9}), restarted), Status::Ok);
  EXPECT_EQ(restarted.pixels, plain.pixels);
  std::set<uint8_t> levels(plain.pixels.begin(), plain.pixels.end());
  EXPECT_GT(levels.size(), 10u);  // the coded indices reach the image
  EXPECT_NE(Wsq_Decode(HandBuiltStream({3}, true), restarted), Status::Ok);
}

}  // namespace
}  // namespace tg::wsq
