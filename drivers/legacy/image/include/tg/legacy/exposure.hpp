// Exposure control of legacy scanners: calibration of integration time and
// gain against the exposure target, the running exposure check, and the
// balance of the four read-out channels of some sensing elements.
#pragma once

#include <cstdint>
#include <vector>

#include "tg/legacy/scanner_codes.hpp"
#include "tg/platform/clock.hpp"

namespace tg::legacy {

// The driver operations on the open channel that the exposure control uses;
// each returns the driver status (0 success).
class ExposureScanner {
 public:
  virtual ~ExposureScanner() = default;
  virtual int ReadParam(int id, int* value) = 0;
  virtual int WriteParam(int id, int value) = 0;
  // Sensing-element registers; a register's second byte is bits 8-15 of value.
  virtual int ReadElementRegister(int reg, int* value) = 0;
  virtual int WriteElementRegister(int reg, int value) = 0;
  virtual int SensorVersion(int* version) = 0;
  virtual int ExposureTarget(int* target) = 0;
  // Captures and transfers one frame in image mode 1 (full size) or 2
  // (preview size), with the challenge the link asks for.
  virtual int CaptureFrame(int mode, std::vector<uint8_t>& frame, int* lineLength, int* lineCount) = 0;
};

struct ExposureLimits {
  int gainMin, gainStart, gainMax;
  int timeMin, timeStart, timeMax;
  int step;
  bool fine;  // half steps near the target
};

// 0, or kStatusNoExposureLimits when the element type has no limits.
// elementReportsS: the sensing element of type 20 reports the letter S.
int Exposure_LimitsFor(int elementType, int protocolVariant, bool elementReportsS, ExposureLimits* out);

// The channel balance registers 44, 41, 40, 39 (in that order).
struct ChannelBalance {
  uint8_t registers[4] = {};
  bool valid = false;
};

// What one exposure operation works on; the driver owns every piece.
struct ExposureContext {
  ExposureScanner* scanner = nullptr;
  platform::Clock* clock = nullptr;
  ChannelBalance* balance = nullptr;
  int elementType = 0;
  int protocolVariant = 0;
  int negotiatedSecond = 0;               // second value agreed in the encryption negotiation
  std::vector<uint8_t>* frame = nullptr;  // the driver's capture buffer
};

// Called with the brightness level after every calibration frame and once at the end.
using ExposureCallback = void (*)(int level, const uint8_t* frame, int user);

int Exposure_Setup(ExposureContext& ctx, ExposureCallback callback, int user);

// *ok = 1 when the level is within 20 of the target and the channels agree.
int Exposure_Check(ExposureContext& ctx, int* ok);

// 220 for element types 11, 14, 19 and 20, else 190.
uint8_t Exposure_DefaultTarget(int elementType);

// At most this many balancing passes; a balance not reached by then is not stored.
inline constexpr int kMaxBalancePasses = 32;

int Element_BalanceChannels(ExposureContext& ctx);
int Element_RestoreBalance(ExposureContext& ctx);

// A sign-and-magnitude register (bit 7 negative, bits 0-6 magnitude) moved by
// -delta: false (nothing changed) when the magnitude would exceed 126.
bool Element_AdjustRegister(int value, int delta, int* adjusted);

}  // namespace tg::legacy
