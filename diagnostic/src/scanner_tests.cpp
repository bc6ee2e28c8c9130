/*
 * Runs the scanner tests on a ScannerTestContext, which holds the driver interface, the clock, the
 * last image record, a copy buffer and the speed-test counters shared between calls. Each test
 * opens a session with Init and OpenChannel, then sets resolution, image mode and a fresh
 * challenge. It captures frames through TestFrame and turns each failure into a report line plus a
 * status code. QuickCheck fills a QuickCheckResult; the connection, configuration, sensor, LED and
 * SpeedTestStart/SpeedTestEnd steps feed the report. CloseTestChannel restores lights-off and
 * full-image mode before ending the session.
 */
#include "tg/diagnostic/scanner_tests.hpp"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace tg::diagnostic {
namespace {

constexpr int kNoScanner = 118;
constexpr int kScannerInUse = 116;
constexpr int kScannerNotFound = 111;
constexpr int kOutputDpi = 500;
// Wait between suspending compensation and taking a dark frame.
constexpr uint32_t kDarkFramePauseMs = 200;
// Wait between the green step and the green-and-red step of LedTest.
constexpr uint32_t kLedStepPauseMs = 1000;
// SensorTest takes this many lit frames and keeps the statistics of the last one only.
constexpr int kLightFrames = 5;
// Background compensation is stored on the scanner when parameter 82 read
// with this word answers non-zero; read with the second word it takes the
// stored level.
constexpr uint16_t kBackgroundStored = 0x8000;
constexpr uint16_t kBackgroundLoad = 0x9000;
// Panel words: all off, the latch bit, and the quick check's panel lights.
constexpr uint16_t kPanelOff = 0x0000;
constexpr uint16_t kPanelLatch = 0x8000;
constexpr uint16_t kQuickPanel = 0x2492;
constexpr uint16_t kQuickPanelLatched = 0xA492;
// Buffer for the "model (SN=serial)" line; a longer line is cut by snprintf.
constexpr size_t kQuickTextCapacity = 128;
// Dark frames brighter than this, or with a peak this far above their mean,
// tell of strong environment light.
constexpr int kDarkMeanLimit = 100;
constexpr int kDarkPeakMargin = 40;

// One write to the LED-panel parameter, and the pause taken before that write.
struct PanelStep {
  uint16_t word;
  uint32_t pauseMs;
};

// The panel words of the LED-panel test, each with the pause before it.
const std::vector<PanelStep>& FgLedSequence() {
  // Built once, on first use: the first block twice, the second block, an off-and-latch pair, the
  // second block again, and a closing pair. That is 8 + 8 + 6 + 2 + 6 + 2 = 32 steps.
  static const std::vector<PanelStep> steps = [] {
    const std::vector<PanelStep> first = {{0x0040, 0},   {0x8040, 0}, {0x0008, 200}, {0x8200, 0},
                                          {0x0001, 200}, {0x9000, 0}, {0x0000, 200}, {0x8000, 0}};
    const std::vector<PanelStep> second = {{0x0080, 0}, {0x8080, 0},   {0x0010, 200},
                                           {0x8400, 0}, {0x0002, 200}, {0xA000, 0}};
    std::vector<PanelStep> all = first;
    all.insert(all.end(), first.begin(), first.end());
    all.insert(all.end(), second.begin(), second.end());
    all.push_back({0x0000, 200});
    all.push_back({0x8000, 0});
    all.insert(all.end(), second.begin(), second.end());
    all.push_back({0x36DB, 200});
    all.push_back({0xB6DB, 0});
    return all;
  }();
  return steps;
}

// When the caller does not want the answer word, it goes into a local scratch value.
int WriteParam(ScannerTestContext& c, uint8_t id, uint16_t value, uint16_t* result = nullptr) {
  uint16_t scratch = 0;
  return c.vanty.SensorConfiguration(id, kParamWrite, value, result ? result : &scratch);
}

int ReadParam(ScannerTestContext& c, uint8_t id, uint16_t value, uint16_t* result) {
  return c.vanty.SensorConfiguration(id, kParamRead, value, result);
}

int OpenChannel(ScannerTestContext& c) {
  const int status = c.vanty.Init();
  // OpenChannel is tried only after Init returns 0; otherwise Init's code is returned unchanged.
  return status != 0 ? status : c.vanty.OpenChannel();
}

void LedPanelReset(ScannerTestContext& c) {
  // When the first off write fails, the scanner is treated as having no panel and nothing more is
  // written; ConfigurationTest uses the same write to detect the panel.
  if (WriteParam(c, kParamLedPanel, kPanelOff) != 0) return;
  WriteParam(c, kParamLedPanel, kPanelOff);
  WriteParam(c, kParamLedPanel, kPanelLatch);
}

int LightsOff(ScannerTestContext& c) {
  const int status = WriteParam(c, kParamLights, kLightsOff);
  // lightOn changes only when the write succeeds, so CloseTestChannel switches off only lights
  // known to be on.
  if (status == 0) c.record.lightOn = 0;
  return status;
}

int LightsOn(ScannerTestContext& c) {
  const int status = WriteParam(c, kParamLights, kLightsOn);
  if (status == 0) c.record.lightOn = 1;
  return status;
}

// Output resolution, image format and mode, and a new challenge.
int ConfigureFrames(ScannerTestContext& c, uint8_t mode) {
  int status = c.vanty.SetOutputDPI(kOutputDpi);
  if (status == 0) status = WriteParam(c, kParamImageFormat, mode);
  if (status == 0) {
    // imageMode is recorded as soon as the format write succeeds, so TestFrame and
    // CloseTestChannel see the written mode even if RandomString fails.
    c.record.imageMode = mode;
    status = c.vanty.RandomString(c.challenge, sizeof c.challenge);
  }
  return status;
}

struct Compensation {
  int on = 0;
  int contrast = 0;
  uint8_t white = 0;
  bool stored = false;
};

// Each failed query reads as 0 or false, so a scanner that does not answer looks like compensation
// that is neither active nor stored.
Compensation ReadCompensation(ScannerTestContext& c) {
  Compensation k;
  if (c.vanty.GetBackgroundCompensation(&k.on) != 0) k.on = 0;
  if (c.vanty.GetContrastLevel(&k.contrast) != 0) k.contrast = 0;
  if (c.vanty.GetBackgroundCompensationWhite(&k.white) != 0) k.white = 0;
  uint16_t value = 0;
  k.stored = ReadParam(c, kParamBackground, kBackgroundStored, &value) == 0 && value != 0;
  return k;
}

// Switches a stored, active compensation off for a measurement; wasOn tells
// whether it has to be switched on again afterwards.
int CompensationOff(ScannerTestContext& c, bool& wasOn) {
  wasOn = false;
  const Compensation k = ReadCompensation(c);
  if (!k.stored) return 0;
  uint16_t value = 0;
  // A stored compensation gets its stored level loaded whether or not it is active; the status of
  // that read is ignored.
  ReadParam(c, kParamBackground, kBackgroundLoad, &value);
  // Compensation that is not active is left untouched, and wasOn stays false.
  if (!k.on) return 0;
  wasOn = true;
  return c.vanty.SetBackgroundCompensation(0);
}

int CompensationBack(ScannerTestContext& c, bool wasOn) { return wasOn ? c.vanty.SetBackgroundCompensation(1) : 0; }

// For example, mean 60 and peak 120 is strong (60 above the mean is over 40), while mean 60 and
// peak 96 is not. Any mean above 100 is strong whatever the peak.
bool StrongLight(int mean, int peak) { return mean > kDarkMeanLimit || peak - mean > kDarkPeakMargin; }

// Writes the message, the code and a newline, then a blank line.
void AppendCode(ReportText& text, const char* message, int status) {
  text.Append(message);
  text.Appendf("%d\n", status);
  text.Append("\n");
}

}  // namespace

