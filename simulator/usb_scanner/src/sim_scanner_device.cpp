#include "tg/sim/sim_scanner_device.hpp"

#include <cmath>
#include <cstring>
#include <utility>

#include "tg/common/byte_reader.hpp"

namespace tg::sim {
namespace {

using namespace wire;

// The scanner's fixed seed: the same challenges in every run.
constexpr uint32_t kRandomSeed = 0x51A7C0DE;

// The platen area of a fresh scanner: a keystone, wider at the top.
constexpr SimCorners kDefaultCorners = {150.0, 100.0, 1450.0, 100.0, 250.0, 1800.0, 1350.0, 1800.0};
constexpr uint32_t kDefaultWidth = 1600, kDefaultHeight = 1920;

// The part of the serial the CE label carries.
constexpr size_t kLabelSerialFirst = 6, kLabelSerialLength = 10;

UsbDeviceInfo DefaultInfo() {
  UsbDeviceInfo info{};
  info.protocolVariant = 3;
  info.modelCode = 12;
  info.hardwareVersion[0] = 0x01;
  info.hardwareVersion[1] = 0x02;
  const uint8_t boot[4] = {1, 0, 4, 2}, firmware[4] = {2, 0, 5, 1};
  std::memcpy(info.bootVersion, boot, 4);
  std::memcpy(info.firmwareVersion, firmware, 4);
  info.productionDay = 15;
  info.productionMonth = 6;
  info.productionYear = 2023;
  info.sensingElementType = 1;
  // Sizes, then the optics as calibrated (x 1000): focal length 12 mm,
  // camera angle 3.5 degrees, prism index 1.48, platen offset 1.2.
  const uint16_t sensor[10] = {500, 500, 1600, 1920, 12000, 3500, 1480, 1200, 0, 0};
  for (int i = 0; i < 10; ++i) info.sensorValues[i] = sensor[i];
  info.valueA = 1024u * 500u;
  info.valueB = 1024u * 1000u;
  return info;
}

// A tag the host does not read: it must step over the entry.
constexpr uint8_t kSimSkippedTag = 9;

// Tagged entries: tag u8, length u24 big-endian, data.
void PutEntry(std::vector<uint8_t>& out, uint8_t tag, const std::vector<uint8_t>& data) {
  const auto n = static_cast<uint32_t>(data.size());
  out.insert(out.end(), {tag, uint8_t(n >> 16), uint8_t(n >> 8), uint8_t(n)});
  out.insert(out.end(), data.begin(), data.end());
}

std::vector<uint8_t> ExtendedInfo(const std::array<int32_t, 8>& tenths) {
  std::vector<uint8_t> out;
  PutEntry(out, kSimSkippedTag, {'S', 'I', 'M', 0, 1});  // an entry the host skips
  for (int k = 0; k < 4; ++k) {
    std::vector<uint8_t> xy(4);
    PutU16le(xy.data(), static_cast<uint16_t>(tenths[2 * k]));
    PutU16le(xy.data() + 2, static_cast<uint16_t>(tenths[2 * k + 1]));
    PutEntry(out, kSimCornerTags[k], xy);
  }
  return out;
}

std::array<int32_t, 8> ToTenths(const SimCorners& pixels) {
  std::array<int32_t, 8> tenths{};
  for (size_t i = 0; i < tenths.size(); ++i) tenths[i] = static_cast<int32_t>(std::lround(pixels[i] * 10.0));
  return tenths;
}

}  // namespace

SimDeviceState SimDevice_DefaultState() {
  SimDeviceState s;
  s.info = DefaultInfo();
  const char serial[] = "00A1B2C3D4E5F607";
  std::memcpy(s.serial.data(), serial, s.serial.size());
  // Scanners leave production with their CE label set; it carries the serial
  // characters 6-15, as the host reads the serial when no label can be read.
  std::memcpy(s.ceLabel.data(), serial + kLabelSerialFirst, kLabelSerialLength);
  s.window = {0, 0, kDefaultWidth, kDefaultHeight};
  s.warpTenths = ToTenths(kDefaultCorners);
  s.extendedData = ExtendedInfo(s.warpTenths);
  s.log = "boot ok\nsensor ok\n";
  return s;
}

SimScannerDevice::SimScannerDevice() : state_(SimDevice_DefaultState()), source_(SimImage_Generated(1, 0)) {
  random_.seed(kRandomSeed);
}

std::vector<std::pair<uint16_t, SimCommandHandler>> SimScannerDevice::Handlers() {
  const std::pair<uint16_t, Handler> table[] = {
      {kGetDeviceInfo, &SimScannerDevice::OnGetDeviceInfo},
      {kSetDeviceInfo, &SimScannerDevice::OnSetDeviceInfo},
      {kGetDeviceInfoEx, &SimScannerDevice::OnGetDeviceInfoEx},
      {kNewDeviceInfoEx, &SimScannerDevice::OnNewDeviceInfoEx},
      {kGetLightSettings, &SimScannerDevice::OnGetLights},
      {kSetLightSettings, &SimScannerDevice::OnSetLights},
      {kGetLedPanel, &SimScannerDevice::OnGetLedPanel},
      {kSetLedPanel, &SimScannerDevice::OnSetLedPanel},
      {kGetImageWindow, &SimScannerDevice::OnGetWindow},
      {kSetImageWindow, &SimScannerDevice::OnSetWindow},
      {kGetImageSettings, &SimScannerDevice::OnGetSettings},
      {kSetImageSettings, &SimScannerDevice::OnSetSettings},
      {kGetRandom, &SimScannerDevice::OnGetRandom},
      {kUpload, &SimScannerDevice::OnUpload},
      {kAcquisitionControl, &SimScannerDevice::OnAcquisitionControl},
      {kReadImage, &SimScannerDevice::OnReadImage},
      {kReboot, &SimScannerDevice::OnReboot},
      {kSetNetwork, &SimScannerDevice::OnSetNetwork},
      {kGetIp, &SimScannerDevice::OnGetIp},
      {kGetLog, &SimScannerDevice::OnGetLog},
      {kCleanLog, &SimScannerDevice::OnCleanLog},
      {kGetWarp, &SimScannerDevice::OnGetWarp},
      {kSetWarp, &SimScannerDevice::OnSetWarp},
      {kGetApplicationStatus, &SimScannerDevice::OnGetApplicationStatus},
      {kSetApplicationStatus, &SimScannerDevice::OnSetApplicationStatus},
      {kGenericCommand, &SimScannerDevice::OnGenericCommand},
      {kGetCeLabel, &SimScannerDevice::OnGetCeLabel},
      {kSetCeLabel, &SimScannerDevice::OnSetCeLabel},
  };
  std::vector<std::pair<uint16_t, SimCommandHandler>> bound;
  for (const auto& [type, handler] : table)
    bound.emplace_back(type, [this, h = handler](const SimRequest& q) { return Handle(h, q); });
  return bound;
}

SimReply SimScannerDevice::Handle(Handler handler, const SimRequest& q) {
  std::lock_guard<std::mutex> lock(mutex_);
  return (this->*handler)(q);
}

void SimScannerDevice::Reset() {
  std::lock_guard<std::mutex> lock(mutex_);
  state_ = SimDevice_DefaultState();
  source_ = SimImage_Generated(1, 0);
  mask_ = kSimTestProofMask;
  proofAnswer_ = SimProofAnswer::kCorrect;
  statistics_.reset();
  random_.seed(kRandomSeed);
  platen_.reset();
  ForgetFramesLocked();
}

void SimScannerDevice::SetFinger(bool on) {
  Edit([on](SimDeviceState& s) { s.finger = on; });
}

void SimScannerDevice::SetPresence(uint8_t value) {
  Edit([value](SimDeviceState& s) { s.presence = value; });
}

void SimScannerDevice::SetImageSource(SimImageSource source) {
  std::lock_guard<std::mutex> lock(mutex_);
  source_ = std::move(source);
  platen_.reset();
  ForgetFramesLocked();
}

void SimScannerDevice::SetProofMask(const SimProofBlock& mask) {
  std::lock_guard<std::mutex> lock(mutex_);
  mask_ = mask;
}

void SimScannerDevice::SetProofAnswer(SimProofAnswer mode) {
  std::lock_guard<std::mutex> lock(mutex_);
  proofAnswer_ = mode;
}

void SimScannerDevice::SetStatistics(std::optional<std::array<uint8_t, 7>> bytes) {
  std::lock_guard<std::mutex> lock(mutex_);
  statistics_ = bytes;
  ForgetFramesLocked();
}

void SimScannerDevice::SetCorners(const SimCorners& pixels) {
  Edit([&](SimDeviceState& s) { s.warpTenths = ToTenths(pixels); });
}

void SimScannerDevice::Edit(const std::function<void(SimDeviceState&)>& change) {
  std::lock_guard<std::mutex> lock(mutex_);
  change(state_);
  ForgetFramesLocked();
}

SimDeviceState SimScannerDevice::State() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return state_;
}

SimCorners SimScannerDevice::Corners() const {
  std::lock_guard<std::mutex> lock(mutex_);
  SimCorners c{};
  for (size_t i = 0; i < c.size(); ++i) c[i] = state_.warpTenths[i] / 10.0;
  return c;
}

GreyImage SimScannerDevice::Frame(uint8_t format) {
  std::lock_guard<std::mutex> lock(mutex_);
  return FrameLocked(format);
}

}  // namespace tg::sim
