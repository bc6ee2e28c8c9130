// The scanner tested through the recognition SDK, as an integrator's
// application uses it: the Fingerprint button's capture with its quality
// and warning lines and the image save, and the SDK test at the end of the
// support report (identification, finger presence in the three preview
// modes, a supervised capture with its frame timings). Every step appends
// English lines to a test log, but for the Fingerprint button's, which the
// dialog shows in its language.
#pragma once

#include <string>
#include <vector>

#include "tg/diagnostic/diag_ports.hpp"
#include "tg/diagnostic/diag_texts.hpp"
#include "tg/diagnostic/diag_view.hpp"
#include "tg/diagnostic/scanner_tests.hpp"
#include "tg/platform/clock.hpp"

namespace tg::diagnostic {

// Test logs hold at most this many bytes (terminator included).
inline constexpr size_t kTestLogCapacity = 1'000'000;

// The progress bar and step line of a report run.
class DiagProgress {
 public:
  virtual ~DiagProgress() = default;
  virtual void Advance() = 0;
  // Shows the step's text, in the dialog's language, in the step line.
  virtual void StepText(ReportStep step) = 0;
  // Shows the step and advances the bar.
  void Step(ReportStep step) {
    StepText(step);
    Advance();
  }
};

struct SdkTestContext {
  SdkPort& sdk;
  platform::Clock& clock;
  DiagView& view;
  DiagProgress& progress;
};

// The finger LEDs that show the grab status in a preview mode.
int IndicationLedMask(int previewMode);
// "Full", "Half", "Blind"; "" for another mode.
const char* PreviewModeName(int previewMode);

// The English text of code, label and "%d\n" with code.
void AppendErrorLine(ReportText& log, int code, const char* label);

// Starts the SDK for preview mode; 0 leaves it started.
int SdkStart(SdkTestContext& c, int previewMode, ReportText& log);

// The NFIQ, warning and quality lines of an image; quality 0-100 from the
// capture. Returns the quality the lines report.
int QualityLine(SdkTestContext& c, uint8_t* image, int width, int height, int quality, ReportText& log,
                SdkLanguage language);

// The save dialog's filters with and without the 1000 dpi image.
inline constexpr const char* kImageFilters1000 =
    "TIFF format 500 DPI (*.tif)|*.tif|BMP format 500 DPI (*.bmp)|*.bmp|TIFF format 1000 DPI (*.tif)|*.tif|"
    "Compressed jpeg2000 format 1000 DPI (*.jp2)|*.jp2||";
inline constexpr const char* kImageFilters500 = "TIFF format 500 DPI (*.tif)|*.tif|BMP format 500 DPI (*.bmp)|*.bmp||";
inline constexpr const char* kImageFilters1000Italian =
    "Formato TIFF 500 DPI (*.tif)|*.tif|Formato BMP 500 DPI (*.bmp)|*.bmp|Formato TIFF 1000 DPI (*.tif)|*.tif|"
    "Formato jpeg2000 compresso 1000 DPI (*.jp2)|*.jp2||";
inline constexpr const char* kImageFilters500Italian =
    "Formato TIFF 500 DPI (*.tif)|*.tif|Formato BMP 500 DPI (*.bmp)|*.bmp||";

// The image's save dialog in the language: its file name and filters, with
// or without the 1000 dpi formats (the filters in the same order).
SaveRequest ImageSaveRequest(bool with1000, SdkLanguage language);
// The JPEG 2000 stream of a 1000 dpi image fits this many bytes.
inline constexpr int kJpeg2000Capacity = 30'820;
inline constexpr float kJpeg2000PixelsPerByte = 30'720.0f;

// The parts of a filter text in order: description, pattern, description,
// pattern, ... up to the empty part that ends it.
std::vector<std::string> FilterParts(const std::string& filter);

// A path the user chose without an extension gets the extension of the
// chosen filter (or the default extension).
std::string WithChosenExtension(const std::string& path, const SaveRequest& request, int filterIndex);

// Offers to save the image: 0 saved, 16 when the user cancels, an SDK
// status, or -1 when the JPEG 2000 file cannot be written. image1000 may be
// null. A file that cannot be written is named in the log.
int SaveImage(SdkTestContext& c, SdkImage& image500, SdkImage* image1000, ReportText& log,
              SdkLanguage language = SdkLanguage::English);

// The Fingerprint button's test: 0 (also after a cancel or a time-out of
// the capture) or a status; saved tells whether the image was saved. Its
// log and save dialog speak the language.
int FingerprintCapture(SdkTestContext& c, ReportText& log, int* saved, SdkLanguage language = SdkLanguage::English);

int DeviceIdentification(SdkTestContext& c, ReportText& log);
int PresenceTest(SdkTestContext& c, int previewMode, bool standby, ReportText& log);
int SupervisedCapture(SdkTestContext& c, int previewMode, SdkLanguage language, ReportText& log);

// "Qorvi v.<version>": the SDK's and scanner software's version, or, when
// the SDK cannot tell it, the acquisition library's file version. 0 or -1.
int SdkVersionProbe(SdkPort& sdk, SystemProbes& probes, std::string& text);

// The SDK test of the report.
int SdkReportTest(SdkTestContext& c, SystemProbes& probes, ReportText& log);

}  // namespace tg::diagnostic
