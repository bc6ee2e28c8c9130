// Random scanner answers to the device commands: texts without terminators,
// lengths and sizes that do not fit, image announcements of any size, and
// extended information that changes between its two exchanges. The caller's
// buffers are exactly as large as the driver is told, so a write past them
// is caught.
//
// Input: the export to call (u8), a size parameter for the caller's buffers
// (u8), then the scanner's answers to the requests in order, each as a device
// status (u8, 0 for success), a length (u16 little-endian) and that many
// bytes (the last answer takes what is left). Requests beyond the answers
// given are answered with success and no data.
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "scripted_scanner.hpp"
#include "tg/common/byte_reader.hpp"
#include "tg/platform/settings.hpp"
#include "tg/usb/challenge_proof.hpp"
#include "tg/usb/command_caches.hpp"
#include "zelkusb.h"

namespace {

// A test mask for the proof-bearing commands.
constexpr const char* kMaskHex = "3CA50F965AC369F01E872DB44BD278E1";

struct Harness {
  ScriptedScanner scanner;
  UsbLink* link = nullptr;

  Harness() {
    const std::string settings = "/tmp/fuzz_usb_commands_settings_" + std::to_string(getpid());
    std::ofstream(settings) << tg::usb::kProofMaskSettingKey << " = " << kMaskHex << "\n";
    setenv(tg::platform::kSettingsPathVariable, settings.c_str(), 1);
    if (ZELKUSB_Initialize() != ZELKUSB_OK || ZELKUSB_OpenDevice(&link, nullptr) != ZELKUSB_OK) __builtin_trap();
  }
  ~Harness() { ZELKUSB_Finalize(); }
};

// Calls one export with buffers sized from p.
void Call(UsbLink* l, uint8_t which, uint8_t p) {
  const uint8_t challenge[16] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
  std::vector<uint8_t> buf(size_t(p) * 97);
  uint8_t b1 = 0, b2 = 0, b3 = 0, b4 = 0, b5 = 0;
  uint16_t w1 = 0, w2 = 0;
  uint32_t u[4] = {};
  float f[8] = {};
  int a = 0;
  switch (which % 16) {
    case 0: {
      UsbDeviceInfo info;
      ZELKUSB_GetDeviceInfo(l, &info);
      break;
    }
    case 1: {
      uint8_t serial[16];
      ZELKUSB_GetSerialNumber(l, serial);
      break;
    }
    case 2: {
      UsbDeviceInfoEx ex{0, 0, buf.data()};
      ZELKUSB_GetDeviceInfoEx(l, uint32_t(buf.size()), &ex);
      break;
    }
    case 3: {
      uint8_t lights[3];
      ZELKUSB_GetLightSettings(l, lights);
      ZELKUSB_GetLedPanelSettings(l, &w1);
      break;
    }
    case 4: {
      UsbImageSettings s;
      ZELKUSB_GetImageWindow(l, u);
      ZELKUSB_GetImageSettings(l, &s);
      break;
    }
    case 5: {
      uint8_t random[16];
      ZELKUSB_GetRandom(l, random);
      ZELKUSB_Reboot(l);
      break;
    }
    case 6:
      ZELKUSB_GetPresence(l, &b1);
      break;
    case 7:
      ZELKUSB_TransferImageSingle(l, (p & 1) ? challenge : nullptr, uint32_t(buf.size()), buf.data(), &u[0]);
      break;
    case 8:
      ZELKUSB_TransferImageStream(l, uint32_t(buf.size()), &b1, &u[0], &u[1], &u[2], buf.data());
      break;
    case 9: {
      std::vector<char> text(20);
      ZELKUSB_GetIP(l, &b1, text.data(), &b2, &b3, &b4, &b5);
      break;
    }
    case 10:
      ZELKUSB_GetLog(l, reinterpret_cast<char*>(buf.data()), int(buf.size()));
      break;
    case 11:
      ZELKUSB_GetWarp(l, f);
      break;
    case 12:
      ZELKUSB_GetApplicationStatus(l, &a, &b1, &w1, &w2);
      break;
    case 13: {
      std::vector<char> label(p);
      ZELKUSB_GetEtichettaCE(l, label.data(), int(label.size()));
      break;
    }
    case 14:
      ZELKUSB_CaptureImage(l);
      ZELKUSB_TransferImageStream(l, uint32_t(buf.size()), &b1, &u[0], &u[1], &u[2], buf.data());
      break;
    default:
      ZELKUSB_SetImageFormat(l, p);
      ZELKUSB_TransferImageStream(l, 0, &b1, &u[0], &u[1], &u[2], nullptr);
      break;
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static Harness h;
  tg::ByteReader r(data, size);
  uint8_t which = 0, p = 0;
  r.U8(which);
  r.U8(p);
  h.scanner.Script(r);
  // Every input starts from the same caches.
  tg::usb::Caches().ForgetStream();
  tg::usb::Caches().SetCurrentImageFormat(tg::usb::kNoImageFormat);
  h.scanner.Scanner().ClearPending();
  Call(h.link, which, p);
  return 0;
}
