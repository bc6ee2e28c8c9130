// The whole NFIQ 1 computation in NIST's order (after NIST's NFIQ 1 and
// MINDTCT, NBIS release 5.0): the minutiae detector, then the features and
// the network.
#include "tg/nfiq1/nfiq1.hpp"

#include <new>

#include "detection.hpp"
#include "features.hpp"

namespace tg::nfiq1 {

class Engine {
 public:
  PaddedImage padded;
  Detection detection;
};

void EngineDeleter::operator()(Engine* engine) const { delete engine; }

EnginePtr Nfiq1_NewEngine() {
  try {
    return EnginePtr(new Engine);
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}

const Detection& Nfiq1_LastDetection(const Engine& engine) { return engine.detection; }

void Nfiq1_Detect(Engine& e, const uint8_t* image, int width, int height, int ppi) {
  Detection& d = e.detection;
  Maps_PadImage(image, width, height, e.padded);
  Maps_Compute(e.padded, width, height, d.maps);
  Bin_Binarize(e.padded, width, height, d.maps, d.binary);
  Minutiae_Detect(d.binary, d.maps, d.minutiae);
  Minutiae_RemoveFalse(d.binary, d.maps, d.minutiae);
  // NIST's ridge counting, which follows, leaves one minutia per pixel.
  Minutiae_RemoveDuplicates(width, d.minutiae);
  Quality_Map(d.maps, d.quality);
  Quality_Reliability(d.quality, d.maps, image, width, height, ppi / kMmPerInch, d.minutiae);
}

int Nfiq1_Compute(Engine& e, const uint8_t* image, int width, int height, int depth, int ppi, Result& result) {
  result = Result{};
  if (image == nullptr || depth != 8 || width < kMinSide || height < kMinSide || width > kMaxSide ||
      height > kMaxSide || ppi < kMinPpi || ppi > kMaxPpi)
    return kNfiq1InvalidImage;
  try {
    Nfiq1_Detect(e, image, width, height, ppi);
  } catch (const std::bad_alloc&) {
    return kNfiq1OutOfMemory;
  }
  const Detection& d = e.detection;
  result.features = Nfiq1_Features(d.minutiae, d.quality);
  // NIST rates a print of too few minutiae, or without foreground, class 5
  // without the network.
  if (int(d.minutiae.size()) <= kMinMinutiae || result.features.foregroundBlocks == 0) {
    result.nfiqClass = kWorstClass;
    return kNfiq1Ok;
  }
  const Classification c = Nfiq1_Classify(result.features);
  result.nfiqClass = c.nfiqClass;
  result.outputs = c.outputs;
  return kNfiq1Ok;
}

}  // namespace tg::nfiq1
