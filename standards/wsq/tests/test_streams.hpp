// Helpers of the WSQ tests: synthetic prints and a walk over the segments
// of a well-formed stream.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <optional>
#include <vector>

#include "tg/common/byte_reader.hpp"
#include "tg/common/grey_image.hpp"
#include "tg/wsq/block_decoder.hpp"
#include "tg/wsq/entropy_decoder.hpp"
#include "tg/wsq/parameters.hpp"
#include "tg/wsq/stream_format.hpp"
#include "tg/wsq/stream_writer.hpp"
#include "tg/wsq/transform.hpp"

namespace tg::wsq::test {

// Concentric ridges of about 9 pixels with some noise on a light background.
inline GreyImage SyntheticPrint(int width, int height, unsigned seed = 1) {
  GreyImage img(width, height, 230);
  unsigned state = seed;
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      state = state * 1103515245u + 12345u;
      const double r = std::hypot(x - width * 0.45, y - height * 0.55);
      const double v = 120.0 + 80.0 * std::sin(r * 2.0 * M_PI / 9.0) + double((state >> 16) % 16);
      img.At(x, y) = static_cast<uint8_t>(std::lround(std::fmin(255.0, std::fmax(0.0, v))));
    }
  }
  return img;
}

// A stream of any size, also below the encoder's smallest (as other encoders
// write them), built from the codec's stages: the image less 128, transformed,
// every coded subband (0 .. 59) quantized with the same fine bin width. It
// decodes to the image itself, give or take a grey level of rounding, when
// the decoder inverts the transform.
inline std::vector<uint8_t> FineStream(const GreyImage& img) {
  constexpr double kBin = 0.1;
  FrameHeader frame;
  frame.width = uint16_t(img.width);
  frame.height = uint16_t(img.height);
  frame.shift = {0, 128};
  frame.scale = {0, 1};
  std::vector<float> plane(img.pixels.begin(), img.pixels.end());
  for (float& v : plane) v -= 128.0f;
  const SubbandLayout layout = Subbands_Layout(img.width, img.height);
  Transform_Forward(plane, img.width, layout, Filters_Standard());
  BinWidths bins;
  QuantFields q;
  q.center = {2, 44};
  for (int k = 0; k < kCodedSubbands; ++k) {
    bins.bin[k] = kBin;
    bins.zero[k] = 1.2 * kBin;
    q.bin[k] = {1, 1};
    q.zero[k] = {2, 12};
  }
  std::array<TokenSink, kBlocks> blocks;
  for (int b = 0; b < kBlocks; ++b) blocks[b] = Writer_BlockTokens(plane, img.width, layout, bins, b);
  std::vector<uint8_t> s;
  Writer_Stream(s, nullptr, 0.0f, frame, q, blocks);
  return s;
}

// The largest difference between two images of one size, and where it is.
struct ImageDifference {
  int largest = 0;
  int x = 0, y = 0;
};
inline ImageDifference LargestDifference(const GreyImage& a, const std::vector<uint8_t>& b) {
  ImageDifference d;
  for (int y = 0; y < a.height; ++y) {
    for (int x = 0; x < a.width; ++x) {
      const int diff = std::abs(int(a.At(x, y)) - int(b[size_t(y) * a.width + x]));
      if (diff > d.largest) d = {diff, x, y};
    }
  }
  return d;
}

// A random profile across plus a random profile down: such an image has
// nothing in subbands 60 .. 63 (high-pass both ways), which no stream codes,
// so a stream that codes the rest finely gives it back.
inline GreyImage ProfileImage(int width, int height, unsigned seed = 1) {
  unsigned state = seed;
  auto next = [&state]() {
    state = state * 1103515245u + 12345u;
    return int((state >> 16) % 121) - 60;
  };
  std::vector<int> across(static_cast<size_t>(width)), down(static_cast<size_t>(height));
  for (int& v : across) v = next();
  for (int& v : down) v = next();
  GreyImage img(width, height);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) img.At(x, y) = static_cast<uint8_t>(128 + across[size_t(x)] + down[size_t(y)]);
  return img;
}

struct Segment {
  uint16_t marker = 0;
  size_t offset = 0;      // of the marker
  size_t length = 0;      // the length field (0 for SOI and EOI)
  size_t dataLength = 0;  // entropy-coded bytes after a block header
};

inline std::vector<Segment> WalkStream(const std::vector<uint8_t>& s) {
  std::vector<Segment> out;
  size_t p = 0;
  while (p + 1 < s.size()) {
    Segment seg;
    seg.marker = uint16_t(s[p] << 8 | s[p + 1]);
    seg.offset = p;
    p += 2;
    if (seg.marker != kMarkerSoi && seg.marker != kMarkerEoi) {
      seg.length = size_t(s[p] << 8 | s[p + 1]);
      p += seg.length;
    }
    if (seg.marker == kMarkerSob) {
      seg.dataLength = Entropy_SegmentLength(s.data() + p, s.size() - p);
      p += seg.dataLength;
    }
    out.push_back(seg);
    if (seg.marker == kMarkerEoi) break;
  }
  return out;
}

inline std::optional<Segment> FindSegment(const std::vector<Segment>& segs, uint16_t marker, int nth = 0) {
  for (const Segment& s : segs)
    if (s.marker == marker && nth-- == 0) return s;
  return std::nullopt;
}

// The largest index magnitude a well-formed stream carries: its blocks
// decoded with bins of 1, no zero bin and no reconstruction offset, so that
// every coefficient comes out as its index.
inline int LargestIndex(const std::vector<uint8_t>& s) {
  std::optional<FrameHeader> frame;
  QuantFields quant;
  HuffmanSlots tables;
  std::vector<float> plane;
  int block = 0;
  for (const Segment& seg : WalkStream(s)) {
    ByteReader body(s.data() + seg.offset + 4, seg.length >= 2 ? seg.length - 2 : 0);
    if (seg.marker == kMarkerSof) {
      frame = Format_ReadFrameHeader(body);
      plane.assign(size_t(frame->width) * frame->height, 0.0f);
    } else if (seg.marker == kMarkerDqt) {
      quant = Format_ReadQuantTable(body);
    } else if (seg.marker == kMarkerDht) {
      Format_ReadHuffmanTables(body, tables);
    } else if (seg.marker == kMarkerSob && frame) {
      const uint8_t table = Format_ReadBlockHeader(body);
      const SubbandLayout layout = Subbands_Layout(frame->width, frame->height);
      BlockTarget target{plane.data(), frame->width, 0.0f, {}};
      for (int k = kBlockStart[block]; k < kBlockStart[block + 1]; ++k)
        if (quant.bin[k].value != 0) target.bands.push_back({layout.bands[k], 1.0f, 0.0f});
      ++block;
      if (!target.bands.empty())
        Block_Decode(s.data() + seg.offset + 2 + seg.length, seg.dataLength, *tables[table], target);
    }
  }
  float largest = 0.0f;
  for (float v : plane) largest = std::max(largest, std::fabs(v));
  return int(largest);
}

}  // namespace tg::wsq::test
