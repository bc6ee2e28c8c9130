// NFIQ 1: the NIST fingerprint image quality class of a grey print, from 1
// (best) to 5 (worst).
//
// The method is NIST's: eleven features of the print (the foreground of its
// block quality map, its minutiae counted by reliability, and the shares of
// the foreground in the four quality zones), z-normalised and classified by
// an 11-22-5 multilayer perceptron; the class is the most probable output.
// NIST's published normalisation figures and network weights are used as
// they stand. The features come from this system's own engine: the block
// quality map of its analysis and the minutiae of its extractor, brought onto
// NIST's scales by the calibration below.
#pragma once

#include <array>
#include <cstdint>
#include <memory>

#include "tg/analysis/work_context.hpp"

namespace tg::nfiq1 {

inline constexpr int kFeatureCount = 11;
inline constexpr int kClassCount = 5;
inline constexpr int kReliabilityLevels = 5;
inline constexpr int kQualityZones = 4;

// The reliability levels the minutiae are counted above.
inline constexpr std::array<float, kReliabilityLevels> kReliabilityAbove = {0.5f, 0.6f, 0.75f, 0.8f, 0.9f};

struct Features {
  float foregroundBlocks = 0;                        // 8 x 8 pixel blocks at 500 ppi in quality zones 1 to 4
  float minutiae = 0;                                // every minutia found
  std::array<float, kReliabilityLevels> reliable{};  // minutiae of reliability above kReliabilityAbove[i]
  std::array<float, kQualityZones> zoneShare{};      // share of the foreground in zone i + 1
};

// The features in the network's input order.
std::array<float, kFeatureCount> Nfiq1_Vector(const Features& features);

struct Classification {
  int nfiqClass = 0;                         // 1 (best) to 5 (worst)
  std::array<float, kClassCount> outputs{};  // the network's output per class, 0 to 1
};

// The class of a feature vector: z-normalised, through the network, the
// class of the highest output (the better class on a tie).
Classification Nfiq1_Classify(const Features& features);

// ---- calibration of this engine's block quality onto NIST's scales ----

// The quality zone (0 to 4) of a block of quality 0-255 in the finger region;
// zone 0 is not foreground.
int Nfiq1_QualityZone(int blockQuality);

// The reliability (0 to 1) of a minutia in a block of quality 0-255: the band
// of its block's zone (zone 4 0.5-0.99, zone 3 0.25-0.5, zone 2 0.1-0.25,
// zone 1 0.05-0.1, zone 0 0.01), placed within it by the quality.
float Nfiq1_Reliability(int blockQuality);

// The features of a context analysed and extracted at 569 dpi. Minutiae are
// the first `records` records that are accepted, over the count cap or
// rejected for their block's low quality (close pairs and records near the
// border are no minutiae); each is rated by the quality of its block.
Features Nfiq1_Features(const analysis::FingerWorkContext& context, int records);

// ---- the whole computation ----

// Results of Nfiq1_Compute.
inline constexpr int kNfiq1Ok = 0;
inline constexpr int kNfiq1InvalidImage = 1;  // null image, depth other than 8, size or ppi out of range
inline constexpr int kNfiq1NoFinger = 2;      // no finger region in the image
inline constexpr int kNfiq1OutOfMemory = 3;

// The smallest image side and the resolutions accepted.
inline constexpr int kMinSide = 64;
inline constexpr int kMinPpi = 250;
inline constexpr int kMaxPpi = 1000;

struct Result {
  int nfiqClass = 0;  // 1 to 5 with kNfiq1Ok, else 0
  Features features;
  std::array<float, kClassCount> outputs{};
};

// The storage of the computation, sized once for the largest image the
// engine holds (tens of megabytes, of which an image touches what its size
// needs): two work contexts with their images, the analysis parameters, and
// the states of the ridge preparation and of the extraction.
class Engine;
struct EngineDeleter {
  void operator()(Engine* engine) const;
};
using EnginePtr = std::unique_ptr<Engine, EngineDeleter>;

// A new engine; null when memory runs out.
EnginePtr Nfiq1_NewEngine();

/// The NFIQ 1 class of a width x height grey image (top row first, depth
/// bits per pixel, which must be 8) taken at ppi (kMinPpi to kMaxPpi). The
/// image is brought to the engine's 569 dpi, analysed in the gradient mode
/// and its minutiae extracted; the features and the class follow.
///
/// Returns kNfiq1Ok; kNfiq1InvalidImage for a null image, a depth other than
/// 8, a side below kMinSide, a ppi out of range or an image too large for the
/// engine at 569 dpi; kNfiq1NoFinger when the analysis finds no finger
/// region. One computation at a time per process: the ridge preparation
/// keeps module-wide buffers.
int Nfiq1_Compute(Engine& engine, const uint8_t* image, int width, int height, int depth, int ppi, Result& result);

}  // namespace tg::nfiq1
