// Scanner 442 through its live-scan libraries: slap frames from the device
// library through a full or a preview window, rolls from the live-capture
// library through a square window and the mosaic library, lamps, and the
// device's user memory.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "tg/acquisition/live_scan.hpp"
#include "tg/acquisition/seams.hpp"

namespace tg::acquisition {

class LiveScanSlap final : public SlapScanner {
 public:
  // folder: where the three libraries are (an absolute path ending in '/';
  // anything else: they cannot be loaded).
  explicit LiveScanSlap(std::string folder);
  ~LiveScanSlap() override;
  LiveScanSlap(const LiveScanSlap&) = delete;
  LiveScanSlap& operator=(const LiveScanSlap&) = delete;

  int loadLibraries() override;
  void unloadLibraries() override;
  bool librariesLoaded() const override;
  int start(int lampCode, bool rollMode, int rollWindowKind) override;
  int setPreviewWindow() override { return setWindow(false); }
  int setFullWindow() override { return setWindow(true); }
  int captureFrame(analysis::FingerWorkContext& context, int& presenceValue) override;
  bool rollComplete() override;
  int stop() override { return stopCapture(true); }
  int readUserMemory(uint8_t memory[16]) override;

  // The roll window's left edge for a window kind.
  static int RollWindowX(int windowKind);

 private:
  int stopCapture(bool switchLampsOff);
  int openDevice();
  void closeDevice();
  void unloadDevice();
  int startCapture(bool openDevice, int lampCode, bool rollMode, int rollWindowKind, uint8_t* userData);
  int startRoll(int rollWindowKind);
  void fullCaptureWindow();
  int setWindow(bool full);
  int rollFrame(uint8_t* image, int& presenceValue);
  int slapFrame(uint8_t* image, int width, int height, int& presenceValue);
  int switchLamps(int lampCode);

  std::string folder_;
  BoundLibrary<LiveScanTable> live_;
  BoundLibrary<MosaicTable> mosaic_;
  BoundLibrary<SlapDeviceTable> device_;
  int deviceHandle_ = 0;    // 0: the device is closed
  bool fullWindow_ = true;  // the device delivers full frames, else preview frames
  bool rolling_ = false;    // a roll runs through the mosaic library
  bool waitingForFinger_ = false;
  bool mosaicRunning_ = false;
  int rollFrames_ = 0;
  std::unique_ptr<uint8_t[]> mosaicBuffer_;  // the roll's composite
};

}  // namespace tg::acquisition
