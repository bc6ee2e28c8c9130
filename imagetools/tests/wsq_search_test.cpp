// The WSQ bit-rate searches and the fixed rate over a scripted encoder whose
// stream length is a function of the bit rate.
#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <string>

#include "QorviImageTools.h"
#include "tg/imagetools/wsq_search.hpp"

namespace tg::imagetools {
namespace {

struct ScriptedEncoder {
  std::function<long(float)> length;  // stream bytes at a bit rate
  int failAtCall = -1;
  std::vector<float> rates;
  std::vector<std::string> comments;

  explicit ScriptedEncoder(std::function<long(float)> l, int failAt = -1) : length(std::move(l)), failAtCall(failAt) {}

  WsqEncodeFn Fn() {
    return [this](const uint8_t*, int, int, float rate, const char* comment, std::vector<uint8_t>& stream) {
      rates.push_back(rate);
      comments.push_back(comment ? comment : "<none>");
      if (int(rates.size()) - 1 == failAtCall) return false;
      stream.assign(size_t(length(rate)), uint8_t(rates.size()));
      return true;
    };
  }
};

const std::vector<uint8_t> kImage(500 * 500, 128);

struct Output {
  std::vector<uint8_t> buffer;
  int length = -1;
  explicit Output(size_t size) : buffer(size, 0xEE) {}
};

TEST(WsqSearch, InitialBitRate) {
  const std::pair<float, float> cases[] = {{2.0f, 5.0f},  {3.0f, 3.66f},  {8.0f, 2.0f},
                                           {10.0f, 1.6f}, {15.0f, 1.06f}, {20.0f, 0.8f}};
  for (auto [ratio, rate] : cases) EXPECT_FLOAT_EQ(WsqSearch_InitialBitRate(ratio), rate) << ratio;
}

// 500 x 500 at ratio 10: target 25,000 bytes, f = 250; the buffer must hold
// 25,000 + 250 / 2 bytes before anything is encoded.
TEST(WsqSearch, RatioRefusesBufferBelowTarget) {
  ScriptedEncoder enc{[](float r) { return long(std::lround(10000 * r)); }};
  Output small(25124), enough(25125);
  EXPECT_EQ(WsqSearch_Ratio(enc.Fn(), kImage.data(), 500, 500, 10.0f, small.buffer.data(), 25124, &small.length),
            QORVI_IT_INVALID_PARAMETER);
  EXPECT_TRUE(enc.rates.empty());
  EXPECT_EQ(WsqSearch_Ratio(enc.Fn(), kImage.data(), 500, 500, 10.0f, enough.buffer.data(), 25125, &enough.length),
            QORVI_IT_OK);
}

TEST(WsqSearch, RatioIsClampedAndNamedInTheComment) {
  struct Case {
    float ratio;
    const char* comment;
    float firstRate;
  };
  for (const Case& c :
       {Case{1.0f, "RATIO 2:1", 5.0f}, Case{50.0f, "RATIO 20:1", 0.8f}, Case{12.7f, "RATIO 12:1", 1.25f}}) {
    ScriptedEncoder enc{[](float) { return 1000L; }};
    Output out(200000);
    WsqSearch_Ratio(enc.Fn(), kImage.data(), 500, 500, c.ratio, out.buffer.data(), 200000, &out.length);
    ASSERT_FALSE(enc.rates.empty());
    EXPECT_EQ(enc.comments[0], c.comment);
    EXPECT_FLOAT_EQ(enc.rates[0], c.firstRate);
  }
}

// Rising by 0.1 from 1.6 until the stream reaches t - f, then delivered.
TEST(WsqSearch, RatioRisesToTheTarget) {
  ScriptedEncoder enc{[](float r) { return long(std::lround(10000 * r)); }};
  Output out(30000);
  ASSERT_EQ(WsqSearch_Ratio(enc.Fn(), kImage.data(), 500, 500, 10.0f, out.buffer.data(), 30000, &out.length),
            QORVI_IT_OK);
  EXPECT_EQ(enc.rates.size(), 10u);
  EXPECT_NEAR(enc.rates.back(), 2.5f, 1e-4);
  EXPECT_GE(out.length, 25000 - 250);
  EXPECT_LE(out.length, 25000 + 125);
  EXPECT_EQ(out.buffer[0], uint8_t(enc.rates.size()));  // the last stream is the one delivered
  EXPECT_EQ(out.buffer[size_t(out.length)], 0xEE);
}

// A tiny stream raises the rate by whole bits per pixel first.
TEST(WsqSearch, RatioJumpsWhenTheStreamIsTiny) {
  ScriptedEncoder enc{[](float r) { return r < 3.0f ? 100L : long(std::lround(10000 * (r - 0.5f))); }};
  Output out(30000);
  ASSERT_EQ(WsqSearch_Ratio(enc.Fn(), kImage.data(), 500, 500, 10.0f, out.buffer.data(), 30000, &out.length),
            QORVI_IT_OK);
  ASSERT_GE(enc.rates.size(), 3u);
  EXPECT_NEAR(enc.rates[1], 2.6f, 1e-4);
  EXPECT_NEAR(enc.rates[2], 3.6f, 1e-4);
  EXPECT_LE(out.length, 25125);
}

// Overshooting streams come down in steps that shrink near the target:
// 0.1 above t + 10f, 0.05 above t + 5f, 0.02 above t + 2f, else 0.01.
TEST(WsqSearch, RatioFallsBackUnderTheTarget) {
  auto length = [](float r) { return long(std::lround(5000 * r + 22000)); };
  ScriptedEncoder enc{length};
  Output out(30000);
  ASSERT_EQ(WsqSearch_Ratio(enc.Fn(), kImage.data(), 500, 500, 10.0f, out.buffer.data(), 30000, &out.length),
            QORVI_IT_OK);
  EXPECT_LE(out.length, 25125);
  EXPECT_EQ(out.length, length(enc.rates.back()));
  std::set<float> steps;
  for (size_t i = 0; i + 1 < enc.rates.size(); ++i) {
    const long l = length(enc.rates[i]);
    const float expected = l > 27500 ? 0.1f : l > 26250 ? 0.05f : l > 25500 ? 0.02f : 0.01f;
    EXPECT_NEAR(enc.rates[i] - enc.rates[i + 1], expected, 1e-4) << i;
    steps.insert(expected);
  }
  EXPECT_EQ(steps.size(), 4u);
  EXPECT_NEAR(enc.rates.back(), 0.62f, 1e-4);
}

TEST(WsqSearch, RatioRefusesAStreamOverTheBuffer) {
  ScriptedEncoder enc{[](float) { return 26000L; }};
  Output out(25200);
  EXPECT_EQ(WsqSearch_Ratio(enc.Fn(), kImage.data(), 500, 500, 10.0f, out.buffer.data(), 25200, &out.length),
            QORVI_IT_INVALID_PARAMETER);
  EXPECT_EQ(out.length, 0);
  EXPECT_LE(enc.rates.back(), 0.5f + 1e-4);  // the falling search ran to its end
  EXPECT_EQ(out.buffer[0], 0xEE);
}

// The first encoder failure ends the search: 1, length 0, nothing written.
TEST(WsqSearch, EncoderFailureEndsEverySearch) {
  for (int failAt : {0, 3}) {
    ScriptedEncoder enc{[](float r) { return long(std::lround(40000 * r)); }, failAt};
    Output out(30000);
    EXPECT_EQ(WsqSearch_Ratio(enc.Fn(), kImage.data(), 500, 500, 10.0f, out.buffer.data(), 30000, &out.length),
              QORVI_IT_FAILED);
    EXPECT_EQ(out.length, 0);
    EXPECT_EQ(enc.rates.size(), size_t(failAt + 1));
    ScriptedEncoder enc2{[](float r) { return long(std::lround(40000 * r)); }, failAt};
    EXPECT_EQ(WsqSearch_MaxSize(enc2.Fn(), kImage.data(), 500, 500, nullptr, out.buffer.data(), 20000, &out.length),
              QORVI_IT_FAILED);
    EXPECT_EQ(enc2.rates.size(), size_t(failAt + 1));
    EXPECT_EQ(out.buffer[0], 0xEE);
  }
}

TEST(WsqSearch, MaxSizeBudget) {
  Output out(1 << 20);
  ScriptedEncoder tooSmall{[](float) { return 10L; }};
  EXPECT_EQ(WsqSearch_MaxSize(tooSmall.Fn(), kImage.data(), 500, 500, nullptr, out.buffer.data(), 999, &out.length),
            QORVI_IT_INVALID_PARAMETER);
  EXPECT_TRUE(tooSmall.rates.empty());

  // A budget above half the pixel count is half the pixel count: 125,000
  // bytes, ratio 2, first rate 5.0.
  ScriptedEncoder enc{[](float r) { return long(std::lround(30000 * r)); }};
  ASSERT_EQ(WsqSearch_MaxSize(enc.Fn(), kImage.data(), 500, 500, "note", out.buffer.data(), 1 << 20, &out.length),
            QORVI_IT_OK);
  EXPECT_FLOAT_EQ(enc.rates[0], 5.0f);
  EXPECT_EQ(enc.comments[0], "note");
  EXPECT_LE(out.length, 125000);
  EXPECT_GE(out.length, 125000 - 125000 / 50 - 30000 / 100 * 2);

  ScriptedEncoder never{[](float) { return 21000L; }};
  EXPECT_EQ(WsqSearch_MaxSize(never.Fn(), kImage.data(), 500, 500, nullptr, out.buffer.data(), 20000, &out.length),
            QORVI_IT_INVALID_PARAMETER);
  EXPECT_EQ(never.comments[0], "<none>");
}

TEST(WsqSearch, FixedBitRate) {
  ScriptedEncoder enc{[](float) { return 5000L; }};
  Output out(6000);
  out.length = 77;
  for (float rate : {0.69f, 3.01f, NAN}) {
    out.length = 77;
    EXPECT_EQ(WsqSearch_BitRate(enc.Fn(), kImage.data(), 500, 500, nullptr, rate, out.buffer.data(), 6000, &out.length),
              QORVI_IT_INVALID_PARAMETER);
    EXPECT_EQ(out.length, 0) << rate;
  }
  EXPECT_TRUE(enc.rates.empty());
  for (float rate : {0.7f, 3.0f}) {
    EXPECT_EQ(WsqSearch_BitRate(enc.Fn(), kImage.data(), 500, 500, "c", rate, out.buffer.data(), 6000, &out.length),
              QORVI_IT_OK);
    EXPECT_EQ(out.length, 5000);
  }
  EXPECT_EQ(WsqSearch_BitRate(enc.Fn(), kImage.data(), 500, 500, nullptr, 1.0f, out.buffer.data(), 4999, &out.length),
            QORVI_IT_INVALID_PARAMETER);
  EXPECT_EQ(out.length, 0);
  ScriptedEncoder failing{[](float) { return 5000L; }, 0};
  EXPECT_EQ(
      WsqSearch_BitRate(failing.Fn(), kImage.data(), 500, 500, nullptr, 1.0f, out.buffer.data(), 6000, &out.length),
      QORVI_IT_FAILED);
  ScriptedEncoder empty{[](float) { return 0L; }};
  EXPECT_EQ(WsqSearch_BitRate(empty.Fn(), kImage.data(), 500, 500, nullptr, 1.0f, out.buffer.data(), 6000, &out.length),
            QORVI_IT_FAILED);
}

}  // namespace
}  // namespace tg::imagetools
