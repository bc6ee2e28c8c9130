// Random bytes from a legacy scanner through every reply reader of the
// driver (frame header, length bounds, byte sum, reply checks and the copy
// of each reply's data into caller buffers of fixed size), and random bytes
// from a host through the simulated scanner's request reassembly.
//
// Input: byte 0 picks the reader, byte 1 the byte order (bit 0), the protocol
// variant (bits 1-3) and whether the host link is serial (bit 4); the rest is
// the byte stream the scanner sends (and, for the simulator, receives).
#include <algorithm>
#include <cstdint>
#include <vector>

#include "link/link.hpp"
#include "protocol/opcodes.hpp"
#include "tg/platform/clock.hpp"
#include "tg/sim/legacy/legacy_scanner.hpp"

namespace {

using namespace tg::legacy;

// A bridge whose device answers with the fuzz bytes and swallows requests.
class ScriptedBridge final : public FtdiApi {
 public:
  std::vector<uint8_t> stream;
  size_t at = 0;
  int DeviceCount(int* c) override { return *c = 1, 0; }
  int Description(int, std::string* t) override { return *t = kScannerBridgeDescription, 0; }
  int SerialNumber(int, std::string* t) override { return *t = "F", 0; }
  int Open(int, Handle* h) override { return *h = 1, 0; }
  int Close(Handle) override { return 0; }
  int Read(Handle, uint8_t* b, uint32_t n, uint32_t* got) override {
    *got = static_cast<uint32_t>(std::min<size_t>(n, stream.size() - at));
    std::copy_n(stream.begin() + static_cast<long>(at), *got, b);
    at += *got;
    return 0;
  }
  int Write(Handle, const uint8_t*, uint32_t n, uint32_t* w) override { return *w = n, 0; }
  int ResetDevice(Handle) override { return 0; }
  int Purge(Handle, uint32_t) override { return 0; }
  int SetTimeouts(Handle, uint32_t, uint32_t) override { return 0; }
  int QueueStatus(Handle, uint32_t* q) override {
    clock->Advance(1);
    return *q = static_cast<uint32_t>(stream.size() - at), 0;
  }
  int SetLatencyTimer(Handle, uint8_t) override { return 0; }
  int LatencyTimer(Handle, uint8_t* ms) override { return *ms = 2, 0; }
  int SetUsbParameters(Handle, uint32_t, uint32_t) override { return 0; }
  int Query(Handle, uint32_t* v) override { return *v = 0, 0; }
  int StopInTask(Handle) override { return 0; }
  int RestartInTask(Handle) override { return 0; }
  int SetResetPipeRetryCount(Handle, uint32_t) override { return 0; }
  int ResetPort(Handle) override { return 0; }
  int CyclePort(Handle) override { return 0; }
  int DriverVersion(Handle, uint32_t* v) override { return *v = 0, 0; }
  int LibraryVersion(uint32_t* v) override { return *v = 0, 0; }
  tg::platform::FakeClock* clock = nullptr;
};

void ReadReplies(Protocol& p, uint8_t pick) {
  uint8_t small[64], serial[16], check[16], info[kScannerInfoSize];
  std::vector<uint8_t> big(4096);
  uint8_t b8 = 0;
  uint16_t a = 0, b = 0;
  uint32_t u = 0;
  size_t n = 0;
  PlomtVersion version;
  switch (pick % 21) {
    case 0:
      Proto_ReadNegotiate(p, &b8, &a, &b);
      break;
    case 1:
      Proto_ReadSerial(p, serial, check);
      break;
    case 2:
      Proto_ReadCaptureArray(p, &u);
      break;
    case 3:
      Proto_ReadPresence(p, &b8);
      break;
    case 4:
      Proto_ReadImage(p, 1024, big.data(), &b8);
      break;
    case 5:
      Proto_ReadContrastMap(p, small, sizeof small);
      break;
    case 6:
      Proto_ReadGrab(p, 1030, 1000, big.data(), 1100, &n);
      break;
    case 7:
      Proto_ReadImageArray(p, big.data(), 500, &b8);
      break;
    case 8:
      Proto_ReadVersion(p, &a, &b);
      break;
    case 9:
      Proto_ReadParameter(p, &a);
      break;
    case 10:
      Proto_ReadPlomtVersion(p, &version);
      break;
    case 11:
      Proto_ReadScannerInfo(p, info);
      break;
    case 12:
      Proto_ReadElement(p, &b8, &b8);
      break;
    case 13:
      Proto_ReadCodeTransfer(p, 1, 200, big.data(), 200, &n);
      break;
    case 14:
      Proto_ReadRs232(p, small, sizeof small, &n);
      break;
    case 15:
      Proto_ReadConfigStore(p, small, sizeof small, &n);
      break;
    case 16:
      Proto_ReadApplication(p, 4001, false, small, sizeof small, &n, &b8);
      break;
    case 17:
      Proto_ReadApplication(p, 4007, true, small, 10, &n, &b8);
      break;
    case 18:
      Proto_ReadCodeTransfer(p, 2, 200, nullptr, 0, &n);
      break;
    case 20: {
      IdentityCipher cipher;
      Proto_ReadMobEnciphered(p, (pick / 21) & 1, cipher, small, 10, &n);
      break;
    }
    default:
      Proto_ReadReset(p, &a);
      break;
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  const uint8_t pick = data[0], mode = data[1];
  const int byteOrder = (mode & 1) ? 1 : 2;
  const int variant = 1 + (mode >> 1 & 7) % 6;
  tg::platform::FakeClock clock;
  ScriptedBridge bridge;
  bridge.clock = &clock;
  bridge.stream.assign(data + 2, data + size);
  LinkEnvironment env;
  env.clock = &clock;
  env.ftdi = &bridge;
  Link link(env);
  Protocol protocol(link);
  if (link.Open(0, 0, 100) == 0) {
    protocol.SetLink(0, 0, variant, byteOrder);
    // Several replies in a row, as long as the stream and the link last.
    for (int i = 0; i < 4 && link.UsbOpen(); ++i) ReadReplies(protocol, static_cast<uint8_t>(pick + i));
  }

  tg::sim::legacy::LegacyProfile profile;
  profile.variant = variant;
  profile.byteOrder = byteOrder;
  profile.width = 32;
  profile.height = 32;
  tg::sim::legacy::LegacyScanner scanner(profile);
  scanner.SetSerialLink(mode & 0x10);
  scanner.Receive(data + 2, size - 2);
  uint8_t sink[256];
  while (scanner.Take(sink, sizeof sink) > 0) {
  }
  return 0;
}
