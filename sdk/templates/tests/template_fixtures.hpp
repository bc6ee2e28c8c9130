// Small sets, records and contexts the template tests share.
#pragma once

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "tg/analysis/work_context.hpp"
#include "tg/templates/template_codec.hpp"
#include "tg/templates/template_set.hpp"

namespace tg::templates::testing {

using Bytes = std::vector<uint8_t>;

// A set is 49 KB: keep it on the heap.
inline std::unique_ptr<TemplateSet> NewSet() { return std::make_unique<TemplateSet>(); }

// Minutia_TypeX folds the type and x into the first field, and y, angle and quality follow in slot
// order.
inline MinutiaSlot Slot(uint16_t type, uint16_t x, uint16_t y, uint8_t angle, uint8_t quality) {
  return {Minutia_TypeX(type, x), y, angle, quality};
}

// Appends a view without extended data; the header must exist.
inline void AddView(TemplateSet& set, uint8_t finger, uint8_t viewImpression, uint8_t quality,
                    const std::vector<MinutiaSlot>& minutiae) {
  // This writes at index viewCount with no bound check, so callers must keep the view count and
  // the minutiae count within the slot arrays. The count is also cast to uint8_t.
  ViewSlot& v = set.views[set.viewCount];
  v.fingerPosition = finger;
  v.viewImpression = viewImpression;
  v.fingerQuality = quality;
  v.minutiaeCount = uint8_t(minutiae.size());
  for (size_t i = 0; i < minutiae.size(); ++i) v.minutiae[i] = minutiae[i];
  // A zero blockLength means a later SetBlock on this view subtracts nothing before it adds its
  // block.
  set.blocks[set.viewCount].blockLength = 0;
  ++set.viewCount;
  set.header.viewCount = set.viewCount;
  // The header totals are updated after the increment, so View_RecordBytes measures the view just
  // written at index viewCount - 1.
  set.header.recordLength += View_RecordBytes(set, set.viewCount - 1);
}

inline void SetBlock(TemplateSet& set, int view, uint16_t type, const Bytes& data) {
  ExtendedBlock& b = set.blocks[view];
  // The old block's length is removed first so a replacement is counted once. A 6-byte block adds
  // 10; replacing it with 2 bytes then lowers the total by 4.
  set.header.recordLength -= b.blockLength;
  b.type = type;
  b.dataLength = uint16_t(data.size());
  b.blockLength = uint16_t(4 + data.size());
  for (size_t i = 0; i < data.size(); ++i) b.data[i] = data[i];
  set.header.recordLength += b.blockLength;
}

// One view of n (at most 90) minutiae spread over a 300 x 400 image.
inline std::unique_ptr<TemplateSet> SetWithMinutiae(int n) {
  auto set = NewSet();
  RecordHeader_New(set->header, 300, 400);
  std::vector<MinutiaSlot> m;
  for (int i = 0; i < n; ++i) {
    // For i = 0 this is type 1 at (10, 390) with angle 0. At i = 89 it is type 2 at (277, 34), so
    // 90 minutiae stay inside the image. Angles wrap past 255 from i = 32.
    m.push_back(Slot(uint16_t(1 + i % 2), uint16_t(10 + 3 * i), uint16_t(390 - 4 * i), uint8_t(8 * i), 60));
  }
  AddView(*set, 1, 0, 70, m);
  return set;
}

inline Bytes Write(const TemplateCodec& codec, const TemplateSet& set, bool ext, int* rc = nullptr) {
  // The output is sized by the codec before writing. The status reaches the caller only through
  // rc, and only when rc is given.
  Bytes out(codec.Size(set, ext));
  const int status = codec.Write(set, ext, out);
  if (rc) *rc = status;
  return out;
}

// Characters that are not hex digits are skipped, so "0a 1B" gives {0x0A, 0x1B}. A trailing odd
// digit is dropped.
inline Bytes Hex(const std::string& text) {
  Bytes out;
  unsigned value = 0;
  int digits = 0;
  for (char c : text) {
    int d = -1;
    if (c >= '0' && c <= '9') d = c - '0';
    if (c >= 'a' && c <= 'f') d = c - 'a' + 10;
    if (c >= 'A' && c <= 'F') d = c - 'A' + 10;
    if (d < 0) continue;
    value = value * 16 + unsigned(d);
    if (++digits == 2) {
      out.push_back(uint8_t(value));
      value = 0;
      digits = 0;
    }
  }
  return out;
}

inline bool ReadFile(const std::string& path, Bytes& out) {
  std::ifstream in(path, std::ios::binary);
  // On failure out is left unchanged.
  if (!in) return false;
  out.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  return true;
}

// A context with its buffers, freed with it.
using ContextPtr = analysis::WorkContextPtr;

inline ContextPtr NewContext() { return analysis::WorkContext_New(nullptr); }

}  // namespace tg::templates::testing
