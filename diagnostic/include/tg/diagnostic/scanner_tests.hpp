// Scanner tests through the VANTY_* driver interface: the quick check of the
// status polling and the tests of the support report (connection,
// configuration and model, LEDs, sensor and exposure, transfer speed). Each
// test appends English lines to a report text.
//
// Channel rules: the quick check opens and closes the channel itself; the
// connection test leaves a channel it opened open for the configuration,
// sensor and LED tests; the speed test closes any test channel first and
// leaves its own open; CloseTestChannel undoes the lights and image format
// the tests set and closes the channel.
#pragma once

#include <cstdarg>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "tg/diagnostic/vanty_api.hpp"
#include "tg/platform/clock.hpp"

namespace tg::diagnostic {

// The test images' work area: the raw frame first, large enough for the
// driver's largest raw frame, then the corrected image.
inline constexpr size_t kTestRawOffset = 2000;
inline constexpr size_t kTestRawCapacity = 3'072'000;
inline constexpr size_t kTestCorrectedOffset = kTestRawOffset + kTestRawCapacity;
inline constexpr size_t kTestCorrectedCapacity = 1'202'400;
inline constexpr size_t kTestWorkArea = kTestCorrectedOffset + kTestCorrectedCapacity;
// Frames larger than the copy buffer are refused.
inline constexpr size_t kTestCopyCapacity = 1'000'000;

// Transfers slower than these are counted slow.
inline constexpr uint64_t kSlowLiveTransferMs = 420;
inline constexpr uint64_t kSlowFullTransferMs = 1500;

// Image modes: which transfer type the tests configured.
inline constexpr uint8_t kImageModeNone = 0;
inline constexpr uint8_t kImageModeFull = 1;
inline constexpr uint8_t kImageModeLive = 2;

// Scanner parameters of VANTY_SensorConfiguration and its operations.
inline constexpr uint8_t kParamImageFormat = 30;
inline constexpr uint8_t kParamWindowX = 31;
inline constexpr uint8_t kParamWindowY = 32;
inline constexpr uint8_t kParamLights = 50;
inline constexpr uint8_t kParamAutoExposure = 54;
inline constexpr uint8_t kParamSpeedUp = 63;
inline constexpr uint8_t kParamBackground = 82;
inline constexpr uint8_t kParamLedPanel = 90;
inline constexpr uint8_t kParamRead = 1;
inline constexpr uint8_t kParamWrite = 2;

// Light words of parameter 50: illumination, and the green and red LEDs.
inline constexpr uint16_t kLightsOff = 0;
inline constexpr uint16_t kLightsOn = 128;
inline constexpr uint16_t kLightsGreen = 129;
inline constexpr uint16_t kLightsGreenRed = 131;

struct TestImageRecord {
  std::vector<uint8_t> work = std::vector<uint8_t>(kTestWorkArea);
  int sensorHeight = 0;  // S1 of the scanner information
  int sensorWidth = 0;   // S0
  int width = 0;         // the last corrected image
  int height = 0;
  uint8_t imageMode = kImageModeNone;
  int lightOn = 0;  // the tests switched the illumination on

  uint8_t* Raw() { return work.data() + kTestRawOffset; }
  uint8_t* Corrected() { return work.data() + kTestCorrectedOffset; }
};

// The test context lives for the whole program.
struct ScannerTestContext {
  ScannerTestContext(VantyApi& api, platform::Clock& c) : vanty(api), clock(c) {}
  VantyApi& vanty;
  platform::Clock& clock;
  TestImageRecord record;
  uint8_t challenge[16] = {};
  std::vector<uint8_t> copy = std::vector<uint8_t>(kTestCopyCapacity);
  // Speed test: written by its start and end, the counters by whoever
  // transfers the frames in between.
  uint64_t speedStartMs = 0;
  int frames = 0;
  int slowFrames = 0;
  int lastError = 0;
};

std::unique_ptr<ScannerTestContext> CreateTestContext(VantyApi& vanty, platform::Clock& clock);
void DestroyTestContext(std::unique_ptr<ScannerTestContext>& context);

// A report text bounded by its capacity (the terminating NUL of the
// caller's buffer included): what does not fit is dropped.
class ReportText {
 public:
  explicit ReportText(size_t capacity) : capacity_(capacity) {}
  void Append(std::string_view text);
  void Appendf(const char* format, ...) __attribute__((format(printf, 2, 3)));
  const std::string& Str() const { return text_; }
  void Clear() { text_.clear(); }

 private:
  size_t capacity_;
  std::string text_;
};

// One frame: capture, raw transfer in the record's image mode (timed), the
// corrected transfer, and the copy. slow is set when the raw transfer took
// more than 420 ms (live) or 1500 ms (full frames). When mean and peak are
// both given they receive the mean grey level and the histogram peak.
// Returns the driver's failure, or -1 for an empty or too large image.
int TestFrame(ScannerTestContext& context, const uint8_t challenge[16], int* slow, uint8_t* mean, uint8_t* peak);

struct QuickCheckResult {
  int inUse = 0;
  int connected = 0;
  std::string text;  // "model (SN=serial)", at most 127 characters
  int firstFrameOk = 0;
  int darkConfigOk = 0;
  int darkFrameOk = 0;
  int strongLight = 0;
  int slow = 0;
};

// scannersOnUsbTree: how many of the maker's scanners the USB tree shows;
// asked only when the channel cannot be opened (118), to tell a scanner in
// use from one that is not there.
int QuickCheck(ScannerTestContext& context, QuickCheckResult& result, const std::function<int()>& scannersOnUsbTree);

int ConnectionTest(ScannerTestContext& context, int allowEnumerate, ReportText& text);
int ConfigurationTest(ScannerTestContext& context, ReportText& text, int* fgDetected, int* redGreenLeds);
int LedTest(ScannerTestContext& context, int withLeds);
int FgLedTest(ScannerTestContext& context, int withLeds);
int SensorTest(ScannerTestContext& context, ReportText& text);
int SpeedTestStart(ScannerTestContext& context, int fullFrames, int speedUp, ReportText& text);
int SpeedTestEnd(ScannerTestContext& context, ReportText& text);
int CloseTestChannel(ScannerTestContext& context);

// The model name of the first device record (at most 15 characters) and its
// serial in hexadecimal, last byte first.
int ModelAndSerial(ScannerTestContext& context, std::string& model, std::string& serial);
// Hardware "major.minor", boot and firmware "L a.b.c".
int VersionTexts(ScannerTestContext& context, std::string& hardware, std::string& boot, std::string& firmware);

struct ScannerModel {
  const char* name;  // empty for an unknown code
  int redGreenLeds;
};
// The model of a model code; code 6 is told apart by the sensor area S1 x S0.
ScannerModel ScannerModelOf(int modelCode, int sensorHeight, int sensorWidth);

}  // namespace tg::diagnostic
