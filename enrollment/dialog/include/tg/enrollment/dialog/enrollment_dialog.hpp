// DlgARQ: the enrolment dialog without a toolkit. It walks the operator
// through the positions that the flags enable, runs one capture at a time on
// the scanner object and polls it on its timer, shows the stored image of
// the selected position with its quality and NFIQ score, deletes and retakes
// images, and takes the actions of a scanner's own buttons.
//
// The toolkit (or a test) is the EnrollmentDialogHost: it delivers button
// presses, timer ticks and mouse events on one thread, asks the operator,
// and shows what the dialog holds after each of them (PaintDialog draws the
// pictures; texts and buttons are ControlState by control id).
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "tg/enrollment/afis_device.hpp"
#include "tg/enrollment/dialog/hand_map.hpp"
#include "tg/enrollment/dialog/preview_panel.hpp"
#include "tg/platform/clock.hpp"
#include "tg/ui/gradient_bar.hpp"

namespace tg::enrollment::dialog {

// Controls of the dialog.
enum DialogControlId : int {
  kIdClose = 1,
  kIdCancel = 2,
  kIdAcquire = 2003,
  kIdStop = 2005,
  kIdDelete = 2006,
  kIdEmptyLine = 2013,
  kIdStatusLine = 2014,
  kIdStillImage = 2015,
  kIdStart = 2019,
  kIdNext = 2020,
  kIdContrastNormal = 2021,
  kIdContrastAutomatic = 2022,
  kIdContrastMaximum = 2023,
  kIdPreview = 2025,
  kIdMessage = 2035,
  kIdSequenceGroup = 2044,
  kIdContrastGroup = 2045,
  kIdSelectedGroup = 2046,
};
// The four feedback columns: bar, score, finger name and "NFIQ:" label.
inline constexpr std::array<int, 4> kIdBars = {2018, 2024, 2026, 2027};
inline constexpr std::array<int, 4> kIdScores = {2028, 2029, 2030, 2031};
inline constexpr std::array<int, 4> kIdFingerNames = {2036, 2037, 2038, 2039};
inline constexpr std::array<int, 4> kIdNfiqLabels = {2040, 2041, 2042, 2043};

inline constexpr uint32_t kCaptureTimerMs = 200;
inline constexpr int kDialogCancelled = 16;
inline constexpr int kStillSize = 500;
inline constexpr uint8_t kStillBackground = 203;

struct ControlState {
  std::string text;
  bool visible = true;
  bool enabled = true;
};

class EnrollmentDialogHost {
 public:
  virtual ~EnrollmentDialogHost() = default;
  // The capture timer: OnTimer every ms until killed (dialog thread).
  virtual void SetTimer(uint32_t ms) = 0;
  virtual void KillTimer() = 0;
  // SetTimer asked from another thread.
  virtual void SetTimerFromAnyThread(uint32_t ms) = 0;
  // A question with Yes and No; true for Yes.
  virtual bool AskYesNo(const std::string& caption, const std::string& text) = 0;
  virtual void Warn(const std::string& caption, const std::string& text) = 0;
  virtual void SetWaitCursor(bool on) = 0;
  // The modal loop ends; the dialog's result is read after it.
  virtual void EndDialog(int result) = 0;
  // The pictures changed; from any thread.
  virtual void Repaint() = 0;
};

// Picks and opens the scanner object for a device type (the process's
// factory in the library); null when none opens. *rollFlag gets the roll
// flag.
using ScannerSelector = std::function<CAFISDevice*(int deviceType, int flags, AfisImageStore* store,
                                                   DeviceButtonSink buttons, int* rollFlag)>;

// The capture ring of a set of flags.
struct CaptureSequence {
  int first = -1;
  std::array<int, 15> next{};
};
CaptureSequence BuildSequence(int flags);
bool IsPositionEnabled(int flags, int position);
bool IsSingleFingerMode(int flags);

// Scales w x h grey pixels into a target tw wide and at most *th high,
// keeping the aspect (*th shrinks to the rows used); each output row is tw
// bytes, filled with 255 right of the image.
void DownscaleForDisplay(const uint8_t* pixels, int w, int h, uint8_t* out, int tw, int* th);

class DlgARQ {
 public:
  DlgARQ(ScannerSelector selector, platform::Clock& clock, const HandMapPictures& pictures);
  ~DlgARQ();
  DlgARQ(const DlgARQ&) = delete;
  DlgARQ& operator=(const DlgARQ&) = delete;

  void SetupDialog(int deviceType, int editFlag, int flags, AfisImageStore* store);
  void SetPlacement(void* parent, int x, int y);
  // The dialog is shown: texts, bars, scanner object, buttons.
  void OnInitDialog(EnrollmentDialogHost& host);

