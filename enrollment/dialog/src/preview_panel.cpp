/*
 * Holds the live preview: a square RGB buffer of kPanelSize that receives each grey frame scaled
 * down and centred, box outlines over it, a message with severity and hold counter, and the last
 * contrast and presence values. mutex_ guards all of it, so frames can arrive on one thread while
 * PaintPanel and the getters run on another. DrawFrame renders under that lock, then calls the
 * repaint request under repaintMutex_ after releasing it. PaintPanel flips the buffer's rows into
 * shown_, draws the boxes, copies the result into the target and draws the severity border.
 */
#include "tg/enrollment/dialog/preview_panel.hpp"

#include <algorithm>

namespace tg::enrollment::dialog {
namespace {

// A text cut to fit the message's bytes on a UTF-8 character boundary.
std::string Fit(const std::string& text) {
  // Text of kMessageBytes bytes or more is cut to at most kMessageBytes - 1 bytes. If the cut
  // falls on a UTF-8 continuation byte, it moves back to that character's lead byte, so the whole
  // character is dropped.
  if (text.size() < size_t(kMessageBytes)) return text;
  size_t n = size_t(kMessageBytes) - 1;
  while (n > 0 && (uint8_t(text[n]) & 0xC0) == 0x80) --n;
  return text.substr(0, n);
}

// Verdicts other than acceptable and bad share the last colour. All three carry alpha 0x80.
Argb BoxColour(int verdict) {
  if (verdict == kVerdictAcceptable) return 0x80FAC800;
  if (verdict == kVerdictBad) return 0x80FF0000;
  return 0x8000FF00;
}

}  // namespace

// The scale is in percent of source pixels per shown pixel, and it is only computed here when a
// side exceeds the panel. For example, 800x600 on the 500 panel gives ratios 1.6 and 1.2, so scale
// 160, shown size 500x375, column 0 and row 62. A 501-wide frame rounds to scale 100, and the min
// below holds it to 500.
FramePlacement PlaceFrame(int width, int height) {
  FramePlacement p;
  if (width > kPanelSize || height > kPanelSize) {
    p.scale = int(std::max(width / double(kPanelSize), height / double(kPanelSize)) * 100.0 + 0.5);
  }
  // A frame whose scaled side would pass the panel by rounding is held to it.
  p.width = std::min(width * 100 / p.scale, kPanelSize);
  p.height = std::min(height * 100 / p.scale, kPanelSize);
  p.column = (kPanelSize - p.width) / 2;
  p.row = (kPanelSize - p.height) / 2;
  return p;
}

// The buffer starts as empty grey, which ResetPanel restores. RenderFrame instead fills a
// different frame grey around each frame.
PreviewPanel::PreviewPanel()
    : buffer_(kPanelSize, kPanelSize, {kPanelEmptyGrey, kPanelEmptyGrey, kPanelEmptyGrey}),
      shown_(kPanelSize, kPanelSize) {}

// The request is stored under repaintMutex_, so replacing it cannot race with DrawFrame calling
// it.
void PreviewPanel::SetRepaintRequest(std::function<void()> request) {
  std::lock_guard<std::mutex> calling(repaintMutex_);
  repaint_ = std::move(request);
}

// The panel goes back to its constructed look, with message, hold counter, boxes and values
// cleared. active_ is left as it is.
void PreviewPanel::ResetPanel() {
  std::lock_guard<std::mutex> lock(mutex_);
  buffer_.Fill({0, 0, kPanelSize, kPanelSize}, {kPanelEmptyGrey, kPanelEmptyGrey, kPanelEmptyGrey});
  severity_ = 0;
  text_.clear();
  hold_ = 0;
  boxCount_ = 0;
  values_ = {};
  presence_ = 0;
}

void PreviewPanel::SetActive(bool active) {
  std::lock_guard<std::mutex> lock(mutex_);
  active_ = active;
}

void PreviewPanel::ClearBoxes() {
  std::lock_guard<std::mutex> lock(mutex_);
  boxCount_ = 0;
}

// A full box list, or a frame with a non-positive side, drops the box without notice. Corners are
// scaled in 64 bits so the x100 product cannot overflow, and they stay in buffer rows until
// PaintPanel flips them.
void PreviewPanel::AddBox(int frameWidth, int frameHeight, const SegmentCorners& corners, int verdict) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (boxCount_ >= kMaxPanelBoxes || frameWidth <= 0 || frameHeight <= 0) return;
  // The frame's own placement in the buffer, as RenderFrame puts it.
  const FramePlacement p = PlaceFrame(frameWidth, frameHeight);
  PanelBox& b = boxes_[size_t(boxCount_++)];
  for (int i = 0; i < 4; ++i) {
    b.x[size_t(i)] = p.column + int(int64_t(corners.x[size_t(i)]) * 100 / p.scale);
    b.y[size_t(i)] = p.row + int(int64_t(corners.y[size_t(i)]) * 100 / p.scale);
  }
  // Corner 0 is repeated as a fifth point so the polyline closes, and DrawPolyline then does not
  // plot the shared end twice.
  b.x[4] = b.x[0];
  b.y[4] = b.y[0];
  b.verdict = verdict;
}

