// NFIQ 1: the NIST fingerprint image quality class of a grey print, from 1
// (best) to 5 (worst), computed as NIST's NFIQ 1 computes it (after NIST's
// NFIQ 1 and MINDTCT, NBIS release 5.0, public domain).
//
// NIST's minutiae detector runs on the image as given (no resampling; the
// resolution only sizes the grey neighbourhood of a minutia's reliability):
// block maps of ridge direction, low contrast, low flow and high curvature,
// the quality map from them, binarisation, minutiae detection and removal
// of false minutiae, and each minutia's reliability. Eleven features follow
// (the foreground blocks of the quality map, the minutiae, the minutiae
// above five reliabilities, the shares of the foreground in the four
// quality zones), z-normalised and classified by NIST's 11-22-5 multilayer
// perceptron; the class is the most probable output. Five minutiae or fewer,
// or no foreground, rate class 5 as NIST's rates them.
#pragma once

#include <array>
#include <cstdint>
#include <memory>

#include "tg/nfiq1/parameters.hpp"

namespace tg::nfiq1 {

inline constexpr int kFeatureCount = 11;
inline constexpr int kClassCount = 5;
inline constexpr int kReliabilityLevels = 5;
inline constexpr int kQualityZones = 4;

// The reliability levels the minutiae are counted above.
inline constexpr std::array<double, kReliabilityLevels> kReliabilityAbove = {0.5, 0.6, 0.7, 0.8, 0.9};

struct Features {
  float foregroundBlocks = 0;                        // 8 x 8 blocks of the quality map above 0
  float minutiae = 0;                                // every minutia found
  std::array<float, kReliabilityLevels> reliable{};  // minutiae of reliability above kReliabilityAbove[i]
  std::array<float, kQualityZones> zoneShare{};      // share of the foreground in quality zone i + 1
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

// ---- the whole computation ----

// Results of Nfiq1_Compute.
inline constexpr int kNfiq1Ok = 0;
inline constexpr int kNfiq1InvalidImage = 1;  // null image, depth other than 8, size or ppi out of range
inline constexpr int kNfiq1OutOfMemory = 3;

// The image sides and resolutions accepted. The smallest side is the
// analysis window's and a pixel: NIST's windows need that much image.
inline constexpr int kMinSide = kWindowSize + 1;
inline constexpr int kMaxSide = 4096;
inline constexpr int kMinPpi = 250;
inline constexpr int kMaxPpi = 1000;

struct Result {
  int nfiqClass = 0;  // 1 to 5 with kNfiq1Ok, else 0
  Features features;
  std::array<float, kClassCount> outputs{};  // all 0 when the class needs no network (class 5 by rule)
};

// The storage of the computation, kept from one image to the next so that
// its buffers are allocated once for the largest image seen.
class Engine;
struct EngineDeleter {
  void operator()(Engine* engine) const;
};
using EnginePtr = std::unique_ptr<Engine, EngineDeleter>;

// A new engine; null when memory runs out.
EnginePtr Nfiq1_NewEngine();

/// The NFIQ 1 class of a width x height grey image (top row first, depth
/// bits per pixel, which must be 8) taken at ppi (kMinPpi to kMaxPpi).
///
/// Returns kNfiq1Ok with a class of 1 to 5; kNfiq1InvalidImage for a null
/// image, a depth other than 8, a side outside kMinSide to kMaxSide or a ppi
/// out of range; kNfiq1OutOfMemory. One computation at a time per engine.
int Nfiq1_Compute(Engine& engine, const uint8_t* image, int width, int height, int depth, int ppi, Result& result);

}  // namespace tg::nfiq1
