// Random scanner answers through the VANTY_* interface of current scanners:
// device data at channel open (device information, serial, image window,
// tagged extended information, warp corners), settings, statistics headers,
// frame announcements and frames of any size, CE labels and random bytes,
// through the records, the corrections and the contrast image. The caller's
// buffers are exactly as large as the interface documents.
//
// Input: the sequence to run (u8: the sequence modulo 6; for the corrected
// sequences the quotient says which of their later steps run), a parameter
// (u8), then the scanner's
// answers to the requests in order, each as a device status (u8, 0 for
// success), a length (u16 little-endian) and that many bytes (the last
// answer takes what is left). Requests beyond the answers given are answered
// with success and no data.
#include <algorithm>
#include <cstdint>
#include <mutex>
#include <utility>
#include <vector>

#include "scripted_scanner.hpp"
#include "tg/common/byte_reader.hpp"
#include "tg/usb/vanty_state.hpp"
#include "vanty.h"

namespace {

constexpr int kSequences = 6;

struct Harness {
  ScriptedScanner scanner;

  Harness() {
    if (VANTY_Init() != VANTY_OK) __builtin_trap();
  }
  ~Harness() { VANTY_End(); }
};

void Records() {
  VantyScannerInfo info;
  VANTY_GetScannerInfo(&info);
  uint16_t hardware = 0, firmware = 0;
  VANTY_SensorVersion(&hardware, &firmware);
  uint8_t serial[16];
  VANTY_SerialNumberRequest(serial);
  VantyDeviceRecord record;
  VANTY_GetFirstDevice(&record);
  int type = 0, w = 0, h = 0, hw = 0, hh = 0;
  VANTY_GetSensingElementType(&type, &w, &h, &hw, &hh);
}

void Settings(uint8_t p) {
  uint16_t result = 0;
  for (uint8_t id : {30, 31, 50, 90}) VANTY_SensorConfiguration(id, uint8_t(1 + (p & 1)), p, &result);
  int level = 0;
  VANTY_GetContrastLevel(&level);
  VANTY_SetBackgroundCompensationWhite(p);
  VANTY_SetCleanImage();
}

// A corrected transfer, then, as the step bits say, the last frame at 1000
// and at 500 dpi and the transfer again. Each step resamples a whole output
// image, the costliest work of an input, so only the inputs that ask for a
// step pay for it.
void Corrected(uint8_t type, unsigned steps) {
  static std::vector<uint8_t> image(1000 * 1000);
  int w = 0, h = 0;
  VANTY_CaptureImage();
  VANTY_TransferImageNormal(nullptr, image.data(), &w, &h, type);
  if (steps & 1) VANTY_GetLastImageNormal(image.data(), &w, &h, 1000);
  if (steps & 2) VANTY_GetLastImageNormal(image.data(), &w, &h, 500);
  if (steps & 4) VANTY_TransferImageNormal(nullptr, image.data(), &w, &h, type);
}

// The map exactly as large as the sensor values and the block ask for.
void Contrast(uint8_t block) {
  constexpr size_t kLargestMap = 1u << 24;
  VantyScannerInfo info{};
  VANTY_GetScannerInfo(&info);
  const int b = block ? block : 1;
  const size_t w = info.sensorWidth >= 24 ? size_t(info.sensorWidth - 24) / size_t(b) + 1 : 1;
  const size_t h = info.sensorHeight >= 24 ? size_t(info.sensorHeight - 24) / size_t(b) + 1 : 1;
  if (w * h > kLargestMap) return;
  std::vector<uint8_t> map(w * h);
  VANTY_ContrastImage(block, map.data());
}

void RandomAndPresence(uint8_t n) {
  uint8_t buffer[256];
  VANTY_RandomString(buffer, n);
  uint8_t presence = 0;
  VANTY_FingerPresence(&presence);
}

// Every input starts from a fresh interface with its session running. The
// raw frame buffer (3 MB) is kept, cleared, as the interface keeps it from
// one channel to the next: allocating it again cost every input that
// transfers a frame its page faults.
void FreshInterface() {
  std::lock_guard<std::mutex> lock(tg::usb::Vanty_Lock());
  std::vector<uint8_t> raw = std::move(tg::usb::Vanty().raw.bytes);
  std::fill(raw.begin(), raw.end(), uint8_t(0));
  tg::usb::Vanty() = tg::usb::VantyState{};
  tg::usb::Vanty().raw.bytes = std::move(raw);
  tg::usb::Vanty().initialised = true;
}

// Nothing of the input stays allocated: libFuzzer runs an input again, to
// look for a leak, whenever it ends with more allocations than frees.
int Finish(Harness& h) {
  FreshInterface();
  h.scanner.Clear();
  return 0;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static Harness h;
  tg::ByteReader r(data, size);
  uint8_t which = 0, p = 0;
  r.U8(which);
  r.U8(p);
  h.scanner.Script(r);
  FreshInterface();
  if (VANTY_OpenChannel() != VANTY_OK) return Finish(h);
  switch (which % kSequences) {
    case 0:
      Records();
      break;
    case 1:
      Settings(p);
      break;
    case 2:
      Corrected(1, which / kSequences);
      break;
    case 3:
      Corrected(p, which / kSequences);
      break;
    case 4:
      Contrast(p);
      break;
    default:
      RandomAndPresence(p);
      break;
  }
  VANTY_CloseChannel();
  return Finish(h);
}
