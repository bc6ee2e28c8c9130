// Analyses on two threads at once, each with its own contexts and scratch,
// give what each gives alone: the SDK extracting a finger while the
// acquisition library analyses frames on its grab thread share no memory.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <thread>
#include <vector>

#include "extraction_test_support.hpp"
#include "tg/analysis/analysis_scratch.hpp"
#include "tg/sim/finger_model.hpp"
#include "tg/sim/impression.hpp"

namespace tg::extraction {
namespace {

using analysis::FingerWorkContext;
using testing::Rig;

GreyImage Print(uint64_t seed) {
  sim::ImpressionParams imp;
  imp.noiseSigma = 6.0;
  imp.noiseSeed = seed;
  return sim::Print_Render(sim::Finger_Create({.seed = seed}), imp).image;
}

// What an analysis leaves: every byte of the maps over the grid, the means,
// and the counted minutiae records.
std::vector<uint8_t> Outcome(const FingerWorkContext& c) {
  std::vector<uint8_t> out;
  const size_t blocks = size_t(c.blockCols) * c.blockRows;
  for (const uint8_t* map : {c.orientationMap, c.energyMap, c.coherenceMap, c.ridgeMap, c.qualityMap}) {
    out.insert(out.end(), map, map + blocks);
  }
  out.insert(out.end(), {c.meanEnergy, c.meanCoherence, c.meanRidge, c.imageQuality});
  for (int i = 0; c.minutiaeValid && i < c.minutiaeCount; ++i) {
    const auto* bytes = reinterpret_cast<const uint8_t*>(&c.minutiae[i]);
    out.insert(out.end(), bytes, bytes + sizeof c.minutiae[i]);
  }
  return out;
}

// The SDK's side: a whole extraction in the default mode.
std::vector<uint8_t> Extraction(const GreyImage& image) {
  auto rig = std::make_unique<Rig>();
  rig->Load(image, 500);
  EXPECT_EQ(rig->Extract(), kExtractOk);
  return Outcome(*rig->current);
}

// The grab thread's side: frames analysed on the gradient path, as the
// acquisition library analyses them, in its own scratch.
std::vector<uint8_t> FrameAnalyses(const GreyImage& image, int frames) {
  std::vector<uint8_t> pixels(image.pixels);
  analysis::WorkContextPtr c = analysis::WorkContext_New(pixels.data());
  const auto scratch = analysis::AnalysisScratch_New();
  analysis::AnalysisParams params{};
  analysis::Params_LoadDefaults(params);
  c->width = uint16_t(image.width);
  c->height = uint16_t(image.height);
  c->resolution = 500;
  std::vector<uint8_t> last;
  for (int frame = 0; frame < frames; ++frame) {
    EXPECT_EQ(analysis::Img_Analyse(*c, params, analysis::kAnalysisModeGradient, {}, *scratch), analysis::kAnalyseOk);
    last = Outcome(*c);
  }
  return last;
}

TEST(Threads, ExtractionAndFrameAnalysisAtOnceGiveWhatEachGivesAlone) {
  const GreyImage finger = Print(3), frame = Print(8);
  constexpr int kFrames = 3;
  const std::vector<uint8_t> extractionAlone = Extraction(finger);
  const std::vector<uint8_t> framesAlone = FrameAnalyses(frame, kFrames);
  const std::vector<uint8_t> secondExtractionAlone = Extraction(frame);

  std::vector<uint8_t> extraction, frames, secondExtraction;
  std::thread sdk([&] { extraction = Extraction(finger); });
  std::thread grab([&] {
    frames = FrameAnalyses(frame, kFrames);
    secondExtraction = Extraction(frame);
  });
  sdk.join();
  grab.join();

  EXPECT_TRUE(extraction == extractionAlone) << "the extraction on the first thread";
  EXPECT_TRUE(frames == framesAlone) << "the frame analyses on the second thread";
  EXPECT_TRUE(secondExtraction == secondExtractionAlone) << "the extraction on the second thread";
}

}  // namespace
}  // namespace tg::extraction
