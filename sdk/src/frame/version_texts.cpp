/*
 * Builds version texts for the SDK library, the acquisition library with its driver, and the
 * dialog library by probing the file versions of fixed library names. VersionTexts_Fill first
 * empties every output it was given, so each one ends up holding a terminated string. A failed SDK
 * probe returns that status, while failed scanner or dialog probes only leave their texts empty.
 * An out-of-memory probe anywhere is raised as std::bad_alloc and turned back into
 * kVersionNoMemory, with all outputs emptied.
 */
#include "tg/sdk/frame/version_texts.hpp"

#include <algorithm>
#include <cstring>
#include <new>

#include "tg/platform/version_probe.hpp"
#include "tg/sdk/frame/sdk_state.hpp"

namespace tg::sdk {
namespace {

constexpr const char* kSdkFile = "qorvi.dll";
constexpr const char* kAcquisitionFile = "qorviscan.dll";
constexpr const char* kDriverFile = "vantydll_64.dll";
constexpr const char* kDialogFile = "qorvienrdlg.dll";

constexpr char kFirstCurrentDriver = '4';
constexpr size_t kFirstDashIndex = 4;
constexpr size_t kDriverCutAt = 6;
constexpr size_t kDriverShortCut = 5;

// The folder of this library is searched first.
const void* Anchor() { return reinterpret_cast<const void*>(&VersionTexts_Fill); }

void Put(char* out, size_t size, const std::string& text) {
  if (!out) return;
  // size must be at least 1; a longer text is cut to size - 1 bytes and is always terminated.
  const size_t n = std::min(text.size(), size - 1);
  std::memcpy(out, text.data(), n);
  out[n] = '\0';
}

// A probe that runs out of memory fails the whole call (std::bad_alloc): a
// text it could not read for want of memory is not a missing one.
int Probe(const char* windowsName, std::string& text) {
  const int status = platform::VersionProbe_FileVersion(windowsName, Anchor(), text);
  if (status == platform::kVersionNoMemory) throw std::bad_alloc();
  return status;
}

std::string ScannerText() {
  std::string acquisition, driver;
  const bool acquisitionOk = Probe(kAcquisitionFile, acquisition) == platform::kVersionOk;
  // The driver is probed only when the acquisition library's version was read.
  const bool driverOk = acquisitionOk && Probe(kDriverFile, driver) == platform::kVersionOk;
  return VersionTexts_Scanner(acquisitionOk, acquisition, driverOk, driver);
}

}  // namespace

std::string VersionTexts_Scanner(bool acquisitionOk, const std::string& acquisition, bool driverOk,
                                 const std::string& driver) {
  if (!acquisitionOk) return kNoScanText;
  // Only the first character is compared: a driver text starting with '4' or a higher character
  // gives the acquisition text alone.
  if (driverOk && !driver.empty() && driver[0] >= kFirstCurrentDriver) return acquisition.substr(0, kScannerTextChars);
  std::string a = acquisition;
  const auto dash = a.find('-', kFirstDashIndex);
  if (dash != std::string::npos) a.resize(dash);
  std::string d = driverOk ? driver : std::string();
  if (d.size() > kDriverCutAt) d.resize(d[kDriverShortCut] == '.' ? kDriverShortCut : kDriverCutAt);
  return (a + " (" + d + ")").substr(0, kScannerTextChars);
}

int VersionTexts_Fill(char* sdk, char* scanner, char* dialogLib) {
  Put(sdk, kVersionTextBytes, "");
  Put(scanner, kScannerTextChars + 1, "");
  Put(dialogLib, kVersionTextBytes, "");
  try {
    std::string text;
    const int status = Probe(kSdkFile, text);
    if (status != platform::kVersionOk) return status;
    Put(sdk, kVersionTextBytes, text);
    if (scanner) Put(scanner, kScannerTextChars + 1, ScannerText());
    if (dialogLib && Probe(kDialogFile, text) == platform::kVersionOk) Put(dialogLib, kVersionTextBytes, text);
  } catch (const std::bad_alloc&) {
    // No text half made.
    Put(sdk, kVersionTextBytes, "");
    Put(scanner, kScannerTextChars + 1, "");
    Put(dialogLib, kVersionTextBytes, "");
    return platform::kVersionNoMemory;
  }
  return 0;
}

}  // namespace tg::sdk
