// The camera scanner's device memory: the optics header and the calibration
// block, read as the driver reads them. Every input must end in a status
// without reading outside it; a refused calibration leaves the defaults.
//
// Kept fast: the calibrations are parsed with a work calibration kept for
// the run, whose maps' storage is reused, and the per-pixel loop that fills
// the maps is left out of the coverage instrumentation.
//
// Input: one byte choosing the form (even: a zlib stream to inflate; odd:
// an inflated block), then the bytes. The first 32 bytes also go through the
// optics header parser.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "tg/enrollment/camera/frame_correction.hpp"
#include "tg/enrollment/camera/warp_map.hpp"

using namespace tg::enrollment::camera;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  const bool inflated = data[0] & 1;
  // A copy of exactly the input's bytes, so that a read past them is seen.
  const std::vector<uint8_t> bytes(data + 1, data + size);
  if (bytes.size() >= size_t(kOpticsHeaderBytes)) {
    CameraOptics optics;
    CameraOptics_Parse(bytes.data(), optics);
  }
  // The maps' storage is kept from input to input: a refused calibration
  // must leave the level as it was.
  static Calibration calibration, work;
  for (FlatField& f : calibration.modes) f.levelA = 0;
  const int status = inflated ? Calibration_Parse(bytes.data(), bytes.size(), calibration, work)
                              : Calibration_Decode(bytes.data(), bytes.size(), calibration, work);
  if (status == 0) {
    for (const FlatField& f : calibration.modes)
      if (f.levelB < 1 || f.a.size() != size_t(f.mapWidth) * size_t(f.mapHeight)) abort();
  } else if (calibration.modes[0].levelA != 0) {
    abort();
  }
  return 0;
}
