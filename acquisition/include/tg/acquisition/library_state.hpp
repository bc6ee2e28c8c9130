// The acquisition library's state: one instance per process behind the
// exports (Library_Process), one per test. Nothing in it is locked: the
// library is entered by one thread at a time.
#pragma once

#include <cstdint>
#include <memory>

#include "qorviscan.h"
#include "tg/acquisition/driver_table.hpp"
#include "tg/acquisition/grab_decision.hpp"
#include "tg/acquisition/parameters.hpp"
#include "tg/acquisition/seams.hpp"
#include "tg/analysis/analysis_params.hpp"
#include "tg/analysis/analysis_scratch.hpp"
#include "tg/analysis/work_context.hpp"
#include "tg/platform/clock.hpp"

namespace tg::acquisition {

// Driver binding and scanner channel.
struct ChannelState {
  bool driverResolved = false;  // the whole table was resolved once
  bool bound = false;           // a driver session (or the slap scanner's libraries) is active
  bool channelOpen = false;
  int recordedError = 0;  // last driver status seen while open; nonzero forces a reopen
  int activeScannerId = kNoScanner;
  uint8_t previewMode = 1;  // PreviewMode
  uint8_t modelCode = kModelUnread;
  bool legacyModel = false;     // older model: no status LEDs, output resolution applied, switch 3 toggled per frame
  bool largeSensor = false;     // preview decimation and presence scaling double
  int outputDpi = kDefaultDpi;  // asked for the next acquisitions
  bool cleanArmed = false, cleanRequested = false, cleanButton = false;
  bool timerRunning = false;
};

// Finger LEDs and configuration switches. The caches avoid rewriting values
// the scanner already has; they start unknown (the scanner may hold any
// value) and are forgotten whenever the scanner may have changed under them.
struct LedState {
  int indicationMask = 0;
  bool maskActive = false;      // the mask shows the grab status
  bool grabRunning = false;     // between a successful acquisition start and its end
  bool pendingColours = false;  // colours asked for during a grab, written at its next status change
  uint16_t pendingLeft = 0, pendingRight = 0;
  uint16_t ledCacheLeft = 0, ledCacheRight = 0;
  bool ledLeftKnown = false, ledRightKnown = false;
  uint16_t switchCache = 0;
  bool switchKnown = false;
  bool legacyToggle = true;  // switch-3 state written at the next legacy frame
};

// Forgets what the scanner was last sent (a new session, another scanner,
// a reopen after an error): the next writes go out whatever their value.
void Leds_ForgetCaches(LedState& leds);

// Settings the exports store for the following grabs.
struct GrabSettings {
  bool rollMode = false;
  int rollWindowKind = 0;
  bool fakeDetection = false;
  uint8_t fakeDetectionReserved = 0;  // stored, never read
  int language = kLanguageEnglish;    // LanguageIndex of the dialog's texts
};

// The scanner list as the enumeration exports walk it.
struct EnumerationState {
  bool started = false;  // a device was delivered since the enumeration restarted
  int lastId = 0;        // the id of the device last delivered
  int delivered = 0;     // devices delivered since then
};

// One grab.
struct GrabState {
  analysis::FingerWorkContext* context = nullptr;  // the caller's; its image receives every frame
  int mode = QORVISCAN_MODE_AUTOMATIC;
  DecisionState decision;
  analysis::AnalysisParams params{};
  float* qualityOut = nullptr;
  uint8_t challenge[kChallengeBytes] = {};
  int frameWidth = 0, frameHeight = 0;
  int finalDpi = -1;
  uint16_t decimation = 1;
  float latentMeasure = 1.0f;
  int statusColour = kColourRed;
  bool privateAllocated = false;
  char appName[kAppNameBytes] = {};  // shown by the dialog of the simple grab
};

// Buffers allocated once per library, at its first grab: the private
// half-size context with its image, the block-contrast map of Blind frames,
// and the scratch of the frames' block analysis.
struct GrabBuffers {
  // False when they cannot be allocated.
  bool Ensure();
  std::unique_ptr<analysis::FingerWorkContext> half;
  std::unique_ptr<uint8_t[]> halfImage;
  std::unique_ptr<uint8_t[]> contrastMap;
  std::unique_ptr<analysis::AnalysisScratch> scratch;
};

struct LibraryState {
  LibraryState(DriverLibrary& driverLibrary, platform::Clock& clock);

  DriverLibrary& driverLibrary;
  platform::Clock& clock;
  GrabTimer* timer = nullptr;    // the grab dialog's, while one runs
  GrabDialog* dialog = nullptr;  // none: dialog grabs cannot start
  SlapScanner* slap = nullptr;   // scanner 442; none: it cannot be bound
  const analysis::Heap* heap;    // for the private context's maps

  DriverTable driver;
  ChannelState channel;
  LedState leds;
  GrabSettings settings;
  GrabState grab;
  GrabBuffers buffers;
  EnumerationState enumeration;
  // A grab is under way (from its preparation to its end): its callback must
  // not re-enter the library.
  bool grabActive = false;
};

// The instance behind the exports, the one place the library is put
// together, on the first export called: the driver loaded by name beside this
// library, the system clock, the grab dialog (Process_GrabDialog) and the
// slap scanner over the live-scan libraries beside this library.
LibraryState& Library_Process();

// The dialog of the library behind the exports, wired in by
// Library_Process: the one on screen when the library is built with FLTK
// (process_dialog.cpp), else none and dialog grabs cannot start
// (no_dialog.cpp). CMake chooses the source.
GrabDialog* Process_GrabDialog(LibraryState& lib);

}  // namespace tg::acquisition