// A severity-0 call clears the message at once and sets the hold so the next kMessageHold - 1
// messages are ignored. After a shown message, the next kMessageHold calls only count down. For
// example, with a hold of 3, the next three messages after one are dropped and the fourth is
// shown.
void PreviewPanel::SetMessage(int severity, const std::string& text) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (severity == 0) {
    severity_ = 0;
    text_.clear();
    hold_ = kMessageHold - 1;
    return;
  }
  if (hold_ > 0) {
    --hold_;
    return;
  }
  severity_ = severity;
  text_ = Fit(text);
  hold_ = kMessageHold;
}

// The message shows at once regardless of the hold, and hold_ is left unchanged.
void PreviewPanel::SetMessageNow(int severity, const std::string& text) {
  std::lock_guard<std::mutex> lock(mutex_);
  severity_ = severity;
  text_ = severity == 0 ? std::string() : Fit(text);
}

// The panel is filled with frame grey first, so a null or empty frame leaves only the background.
// Source pixels are one byte each in rows of width bytes, and each grey value is written to all
// three channels.
void PreviewPanel::RenderFrame(ui::Canvas& buffer, const uint8_t* pixels, int width, int height) {
  buffer.Fill({0, 0, kPanelSize, kPanelSize}, {kPanelFrameGrey, kPanelFrameGrey, kPanelFrameGrey});
  if (!pixels || width <= 0 || height <= 0) return;
  const FramePlacement p = PlaceFrame(width, height);
  // The source column of each shown column, the same on every row.
  // A canvas smaller than the panel keeps what falls inside it.
  const int shownWidth = std::min(p.width, buffer.Width() - p.column);
  const int shownHeight = std::min(p.height, buffer.Height() - p.row);
  std::array<int, kPanelSize> columns;
  // Sampling is nearest-neighbour, clamped to the last column. With scale 160, shown column 3
  // reads source column (50 + 480) / 100 = 5. Rows are sampled the same way.
  for (int j = 0; j < shownWidth; ++j) columns[size_t(j)] = std::min((50 + j * p.scale) / 100, width - 1);
  for (int i = 0; i < shownHeight; ++i) {
    const int sy = std::min((50 + i * p.scale) / 100, height - 1);
    const uint8_t* source = pixels + size_t(sy) * size_t(width);
    uint8_t* out = buffer.data() + (size_t(p.row + i) * size_t(buffer.Width()) + size_t(p.column)) * 3;
    for (int j = 0; j < shownWidth; ++j, out += 3) out[0] = out[1] = out[2] = source[columns[size_t(j)]];
  }
}

