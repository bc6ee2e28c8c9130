#include "tg/usb/warp_corners.hpp"

#include <cmath>

#include "tg/common/byte_reader.hpp"

namespace tg::usb {

WarpCorners WarpCorners_FromWarp(const float values[8]) {
  WarpCorners c;
  c.c0 = {values[0], values[1]};
  c.c1 = {values[2], values[3]};
  c.c2 = {values[4], values[5]};
  c.c3 = {values[6], values[7]};
  return c;
}

namespace {

WarpPoint* CornerOfTag(WarpCorners& c, uint8_t tag) {
  switch (tag) {
    case kCornerTagC0:
      return &c.c0;
    case kCornerTagC2:
      return &c.c2;
    case kCornerTagC1:
      return &c.c1;
    case kCornerTagC3:
      return &c.c3;
    default:
      return nullptr;
  }
}

uint32_t U24be(const uint8_t* p) { return (uint32_t(p[0]) << 16) | (uint32_t(p[1]) << 8) | uint32_t(p[2]); }

bool ReadCorner(const uint8_t* data, WarpPoint& out) {
  ByteReader r(data, kCornerTagDataSize);
  int16_t x = 0, y = 0;
  r.I16le(x);
  r.I16le(y);
  out = {float(x) / kTenthsPerPixel, float(y) / kTenthsPerPixel};
  return r.Ok();
}

}  // namespace

WarpCorners WarpCorners_FromTags(const uint8_t* data, size_t length) {
  WarpCorners c;
  bool found[5] = {};
  ByteReader r(data, length);
  const uint8_t* header = nullptr;
  const uint8_t* body = nullptr;
  while (r.View(kTagHeaderSize, &header)) {
    const uint32_t n = U24be(header + 1);
    if (!r.View(n, &body)) break;  // an entry that runs past the end ends the walk
    WarpPoint* corner = CornerOfTag(c, header[0]);
    if (!corner || found[header[0]] || n < kCornerTagDataSize) continue;
    found[header[0]] = ReadCorner(body, *corner);
  }
  return c;
}

namespace {

bool Finite(const WarpPoint& p) { return std::isfinite(p.x) && std::isfinite(p.y); }

bool InsideFrame(const WarpPoint& p, int w, int h) {
  return p.x >= 0.0f && p.y >= 0.0f && p.x <= float(w - 1) && p.y <= float(h - 1);
}

}  // namespace

CornerFault WarpCorners_Check(const WarpCorners& c, int frameWidth, int frameHeight) {
  const WarpPoint all[4] = {c.c0, c.c1, c.c2, c.c3};
  for (const WarpPoint& p : all)
    if (!Finite(p)) return CornerFault::kNotFinite;
  if (frameWidth <= 0 || frameHeight <= 0) return CornerFault::kOutsideFrame;
  for (const WarpPoint& p : all)
    if (!InsideFrame(p, frameWidth, frameHeight)) return CornerFault::kOutsideFrame;
  if (c.c0.y - c.c2.y == 0.0f || c.c1.y - c.c3.y == 0.0f) return CornerFault::kHorizontalSide;
  const float wTop = c.c1.x - c.c0.x;
  const float wBottom = c.c3.x - c.c2.x;
  if (wTop == 0.0f || wBottom == 0.0f || (wTop > 0.0f) != (wBottom > 0.0f)) return CornerFault::kDegenerateWidth;
  return CornerFault::kNone;
}

const char* CornerFault_Text(CornerFault fault) {
  switch (fault) {
    case CornerFault::kNone:
      return "none";
    case CornerFault::kNotFinite:
      return "not a finite number";
    case CornerFault::kOutsideFrame:
      return "outside the raw frame";
    case CornerFault::kHorizontalSide:
      return "horizontal side edge";
    case CornerFault::kDegenerateWidth:
      return "top or bottom edge without width";
  }
  return "unknown";
}

}  // namespace tg::usb
