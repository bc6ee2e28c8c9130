#include "tg/usb/image_correction.hpp"

#include <algorithm>
#include <cstring>
#include <iterator>

#include "tg/usb/logger.hpp"

namespace tg::usb {

namespace {

struct MapShape {
  int side;
  float scale;  // of the corners, for the resolution of the frame the map reads
};

// Indexed by WarpMapId.
constexpr MapShape kMapShapes[kWarpMapCount] = {
    {kCorrectedSide, 1.0f},        // full
    {kCorrectedSide, kHalfScale},  // half-to-full
    {kHalfSide, kHalfScale},       // half-to-half
    {kHalfSide, kQuarterScale},    // quarter
    {kDoubleSide, 1.0f},           // double
};

WarpPoint Scaled(WarpPoint p, float k) { return {p.x * k, p.y * k}; }

struct RequestRow {
  int table;
  WarpMapId map;
  SamplerKind sampler;
};

// Indexed by CorrectionRequest.
constexpr RequestRow kRequestRows[] = {
    {kGreyTableStretch, WarpMapId::kFull, SamplerKind::kBicubicSharpened},
    {kGreyTableStretch, WarpMapId::kDouble, SamplerKind::kBicubicSharpened},
    {kGreyTableIdentity, WarpMapId::kHalfToFull, SamplerKind::kBilinearSharpened},
    {kGreyTableGain, WarpMapId::kHalfToHalf, SamplerKind::kBilinear},
    {kGreyTableGain, WarpMapId::kQuarter, SamplerKind::kBilinear},
};

}  // namespace

CorrectionContext::CorrectionContext() : work(kWorkImagePixels, 0) {
  for (int i = 0; i < kWarpMapCount; ++i) {
    maps[size_t(i)].width = maps[size_t(i)].height = kMapShapes[i].side;
    maps[size_t(i)].points.assign(size_t(kMapShapes[i].side) * size_t(kMapShapes[i].side), WarpPoint{});
  }
  GreyTables_Build(tables);
}

CorrectionContext& Correction_Module() {
  static CorrectionContext ctx;
  return ctx;
}

void Correction_SetCorners(CorrectionContext& ctx, const WarpCorners& corners, int frameWidth, int frameHeight) {
  ctx.corners = corners;
  ctx.frameWidth = frameWidth;
  ctx.frameHeight = frameHeight;
  ctx.mapsState = MapsState::kNotBuilt;
}

int BuildWarpMaps(CorrectionContext& ctx) {
  ctx.kernel = SharpenKernel_Border();
  const WarpCorners& c = ctx.corners;
  const CornerFault fault = WarpCorners_Check(c, ctx.frameWidth, ctx.frameHeight);
  if (fault != CornerFault::kNone) {
    ZELK_LOG(kError, "Warp corners refused (%s), frame %d x %d", CornerFault_Text(fault), ctx.frameWidth,
             ctx.frameHeight);
    ctx.mapsState = MapsState::kRefused;
    return kCorrectionBadDeviceData;
  }
  for (int i = 0; i < kWarpMapCount; ++i) {
    const float k = kMapShapes[i].scale;
    BuildWarpMap(Scaled(c.c0, k), Scaled(c.c2, k), Scaled(c.c1, k), Scaled(c.c3, k), ctx.maps[size_t(i)]);
  }
  ctx.mapsState = MapsState::kBuilt;
  return ZELKUSB_OK;
}

int CheckRawFrame(uint32_t width, uint32_t height, size_t received) {
  const uint64_t pixels = uint64_t(width) * uint64_t(height);
  if (width == 0 || height == 0 || pixels > received || pixels > kRawFrameCapacity) {
    ZELK_LOG(kError, "Raw frame of %u x %u pixels does not fit the %zu bytes received", width, height, received);
    return kCorrectionBadDeviceData;
  }
  return ZELKUSB_OK;
}

int ResampleImage(CorrectionContext& ctx, WarpMapId id, SamplerKind sampler, const uint8_t* raw, int rawWidth,
                  int rawHeight) {
  if (ctx.mapsState == MapsState::kNotBuilt) BuildWarpMaps(ctx);
  if (ctx.mapsState != MapsState::kBuilt) return kCorrectionBadDeviceData;
  if (!ctx.tables.selected) SelectGrayLut(ctx.tables, kGreyTableIdentity);
  const SampleSource source{raw, rawWidth, rawHeight, GreyTables_Current(ctx.tables), &ctx.kernel};
  const WarpMap& map = ctx.Map(id);
  SampleMap(map, source, sampler, ctx.work.data());
  ctx.workWidth = map.width;
  ctx.workHeight = map.height;
  return ZELKUSB_OK;
}

int CorrectRawFrame(CorrectionContext& ctx, CorrectionRequest request, const uint8_t* raw, size_t received,
                    uint32_t rawWidth, uint32_t rawHeight) {
  if (!raw) received = 0;
  if (const int s = CheckRawFrame(rawWidth, rawHeight, received); s != ZELKUSB_OK) return s;
  const auto index = static_cast<size_t>(request);
  if (index >= std::size(kRequestRows)) return kCorrectionBadDeviceData;
  const int w = int(rawWidth), h = int(rawHeight);
  const RequestRow& row = kRequestRows[index];
  if (row.table == kGreyTableStretch) BuildStretchLut(ctx.tables, raw, w, h);
  SelectGrayLut(ctx.tables, row.table);
  return ResampleImage(ctx, row.map, row.sampler, raw, w, h);
}

bool CopyRowsBottomUp(const CorrectionContext& ctx, int width, int height, uint8_t* destination) {
  if (!destination || width <= 0 || height <= 0 || size_t(width) * size_t(height) > ctx.work.size()) return false;
  for (int n = 0; n < height; ++n)
    std::memcpy(destination + size_t(height - 1 - n) * size_t(width), ctx.work.data() + size_t(n) * size_t(width),
                size_t(width));
  return true;
}

}  // namespace tg::usb
