// The simulated scanner's device commands, with state: it keeps its device
// information, lights, LED panel, image window and settings, warp corners,
// network settings, log, CE label and application status; it answers random
// challenges and checks the proofs of the commands that carry one; it takes
// uploads (which must carry the message CRC), and it announces and serves
// frames of its platen seen through its optics (sim_frame_render.hpp).
//
// A SimUsbScanner owns one device and routes the command types 1-30 to it.
// Thread-safe: commands and control verbs may come from any thread.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "tg/common/grey_image.hpp"
#include "tg/sim/sim_frame_render.hpp"
#include "tg/sim/sim_image_source.hpp"
#include "tg/sim/sim_wire_records.hpp"
#include "zelkusb.h"

namespace tg::sim {

// A request as the scanner reassembled it, and the device's reply.
struct SimRequest {
  uint16_t type = 0;
  uint32_t id = 0;
  uint32_t capacity = 0;  // the largest response payload the host accepts
  bool crcPresent = false;
  std::vector<uint8_t> payload;
};

struct SimReply {
  SimReply() = default;
  SimReply(uint32_t s, std::vector<uint8_t> p = {}, std::string v = {})
      : status(s), payload(std::move(p)), violation(std::move(v)) {}

  uint32_t status = 0;
  std::vector<uint8_t> payload;
  // Set when the request broke the protocol (a host fault): recorded with
  // the other violations.
  std::string violation;
};

using SimCommandHandler = std::function<SimReply(const SimRequest&)>;

// Device statuses with which the scanner refuses a command.
inline constexpr uint32_t kSimStatusBadRequest = 4;  // a request of the wrong length or layout
inline constexpr uint32_t kSimStatusBadProof = 5;    // a missing or wrong proof of the last challenge
inline constexpr uint32_t kSimStatusNoImage = 6;     // an image read with nothing announced
inline constexpr uint32_t kSimStatusRefused = 7;     // a value the scanner does not take

// The proof mask of the simulated scanner's firmware: a test value, known to
// the tests and to nothing else.
inline constexpr SimProofBlock kSimTestProofMask = {0x3C, 0xA5, 0x0F, 0x96, 0x5A, 0xC3, 0x69, 0xF0,
                                                    0x1E, 0x87, 0x2D, 0xB4, 0x4B, 0xD2, 0x78, 0xE1};
inline constexpr const char* kSimTestProofMaskHex = "3CA50F965AC369F01E872DB44BD278E1";

// How the scanner answers the host's proof in an acquisition control.
enum class SimProofAnswer { kCorrect, kOmitted, kWrong };

// The raw frame's largest size (the host's raw buffer).
inline constexpr uint32_t kSimMaxFramePixels = 3072000;
inline constexpr uint32_t kSimMinWindowSide = 64;

// The tag of each corner in the extended device information (c0, c1, c2, c3):
// tag u8, length u24 big-endian, then x and y as i16 tenths of a pixel
// (little-endian); the next entry follows the data.
inline constexpr uint8_t kSimCornerTags[4] = {1, 3, 2, 4};
inline constexpr uint8_t kSimExtendedInfoType = 1;

struct SimUpload {
  uint16_t kind = 0;
  uint32_t length = 0;
  uint32_t dataCrc = 0;  // CRC-32 of the data bytes
};

// Everything the scanner keeps.
struct SimDeviceState {
  UsbDeviceInfo info{};
  std::array<uint8_t, wire::kSerialSize> serial{};
  uint8_t extendedType = kSimExtendedInfoType;
  std::vector<uint8_t> extendedData;
  uint8_t illumination = 0, green = 0, red = 0;
  // The illumination was switched off: frames show the platen dark, as an
  // unlit sensor sees only the room's light.
  bool unlit = false;
  uint16_t ledPanel = 0;
  std::array<uint32_t, 4> window{};  // x, y, width, height
  uint32_t integrationTime = 100;
  uint8_t format = wire::kFormatHalf;
  uint8_t quality = 70;
  std::array<int32_t, 8> warpTenths{};
  SimProofBlock lastChallenge{};
  std::array<uint8_t, wire::kNetworkSize> network{};
  std::string log;  // up to 32,000 characters
  std::array<char, wire::kCeLabelTextSize> ceLabel{};
  uint8_t appA = 0, appB = 0;
  uint16_t appC = 0, appD = 0;
  int32_t genericA = 0, genericB = 0;
  uint32_t genericCommands = 0, reboots = 0, cleans = 0, newExtendedInfo = 0, restarts = 0;
  std::vector<SimUpload> uploads;
  std::vector<uint8_t> lastUploadData;
  bool capturing = false;
  bool finger = false;
  uint8_t presence = 200;  // reported while a finger is on the platen
  // The stream frame's format last announced (0: none), and whether a single
  // image was announced and not read yet.
  uint8_t streamFormat = 0;
  bool singlePending = false;
};

// The state of a fresh scanner: 1600 x 1920 window, keystone corners, serial
// "00A1B2C3D4E5F607", CE label "C3D4E5F607" (its serial characters 6-15), a
// short log.
SimDeviceState SimDevice_DefaultState();

class SimScannerDevice {
 public:
  SimScannerDevice();

