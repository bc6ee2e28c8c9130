// The live preview of the enrolment dialog: the frames of the running
// capture in a 500 x 500 area, the outlines of the fingers found in them,
// the four finger contrasts for the feedback bars, and a frame around the
// area coloured by the guidance message's severity.
//
// The live-frame router feeds it on the thread that delivers frames; the
// dialog paints it on its own thread. Its state sits behind one lock, and
// each new frame asks the dialog to repaint (from the frame's thread).
#pragma once

#include <array>
#include <functional>
#include <mutex>
#include <string>

#include "tg/enrollment/dialog/picture.hpp"
#include "tg/enrollment/live_router.hpp"

namespace tg::enrollment::dialog {

inline constexpr int kPanelSize = 500;
inline constexpr int kMaxPanelBoxes = 10;
// Frames in a row that must ask for a message before it is shown.
inline constexpr int kMessageHold = 10;
inline constexpr int kMessageBytes = 300;

inline constexpr uint8_t kPanelEmptyGrey = 250;
inline constexpr uint8_t kPanelFrameGrey = 203;

inline constexpr ui::Rgb kBorderRed{255, 0, 0};
inline constexpr ui::Rgb kBorderOrange{255, 200, 0};
inline constexpr ui::Rgb kBorderGrey{200, 200, 200};

// Where a frame lands in the panel: scale a (percent), the displayed size
// and its top-left corner in the buffer.
struct FramePlacement {
  int scale = 100;
  int width = 0, height = 0;
  int column = 0, row = 0;
};
FramePlacement PlaceFrame(int width, int height);

struct PanelBox {
  std::array<int, 5> x{}, y{};  // the fifth point repeats the first; buffer coordinates
  int verdict = 0;
};

class PreviewPanel final : public LivePreviewPanel {
 public:
  PreviewPanel();

  // Called (on the frame's thread) after each drawn frame. Replacing it
  // waits for a call in progress, so the old request is not called after.
  void SetRepaintRequest(std::function<void()> request);

  // Grey buffer, no boxes, no message, values 0.
  void ResetPanel();
  // Severity and text at once (empty text for severity 0).
  void SetMessageNow(int severity, const std::string& text);

  // LivePreviewPanel
  void SetActive(bool active) override;
  void ClearBoxes() override;
  void AddBox(int frameWidth, int frameHeight, const SegmentCorners& corners, int verdict) override;
  void SetMessage(int severity, const std::string& text) override;
  void DrawFrame(const uint8_t* pixels, int width, int height, const std::array<int, 4>& contrasts,
                 int presence) override;

  // The frame into a 500 x 500 RGB canvas, as DrawFrame keeps it: grey 203
  // around the scaled frame, buffer row 0 holding the frame's first row.
  static void RenderFrame(ui::Canvas& buffer, const uint8_t* pixels, int width, int height);

  // Paints the area (the frame window's client rectangle, 502 x 502) into
  // target: the buffer shown bottom-up at (1, 1) inside it with the boxes
  // over it (while fewer than ten are held), then the severity's border.
  void PaintPanel(ui::Canvas& target, ui::Rect frame) const;
  // The border alone (the dialog draws it when no capture runs).
  void PaintFrameBorder(ui::Canvas& target, ui::Rect frame) const;

  bool Active() const;
  int Severity() const;
  std::string Message() const;
  std::array<int, 4> Values() const;
  int Presence() const;
  int BoxCount() const;
  PanelBox Box(int i) const;
  int HoldCounter() const;
  ui::Canvas Buffer() const;

 private:
  static void Border(ui::Canvas& target, ui::Rect frame, int severity);

  mutable std::mutex mutex_;
  std::mutex repaintMutex_;  // held while the request runs
  std::function<void()> repaint_;
  bool active_ = false;
  ui::Canvas buffer_;
  mutable ui::Canvas shown_;  // PaintPanel's bottom-up copy, under mutex_
  std::array<int, 4> values_{};
  int presence_ = 0;
  std::array<PanelBox, kMaxPanelBoxes> boxes_{};
  int boxCount_ = 0;
  int severity_ = 0;
  std::string text_;
  int hold_ = 0;
};

}  // namespace tg::enrollment::dialog
