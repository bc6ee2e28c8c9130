/*
 * Runs the scanner diagnostics through an SdkPort: starting the SDK, identifying the device,
 * measuring finger presence, timing a supervised capture, grading image quality and saving a
 * captured image. SdkReportTest drives Init, the version probe, DeviceIdentification, then one
 * PresenceTest per preview mode; each PresenceTest starts the SDK through SdkStart and then either
 * puts it in standby or runs SupervisedCapture. FingerprintCapture is a separate path that
 * acquires one image, grades it with QualityLine and offers it to SaveImage. The supervised
 * capture shares the module-level g_supervised with its plain-function callback, so only one such
 * capture can be in progress at a time.
 */
#include "tg/diagnostic/sdk_tests.hpp"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <vector>

#include "tg/platform/replacement_file.hpp"

namespace tg::diagnostic {
namespace {

constexpr int kCancelled = QORVI_CANCELLED;
constexpr int kTimeout = QORVI_TIMEOUT;

// The first three values are FingerprintCapture's automatic acquisition settings: presence
// threshold, timeout and stability time in seconds.
constexpr int kCapturePresence = 80;
constexpr float kCaptureTimeoutSec = 20.0f;
constexpr float kCaptureStableSec = 0.1f;
constexpr int kWarningMinSide = 500;
constexpr int kPresenceReadings = 10;
// Sizes SupervisedRecord::intervals, so it must be at least the largest limit SupervisedCapture
// sets, which is 5.
constexpr int kMaxFrameLimit = 5;

// The supervised capture's record: its callback is a plain function of the
// SDK's, so the record lives with the module.
struct SupervisedRecord {
  platform::Clock* clock = nullptr;
  DiagProgress* progress = nullptr;
  int frames = 0;
  int limit = 0;
  uint64_t lastMs = 0;
  int intervals[kMaxFrameLimit] = {};
  int lastPresence = 0;
  int firstPresence = 0;
  int firstQuality = 0;
  int firstWidth = 0;
  int firstHeight = 0;
};
SupervisedRecord g_supervised;

// Called by the SDK once per frame. Each call stores the milliseconds since the previous call, and
// the first gap is measured from SupervisedCapture's start. It keeps the first frame's values and
// the latest presence, and returns 1 from the call that brings frames up to limit. With limit 4,
// the first three calls return 0 and the fourth returns 1.
int SupervisedFrame(int presence, int quality, uint8_t*, uint16_t width, uint16_t height) {
  SupervisedRecord& r = g_supervised;
  const uint64_t now = r.clock->NowMs();
  // The bound keeps writes inside intervals if the SDK calls again after 1 was returned; later
  // frames are still counted but get no interval.
  if (r.frames < r.limit) r.intervals[r.frames] = int(now - r.lastMs);
  r.lastMs = now;
  if (r.frames == 0) {
    r.firstPresence = presence;
    r.firstQuality = quality;
    r.firstWidth = width;
    r.firstHeight = height;
  }
  r.lastPresence = presence;
  ++r.frames;
  r.progress->Advance();
  return r.frames >= r.limit ? 1 : 0;
}

}  // namespace

// Each piece must be closed by a bar, so text after the last bar is dropped, and an empty piece (a
// leading bar or two bars in a row) ends the split. For example, "TIFF|*.tif|BMP|*.bmp|" gives
// four parts.
std::vector<std::string> FilterParts(const std::string& filter) {
  std::vector<std::string> parts;
  size_t start = 0;
  while (start < filter.size()) {
    const size_t bar = filter.find('|', start);
    if (bar == std::string::npos || bar == start) break;
    parts.push_back(filter.substr(start, bar - start));
    start = bar + 1;
  }
  return parts;
}

// Any value other than the three preview modes gets 256.
int IndicationLedMask(int previewMode) {
  switch (previewMode) {
    case QORVI_PREVIEW_FULL:
      return 224;
    case QORVI_PREVIEW_HALF:
      return 96;
    case QORVI_PREVIEW_BLIND:
      return 32;
    default:
      return 256;
  }
}

const char* PreviewModeName(int previewMode) {
  switch (previewMode) {
    case QORVI_PREVIEW_FULL:
      return "Full";
    case QORVI_PREVIEW_HALF:
      return "Half";
    case QORVI_PREVIEW_BLIND:
      return "Blind";
    // An unknown mode yields an empty name in the report lines that print it.
    default:
      return "";
  }
}

// Always English, with the label run straight into the code, such as "Error code=" followed by the
// number.
void AppendErrorLine(ReportText& log, int code, const char* label) {
  log.Append(SdkErrorText(code, SdkLanguage::English));
  log.Append(label);
  log.Appendf("%d\n", code);
}

namespace {

bool IsItalian(SdkLanguage language) { return language == SdkLanguage::Italian; }

// The Fingerprint button's error line in its language.
void CaptureErrorLine(ReportText& log, int code, SdkLanguage language) {
  log.Append(SdkErrorText(code, language));
  log.Append(IsItalian(language) ? "Codice errore=" : "Error code=");
  log.Appendf("%d\n", code);
}

}  // namespace

// The steps run in order: Init, GetLanguage, SetFakeDetection, EnlightIndicationLed, then
// SetConfig with the preview mode. A failing fake-detection or LED call is only logged. Failures
// of GetLanguage or SetConfig call End before returning, but a failing Init does not. On success
// the SDK is left started, and the caller must call End. The language read here only picks the
// language of the LED error text.
int SdkStart(SdkTestContext& c, int previewMode, ReportText& log) {
  int status = c.sdk.Init();
  if (status != 0) {
    log.Append("TRACE Start->Init()\n");
    return status;
  }
  int language = QORVI_LANGUAGE_ENGLISH;
  status = c.sdk.GetLanguage(&language);
  if (status != 0) {
    log.Append("TRACE Start->GetLanguage()\n");
    c.sdk.End();
    return status;
  }
  if (c.sdk.SetFakeDetection(0, 0) != 0) log.Append("TRACE Start->SetFakeDetection()\n");
  status = c.sdk.EnlightIndicationLed(IndicationLedMask(previewMode));
  if (status != 0) {
    log.Append("TRACE Start->EnlightIndicationLed()\n");
    log.Append(SdkErrorText(status, language == QORVI_LANGUAGE_ITALIAN ? SdkLanguage::Italian : SdkLanguage::English));
    log.Append("FG Error code=");
    log.Appendf("%d\n", status);
  }
  uint8_t mode = uint8_t(previewMode);
  status = c.sdk.SetConfig(&mode, nullptr, nullptr, nullptr);
  if (status == 0) return 0;
  c.sdk.End();
  log.Append("TRACE Start->SetConfig()\n");
  return status;
}

// quality is on a 0 to 100 scale. If GetNFIQ fails, quality is kept. If it reports a level other
// than 1, its score replaces quality. At level 1 the NFIQ folder is set and GetNFIQ asked again.
// If that succeeds with a level above 1, the new score is used; otherwise quality is averaged with
// whatever score then holds. For example, 70 and 50 give 60. The final value is returned.
int QualityLine(SdkTestContext& c, uint8_t* image, int width, int height, int quality, ReportText& log,
                SdkLanguage language) {
  int score = 0, level = 0;
  if (c.sdk.GetNFIQ(&score, &level) == 0) {
    if (level == 1) {
      if (c.sdk.NfiqSetFolder("./nfiq2/") != 0 || c.sdk.GetNFIQ(&score, &level) != 0) {
        quality = (quality + score) / 2;
      } else {
        quality = level > 1 ? score : (quality + score) / 2;
      }
    } else {
      quality = score;
    }
  }
  const bool italian = IsItalian(language);
  // Zero or below means there is nothing to grade, so no contrast check or score line follows.
  if (quality < 1) {
    log.Append(italian ? "Qualit\u00e0 NFIQ non valutabile\n" : "NFIQ Quality not evaluable\n");
    return quality;
  }
  // The contrast warning is only asked for when both sides are at least 500 pixels, and the image
  // is passed at 500 ppi.
  if (width >= kWarningMinSide && height >= kWarningMinSide) {
    int warning = 0;
    if (c.sdk.EvaluateWarning(quality, image, width, height, 500, &warning) != 0) {
      log.Append(italian ? "Contrasto dell'impronta non valutabile\n" : "Can't evaluate fingerprint contrast\n");
    } else if (warning > 0) {
      log.Appendf("%s:\n%s\n", WarningHeading(language), WarningText(warning, language));
    }
  }
  // The heading follows the NFIQ level: below 2 the line reads as a plain quality, otherwise as
  // "NFIQ-<level>".
  if (level < 2 && italian)
    log.Appendf("Qualit\u00e0 impronta: %d/100\n", quality);
  else if (level < 2)
    log.Appendf("Fingerprint quality: %d/100\n", quality);
  else if (italian)
    log.Appendf("Punteggio NFIQ-%d: %d/100\n", level, quality);
  else
    log.Appendf("NFIQ-%d score: %d/100\n", level, quality);
  return quality;
}

// A name that already has a dot after its last slash, and not as its first character, is returned
// unchanged. Otherwise filterIndex counts from 1, and pattern n sits at parts[2n-1]. With
// "TIFF|*.tif|BMP|*.bmp|" and index 2, parts[3] is "*.bmp", giving "bmp". An index below 1, one
// past the parts, or a pattern not starting with "*." falls back to request.extension. An empty
// extension leaves the path as it is.
std::string WithChosenExtension(const std::string& path, const SaveRequest& request, int filterIndex) {
  const size_t slash = path.rfind('/');
  const size_t dot = path.rfind('.');
  if (dot != std::string::npos && (slash == std::string::npos || dot > slash + 1)) return path;
  std::string extension = request.extension;
  const std::vector<std::string> parts = FilterParts(request.filter);
  // The wrapped value for an index of 0 or below is never used, because the test below checks
  // filterIndex >= 1 first.
  const size_t pattern = size_t(filterIndex) * 2 - 1;
  if (filterIndex >= 1 && pattern < parts.size() && parts[pattern].rfind("*.", 0) == 0) {
    extension = parts[pattern].substr(2);
  }
  return extension.empty() ? path : path + "." + extension;
}

SaveRequest ImageSaveRequest(bool with1000, SdkLanguage language) {
  if (IsItalian(language))
    return {"tif", "Impronta.tif", with1000 ? kImageFilters1000Italian : kImageFilters500Italian};
  return {"tif", "Fingerprint.tif", with1000 ? kImageFilters1000 : kImageFilters500};
}

// Cancelling the dialog returns kCancelled. When a 1000 image is given, filter 4 writes a JPEG
// 2000 stream of it and filter 3 saves it through the SDK. Every other choice, and every choice
// without a 1000 image, saves image500.
int SaveImage(SdkTestContext& c, SdkImage& image500, SdkImage* image1000, ReportText& log, SdkLanguage language) {
  const SaveRequest request = ImageSaveRequest(image1000 != nullptr, language);
  const char* cannotWrite = IsItalian(language) ? "Impossibile scrivere " : "Cannot write ";
  const SaveChoice choice = c.view.Save(request);
  if (!choice.ok) return kCancelled;
  const std::string path = WithChosenExtension(choice.path, request, choice.filterIndex);
  if (image1000 && choice.filterIndex == 4) {
    // The ratio grows with the pixel count: width times height divided by kJpeg2000PixelsPerByte.
    const float ratio = float(image1000->width) * float(image1000->height) / kJpeg2000PixelsPerByte;
    std::vector<uint8_t> stream(kJpeg2000Capacity);
    int length = 0;
    const int status = c.sdk.CompressJPEG2000(image1000->pixels.data(), image1000->width, image1000->height, ratio,
                                              stream.data(), kJpeg2000Capacity, &length);
    if (status != 0) return status;
    if (length < 0 || length > kJpeg2000Capacity ||
        !platform::ReplacementFile_Write(path, stream.data(), size_t(length))) {
      // errno is copied before the message is built, since the string work that follows may change
      // it.
      const int error = errno;
      log.Append(cannotWrite + path + ": " + std::strerror(error) + "\n");
      return -1;
    }
    return 0;
  }
  const SdkImage& image = image1000 && choice.filterIndex == 3 ? *image1000 : image500;
  const int status = c.sdk.SaveImageFile(path, image);
  if (status != 0) log.Append(cannotWrite + path + "\n");
  return status;
}

// The capture runs SdkStart in half preview, turns cleaning off, reads the config, acquires,
// copies the 500 image and grades it, then tries the 1000 image and saves. A cancelled or
// timed-out acquisition returns 0 after logging. A cancelled save dialog is logged and also
// returns 0. *saved becomes 1 only after a successful save. End is called on every path after a
// successful SdkStart.
int FingerprintCapture(SdkTestContext& c, ReportText& log, int* saved, SdkLanguage language) {
  *saved = 0;
  int status = SdkStart(c, QORVI_PREVIEW_HALF, log);
  if (status != 0) {
    CaptureErrorLine(log, status, language);
    return status;
  }
  c.sdk.ActivateCleaning(0, 0);
  uint8_t mode = 0;
  status = c.sdk.GetConfig(&mode, nullptr, nullptr, nullptr);
  if (status != 0) {
    CaptureErrorLine(log, status, language);
    c.sdk.End();
    return status;
  }
  uint8_t presence = 0;
  c.sdk.EnterAutoDetection();
  c.sdk.Presence(&presence);
  c.sdk.ExitAutoDetection();

  float quality = 0;
  status = c.sdk.AcquireAutomatic(&quality, kCapturePresence, kCaptureTimeoutSec, kCaptureStableSec);
  if (status != 0) {
    log.Append(SdkErrorText(status, language) + "\n");
    c.sdk.End();
    return status == kCancelled || status == kTimeout ? 0 : status;
  }
  SdkImage image500, image1000;
  status = c.sdk.SaveToMemory(QORVI_KIND_500, image500);
  if (status != 0) {
    // Nothing to judge or save without the image.
    CaptureErrorLine(log, status, language);
    // SaveToMemory has already reset the image on failure, so this call frees nothing.
    c.sdk.DeleteImage(image500);
    c.sdk.End();
    return status;
  }
  // The SDK's quality is scaled to 0 to 100; for example, 0.73 becomes 73.
  QualityLine(c, image500.pixels.data(), image500.width, image500.height, int(quality * 100), log, language);
  // A failed 1000 copy only removes the 1000 choices from the save dialog.
  const bool with1000 = c.sdk.SaveToMemory(QORVI_KIND_1000, image1000) == 0;
  status = SaveImage(c, image500, with1000 ? &image1000 : nullptr, log, language);
  if (status == kCancelled) {
    log.Append(SdkErrorText(kCancelled, language) + "\n");
    status = 0;
  } else if (status != 0) {
    CaptureErrorLine(log, status, language);
  } else {
    *saved = 1;
  }
  c.sdk.DeleteImage(image500);
  c.sdk.DeleteImage(image1000);
  c.sdk.End();
  return status;
}

// Init, then GetActive, then SetActive with the returned scanner id, with progress advanced after
// each of the last two. The type is printed only when its first byte is printable. The label is
// printed only when it starts with a printable character and is 8 to 11 characters long. strnlen
// stops at the array's end, so a label without a terminator is still bounded. End follows every
// successful Init.
int DeviceIdentification(SdkTestContext& c, ReportText& log) {
  int status = c.sdk.Init();
  if (status != 0) {
    log.Append("TRACE SDK->Init()\n");
    return status;
  }
  QorviDeviceInfo info{};
  status = c.sdk.GetActive(&info);
  if (status == 0) {
    c.progress.Advance();
    log.Appendf("Scanner status=%d\n", int(info.status));
    const char type = char(info.type[0]);
    if (type >= '!' && type <= '}') log.Appendf("Scanner type='%c'\n", type);
    const size_t labelLength = strnlen(info.label, sizeof info.label);
    if (info.label[0] >= '!' && info.label[0] <= '}' && labelLength >= 8 && labelLength <= 11) {
      log.Append("Scanner label=\"" + std::string(info.label, labelLength) + "\"\n");
    }
    status = c.sdk.SetActive(info.scannerId);
    if (status == 0) {
      c.progress.Advance();
      c.sdk.End();
      return 0;
    }
    log.Append("TRACE SDK->SetActive()\n");
  } else {
    log.Append("TRACE SDK->GetNext()\n");
  }
  c.sdk.End();
  return status;
}

// Does not call Init or End: PresenceTest has started the SDK before calling it. The frame limit
// is 4 in full preview and 5 otherwise. After the capture it logs the last presence, the overall
// quality times 100, the first frame's values, each recorded interval, and how long SaveToMemory
// took.
int SupervisedCapture(SdkTestContext& c, int previewMode, SdkLanguage language, ReportText& log) {
  g_supervised = SupervisedRecord{};
  g_supervised.clock = &c.clock;
  g_supervised.progress = &c.progress;
  g_supervised.limit = previewMode == QORVI_PREVIEW_FULL ? 4 : 5;
  g_supervised.lastMs = c.clock.NowMs();
  float quality = 0;
  int status = c.sdk.CallBackAcquireSupervised(&quality, &SupervisedFrame);
  if (status != 0) {
    log.Append(SdkErrorText(status, language) + "\n");
    return status;
  }
  const SupervisedRecord& r = g_supervised;
  log.Appendf("Test SDK in acquisition mode %s: Presence=%d, Quality=%2.1f\n", PreviewModeName(previewMode),
              r.lastPresence, double(quality) * 100.0);
  log.Appendf("First frame: Presence=%d, Quality=%d, Size=%dx%d\n", r.firstPresence, r.firstQuality, r.firstWidth,
              r.firstHeight);
  for (int i = 0; i < std::min(r.frames, r.limit); ++i) log.Appendf("%4d ", r.intervals[i]);
  SdkImage image;
  const uint64_t start = c.clock.NowMs();
  status = c.sdk.SaveToMemory(QORVI_KIND_500, image);
  log.Appendf("%4d ", int(c.clock.NowMs() - start));
  log.Append("\n");
  // The image is only timed, never kept, so it is deleted whether or not the copy worked.
  c.sdk.DeleteImage(image);
  if (status != 0) {
    log.Append(SdkErrorText(status, language) + "\n");
    return status;
  }
  return 0;
}

// Readings per second are 10 readings times 1000 ms over the elapsed time. Ten readings in 250 ms
// give 40.0, and the average is integer division over the ten. Auto detection is exited on both
// outcomes of the reading loop. With standby, the SDK is put in standby and no capture follows.
// Otherwise a failed supervised capture is logged, yet 0 is returned so the report goes on to the
// next mode.
int PresenceTest(SdkTestContext& c, int previewMode, bool standby, ReportText& log) {
  int status = SdkStart(c, previewMode, log);
  if (status != 0) {
    AppendErrorLine(log, status, "Error code=");
    return status;
  }
  uint8_t mode = uint8_t(previewMode);
  status = c.sdk.SetConfig(&mode, nullptr, nullptr, nullptr);
  if (status != 0) {
    log.Append("TRACE RunPresence->SetConfig()\n");
  } else if ((status = c.sdk.EnterAutoDetection()) != 0) {
    log.Append("TRACE RunPresence->EnterAutoDetection()\n");
  } else {
    const uint64_t start = c.clock.NowMs();
    int last = 0, highest = 0, sum = 0;
    for (int i = 0; i < kPresenceReadings && status == 0; ++i) {
      uint8_t presence = 0;
      status = c.sdk.Presence(&presence);
      if (status != 0) break;
      last = presence;
      highest = std::max(highest, last);
      sum += last;
    }
    if (status != 0) {
      log.Append("TRACE RunPresence->Presence()\n");
      c.sdk.ExitAutoDetection();
    } else {
      // A run that took no measurable time still divides by one millisecond.
      const uint64_t elapsed = std::max<uint64_t>(c.clock.NowMs() - start, 1);
      log.Appendf("Test SDK Finger Detection %s: Presence=%d (max=%d, avg=%d), TPS=%2.1f\n",
                  PreviewModeName(previewMode), last, highest, sum / kPresenceReadings, 10000.0 / double(elapsed));
      c.sdk.ExitAutoDetection();
    }
  }
  if (status != 0) {
    AppendErrorLine(log, status, "Error testing presence=");
    c.sdk.End();
    return status;
  }
  if (standby) {
    status = c.sdk.Standby();
    if (status != 0) {
      AppendErrorLine(log, status, "Error Dev_Standby=");
      return status;
    }
    return 0;
  }
  status = SupervisedCapture(c, previewMode, SdkLanguage::English, log);
  if (status != 0) AppendErrorLine(log, status, "Error acquiring image=");
  c.sdk.End();
  return 0;
}

// The scanner's version text is preferred over the SDK's. A status of 1 is still accepted when the
// dialog text is empty and the SDK text is not. If the SDK gives no usable text, qorviscan.dll's
// file version is used instead, and -1 means neither source answered.
int SdkVersionProbe(SdkPort& sdk, SystemProbes& probes, std::string& text) {
  const bool started = sdk.Init() == 0;
  if (started) {
    char version[QORVI_VERSION_TEXT_SIZE] = {};
    char scanner[QORVI_SCANNER_VERSION_SIZE] = {};
    char dialog[QORVI_VERSION_TEXT_SIZE] = {};
    const int status = sdk.Version(version, scanner, dialog);
    if (status == 0 || (status == 1 && dialog[0] == 0 && version[0] != 0)) {
      text = std::string("Qorvi v.") + (scanner[0] ? scanner : version);
      sdk.End();
      return 0;
    }
    sdk.End();
  }
  FileVersion v;
  if (probes.FileVersionOf("qorviscan.dll", v) != kProbeOk) return -1;
  char buffer[64];
  std::snprintf(buffer, sizeof buffer, "Qorvi Scan v.%d.%d", v.major, v.minor);
  text = buffer;
  return 0;
}

// The order is Init, version, device, then presence tests in blind, half and full preview. Only
// blind runs with standby, while half and full each run a supervised capture. Any failure ends the
// report with that code.
int SdkReportTest(SdkTestContext& c, SystemProbes& probes, ReportText& log) {
  c.progress.Step(ReportStep::Sdk);
  int status = c.sdk.Init();
  if (status != 0) {
    log.Append("SDK not found, error=");
    log.Appendf("%d\n", status);
    return status;
  }
  std::string version;
  status = SdkVersionProbe(c.sdk, probes, version);
  if (status != 0) {
    log.Append("SDK not found, error=");
    log.Appendf("%d\n", status);
    return status;
  }
  log.Append(version + "\n");
  status = DeviceIdentification(c, log);
  if (status != 0) {
    log.Append("Scanner not found, error=");
    log.Appendf("%d\n", status);
    return status;
  }
  c.progress.Step(ReportStep::PressFinger);
  for (int mode : {QORVI_PREVIEW_BLIND, QORVI_PREVIEW_HALF, QORVI_PREVIEW_FULL}) {
    c.progress.Advance();
    status = PresenceTest(c, mode, mode == QORVI_PREVIEW_BLIND, log);
    if (status != 0) {
      log.Append("Error testing presence=");
      log.Appendf("%d\n", status);
      return status;
    }
    // Five 50 ms pauses, each advancing progress, separate one preview mode's test from the next.
    for (int i = 0; i < 5; ++i) {
      c.clock.SleepMs(50);
      c.progress.Advance();
    }
    if (mode == QORVI_PREVIEW_HALF) c.progress.Step(ReportStep::FingerprintAcquisition);
  }
  return 0;
}

}  // namespace tg::diagnostic