  // The handlers of the command types 1-30, bound to this device, which
  // must outlive whoever calls them.
  std::vector<std::pair<uint16_t, SimCommandHandler>> Handlers();

  // ---- control verbs ----
  void Reset();
  void SetFinger(bool on);
  void SetPresence(uint8_t value);
  void SetImageSource(SimImageSource source);
  void SetProofMask(const SimProofBlock& mask);
  void SetProofAnswer(SimProofAnswer mode);
  // Bytes 1-7 of the statistics header of every frame; nothing restores the default.
  void SetStatistics(std::optional<std::array<uint8_t, 7>> bytes);
  // Corners in pixels (rounded to tenths as the scanner keeps them).
  void SetCorners(const SimCorners& pixels);
  // Any other change of state, in one step.
  void Edit(const std::function<void(SimDeviceState&)>& change);

  // ---- observation ----
  SimDeviceState State() const;
  SimCorners Corners() const;
  // The frame the scanner serves now for an image format (1 full, 2 and 8
  // half, 4 quarter resolution of the window), with its statistics header.
  GreyImage Frame(uint8_t format);

 private:
  using Handler = SimReply (SimScannerDevice::*)(const SimRequest&);
  SimReply Handle(Handler handler, const SimRequest& q);

  // Device information, lights, window, settings, warp (sim_device_handlers.cpp).
  SimReply OnGetDeviceInfo(const SimRequest& q);
  SimReply OnSetDeviceInfo(const SimRequest& q);
  SimReply OnGetDeviceInfoEx(const SimRequest& q);
  SimReply OnNewDeviceInfoEx(const SimRequest& q);
  SimReply OnGetLights(const SimRequest& q);
  SimReply OnSetLights(const SimRequest& q);
  SimReply OnGetLedPanel(const SimRequest& q);
  SimReply OnSetLedPanel(const SimRequest& q);
  SimReply OnGetWindow(const SimRequest& q);
  SimReply OnSetWindow(const SimRequest& q);
  SimReply OnGetSettings(const SimRequest& q);
  SimReply OnSetSettings(const SimRequest& q);
  SimReply OnGetWarp(const SimRequest& q);
  SimReply OnSetWarp(const SimRequest& q);
  // Challenge, proofs, upload, network, log (sim_secure_handlers.cpp).
  SimReply OnGetRandom(const SimRequest& q);
  SimReply OnUpload(const SimRequest& q);
  SimReply OnReboot(const SimRequest& q);
  SimReply OnSetNetwork(const SimRequest& q);
  SimReply OnGetIp(const SimRequest& q);
  SimReply OnGetLog(const SimRequest& q);
  SimReply OnCleanLog(const SimRequest& q);
  SimReply OnGetApplicationStatus(const SimRequest& q);
  SimReply OnSetApplicationStatus(const SimRequest& q);
  SimReply OnGenericCommand(const SimRequest& q);
  SimReply OnGetCeLabel(const SimRequest& q);
  SimReply OnSetCeLabel(const SimRequest& q);
  bool ProofMatches(const SimRequest& q) const;
  // Acquisition control and image read (sim_acquisition_handlers.cpp).
  SimReply OnAcquisitionControl(const SimRequest& q);
  SimReply OnReadImage(const SimRequest& q);
  const GreyImage& FrameLocked(uint8_t format);
  std::vector<uint8_t> FrameBytesLocked(uint8_t format);
  void ForgetFramesLocked();
  void ForgetLightingLocked();

  mutable std::mutex mutex_;
  SimDeviceState state_;
  SimImageSource source_;
  SimProofBlock mask_ = kSimTestProofMask;
  SimProofAnswer proofAnswer_ = SimProofAnswer::kCorrect;
  std::optional<std::array<uint8_t, 7>> statistics_;
  std::mt19937 random_;
  // Frames of the current state: platen with the finger, full, half, quarter.
  // The platen, its frame as the lit sensor sees it, and the frames served
  // (lit or not, with their header). Turning the light on or off keeps the
  // lit frame: only its darkening is made again.
  std::optional<GreyImage> platen_, lit_, full_, half_, quarter_;
};

}  // namespace tg::sim
