// Calibration blocks and device memory of the camera scanner, built the way
// the scanner stores them, for the tests and the fuzz corpus.
#pragma once

#include <zlib.h>

#include <cstdint>
#include <vector>

#include "tg/enrollment/camera/frame_correction.hpp"

namespace tg::enrollment::camera::testing {

inline void PutI32(std::vector<uint8_t>& out, int32_t v) {
  for (int i = 0; i < 4; ++i) out.push_back(uint8_t(uint32_t(v) >> (8 * i)));
}
inline void PutI16(std::vector<uint8_t>& out, int16_t v) {
  for (int i = 0; i < 2; ++i) out.push_back(uint8_t(uint16_t(v) >> (8 * i)));
}

// One mode's maps in a block: its size and two uniform grids.
struct BlockMode {
  int width;
  int height;
  uint8_t gridA;
  uint8_t gridB;
  bool grids = true;  // false: the mode's size alone, the block ends after it
};

struct BlockSpec {
  int32_t registers[4][3] = {{2000, 1000, 1001}, {1, 2, 3}, {90, 91, 92}, {120, 121, 122}};
  uint8_t stepA = 32;
  uint8_t stepB = 16;
  BlockMode modes[3] = {{3000, 1860, 220, 60}, {1500, 930, 221, 61}, {1480, 912, 222, 62}};
};

inline std::vector<uint8_t> CalibrationBlock(const BlockSpec& spec = {}) {
  std::vector<uint8_t> out;
  for (const auto& reg : spec.registers)
    for (int32_t v : reg) PutI32(out, v);
  for (int m = 0; m < 3; ++m) {
    const BlockMode& mode = spec.modes[m];
    PutI32(out, mode.width);
    PutI32(out, mode.height);
    if (m == 0) {
      out.push_back(spec.stepA);
      out.push_back(spec.stepB);
    }
    if (!mode.grids) break;
    if (spec.stepA == 0 || spec.stepB == 0) continue;
    out.insert(out.end(), size_t(mode.width / spec.stepA) * size_t(mode.height / spec.stepA), mode.gridA);
    out.insert(out.end(), size_t(mode.width / spec.stepB) * size_t(mode.height / spec.stepB), mode.gridB);
  }
  return out;
}

inline std::vector<uint8_t> Compress(const std::vector<uint8_t>& block) {
  uLongf size = compressBound(uLong(block.size()));
  std::vector<uint8_t> out(size);
  compress2(out.data(), &size, block.data(), uLong(block.size()), 9);
  out.resize(size);
  return out;
}

// The optics header as stored, from its raw fields.
struct OpticsFields {
  int32_t index = 15200;
  int32_t focal = 357000;
  int32_t axis = 884000;
  int32_t tilt = 42700;
  int32_t rotation = -5000;
  int16_t firstRow = 260;
  int16_t marginX = 20;
  int16_t marginY = 44;
};

inline std::vector<uint8_t> OpticsHeader(const OpticsFields& f = {}) {
  std::vector<uint8_t> out;
  PutI32(out, f.index);
  PutI32(out, f.focal);
  PutI32(out, f.axis);
  PutI32(out, f.tilt);
  PutI32(out, f.rotation);
  PutI16(out, f.firstRow);
  PutI16(out, f.marginX);
  PutI16(out, f.marginY);
  out.resize(32, 0);
  return out;
}

// Device memory: the optics header at 0, the stream's length at 32 and the
// stream from 36.
inline std::vector<uint8_t> DeviceMemory(const std::vector<uint8_t>& header, const std::vector<uint8_t>& stream,
                                         uint32_t statedLength) {
  std::vector<uint8_t> memory = header;
  memory.resize(32, 0);
  PutI32(memory, int32_t(statedLength));
  memory.insert(memory.end(), stream.begin(), stream.end());
  return memory;
}

}  // namespace tg::enrollment::camera::testing
