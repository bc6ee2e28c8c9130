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

  int LoadLibraries() override;
  void UnloadLibraries() override;
  bool LibrariesLoaded() const override;
  int Start(int lampCode, bool rollMode, int rollWindowKind) override;
  int SetPreviewWindow() override { return SetWindow(false); }
  int SetFullWindow() override { return SetWindow(true); }
  int CaptureFrame(analysis::FingerWorkContext& context, int& presenceValue) override;
  bool RollComplete() override;
  int Stop() override { return StopCapture(true); }
  int ReadUserMemory(uint8_t memory[16]) override;

  // The roll window's left edge for a window kind.
  static int RollWindowX(int windowKind);

 private:
  int StopCapture(bool switchLampsOff);
  int OpenDevice();
  void CloseDevice();
  void UnloadDevice();
  int StartCapture(bool openDevice, int lampCode, bool rollMode, int rollWindowKind, uint8_t* userData);
  int StartRoll(int rollWindowKind);
  void FullCaptureWindow();
  int SetWindow(bool full);
  int RollFrame(uint8_t* image, int& presenceValue);
  int SlapFrame(uint8_t* image, int width, int height, int& presenceValue);
  int SwitchLamps(int lampCode);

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
