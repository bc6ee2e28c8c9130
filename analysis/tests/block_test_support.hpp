// Helpers shared by the block analysis tests: work contexts on the heap with
// their maps allocated, and hand-made grids and regions.
#pragma once

#include <cstdint>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "tg/common/byte_reader.hpp"

#include "tg/analysis/analysis_params.hpp"
#include "tg/analysis/analysis_scratch.hpp"
#include "tg/analysis/work_context.hpp"
#include "tg/common/grey_image.hpp"

namespace tg::analysis::testing {

// A zeroed context with its nine buffers allocated; freed with the pointer.
struct ContextDeleter {
  void operator()(FingerWorkContext* context) const {
    WorkContext_Free(*context);
    delete context;
  }
};
using ContextPtr = std::unique_ptr<FingerWorkContext, ContextDeleter>;

inline ContextPtr NewContext(uint8_t* image = nullptr) {
  ContextPtr context(new FingerWorkContext());
  WorkContext_Allocate(*context, image);
  return context;
}

// The scratch of the tests' analyses (the tests of a program run one at a time).
inline AnalysisScratch& TestScratch() {
  static const std::unique_ptr<AnalysisScratch> scratch = AnalysisScratch_New();
  return *scratch;
}

// Sets a grid by hand.
inline void SetGrid(FingerWorkContext& c, int blockSize, int margin, int cols, int rows) {
  c.blockSize = uint16_t(blockSize);
  c.marginX = uint16_t(margin);
  c.marginY = uint16_t(margin);
  c.blockCols = uint16_t(cols);
  c.blockRows = uint16_t(rows);
}

// Sets the region rows firstRow..firstRow + extents.size() - 1 with the
// given (first, last) columns.
inline void SetRegion(FingerWorkContext& c, int firstRow, const std::vector<std::pair<int, int>>& extents) {
  c.firstRow = uint8_t(firstRow);
  c.lastRow = uint8_t(firstRow + int(extents.size()) - 1);
  for (size_t i = 0; i < extents.size(); ++i) {
    c.rowExtents[2 * (firstRow + i)] = uint8_t(extents[i].first);
    c.rowExtents[2 * (firstRow + i) + 1] = uint8_t(extents[i].second);
  }
}

// Reads an uncompressed 8-bit BMP (grey levels through its palette) into a
// top-row-first image; false on anything else.
inline bool ReadBmp8(const std::string& path, GreyImage& image) {
  std::ifstream in(path, std::ios::binary);
  const std::vector<uint8_t> file((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  ByteReader r(file.data(), file.size());
  uint16_t magic = 0, bits = 0;
  uint32_t offset = 0, header = 0, compression = 0;
  int32_t width = 0, height = 0;
  r.U16le(magic);
  r.Skip(8);
  r.U32le(offset);
  r.U32le(header);
  r.I32le(width);
  r.I32le(height);
  r.Skip(2);
  r.U16le(bits);
  r.U32le(compression);
  if (!r.Ok() || magic != 0x4D42 || bits != 8 || compression != 0 || width <= 0 || height <= 0) return false;
  uint8_t palette[256 * 4] = {};
  if (!r.Seek(14 + header) || !r.Bytes(palette, std::min<size_t>(sizeof palette, offset - 14 - header))) return false;
  const size_t stride = (size_t(width) + 3) & ~size_t(3);
  image = GreyImage(width, height);
  for (int y = 0; y < height; ++y) {
    const uint8_t* row = nullptr;
    if (!r.Seek(offset + size_t(height - 1 - y) * stride) || !r.View(size_t(width), &row)) return false;
    for (int x = 0; x < width; ++x) image.At(x, y) = palette[4 * row[x] + 1];
  }
  return true;
}

// The default analysis parameters.
inline AnalysisParams DefaultParams() {
  AnalysisParams params{};
  Params_LoadDefaults(params);
  return params;
}

// A context with an image buffer of its own, as the SDK's current context.
struct ImageContext {
  std::vector<uint8_t> pixels;
  ContextPtr context;

  // Takes a top-row-first image and stores it bottom row first.
  ImageContext(const GreyImage& image, int resolution) : pixels(image.pixels.size()) {
    for (int y = 0; y < image.height; ++y) {
      std::copy(image.Row(y), image.Row(y) + image.width, pixels.data() + size_t(image.height - 1 - y) * image.width);
    }
    context = NewContext(pixels.data());
    context->width = uint16_t(image.width);
    context->height = uint16_t(image.height);
    context->resolution = resolution;
    context->imageValid = 1;
  }
  FingerWorkContext& operator*() { return *context; }
  FingerWorkContext* operator->() { return context.get(); }
};

}  // namespace tg::analysis::testing