  // Buttons.
  void OnStart();
  void OnAcquire();
  void OnStop();
  void OnNext();
  void OnDelete();
  void OnClose();
  void OnCancel();
  void SetContrastChoice(int choice);  // 0 normal, 1 automatic, 2 maximum

  void OnTimer();
  void OnActivate(bool minimised);
  void OnMouseMove(int x, int y);
  void OnLButtonDown(int x, int y);

  // From a scanner's button callback, on any thread.
  void QueueDeviceAction(int code);

  // What the dialog shows.
  const ControlState& Control(int id) const;
  const std::string& Caption() const { return caption_; }
  const ui::GradientBar& Bar(int column) const { return bars_[size_t(column)]; }
  // The bar as shown: the live contrasts while the panel shows a capture.
  ui::GradientBar ShownBar(int column) const;
  const PreviewPanel& Panel() const { return panel_; }
  PreviewPanel& Panel() { return panel_; }
  const HandMap& Map() const { return handMap_; }
  HandMapState MapState() const;
  // The still picture of the selected position; empty when it has none.
  const ui::Canvas& StillImage() const { return still_; }
  bool StillShown() const { return stillShown_; }
  int PlacementX() const { return x_; }
  int PlacementY() const { return y_; }

  int Result() const { return result_; }
  int DeviceType() const { return deviceType_; }
  int RollFlag() const { return rollFlag_; }
  int CurrentPosition() const { return current_; }
  int HoveredPosition() const { return hovered_; }
  bool Running() const { return running_ != 0; }
  bool Done(int position) const { return done_[size_t(position)] != 0; }
  int ContrastChoice() const { return contrastChoice_; }
  const CaptureSequence& Sequence() const { return sequence_; }
  int NextPending() const;
  CAFISDevice* Device() const { return device_; }

 private:
  bool Enabled(int position) const { return IsPositionEnabled(flags_, position); }
  bool UsesOtherHalf(int position) const { return rollFlag_ || position > 9; }
  int SlotInfo(int position, int* state, int* quality, int* nfiq) const;
  ControlState& MutableControl(int id);
  void SetText(int id, int textId);
  void Enable(int id, bool on);
  void Show(int id, bool on);

  int AdvanceToPending();
  void GoToPrevious();
  void BeginCapture();
  void FinishCapture();
  int EndCapture();
  void SelectPosition(int position);
  void DrawSlapCuts(int position, double scale);
  void ShowStatusText(bool hasImage);
  void ShowFingerLabels(int position);
  void RefreshDoneFlags();
  void RefreshButtons(bool startMode);
  void ShowDeviceError(int status);
  void AttachPanel(bool on);
  void Repaint();

  ScannerSelector selector_;
  platform::Clock& clock_;
  HandMap handMap_;
  EnrollmentDialogHost* host_ = nullptr;

  int deviceType_ = 0;
  int editFlag_ = 1;
  int flags_ = 0xC7FF;
  AfisImageStore* store_ = nullptr;
  CAFISDevice* device_ = nullptr;
  int rollFlag_ = 1;
  int result_ = 0;
  void* parent_ = nullptr;
  int x_ = -1, y_ = -1;
  std::array<int, 15> done_{};
  std::array<int, 4> displayQuality_{};
  std::array<int, 4> displayScore_{-1, -1, -1, -1};
  int hovered_ = -1;
  std::atomic<int> current_{-1};
  std::atomic<int> running_{0};
  std::atomic<int> forced_{0};
  CaptureSequence sequence_{};
  int contrastChoice_ = 0;

  std::mutex actionMutex_;
  std::atomic<int> pendingAction_{0};
  std::optional<uint64_t> previousActionMs_;

  std::map<int, ControlState> controls_;
  const ControlState noControl_{};  // a control the dialog has not set
  std::string caption_;
  std::array<ui::GradientBar, 4> bars_;
  PreviewPanel panel_;
  bool panelAttached_ = false;
  ui::Canvas still_;
  bool stillShown_ = true;
};

// The dialog's face, under its pictures and texts.
inline constexpr ui::Rgb kDialogFace{240, 240, 240};

// The dialog's pictures into a canvas of the dialog's size: the hand map,
// the live preview or the still image with their frame, the four bars.
struct DialogLayout {
  int width = 0, height = 0;
  std::map<int, ui::Rect> controls;
  const ui::Rect& Of(int id) const { return controls.at(id); }
};
const DialogLayout& EnrollmentDialogLayout();
void PaintDialog(ui::Canvas& canvas, const DlgARQ& dialog, const HandMapPictures& pictures);

}  // namespace tg::enrollment::dialog
