// What the grab engine hands to parts of the library that come later: the
// modal grab dialog with its frame timer, and the slap scanner's outside
// libraries.
#pragma once

#include <cstdint>

#include "tg/analysis/work_context.hpp"

namespace tg::acquisition {

// The grab dialog's window timer 1, while a dialog runs.
class GrabTimer {
 public:
  virtual ~GrabTimer() = default;
  virtual void Kill() = 0;
  virtual void Set(uint32_t intervalMs) = 0;
};

// Where a dialog grab shows its dialog and for whom.
struct GrabDialogPlacement {
  void* parent = nullptr;         // the caller's window, none for the simple grab
  int x = -1, y = -1;             // either negative: centred on the screen
  const char* appName = nullptr;  // the application named in modes 7, 8 and 9
};

// The modal grab dialog: runs a prepared grab to its end on the caller's
// thread, one frame per tick of its timer, and returns the grab's status.
class GrabDialog {
 public:
  virtual ~GrabDialog() = default;
  virtual int Run(const GrabDialogPlacement& placement) = 0;
};

// Scanner 442, served without the VANTY driver through outside live-scan
// libraries. Results are 0 or a failure; the engine maps failures to its own
// statuses.
class SlapScanner {
 public:
  virtual ~SlapScanner() = default;
  virtual int LoadLibraries() = 0;
  virtual void UnloadLibraries() = 0;
  virtual bool LibrariesLoaded() const = 0;
  // Opens the device and starts a capture with the lamps of lampCode.
  virtual int Start(int lampCode, bool rollMode, int rollWindowKind) = 0;
  virtual int SetPreviewWindow() = 0;
  virtual int SetFullWindow() = 0;
  // Writes one frame into the context's image (width, height and image
  // bytes, at most the context's capacity) and its presence value 0-255.
  virtual int CaptureFrame(analysis::FingerWorkContext& context, int& presenceValue) = 0;
  virtual bool RollComplete() = 0;
  virtual int Stop() = 0;
  // The 16 bytes of the device's user memory (its serial).
  virtual int ReadUserMemory(uint8_t memory[16]) = 0;
};

}  // namespace tg::acquisition