std::unique_ptr<ScannerTestContext> CreateTestContext(VantyApi& vanty, platform::Clock& clock) {
  return std::make_unique<ScannerTestContext>(vanty, clock);
}

void DestroyTestContext(std::unique_ptr<ScannerTestContext>& context) { context.reset(); }

// Keeps at most capacity_ - 1 characters. With capacity 10 and 7 characters already held, only the
// first 2 characters of new text are kept. Nothing is added once full, or when the capacity is 0.
void ReportText::Append(std::string_view text) {
  if (capacity_ == 0 || text_.size() >= capacity_ - 1) return;
  text_.append(text.substr(0, capacity_ - 1 - text_.size()));
}

// Each formatted line is cut to 511 characters before Append applies the capacity limit.
void ReportText::Appendf(const char* format, ...) {
  char line[512];
  va_list args;
  va_start(args, format);
  std::vsnprintf(line, sizeof line, format, args);
  va_end(args);
  Append(line);
}

// Maps the model code to a name and a flag that ConfigurationTest uses as redGreenLeds. Code 6
// chooses by sensor area: 640 × 480 = 307 200 gives Veyra-C-Basic. Unknown codes give an empty
// name and 0.
ScannerModel ScannerModelOf(int modelCode, int sensorHeight, int sensorWidth) {
  switch (modelCode) {
    case 0:
      return {"Veyra-B", 1};
    case 1:
      return {"Veyra-B-W", 1};
    case 2:
      return {"Veyra-D", 1};
    case 3:
    case 4:
      return {"Ostrin", 0};
    case 5:
      return {"Veyra-A", 1};
    case 6:
      return {static_cast<long>(sensorHeight) * sensorWidth < 437'760 ? "Veyra-C-Basic" : "Veyra-C-PIV", 1};
    case 7:
      return {"Veyra-E", 1};
    case 8:
      return {"Ostrin-PRO", 0};
    case 9:
      return {"Veyra-C-PIV", 1};
    case 10:
      return {"Palvo", 0};
    default:
      return {"", 0};
  }
}

// Captures one frame and times only the raw transfer. It then fetches the corrected image and its
// size, copies it to c.copy and, when both pointers are given, computes mean and peak. Returns the
// driver status, or -1 for a non-positive size or one too large.
int TestFrame(ScannerTestContext& c, const uint8_t challenge[16], int* slow, uint8_t* mean, uint8_t* peak) {
  TestImageRecord& r = c.record;
  if (slow) *slow = 0;
  int status = c.vanty.CaptureImage();
  if (status != 0) return status;
  const uint64_t start = c.clock.NowMs();
  status = c.vanty.TransferImage(challenge, r.Raw(), r.imageMode);
  if (status != 0) return status;
  const uint64_t took = c.clock.NowMs() - start;
  const uint64_t limit = r.imageMode == kImageModeFull ? kSlowFullTransferMs : kSlowLiveTransferMs;
  // Only live and full modes are timed against a limit; a transfer in any other mode is never
  // counted as slow.
  const bool wasSlow = (r.imageMode == kImageModeLive || r.imageMode == kImageModeFull) && took > limit;
  if (slow) *slow = wasSlow ? 1 : 0;
  status = c.vanty.TransferImageNormal(challenge, r.Corrected(), &r.width, &r.height, r.imageMode);
  if (status != 0) return status;
  if (r.width <= 0 || r.height <= 0) return -1;
  const size_t size = static_cast<size_t>(r.width) * static_cast<size_t>(r.height);
  // The size must fit both the corrected buffer and the copy before the memcpy.
  if (size > kTestCopyCapacity || size > kTestCorrectedCapacity) return -1;
  std::memcpy(c.copy.data(), r.Corrected(), size);
  if (mean && peak) {
    uint64_t sum = 0;
    uint32_t bins[64] = {};
    for (size_t i = 0; i < size; ++i) {
      sum += c.copy[i];
      // 64 bins, each covering 4 grey levels.
      ++bins[c.copy[i] / 4];
    }
    const int average = static_cast<int>(sum / size);
    int top = 0;
    // The peak is the highest bin above the mean's bin that holds more than one pixel in a
    // thousand, scaled back to a grey level. For example, with mean 50 only bins 63 down to 13 are
    // searched. If no bin qualifies, the peak is 0.
    for (int l = 63; l > average / 4; --l) {
      if (bins[l] > size / 1000) {
        top = 4 * l;
        break;
      }
    }
    *mean = static_cast<uint8_t>(average);
    *peak = static_cast<uint8_t>(top);
  }
  return 0;
}

// Switches the lights off only if lightOn is recorded. Returns to full-image mode at the output
// resolution when another mode is recorded, so the next session starts from full mode. The
// statuses of these writes are ignored; only the close, and the End that follows a successful
// close, decide the result.
int CloseTestChannel(ScannerTestContext& c) {
  if (c.record.lightOn) LightsOff(c);
  if (c.record.imageMode != kImageModeFull) {
    c.vanty.SetOutputDPI(kOutputDpi);
    if (WriteParam(c, kParamImageFormat, kImageModeFull) == 0) c.record.imageMode = kImageModeFull;
  }
  int status = c.vanty.CloseStandbyChannel();
  if (status == 0) status = c.vanty.End();
  return status;
}

int ModelAndSerial(ScannerTestContext& c, std::string& model, std::string& serial) {
  VantyDeviceRecord record{};
  const int status = c.vanty.GetFirstDevice(&record);
  if (status != 0) return status;
  // The model name may lack a terminator, so at most size - 1 characters are copied.
  model.assign(record.modelName, strnlen(record.modelName, sizeof record.modelName - 1));
  const bool lowZero = std::all_of(record.serial, record.serial + 8, [](uint8_t b) { return b == 0; });
  // The serial is printed from byte 15 downwards as hex. When bytes 0–7 are all zero, only bytes
  // 15 to 8 are printed (16 digits); otherwise all 16 bytes are printed (32 digits).
  const int last = lowZero ? 8 : 0;
  serial.clear();
  for (int i = 15; i >= last; --i) {
    char hex[3];
    std::snprintf(hex, sizeof hex, "%02X", record.serial[i]);
    serial += hex;
  }
  return 0;
}

int VersionTexts(ScannerTestContext& c, std::string& hardware, std::string& boot, std::string& firmware) {
  uint16_t hw = 0, firmwareWord = 0, hw2 = 0, year = 0;
  uint32_t bootWord = 0, firmwareVersion = 0;
  uint8_t day = 0, month = 0;
  int status = c.vanty.SensorVersion(&hw, &firmwareWord);
  if (status != 0) return status;
  status = c.vanty.SensorVersionPlomt(&hw2, &bootWord, &firmwareVersion, &day, &month, &year);
  if (status != 0) return status;
  char text[20];
  // Low byte first, then high byte: hw 0x0102 prints "2.1".
  std::snprintf(text, sizeof text, "%d.%d", hw & 0xFF, hw >> 8);
  hardware = text;
  // The lowest byte prints as a character and the next three bytes as numbers, highest last:
  // 0x03020141 prints "A 1.2.3".
  const auto letters = [&](uint32_t v) {
    std::snprintf(text, sizeof text, "%c %d.%d.%d", static_cast<char>(v & 0xFF), static_cast<int>((v >> 8) & 0xFF),
                  static_cast<int>((v >> 16) & 0xFF), static_cast<int>(v >> 24));
    return std::string(text);
  };
  boot = letters(bootWord);
  firmware = letters(firmwareVersion);
  return 0;
}

// Needs the driver version call to succeed first. If no scanner answers, it returns kNoScanner and
// sets inUse when the USB-tree callback still sees a scanner. Otherwise the result fields are set
// in order, each only after its stage passes: connected, text, firstFrameOk and slow,
// darkConfigOk, darkFrameOk, then strongLight.
int QuickCheck(ScannerTestContext& c, QuickCheckResult& out, const std::function<int()>& scannersOnUsbTree) {
  out = {};
  char version[16] = {};
  int status = c.vanty.Version(version);
  if (status != 0) return status;
  status = OpenChannel(c);
  if (status == kNoScanner) {
    if (scannersOnUsbTree && scannersOnUsbTree() > 0) {
      int count = 0;
      c.vanty.EnumerateAll(&count);
      out.inUse = 1;
    }
    return kNoScanner;
  }
  if (status != 0) return status;

  out.connected = 1;
  std::string model, serial;
  if (ModelAndSerial(c, model, serial) != 0) {
    model.clear();
    serial.clear();
  }
  char text[kQuickTextCapacity];
  std::snprintf(text, sizeof text, "%s (SN=%s)", model.c_str(), serial.c_str());
  out.text = text;

  // Panel writes are best effort and their failures are ignored. The latched word is sent only if
  // the first two writes succeed.
  if (WriteParam(c, kParamLedPanel, kPanelOff) == 0 && WriteParam(c, kParamLedPanel, kQuickPanel) == 0)
    WriteParam(c, kParamLedPanel, kQuickPanelLatched);

  int slow = 0;
  status = ConfigureFrames(c, kImageModeLive);
  if (status == 0) status = TestFrame(c, c.challenge, &slow, nullptr, nullptr);
  if (status != 0) {
    CloseTestChannel(c);
    LedPanelReset(c);
    CloseTestChannel(c);
    return status;
  }
  out.firstFrameOk = 1;
  out.slow = slow;

  // Every later return, success included, resets the panel and closes the channel, then returns
  // the given code.
  const auto fail = [&](int code) {
    LedPanelReset(c);
    CloseTestChannel(c);
    return code;
  };
  status = LightsOff(c);
  if (status == 0) status = ConfigureFrames(c, kImageModeLive);
  if (status != 0) return fail(status);
  out.darkConfigOk = 1;

  bool wasOn = false;
  status = CompensationOff(c, wasOn);
  if (status != 0) return fail(status);
  c.clock.SleepMs(kDarkFramePauseMs);
  uint8_t mean = 0, peak = 0;
  int darkSlow = 0;
  status = TestFrame(c, c.challenge, &darkSlow, &mean, &peak);
  if (status != 0) return fail(status);
  out.darkFrameOk = 1;
  status = CompensationBack(c, wasOn);
  if (status != 0) return fail(status);

  out.strongLight = StrongLight(mean, peak) ? 1 : 0;
  // slow ends as 1 only when both the first live frame and the dark frame were slow.
  out.slow = out.slow && darkSlow ? 1 : 0;
  return fail(0);
}

// When the open reports kNoScanner and allowEnumerate is non-zero, EnumerateAll runs next. A
// scanner listed there is logged as in use (116); no scanner, or a failed enumeration, is logged
// as not found (111). Either way kNoScanner is returned.
int ConnectionTest(ScannerTestContext& c, int allowEnumerate, ReportText& text) {
  char version[16] = {};
  int status = c.vanty.Version(version);
  if (status != 0) {
    AppendCode(text, "Cannot load VantyDLL, Error code=", status);
    return status;
  }
  text.Append("Test Vanty version ");
  text.Append(version);
  text.Append("\n");
  status = OpenChannel(c);
  if (status != 0) {
    AppendCode(text, "Cannot Open scanner connection. Error code=", status);
    if (status != kNoScanner || !allowEnumerate) return status;
    int count = 0;
    const int code = c.vanty.EnumerateAll(&count) == 0 && count != 0 ? kScannerInUse : kScannerNotFound;
    AppendCode(text, "Scanner may be in use by another application. Error code=", code);
    return kNoScanner;
  }
  text.Append("Scanner Connection Ok\n");
  std::string model, serial;
  status = ModelAndSerial(c, model, serial);
  if (status != 0) {
    // The channel is left open on this failure; ScannerTestRun closes it.
    AppendCode(text, "Scanner not detected, Error code=", status);
    return status;
  }
  text.Append("Scanner: " + model + "\n");
  text.Append("Serial Number: " + serial + "\n");
  return 0;
}

int ConfigurationTest(ScannerTestContext& c, ReportText& text, int* fgDetected, int* redGreenLeds) {
  // Both flags are cleared first, so a failed configuration read leaves them at 0.
  if (fgDetected) *fgDetected = 0;
  if (redGreenLeds) *redGreenLeds = 0;
  VantyScannerInfo info{};
  int status = c.vanty.GetScannerInfo(&info);
  if (status != 0) {
    AppendCode(text, "Cannot read scanner configuration. Error code=", status);
    return status;
  }
  const int s0 = info.sensorWidth, s1 = info.sensorHeight;
  const int s4 = info.optics[0], s5 = info.optics[1], s6 = info.optics[2], s7 = info.optics[3];
  // Range checks on sensor size and the four optics values, for example a width of 200 lies
  // outside 300–2500. They only add "Wrong Params detected" and never fail the test. s5 must be
  // within 2000 of either 18000 or 3500.
  const bool wrong = s4 < 2000 || s4 > 19000 || s7 < 1000 || s7 > 1400 || std::abs(s6 - 1480) > 200 ||
                     (std::abs(s5 - 18000) > 2000 && std::abs(s5 - 3500) > 2000) || s0 < 300 || s0 > 2500 || s1 < 300 ||
                     s1 > 1500;
  c.record.sensorHeight = s1;
  c.record.sensorWidth = s0;

  const ScannerModel model = ScannerModelOf(info.modelCode, s1, s0);
  if (redGreenLeds) *redGreenLeds = model.redGreenLeds;
  text.Append(model.name);
  text.Append("\n");

  std::string hardware, boot, firmware;
  status = VersionTexts(c, hardware, boot, firmware);
  if (status != 0) {
    AppendCode(text, "Errore retrieving device version. Error code=", status);
    return status;
  }
  text.Append("HW: " + hardware + "\n");
  text.Append("Boot: " + boot + "\n");
  text.Append("FW: " + firmware + "\n");
  text.Appendf("SE: %d\n", info.sensingElementType);
  text.Appendf("Date: %2d-%02d-%04d\n", info.productionDay, info.productionMonth, info.productionYear);
  if (wrong) text.Append("Wrong Params detected\n");
  // s4 is printed in thousandths: 12500 prints "12.500".
  text.Appendf("FL: %2.3f\n", s4 / 1000.0);

  uint16_t y = 0, x = 0;
  // A failed window read prints 65535.
  if (ReadParam(c, kParamWindowY, 0, &y) != 0) y = 65535;
  if (ReadParam(c, kParamWindowX, 0, &x) != 0) x = 65535;
  text.Appendf("P: (%d,%d)\n", y, x);

  const Compensation k = ReadCompensation(c);
  if (!k.stored) {
    text.Appendf(k.on ? "BK: NOT STORED, Active to level %d (Contrast: %d)\n"
                      : "BK: NOT STORED, default level %d (Contrast: %d)\n",
                 k.white, k.contrast);
  } else {
    uint16_t value = 0;
    // A stored compensation has its level loaded before the line is printed.
    ReadParam(c, kParamBackground, kBackgroundLoad, &value);
    text.Appendf(k.on ? "BK: Active to level %d (Contrast: %d)\n" : "BK: NOT Active, default level %d (Contrast: %d)\n",
                 k.white, k.contrast);
  }

  // A successful write to the panel parameter is what marks the panel as present; the same write
  // switches it off.
  if (WriteParam(c, kParamLedPanel, kPanelOff) == 0) {
    if (fgDetected) *fgDetected = 1;
    text.Append("FG Detected\n");
  } else {
    text.Append("FG NOT installed\n");
  }
  return 0;
}

// When the panel parameter accepts a write, the panel sequence runs instead. Without a panel,
// withLeds = 0 just turns the lights on. Otherwise it writes green, waits a second, then writes
// green and red. Each step checks the low two bits of the answer word, or of a read-back; if
// either step fails, -2 is returned.
int LedTest(ScannerTestContext& c, int withLeds) {
  if (WriteParam(c, kParamLedPanel, kPanelOff) == 0) return FgLedTest(c, withLeds);
  if (!withLeds) return LightsOn(c);
  const auto step = [&](uint16_t word, uint16_t expected) {
    uint16_t result = 0xFFFF;
    if (WriteParam(c, kParamLights, word, &result) != 0) return false;
    // lightOn is set as soon as a write goes through, so the close switches the lights off again.
    c.record.lightOn = 1;
    if ((result & 3) != expected) return true;
    uint16_t readBack = 0;
    return ReadParam(c, kParamLights, 0, &readBack) == 0 && (readBack & 3) == expected;
  };
  const bool green = step(kLightsGreen, 1);
  c.clock.SleepMs(kLedStepPauseMs);
  const bool greenRed = step(kLightsGreenRed, 3);
  return green && greenRed ? 0 : -2;
}

int FgLedTest(ScannerTestContext& c, int withLeds) {
  // The panel is always switched off and latched first; with withLeds = 0 it stops there and
  // returns 0.
  WriteParam(c, kParamLedPanel, kPanelOff);
  WriteParam(c, kParamLedPanel, kPanelLatch);
  if (!withLeds) return 0;
  int status = 0;
  for (const PanelStep& step : FgLedSequence()) {
    if (step.pauseMs) c.clock.SleepMs(step.pauseMs);
    status = WriteParam(c, kParamLedPanel, step.word);
    const bool ignored = step.word == kPanelOff || step.word == kPanelLatch;
    // Failing off and latch words in the sequence are ignored. Any other failing write ends the
    // test with its status; otherwise the last write's status is returned.
    if (status != 0 && !ignored) return status;
  }
  return status;
}

int SensorTest(ScannerTestContext& c, ReportText& text) {
  // A first live frame checks that the scanner works at all. On failure the channel is closed here
  // and the error is logged.
  int status = ConfigureFrames(c, kImageModeLive);
  if (status == 0) status = TestFrame(c, c.challenge, nullptr, nullptr, nullptr);
  if (status != 0) {
    CloseTestChannel(c);
    AppendCode(text, "Scanner malfunction, error code=", status);
    return status;
  }
  const auto fail = [&](const char* message, int code) {
    AppendCode(text, message, code);
    return code;
  };

  // Dark frame.
  if ((status = LightsOff(c)) != 0) return fail("Scanner malfunction, error code=", status);
  if ((status = ConfigureFrames(c, kImageModeLive)) != 0) return fail("Scanner malfunction, error code=", status);
  bool wasOn = false;
  // Compensation is suspended so the dark frame shows the raw sensor level.
  if ((status = CompensationOff(c, wasOn)) != 0) return fail("Image transfer error, code=", status);
  c.clock.SleepMs(kDarkFramePauseMs);
  int darkSlow = 0;
  uint8_t darkMean = 0, darkPeak = 0;
  if ((status = TestFrame(c, c.challenge, &darkSlow, &darkMean, &darkPeak)) != 0)
    return fail("Image transfer error, code=", status);
  if ((status = CompensationBack(c, wasOn)) != 0) return fail("Scanner error code=", status);
  if (darkSlow) text.Append("Warning: slow transfer\n");
  if (StrongLight(darkMean, darkPeak)) text.Append("Warning: environment light too strong\n");

  // Light frames.
  if ((status = LightsOn(c)) != 0) return fail("Scanner malfunction, error code=", status);
  if ((status = ConfigureFrames(c, kImageModeLive)) != 0) return fail("Scanner malfunction, error code=", status);
  if ((status = CompensationOff(c, wasOn)) != 0) return fail("Image transfer error, code=", status);
  int lightSlow = 0;
  uint8_t lightMean = 0, lightPeak = 0;
  // Only the last lit frame's mean, peak and slow flag are kept.
  for (int i = 0; i < kLightFrames; ++i) {
    if ((status = TestFrame(c, c.challenge, &lightSlow, &lightMean, &lightPeak)) != 0)
      return fail("Image transfer error, code=", status);
  }
  if ((status = CompensationBack(c, wasOn)) != 0) return fail("Scanner error code=", status);
  if (lightSlow) text.Append("Warning: transfer not smooth\n");

  // The light counts as working when the dark mean is above 100, or half the lit mean is at least
  // the dark mean. Dark 30 with lit 70 passes (35 ≥ 30); dark 30 with lit 50 fails (25 < 30) and
  // returns -1.
  if (!(darkMean > kDarkMeanLimit || lightMean / 2 >= darkMean)) {
    text.Append("Error turning light on\n");
    return -1;
  }
  uint16_t autoExposure = 0;
  const int autoStatus = ReadParam(c, kParamAutoExposure, 0, &autoExposure);
  int exposureOk = 0;
  // A failed auto-exposure read only prints "not supported"; a failed exposure check ends the test
  // with -1.
  if (c.vanty.CheckExposure(&exposureOk) != 0) {
    text.Append("Error checking exposure\n");
    return -1;
  }
  if (autoStatus != 0)
    text.Append("Auto exposure not supported\n");
  else
    text.Append(autoExposure != 0 ? "Auto exposure active\n" : "Scanner exposure in manual mode\n");
  text.Append(exposureOk ? "Scanner Exposure is Ok\n" : "Scanner Exposure will be performed during capture\n");
  return 0;
}

int SpeedTestStart(ScannerTestContext& c, int fullFrames, int speedUp, ReportText& text) {
  // Any open session is closed and a new one opened, so each speed run starts on a fresh
  // connection.
  CloseTestChannel(c);
  int status = OpenChannel(c);
  if (status != 0) {
    AppendCode(text, "Error opening scanner. Error code=", status);
    return status;
  }
  if (speedUp) {
    const int warning = WriteParam(c, kParamSpeedUp, 1);
    // A refused speed-up is only a warning and the run goes on.
    if (warning != 0) AppendCode(text, "Speed Up not allowed. Warning code=", warning);
  }
  status = LightsOn(c);
  if (status != 0) {
    AppendCode(text, "Error in scanner activation. Error code=", status);
    return status;
  }
  status = ConfigureFrames(c, fullFrames ? kImageModeFull : kImageModeLive);
  if (status != 0) {
    AppendCode(text, "Error configuring image size. Error code=", status);
    return status;
  }
  text.Append(fullFrames ? "Testing transfer: \n" : "Testing live capture: \n");
  // The start time and counters are reset last, so connection setup is not part of the measured
  // time.
  c.speedStartMs = c.clock.NowMs();
  c.frames = 0;
  c.slowFrames = 0;
  c.lastError = 0;
  return 0;
}

// Reports frames per second as frames × 1000 / elapsed ms: 15 frames in 3000 ms prints "TPS: 5.0".
// After an error it prints seconds and frames done, or the code and the elapsed ms when no frame
// succeeded.
int SpeedTestEnd(ScannerTestContext& c, ReportText& text) {
  const uint64_t elapsed = c.clock.NowMs() - c.speedStartMs;
  if (c.lastError) text.Append("\n");
  if (c.frames > 0) {
    if (c.lastError)
      text.Appendf("Error after %1.1f s and %d acquisitions", static_cast<double>(elapsed) / 1000.0, c.frames);
    else
      // A run that took no measurable time still divides by one millisecond.
      text.Appendf("TPS: %2.1f", c.frames * 1000.0 / static_cast<double>(std::max<uint64_t>(elapsed, 1)));
    if (c.slowFrames)
      text.Appendf(" (%d slow transfer)\n", c.slowFrames);
    else
      text.Append("\n");
  } else if (c.lastError) {
    text.Appendf("Error code %d after %d ms\n", c.lastError, static_cast<int>(elapsed));
  } else {
    text.Appendf("Error after %d ms\n", static_cast<int>(elapsed));
  }
  // Only the lights-off status is returned; frame errors appear in the text alone.
  const int status = LightsOff(c);
  if (status != 0) AppendCode(text, "Error turning light off. Error code=", status);
  return status;
}

}  // namespace tg::diagnostic