// mutex_ is released before the repaint call, so a repaint that reads the panel through the
// getters does not block on it.
void PreviewPanel::DrawFrame(const uint8_t* pixels, int width, int height, const std::array<int, 4>& contrasts,
                             int presence) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    RenderFrame(buffer_, pixels, width, height);
    values_ = contrasts;
    presence_ = presence;
  }
  std::lock_guard<std::mutex> calling(repaintMutex_);
  if (repaint_) repaint_();
}

// The four strips are two pixels thick, centred on x0..x1 and y0..y1. For example, frame {10, 10,
// 502, 502} gives x0 = 9, y0 = 8, x1 = 514 and y1 = 516. Severity 1 and 2 pick their own colours,
// and any other value draws grey.
void PreviewPanel::Border(ui::Canvas& target, ui::Rect frame, int severity) {
  const ui::Rgb colour = severity == 1 ? kBorderOrange : severity == 2 ? kBorderRed : kBorderGrey;
  // A pen two pixels wide through the four corners around the client area.
  const int x0 = frame.x - 1, y0 = frame.y - 2, x1 = frame.x + frame.w + 2, y1 = frame.y + frame.h + 4;
  target.Fill({x0 - 1, y0 - 1, x1 - x0 + 2, 2}, colour);
  target.Fill({x0 - 1, y1 - 1, x1 - x0 + 2, 2}, colour);
  target.Fill({x0 - 1, y0 - 1, 2, y1 - y0 + 2}, colour);
  target.Fill({x1 - 1, y0 - 1, 2, y1 - y0 + 2}, colour);
}

void PreviewPanel::PaintFrameBorder(ui::Canvas& target, ui::Rect frame) const {
  std::lock_guard<std::mutex> lock(mutex_);
  Border(target, frame, severity_);
}

// mutex_ is held for the whole paint, so buffer, boxes and severity all come from one state.
void PreviewPanel::PaintPanel(ui::Canvas& target, ui::Rect frame) const {
  std::lock_guard<std::mutex> lock(mutex_);
  // The buffer's rows bottom-up: buffer row r is shown at row 499 - r.
  // Every pixel of the shown copy is rewritten: it is kept from paint to paint.
  ui::Canvas& shown = shown_;
  for (int r = 0; r < kPanelSize; ++r) shown.CopyFrom(buffer_, 0, r, 0, kPanelSize - 1 - r, kPanelSize, 1);
  if (boxCount_ > 0 && boxCount_ < kMaxPanelBoxes) {
    std::vector<int> xy(10);
    for (int i = 0; i < boxCount_; ++i) {
      const PanelBox& b = boxes_[size_t(i)];
      // Box y is flipped the same way as the rows, so the outlines stay on the frame they were
      // found in.
      for (int k = 0; k < 5; ++k) {
        xy[size_t(2 * k)] = b.x[size_t(k)];
        xy[size_t(2 * k + 1)] = kPanelSize - 1 - b.y[size_t(k)];
      }
      DrawPolyline(shown, xy, BoxColour(b.verdict), b.verdict == kVerdictBad ? 2 : 1);
    }
  }
  // The panel sits one pixel inside the frame, and Border draws around it.
  target.CopyFrom(shown, 0, 0, frame.x + 1, frame.y + 1, kPanelSize, kPanelSize);
  Border(target, frame, severity_);
}

bool PreviewPanel::Active() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return active_;
}
int PreviewPanel::Severity() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return severity_;
}
std::string PreviewPanel::Message() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return text_;
}
std::array<int, 4> PreviewPanel::Values() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return values_;
}
int PreviewPanel::Presence() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return presence_;
}
int PreviewPanel::BoxCount() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return boxCount_;
}
// An out-of-range index gives a default PanelBox.
PanelBox PreviewPanel::Box(int i) const {
  std::lock_guard<std::mutex> lock(mutex_);
  return i >= 0 && i < boxCount_ ? boxes_[size_t(i)] : PanelBox{};
}
int PreviewPanel::HoldCounter() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return hold_;
}
// The canvas is returned by value, as a copy taken under the lock.
ui::Canvas PreviewPanel::Buffer() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return buffer_;
}

}  // namespace tg::enrollment::dialog
