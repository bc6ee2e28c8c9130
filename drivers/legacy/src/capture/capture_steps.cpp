/*
 * Decides, apart from parameter exchanges and block reads, the pause an enciphered transfer needs,
 * a variant-2 grab's size, element type 5's host gain, the dark-pixel fill and the empty-platen
 * background. The background comes from the scanner's store, read block by block and unpacked into
 * an oriented, smoothed full-size model, or from one uncompensated white frame. Both paths fill
 * the same ImageStepsState fields, switch compensation on, mark the background taken and rebuild
 * the contrast tables last. Background_Ensure falls back to the white frame when the scanner does
 * not know the download command.
 */
#include "capture/capture_steps.hpp"

#include <algorithm>
#include <cstdlib>
#include <vector>

#include "cipher/link_cipher.hpp"
#include "tg/common/byte_reader.hpp"
#include "tg/legacy/measure.hpp"
#include "tg/legacy/orient.hpp"
#include "vanty.h"

namespace tg::legacy {
namespace {

// The background-state byte from which a white frame is taken as the background.
constexpr int kWhiteFrameState = 160;
// A stored dark background is kept only when its mean lies at least this far below the light
// background's mean.
constexpr int kDarkBelowLight = 50;

// The element types whose grab size is counted in lines of the width.
bool ReducedLines(int e) {
  return e == kElement1188x780 || e == kElement312x372Flipped || e == kElement336x400 || e == kElement608x720 ||
         e == kElement2048x1328;
}

// The element types whose stored dark background rises by 16 down the frame.
bool RampedDark(int e) {
  return e == kElement1188x780 || e == kElement336x400 || e == kElementNarrowTime || e == kElement608x720 ||
         e == kElement2048x1328;
}

struct RawShape {
  int lineLength = 0, lines = 0;
};

// Block maps and models follow the raw layout: a transposed 312 x 372 sensor arrives as 312 lines
// of 372 pixels.
RawShape RawShapeOf(const ScannerImageInfo& info) {
  if (Image_RawTransposed(info)) return {info.sensorHeight, info.sensorWidth};
  return {info.sensorWidth, info.sensorHeight};
}

// A read that takes its data (a short block comes with kStatusAcceptedWithData).
bool Taken(int status) { return status == 0 || status == kStatusAcceptedWithData; }

int ReadLength(const StoredBlockReader& read, int block, int byteOrder, int* length) {
  uint8_t bytes[2] = {};
  uint32_t moved = 0;
  *length = 0;
  const int s = read(block, bytes, 2, &moved);
  if (!Taken(s)) return s;
  // Fewer than 2 bytes moved leaves the length 0, which Background_Download reads as nothing
  // stored.
  if (moved == 2) *length = byteOrder == kLinkBigEndian ? GetU16be(bytes) : GetU16le(bytes);
  return 0;
}

// Unpacks a stored block map of n bytes into an oriented full-size model,
// smoothed by the local-level filter: false when the map does not cover the
// sensor at this edge.
bool Unpack(ImageStepsState& st, const std::vector<uint8_t>& blocks, int edge, int ramp, int halfWindow,
            std::vector<uint8_t>& out, int* mean, int* top) {
  const ScannerImageInfo& info = st.scanner;
  const RawShape raw = RawShapeOf(info);
  // One block mean per edge x edge square, with partial squares dropped: 312 x 372 at edge 8 needs
  // 39 x 46 = 1794 blocks.
  const int cols = raw.lineLength / edge, rows = raw.lines / edge;
  if (cols < 2 || rows < 2 || blocks.size() < size_t(cols) * size_t(rows)) return false;
  const size_t n = size_t(info.sensorWidth) * size_t(info.sensorHeight);
  std::vector<uint8_t> model(n), oriented(n);
  Background_FromBlocks(blocks.data(), raw.lineLength, raw.lines, edge, ramp, info.elementType == kElement608x720,
                        model.data(), mean, top);
  int oriented_ok;
  {
    const CompensationSuspended off(st);  // orientation only
    oriented_ok = Image_Orient(st, model.data(), n, oriented.data(), n, kFrameFull, nullptr);
  }
  if (oriented_ok != 0) return false;
  out.resize(n);
  Background_LocalMedian(oriented.data(), out.data(), info.sensorWidth, info.sensorHeight, halfWindow);
  return true;
}

int ReadBlocks(const StoredBlockReader& read, int block, int length, std::vector<uint8_t>& blocks) {
  blocks.assign(size_t(length), 0);
  uint32_t moved = 0;
  const int s = read(block, blocks.data(), uint32_t(length), &moved);
  if (!Taken(s)) return s;
  // A short read shrinks the map, and Unpack then rejects it if it no longer covers the sensor.
  blocks.resize(std::min<size_t>(moved, size_t(length)));
  return 0;
}

}  // namespace

int Frame_Mean(const std::vector<uint8_t>& frame) {
  if (frame.empty()) return 0;
  uint64_t sum = 0;
  for (uint8_t v : frame) sum += v;
  // Adding half the count rounds to the nearest: levels 2 and 3 give (5 + 1) / 2 = 3.
  return int((sum + frame.size() / 2) / frame.size());
}

int Transfer_PauseMs(int protectionMode, int cipherMode, int protocolVariant, int imageType) {
  if (protectionMode != kProtectionDeviceKey) return 0;
  // The three tables pair by index: kCipherTwofish8 pauses 350 ms on variant 1 and 30 ms on
  // variants 3 and 5, halved for reduced images.
  static constexpr int kModes[4] = {kCipherTwofish16, kCipherTwofish8, kCipherTwofish6, kCipherScrambler};
  static constexpr int kPaced[4] = {500, 350, 280, 150};
  static constexpr int kChunked[4] = {40, 30, 20, 10};
  for (int i = 0; i < 4; ++i) {
    if (kModes[i] != cipherMode) continue;
    int ms = protocolVariant == kVariantPaced ? kPaced[i] : Variant_Chunked(protocolVariant) ? kChunked[i] : 0;
    return imageType == VANTY_IMAGE_REDUCED ? ms / 2 : ms;
  }
  return 0;
}

GrabSize Grab_TransferSize(int imageType, int elementType, const SensorSize& sensor) {
  const bool lines = ReducedLines(elementType);
  int dimension, factor;
  if (imageType == VANTY_IMAGE_REDUCED || imageType == VANTY_IMAGE_FULL_HEIGHT) {
    // Reduced and full-height grabs count four bytes per pixel of the second dimension, the others
    // two bytes per pixel of the first: width 1188 on type 14 announces 2376 and accepts 1186 or
    // more.
    dimension = lines ? sensor.secondWidth : sensor.secondHeight;
    factor = 4;
  } else {
    dimension = lines ? sensor.width : sensor.height;
    factor = 2;
  }
  return {factor * dimension, std::max(0, dimension - 2)};
}

void Transfer_AutoGain(ParamContext& ctx, int imageType, const uint8_t* frame, int width, int height) {
  if (ctx.link.elementType != kElementHostGain || (imageType != VANTY_IMAGE_FULL && imageType != VANTY_IMAGE_REDUCED))
    return;
  const int mean = Measure_InteriorMean(frame, width, height);
  if (mean < 5 || std::abs(mean - 100) <= 20) return;
  uint16_t gain = 0;
  if (Param_Configure(ctx, kParamGain, kParamRead, 0, &gain) != 0) return;
  // The step truncates toward zero: gain 60 with mean 160 gives 55, and with mean 70 gives 62. A
  // failed read skips the write.
  const int adjusted = std::clamp(int(gain) - (mean - 100) / 12, 3, 121);
  uint16_t reply = 0;
  Param_Configure(ctx, kParamGain, kParamWrite, uint16_t(adjusted), &reply);
}

int Transfer_Finish(int transferStatus, ParamContext& ctx, int imageType, const uint8_t* frame, int width, int height) {
  if (transferStatus != 0) return transferStatus;
  Transfer_AutoGain(ctx, imageType, frame, width, height);
  return 0;
}

void Image_FillDarkPixels(uint8_t* image, int width, int height) {
  if (width < 3 || height < 3) return;
  const Quartiles q = Measure_LevelQuartiles(image, width, height);
  if (q.q1 > 128) return;
  for (int y = 1; y < height - 1; ++y) {
    for (int x = 1; x < width - 1; ++x) {
      bool dark = false;
      int sum = 0, count = 0;
      for (int dy = -1; dy <= 1; ++dy)
        for (int dx = -1; dx <= 1; ++dx) {
          const int v = image[size_t(y + dy) * width + (x + dx)];
          dark = dark || v < q.q1;
          if (v < q.q3) sum += v, ++count;
        }
      // A pixel is refilled when any pixel of its 3 x 3 window, itself included, is below q1; the
      // border rows and columns are never changed.
      if (!dark) continue;
      uint8_t& centre = image[size_t(y) * width + x];
      // The average takes only levels below q3, with the centre weighing three; with none, the
      // pixel becomes 255. Work is in place, so upper and left neighbours already hold filled
      // values.
      if (centre < q.q3) sum += 2 * centre, count += 2;
      centre = count > 0 ? uint8_t(sum / count) : 255;
    }
  }
}

int Background_DefaultEdge(int elementType, int width, int height) {
  if (elementType == kElement2048x1328) return 32;
  if (elementType == kElement872x560 || int64_t(width) * height >= 401000) return 16;
  return 8;
}

int Background_EdgeFor(int blocks, int width, int height, int defaultEdge) {
  if (blocks <= 0) return defaultEdge;
  // Pixels per block, truncated: 116,064 pixels in 453 blocks gives 256, which edge 16 matches
  // exactly.
  const int64_t area = int64_t(width) * height / blocks;
  for (int edge : {8, 16, 32, 64, 128})
    if (std::llabs(int64_t(edge) * edge - area) <= edge) return edge;
  return defaultEdge;
}

int Background_Download(ImageStepsState& st, const StoredBlockReader& read, int byteOrder) {
  const ScannerImageInfo& info = st.scanner;
  int n = 0;
  if (int s = ReadLength(read, 0, byteOrder, &n)) return s;
  if (n == 0) return 0;  // nothing stored
  const int edge = Background_EdgeFor(n, info.sensorWidth, info.sensorHeight,
                                      Background_DefaultEdge(info.elementType, info.sensorWidth, info.sensorHeight));
  std::vector<uint8_t> blocks, light, dark;
  if (int s = ReadBlocks(read, 1, n, blocks)) return s;
  int mean = 0, top = 0;
  // A map that does not cover the sensor returns 0 with st untouched.
  if (!Unpack(st, blocks, edge, 0, edge - 4, light, &mean, &top)) return 0;

  int n3 = 0, darkMean = 0;
  if (int s = ReadLength(read, 2, byteOrder, &n3)) return s;
  if (n3 > 0) {
    if (int s = ReadBlocks(read, 3, n3, blocks)) return s;
    const int ramp = RampedDark(info.elementType) ? 16 : 0;
    int secondMean = 0, secondTop = 0;
    // A dark model that fails to unpack, or lies less than kDarkBelowLight under the light mean,
    // is dropped: darkMean stays 0 and the earlier dark background stays in st.
    if (Unpack(st, blocks, edge, ramp, edge / 2, dark, &secondMean, &secondTop) && secondMean <= mean - kDarkBelowLight)
      darkMean = secondMean;
  }
  // st changes only here, after every read has succeeded, so a failing reader leaves the earlier
  // background in place.
  st.lightBackground = std::move(light);
  st.backgroundMean = mean;
  st.topLevel = top;
  st.darkMean = darkMean;
  if (darkMean > 0) st.darkBackground = std::move(dark);
  st.compensationOn = true;
  st.backgroundTaken = true;
  Contrast_BuildTables(st, st.contrastLevel);
  return 0;
}

int Background_FromWhiteFrame(ImageStepsState& st, ParamContext& ctx, int* state) {
  uint16_t value = 0;
  // The read sends kBackgroundEmptyPlaten. The reply's low byte is the state, reported through
  // *state even when no frame is taken.
  if (int s = Param_Configure(ctx, kParamBackgroundStore, kParamRead, kBackgroundEmptyPlaten, &value)) return s;
  *state = value & 0xFF;
  if (*state < kWhiteFrameState) return 0;
  uint16_t reply = 0, mode = kImageModeFull;
  if (int s = Param_Configure(ctx, kParamBackgroundStore, kParamWrite, kBackgroundDownload, &reply)) return s;
  if (int s = Param_Configure(ctx, kParamImageMode, kParamRead, 0, &mode)) return s;
  if (mode != kImageModeFull) {
    if (int s = Param_Configure(ctx, kParamImageMode, kParamWrite, kImageModeFull, &reply)) return s;
  }
  std::vector<uint8_t> frame;
  int status;
  {
    const CompensationSuspended off(st);
    // Compensation is suspended so the frame holds raw levels, not levels corrected by the
    // background it replaces.
    status = ctx.device->TransferFullImage(frame);
  }
  // The image mode is restored before the status is checked, so this also happens after a failed
  // transfer.
  if (mode != kImageModeFull) Param_Configure(ctx, kParamImageMode, kParamWrite, mode, &reply);
  if (status != 0) return status;
  if (frame.size() != size_t(st.scanner.sensorWidth) * size_t(st.scanner.sensorHeight)) return VANTY_ERR_EXPOSURE;
  *state = Frame_Mean(frame);
  st.backgroundMean = *state;
  st.lightBackground = std::move(frame);
  st.darkMean = 0;
  st.compensationOn = true;
  st.backgroundTaken = true;
  Contrast_BuildTables(st, st.contrastLevel);
  return 0;
}

int Background_Ensure(ImageStepsState& st, ParamContext& ctx, const StoredBlockReader& read, int* state,
                      int byteOrder) {
  uint16_t stored = 0;
  if (Param_Configure(ctx, kParamBackgroundStore, kParamRead, kBackgroundEmptyPlaten, &stored) == 0 && stored != 0) {
    int status = Background_Download(st, read, byteOrder);
    // kStatusCommandUnknown means the scanner has no stored-block download, so a white frame is
    // tried instead.
    if (status == kStatusCommandUnknown) status = Background_FromWhiteFrame(st, ctx, state);
    if (status != 0) return status;
  }
  // Also VANTY_ERR_EXPOSURE when a capable family's download stored nothing and no earlier
  // background was taken.
  return st.backgroundTaken || !Family_BackgroundCapable(st.scanner.family) ? 0 : VANTY_ERR_EXPOSURE;
}

}  // namespace tg::legacy
