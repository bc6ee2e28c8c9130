// The codec's stages on small fixtures: subband geometry, the filter bank,
// decimal header fields, Huffman tables and the NIST comment.
#include <gtest/gtest.h>

#include <cmath>
#include <random>

#include "tg/wsq/decimal_field.hpp"
#include "tg/wsq/entropy_decoder.hpp"
#include "tg/wsq/entropy_encoder.hpp"
#include "tg/wsq/filter_bank.hpp"
#include "tg/wsq/huffman.hpp"
#include "tg/wsq/nist_comment.hpp"
#include "tg/wsq/quantization.hpp"
#include "tg/wsq/subband_layout.hpp"
#include "tg/wsq/transform.hpp"
#include "tg/wsq/wsq.hpp"
#include "tg/wsq/wsq_error.hpp"

namespace tg::wsq {
namespace {

// The 64 subbands tile the image: every pixel in exactly one of them.
TEST(SubbandLayout, SubbandsTileTheImage) {
  for (auto [w, h] : {std::pair{1, 1}, {5, 3}, {31, 33}, {512, 678}, {1535, 984}, {1600, 1500}}) {
    const SubbandLayout layout = Subbands_Layout(w, h);
    std::vector<int> cover(size_t(w) * h, 0);
    for (const Rect& r : layout.bands) {
      ASSERT_GE(r.width, 0);
      ASSERT_GE(r.height, 0);
      ASSERT_LE(r.x + r.width, w);
      ASSERT_LE(r.y + r.height, h);
      for (int y = r.y; y < r.y + r.height; ++y)
        for (int x = r.x; x < r.x + r.width; ++x) ++cover[size_t(y) * w + x];
    }
    for (int c : cover) ASSERT_EQ(c, 1) << w << "x" << h;
  }
}

// Coefficient counts of the three blocks of NIST's 512 x 678 reference image
// (its streams code all subbands 0 .. 59).
TEST(SubbandLayout, BlockSizesOfReferenceImage) {
  const SubbandLayout layout = Subbands_Layout(512, 678);
  long long blocks[kBlocks] = {};
  for (int b = 0; b < kBlocks; ++b)
    for (int k = kBlockStart[b]; k < std::min(kBlockStart[b + 1], kCodedSubbands); ++k)
      blocks[b] += layout.bands[k].Area();
  EXPECT_EQ(blocks[0], 21760);
  EXPECT_EQ(blocks[1], 65024);
  EXPECT_EQ(blocks[2], 173568);
}

// A high-pass-first split of an odd length gives its first half floor(n/2).
TEST(SubbandLayout, HighFirstHalvesTakeTheSmallerShare) {
  const SubbandLayout layout = Subbands_Layout(512, 678);
  EXPECT_EQ(layout.bands[56].height, 169);  // the 339-row bottom-left quadrant, high-pass first
  EXPECT_EQ(layout.bands[58].height, 170);
  EXPECT_EQ(layout.bands[52].height, 170);  // top-right quadrant, low-pass first vertically
  EXPECT_EQ(layout.bands[54].height, 169);
}

// Sample variance (n - 1) of a plane's values inside r.
double VarianceOver(const std::vector<float>& plane, int width, const Rect& r) {
  double sum = 0.0, squares = 0.0;
  for (int y = r.y; y < r.y + r.height; ++y)
    for (int x = r.x; x < r.x + r.width; ++x) {
      sum += plane[size_t(y) * width + x];
      squares += double(plane[size_t(y) * width + x]) * plane[size_t(y) * width + x];
    }
  const double n = double(r.Area());
  return (squares - sum * sum / n) / (n - 1.0);
}

Rect CentralWindowOf(const Rect& r) {
  return {r.x + r.width / 8, r.y + 9 * r.height / 32, 3 * r.width / 4, 7 * r.height / 16};
}

// Whether the variances come from the subbands' central windows or from whole
// subbands is decided by the windows of the four lowest subbands alone. The
// fixture is a 256 x 256 image whose only detail is a small patch of fine
// vertical stripes: it feeds the higher subbands' windows (the sum over all 64
// passes the threshold) but leaves little in the lowest ones, so whole
// subbands are used.
// With a broad ramp added, the lowest subbands pass on their own and the
// windows are used.
TEST(Quantization, LowestSubbandsChooseWholeSubbandVariances) {
  constexpr int kSize = 256;
  constexpr int kMiddleRow = kSize / 2;
  struct Case {
    const char* name;
    float ramp;  // grey levels per row of a vertical ramp
    bool whole;
  };
  for (const Case c : {Case{"stripes only", 0.0f, true}, Case{"stripes on a ramp", 1.0f, false}}) {
    std::vector<float> plane(size_t(kSize) * kSize, 0.0f);
    for (int y = 0; y < kSize; ++y)
      for (int x = 0; x < kSize; ++x) {
        const bool patch = x >= 48 && x < 80 && y >= 48 && y < 80;
        plane[size_t(y) * kSize + x] = c.ramp * float(y - kMiddleRow) + (patch ? (x % 2 ? -300.0f : 300.0f) : 0.0f);
      }
    const SubbandLayout layout = Subbands_Layout(kSize, kSize);
    Transform_Forward(plane, kSize, layout, Filters_Standard());
    double lowest = 0.0, all = 0.0;
    for (int k = 0; k < kSubbands; ++k) {
      const double v = VarianceOver(plane, kSize, CentralWindowOf(layout.bands[k]));
      all += v;
      if (k < 4) lowest += v;
    }
    // The sum over all 64 windows passes the threshold in both cases.
    ASSERT_GE(all, kMinWindowVarianceSum) << c.name;
    ASSERT_EQ(lowest < kMinWindowVarianceSum, c.whole) << c.name << ": the lowest windows sum to " << lowest;
    const std::array<double, kSubbands> var = Quant_Variances(plane, kSize, layout);
    for (int k = 0; k < kSubbands; ++k) {
      const Rect r = c.whole ? layout.bands[k] : CentralWindowOf(layout.bands[k]);
      ASSERT_NEAR(var[k], VarianceOver(plane, kSize, r), 1e-9 * var[k]) << c.name << ", subband " << k;
    }
  }
}

// A bin whose subband's largest coefficient would get an index beyond what
// signed 16-bit decoders hold is widened until that index fits, and hardly
// more; bins whose indices fit, up to the largest index itself, and uncoded
// subbands keep their widths.
TEST(Quantization, BinsWidenOnlyWhereAnIndexWouldNotFit) {
  struct Case {
    double bin, peak;
    bool widened;
  };
  // Index 32768 begins 32767 bins past half the zero bin (0.6 bins).
  constexpr double kBin = 1e-3, kBeyond = (kMaxWrittenIndex + 0.6) * kBin;
  const Case cases[] = {
      {1e-7, 40.0, true},             // a nearly blank image's subband
      {kBin, kBeyond + 2e-5, true},   // just past the largest index
      {kBin, kBeyond - 2e-5, false},  // the largest index itself
      {0.5, 4000.0, false},           // an ordinary subband
      {0.0, 40.0, false},             // not coded
  };
  BinWidths bins;
  std::array<double, kSubbands> peak{};
  for (size_t k = 0; k < std::size(cases); ++k) {
    bins.bin[k] = cases[k].bin;
    bins.zero[k] = 1.2 * cases[k].bin;
    peak[k] = cases[k].peak;
  }
  const BinWidths before = bins;
  Quant_FitIndices(bins, peak);
  for (size_t k = 0; k < std::size(cases); ++k) {
    const Case& c = cases[k];
    const float halfZero = float(bins.zero[k] / 2.0);
    if (!c.widened) {
      EXPECT_EQ(bins.bin[k], before.bin[k]) << "subband " << k;
      EXPECT_EQ(bins.zero[k], before.zero[k]) << "subband " << k;
      continue;
    }
    EXPECT_NEAR(bins.zero[k], 1.2 * bins.bin[k], 1e-12 * bins.bin[k]) << "subband " << k;
    const int largest = Quant_Index(float(c.peak), float(bins.bin[k]), halfZero);
    EXPECT_EQ(Quant_Index(-float(c.peak), float(bins.bin[k]), halfZero), -largest) << "subband " << k;
    EXPECT_LE(largest, kMaxWrittenIndex) << "subband " << k;
    EXPECT_GE(largest, kMaxWrittenIndex - 2) << "subband " << k;
  }
}

// The shortest split in each direction has the 5 samples that the filters'
// symmetric extension needs from the smallest image size on, and fewer below.
TEST(SubbandLayout, ShortestSplitFromTheSmallestSize) {
  auto shortest = [](int w, int h) {
    std::pair<int, int> s{w, h};
    for (const Split& split : Subbands_Layout(w, h).splits)
      s = {std::min(s.first, split.area.width), std::min(s.second, split.area.height)};
    return s;
  };
  for (int n = 1; n <= 300; ++n) {
    const int w = shortest(n, 300).first, h = shortest(300, n).second;
    EXPECT_EQ(w >= 5, n >= kMinDimension) << "width " << n << ": shortest split " << w;
    EXPECT_EQ(h >= 5, n >= kMinDimension) << "height " << n << ": shortest split " << h;
  }
  EXPECT_EQ(shortest(kMinDimension, kMinDimension), std::pair(5, 5));
}

std::vector<float> RunProgram(const TapProgram& p, const std::vector<float>& in) {
  std::vector<float> out(size_t(p.length));
  for (int o = 0; o < p.length; ++o) {
    float s = 0.0f;
    for (int t = p.first[o]; t < p.first[o + 1]; ++t) s += p.weight[t] * in[size_t(p.source[t])];
    out[size_t(o)] = s;
  }
  return out;
}

// The standard's analysis written out: whole-sample symmetric extension of
// the signal, folded about its end samples as often as the filter reaches
// past them, then the low-pass filter at even and the high-pass filter at odd
// positions.
int Mirrored(int j, int n) {
  if (n == 1) return 0;
  while (j < 0 || j >= n) j = j < 0 ? -j : 2 * (n - 1) - j;
  return j;
}

double FilterAt(const std::vector<float>& half, const std::vector<double>& x, int centre) {
  const int n = static_cast<int>(x.size());
  double sum = 0.0;
  for (int k = 1 - static_cast<int>(half.size()); k < static_cast<int>(half.size()); ++k)
    sum += half[size_t(std::abs(k))] * x[size_t(Mirrored(centre + k, n))];
  return sum;
}

// Our analysis is that filtering, and the synthesis gives the signal back
// from its subbands, for every length and both orders: on short signals
// too, where the extension folds more than once and a decoder that walks the
// subbands' ends instead of the signal's (as NIST's reference decoder does
// on splits of 5 samples and fewer) reconstructs something else.
TEST(FilterBank, StandardPairReconstructs) {
  const FilterPair filters = Filters_Standard();
  std::mt19937 rng(7);
  std::uniform_real_distribution<double> value(-100.0, 100.0);
  for (int n = 1; n <= 40; ++n) {
    for (bool highFirst : {false, true}) {
      std::vector<double> x(static_cast<size_t>(n));
      for (double& v : x) v = value(rng);
      std::vector<float> low, high;
      for (int i = 0; 2 * i < n; ++i) low.push_back(float(FilterAt(filters.lowHalf, x, 2 * i)));
      for (int i = 0; 2 * i + 1 < n; ++i) high.push_back(float(FilterAt(filters.highHalf, x, 2 * i + 1)));
      std::vector<float> bands = highFirst ? high : low;
      const std::vector<float>& second = highFirst ? low : high;
      bands.insert(bands.end(), second.begin(), second.end());
      const std::vector<float> analysed =
          RunProgram(Filters_AnalysisProgram(filters, n, highFirst), std::vector<float>(x.begin(), x.end()));
      const TapProgram synthesis = Filters_SynthesisProgram(filters, n, highFirst);
      const std::vector<float> y = RunProgram(synthesis, bands), yOwn = RunProgram(synthesis, analysed);
      for (int i = 0; i < n; ++i) {
        ASSERT_NEAR(analysed[size_t(i)], bands[size_t(i)], 1e-3) << "n " << n << ", subband sample " << i;
        ASSERT_NEAR(y[size_t(i)], x[size_t(i)], 2e-3) << "n " << n << " at " << i;
        ASSERT_NEAR(yOwn[size_t(i)], x[size_t(i)], 2e-3) << "n " << n << " at " << i << " (own analysis)";
      }
    }
  }
}

TEST(FilterBank, LengthsMustAgreeInParity) {
  FilterPair f = Filters_Standard();
  EXPECT_TRUE(Filters_Valid(f));
  f.highLength = 8;
  EXPECT_FALSE(Filters_Valid(f));
  f.highLength = 7;
  f.lowHalf.pop_back();
  EXPECT_FALSE(Filters_Valid(f));
}

TEST(DecimalField, MostPreciseFieldThatFits) {
  struct Case {
    double value;
    uint32_t max;
    int exponent;
    uint32_t integer;
  };
  const Case cases[] = {
      {0.44, kMax16, 5, 44000},
      {192.910127, kMax16, 2, 19291},
      {1.171173, kMax16, 4, 11712},
      {249.586171, kMax16, 2, 24959},
      {65535.4, kMax16, 0, 65535},
      {0.0, kMax16, 0, 0},
      {0.852698684, kMax32, 9, 852698684},
  };
  for (const Case& c : cases) {
    const auto f = Decimal_FromDouble(c.value, c.max);
    ASSERT_TRUE(f.has_value()) << c.value;
    EXPECT_EQ(f->exponent, c.exponent) << c.value;
    EXPECT_EQ(f->value, c.integer) << c.value;
  }
  EXPECT_FALSE(Decimal_FromDouble(65535.6, kMax16));
  EXPECT_FALSE(Decimal_FromDouble(-1.0, kMax16));
  EXPECT_FALSE(Decimal_FromDouble(NAN, kMax16));
}

std::array<uint32_t, 256> FibonacciFrequencies(int symbols) {
  std::array<uint32_t, 256> f{};
  uint32_t a = 1, b = 1;
  for (int s = 0; s < symbols; ++s) {
    f[size_t(s + 1)] = a;
    const uint32_t c = a + b;
    a = b;
    b = c;
  }
  return f;
}

// Skewed frequencies want codes far longer than 16 bits; the table limits
// them, leaves the all-ones code free and decodes what it encodes.
TEST(Huffman, LimitsCodesAndRoundTrips) {
  const std::array<uint32_t, 256> freq = FibonacciFrequencies(40);
  const HuffmanTable table = Huffman_Build(freq);
  double kraft = 0.0;
  size_t count = 0;
  for (int l = 1; l <= kMaxCodeLength; ++l) {
    kraft += table.counts[l] * std::ldexp(1.0, -l);
    count += table.counts[l];
  }
  EXPECT_EQ(count, 40u);
  EXPECT_LT(kraft, 1.0);

  std::vector<Token> tokens;
  for (int s = 1; s <= 40; ++s) tokens.push_back({uint8_t(s), 0, 0});
  std::vector<uint8_t> bytes;
  Entropy_Encode(tokens, Huffman_Codes(table), bytes);
  const std::optional<HuffmanDecoder> decoder = Huffman_Decoder(table);
  ASSERT_TRUE(decoder);
  EntropyReader reader(bytes.data(), bytes.size());
  for (int s = 1; s <= 40; ++s) ASSERT_EQ(reader.Symbol(*decoder), s);
}

TEST(Huffman, EmptyFrequenciesStillGiveATable) {
  const HuffmanTable table = Huffman_Build({});
  EXPECT_EQ(table.symbols.size(), 1u);
  EXPECT_TRUE(Huffman_Decoder(table));
}

TEST(Huffman, DecoderRefusesTablesThatDoNotFit) {
  HuffmanTable overfull;
  overfull.counts[1] = 3;
  overfull.symbols = {1, 2, 3};
  EXPECT_FALSE(Huffman_Decoder(overfull));
  HuffmanTable short_;
  short_.counts[2] = 2;
  short_.symbols = {1};
  EXPECT_FALSE(Huffman_Decoder(short_));
}

// A table without codes (all 16 counts 0) is what encoders write for an
// image with nothing coded: it is read, and no data decode with it.
TEST(Huffman, EmptyTableIsReadButDecodesNothing) {
  const std::optional<HuffmanDecoder> decoder = Huffman_Decoder(HuffmanTable{});
  ASSERT_TRUE(decoder);
  for (const std::vector<uint8_t>& bytes : {std::vector<uint8_t>{0x00, 0x00, 0x00}, {0xFE, 0xFF, 0x00, 0x7F}}) {
    EntropyReader reader(bytes.data(), bytes.size());
    EXPECT_THROW(reader.Symbol(*decoder), WsqError);
  }
}

// Escapes: indices and runs beyond the short symbols take 8 or 16 extra bits.
TEST(TokenSink, ChoosesSymbolsByMagnitude) {
  struct Case {
    std::vector<int> indices;
    std::vector<Token> tokens;
  };
  const Case cases[] = {
      {{74, -73}, {{254, 0, 0}, {107, 0, 0}}},
      {{75, -74, 255, -256}, {{101, 8, 75}, {102, 8, 74}, {101, 8, 255}, {104, 16, 256}}},
      {{0, 0, 0, 5}, {{3, 0, 0}, {185, 0, 0}}},
      {std::vector<int>(101, 0), {{105, 8, 101}}},
      {std::vector<int>(256, 0), {{106, 16, 256}}},
      {std::vector<int>(65535 + 7, 0), {{106, 16, 65535}, {7, 0, 0}}},
  };
  for (const Case& c : cases) {
    TokenSink sink;
    for (int i : c.indices) ASSERT_TRUE(sink.Add(i));
    sink.Finish();
    ASSERT_EQ(sink.Tokens().size(), c.tokens.size());
    for (size_t i = 0; i < c.tokens.size(); ++i) {
      EXPECT_EQ(sink.Tokens()[i].symbol, c.tokens[i].symbol);
      EXPECT_EQ(sink.Tokens()[i].extraBits, c.tokens[i].extraBits);
      EXPECT_EQ(sink.Tokens()[i].extra, c.tokens[i].extra);
    }
  }
  TokenSink sink;
  EXPECT_FALSE(sink.Add(65536));
  EXPECT_FALSE(sink.Add(-65536));
}

TEST(NistComment, ReadsPpiOfNistBlocksOnly) {
  EXPECT_EQ(Nist_CommentPpi("NIST_COM 5\nPIX_WIDTH 512\nPIX_HEIGHT 678\nPPI 500\nLOSSY 1\n"), 500);
  EXPECT_EQ(Nist_CommentPpi("NIST_COM 1\nPPI 1000"), 1000);
  EXPECT_EQ(Nist_CommentPpi("PPI 500\n"), -1);
  EXPECT_EQ(Nist_CommentPpi("NIST_COM 2\nPIX_WIDTH 512\n"), -1);
  EXPECT_EQ(Nist_CommentPpi("NIST_COM 1\nPPI -1\n"), -1);
  EXPECT_EQ(Nist_CommentPpi("NIST_COM 1\nPPI 99999999999\n"), -1);
}

}  // namespace
}  // namespace tg::wsq
