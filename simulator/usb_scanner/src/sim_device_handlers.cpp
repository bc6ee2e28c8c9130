// The simulated scanner's device information, lights, LED panel, image
// window, image settings and warp corners.
#include <algorithm>

#include "sim_request_checks.hpp"
#include "tg/common/byte_reader.hpp"
#include "tg/sim/sim_wire_records.hpp"

namespace tg::sim {

using namespace wire;

namespace {

bool ValidFormat(uint8_t f) { return f == kFormatFull || f == kFormatHalf || f == kFormatQuarter || f == kFormatOther; }

}  // namespace

SimReply SimScannerDevice::OnGetDeviceInfo(const SimRequest& q) {
  if (!SimRequest_HasSize(q, 0)) return SimReply_BadSize(q, 0);
  const SimDeviceRecord record = SimDeviceRecord_Encode(state_.info);
  std::vector<uint8_t> out(record.begin(), record.end());
  out.insert(out.end(), state_.serial.begin(), state_.serial.end());
  return SimReply_Ok(std::move(out));
}

SimReply SimScannerDevice::OnSetDeviceInfo(const SimRequest& q) {
  if (!SimRequest_HasSize(q, kDeviceInfoPayloadSize)) return SimReply_BadSize(q, kDeviceInfoPayloadSize);
  SimDeviceRecord record{};
  std::copy_n(q.payload.begin(), record.size(), record.begin());
  state_.info = SimDeviceRecord_Decode(record);
  return SimReply_Ok();
}

SimReply SimScannerDevice::OnGetDeviceInfoEx(const SimRequest& q) {
  if (!SimRequest_HasSize(q, 0)) return SimReply_BadSize(q, 0);
  const auto n = static_cast<uint16_t>(std::min<size_t>(state_.extendedData.size(), UINT16_MAX));
  std::vector<uint8_t> out(kDeviceInfoExHeaderSize + n);
  out[0] = state_.extendedType;
  PutU16le(out.data() + 1, n);
  std::copy_n(state_.extendedData.begin(), n, out.begin() + kDeviceInfoExHeaderSize);
  return SimReply_Ok(std::move(out));
}

SimReply SimScannerDevice::OnNewDeviceInfoEx(const SimRequest& q) {
  if (!SimRequest_HasSize(q, 0)) return SimReply_BadSize(q, 0);
  ++state_.newExtendedInfo;
  return SimReply_Ok();
}

SimReply SimScannerDevice::OnGetLights(const SimRequest& q) {
  if (!SimRequest_HasSize(q, 0)) return SimReply_BadSize(q, 0);
  std::vector<uint8_t> out(kLightSettingsSize);
  PutU16le(out.data(), kLightIllumination | kLightGreen | kLightRed);
  out[kLightValuesOffset] = state_.illumination;
  out[kLightValuesOffset + 1] = state_.green;
  out[kLightValuesOffset + 2] = state_.red;
  return SimReply_Ok(std::move(out));
}

SimReply SimScannerDevice::OnSetLights(const SimRequest& q) {
  if (!SimRequest_HasSize(q, kLightSettingsSize)) return SimReply_BadSize(q, kLightSettingsSize);
  const uint16_t flags = GetU16le(q.payload.data());
  if (flags & kLightIllumination) {
    state_.illumination = q.payload[kLightValuesOffset];
    if (state_.unlit != (state_.illumination == 0)) {
      state_.unlit = state_.illumination == 0;
      ForgetLightingLocked();
    }
  }
  if (flags & kLightGreen) state_.green = q.payload[kLightValuesOffset + 1];
  if (flags & kLightRed) state_.red = q.payload[kLightValuesOffset + 2];
  return SimReply_Ok();
}

SimReply SimScannerDevice::OnGetLedPanel(const SimRequest& q) {
  if (!SimRequest_HasSize(q, 0)) return SimReply_BadSize(q, 0);
  std::vector<uint8_t> out(kLedPanelSize);
  PutU16le(out.data(), state_.ledPanel);
  return SimReply_Ok(std::move(out));
}

SimReply SimScannerDevice::OnSetLedPanel(const SimRequest& q) {
  if (!SimRequest_HasSize(q, kLedPanelSize)) return SimReply_BadSize(q, kLedPanelSize);
  state_.ledPanel = GetU16le(q.payload.data());
  return SimReply_Ok();
}

SimReply SimScannerDevice::OnGetWindow(const SimRequest& q) {
  if (!SimRequest_HasSize(q, 0)) return SimReply_BadSize(q, 0);
  std::vector<uint8_t> out(kImageWindowSize);
  for (int i = 0; i < 4; ++i) PutU32le(out.data() + 4 * i, state_.window[i]);
  return SimReply_Ok(std::move(out));
}

// The window sets the frame size: it must fit the host's raw buffer.
SimReply SimScannerDevice::OnSetWindow(const SimRequest& q) {
  if (!SimRequest_HasSize(q, kImageWindowSize)) return SimReply_BadSize(q, kImageWindowSize);
  std::array<uint32_t, 4> w{};
  for (int i = 0; i < 4; ++i) w[i] = GetU32le(q.payload.data() + 4 * i);
  if (w[2] < kSimMinWindowSide || w[3] < kSimMinWindowSide || uint64_t(w[2]) * w[3] > kSimMaxFramePixels)
    return SimReply_Status(kSimStatusRefused);
  state_.window = w;
  ForgetFramesLocked();
  return SimReply_Ok();
}

SimReply SimScannerDevice::OnGetSettings(const SimRequest& q) {
  if (!SimRequest_HasSize(q, 0)) return SimReply_BadSize(q, 0);
  std::vector<uint8_t> out(kImageSettingsSize);
  PutU16le(out.data(), kSettingIntegrationTime | kSettingFormat | kSettingQuality);
  PutU32le(out.data() + kSettingsTimeOffset, state_.integrationTime);
  out[kSettingsFormatOffset] = state_.format;
  out[kSettingsQualityOffset] = state_.quality;
  return SimReply_Ok(std::move(out));
}

SimReply SimScannerDevice::OnSetSettings(const SimRequest& q) {
  if (!SimRequest_HasSize(q, kImageSettingsSize)) return SimReply_BadSize(q, kImageSettingsSize);
  const uint16_t flags = GetU16le(q.payload.data());
  const uint8_t format = q.payload[kSettingsFormatOffset];
  if ((flags & kSettingFormat) && !ValidFormat(format)) return SimReply_Status(kSimStatusRefused);
  if (flags & kSettingIntegrationTime) state_.integrationTime = GetU32le(q.payload.data() + kSettingsTimeOffset);
  if (flags & kSettingFormat) state_.format = format;
  if (flags & kSettingQuality) state_.quality = q.payload[kSettingsQualityOffset];
  if (flags & kSettingClean) ++state_.cleans;
  return SimReply_Ok();
}

SimReply SimScannerDevice::OnGetWarp(const SimRequest& q) {
  if (!SimRequest_HasSize(q, 0)) return SimReply_BadSize(q, 0);
  std::vector<uint8_t> out(kWarpSize);
  for (uint32_t i = 0; i < kWarpValues; ++i) PutU32le(out.data() + 4 * i, static_cast<uint32_t>(state_.warpTenths[i]));
  return SimReply_Ok(std::move(out));
}

SimReply SimScannerDevice::OnSetWarp(const SimRequest& q) {
  if (!SimRequest_HasSize(q, kWarpSize)) return SimReply_BadSize(q, kWarpSize);
  for (uint32_t i = 0; i < kWarpValues; ++i)
    state_.warpTenths[i] = static_cast<int32_t>(GetU32le(q.payload.data() + 4 * i));
  ForgetFramesLocked();
  return SimReply_Ok();
}

}  // namespace tg::sim
