// The capture devices of the enrolment dialog. The dialog drives every kind
// of device through CAFISDevice and never knows which scanner it talks to.
// CAFISImageLoader is the device without a scanner and the base of every
// scanner class: it holds the image work they share (contrast estimate,
// background cleaning, splitting a slap into fingers, cutting out a single
// finger, storing into the AfisImageStore).
//
// Statuses: 0 success; the capture operations of a device without a
// scanner return -1; a store refusal (an image too large for its slot)
// makes a store operation return -1.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "tg/enrollment/image_store.hpp"
#include "tg/enrollment/slap_tools.hpp"

namespace tg::enrollment {

class LivePreviewPanel;

// The action codes of a scanner's own buttons.
enum DeviceAction : int {
  kActionNone = 0,
  kActionStartOrAcquire = 1,
  kActionNext = 2,
  kActionPrevious = 3,
  kActionStop = 4
};

// Receives the action codes of a scanner's own buttons (the dialog).
using DeviceButtonSink = std::function<void(int action)>;

class CAFISDevice {
 public:
  virtual ~CAFISDevice() = default;

  // 0 when the device is usable.
  virtual int Open() = 0;
  // Closes the device or puts it to standby; no capture thread is left.
  virtual int Close() = 0;
  // Attaches the live preview panel (null detaches it).
  virtual int SetPreviewPanel(LivePreviewPanel* panel);
  // A blocking capture of one PlatenIndex, stored before it returns.
  virtual int AcquireSync(int position) = 0;
  // Non-zero when fingers can be captured rolled.
  virtual int IsRollCapable() = 0;
  // Starts the capture of a PlatenIndex and returns at once.
  virtual int StartCapture(int position, int mode) = 0;
  // *finished = 1 once the capture has ended (and is stored when it
  // succeeded).
  virtual int PollCapture(int* finished) = 0;
  // Takes the current frame now.
  virtual int ForceCapture() = 0;
  // Ends the running capture without an image.
  virtual int AbortCapture() = 0;
  // A 0-100 contrast of an image.
  virtual int EstimateContrast(const uint8_t* pixels, int width, int height, int* contrast) = 0;
  // Splits a slap of a PlatenIndex into fingers and stores each; *found
  // receives their number.
  virtual int StoreMultiFinger(int position, const uint8_t* pixels, int width, int height, int* found) = 0;
  // Stores one finger, cut out of a larger frame when needed.
  virtual int StoreSingleFinger(int position, int rolled, const uint8_t* pixels, int width, int height) = 0;
  // Cleans the background of a frame in place.
  virtual int CleanBackground(uint8_t* pixels, int width, int height) = 0;

  // Where the device's own buttons send their actions; the scanner classes
  // without buttons ignore it.
  virtual void SetDeviceButtonSink(DeviceButtonSink sink);

  void SetStore(AfisImageStore* store) { store_ = store; }
  AfisImageStore* Store() const { return store_; }
  // 0 normal, 1 automatic, 2 maximum: the dialog's "Contrast" choice.
  void SetContrastMode(int mode) { contrastMode_ = mode; }
  int ContrastMode() const { return contrastMode_; }
  LivePreviewPanel* AttachedPanel() const { return panel_; }

 protected:
  AfisImageStore* store_ = nullptr;
  LivePreviewPanel* panel_ = nullptr;
  std::atomic<int> contrastMode_{0};
};

class CAFISImageLoader : public CAFISDevice {
 public:
  // The tools come from MakeSlapTools() unless given.
  explicit CAFISImageLoader(std::unique_ptr<SlapTools> tools = nullptr);
  ~CAFISImageLoader() override;

  int Open() override;
  int Close() override;
  int AcquireSync(int position) override;
  int IsRollCapable() override;
  int StartCapture(int position, int mode) override;
  int PollCapture(int* finished) override;
  int ForceCapture() override;
  int AbortCapture() override;
  int EstimateContrast(const uint8_t* pixels, int width, int height, int* contrast) override;
  int StoreMultiFinger(int position, const uint8_t* pixels, int width, int height, int* found) override;
  int StoreSingleFinger(int position, int rolled, const uint8_t* pixels, int width, int height) override;
  int CleanBackground(uint8_t* pixels, int width, int height) override;

  // The histogram contrast estimate of the loader.
  static int HistogramContrast(const uint8_t* pixels, int width, int height);
  // A finger box widened to at least 248 x 380, its width rounded up to a
  // multiple of 4: the cut taken around a found finger.
  static FingerBox WidenedCut(const FingerBox& box);

 protected:
  // A rolled finger, slap or palm: put, then mark captured. 0 or -1.
  int StoreOther(int position, const uint8_t* pixels, int width, int height, int quality, int nfiq);
  // A plain finger: put, then mark captured. 0 or -1.
  int StorePlain(int position, const uint8_t* pixels, int width, int height, int quality, int nfiq);
  // Under maximum contrast, cleans the background of a captured finger or
  // palm in place. A slap is left as it is: the cleaning keeps one finger,
  // so a slap is cut into its fingers uncleaned.
  void CleanForContrast(int position, uint8_t* pixels, int width, int height);
  SlapTools& Tools() { return *tools_; }

 private:
  std::unique_ptr<SlapTools> tools_;
  std::vector<uint8_t> crop_;  // one finger cut, 900 x 900 at most
};

// Another maker's scanner SDK, which is not available here: it never opens.
class CRealScanSDK : public CAFISImageLoader {
 public:
  using CAFISImageLoader::CAFISImageLoader;
  int Open() override;
  int PollCapture(int* finished) override;
  int EstimateContrast(const uint8_t* pixels, int width, int height, int* contrast) override;

 private:
  int capturing_ = 0;
  int status_ = 0;
};

}  // namespace tg::enrollment
