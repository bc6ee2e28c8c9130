/*
 * Turns the authored template into pixel rectangles and fits a text to one line. Units become
 * pixels at a 6 x 13 base: x and w times 6/4, y and h times 13/8, rounded down. GrabDialog_Layout
 * then takes one delta from GrabDialog_Widening. It adds the delta to the width of the preview,
 * group box and instruction, to the x of every other control, and to the dialog's width.
 */
#include "tg/acquisition/dialog/grab_dialog_layout.hpp"

#include <algorithm>
#include <cstdint>

namespace tg::acquisition::dialog {
namespace {

using K = ControlKind;

// The texts are a line of the dialog's own font high, 10 units rather than
// the 8 of the template's font, each kept clear of the bar below it; the
// latent label reaches 7 units further left and the instruction 8, for
// their longest texts.
constexpr std::array<ControlTemplate, kGrabControlCount> kTemplate{{
    {kIdCapture, K::Button, "Cattura", {153, 126, 39, 14}, true, true},
    {kIdCancel, K::DefaultButton, "Annulla", {153, 144, 73, 14}, true, true},
    {kIdInstruction, K::Text, "", {12, 186, 202, 10}, true, true},
    {kIdQualityLabel, K::Text, "Qualit\u00e0:", {153, 60, 50, 10}, true, true},
    {kIdStatusSquare, K::Text, "", {197, 126, 30, 15}, true, true},
    {kIdLogo, K::Bitmap, "", {154, 7, 73, 23}, true, true},
    {kIdPresenceLabel, K::Text, "Presenza:", {153, 35, 54, 10}, true, true},
    {kIdPresenceBar, K::ProgressBar, "Progress1", {154, 45, 73, 11}, true, true},
    {kIdQualityBar, K::ProgressBar, "Progress1", {154, 70, 73, 11}, true, true},
    {kIdPreview, K::Frame, "", {8, 7, 137, 166}, true, true},
    {kIdLatentLabel, K::Text, "Latente:", {165, 93, 36, 10}, false, true},
    {kIdLatentValue, K::Text, "", {201, 92, 26, 11}, false, true},
    {kIdClean, K::Button, "Pulisci", {154, 162, 73, 14}, false, false},
    {kIdGroupBox, K::GroupBox, "Acquisizione richiesta da:", {7, 177, 219, 24}, true, true},
}};

constexpr int kBaseUnitX = 6, kBaseUnitY = 13;

// Unknown ids fall back to index 0, the Capture control's slot.
int IndexOf(int id) {
  for (int i = 0; i < kGrabControlCount; ++i) {
    if (kTemplate[size_t(i)].id == id) return i;
  }
  return 0;
}

// These three start at the dialog's left edge, so they stretch; every other control lies right of
// the preview and only shifts.
bool Widens(int id) { return id == kIdPreview || id == kIdGroupBox || id == kIdInstruction; }

constexpr const char* kEllipsis = "\u2026";

// UTF-8 bytes of the form 10xxxxxx continue a character, so a cut just before one would split it.
bool ContinuationByte(char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; }

// The first n bytes of text and the ellipsis, spaces before it left out.
std::string Cut(const std::string& text, size_t n) {
  while (n > 0 && text[n - 1] == ' ') --n;
  return text.substr(0, n) + kEllipsis;
}

}  // namespace

const std::array<ControlTemplate, kGrabControlCount>& GrabDialog_Template() { return kTemplate; }

ui::Rect DialogUnitsToPixels(ui::Rect u) {
  return {u.x * kBaseUnitX / 4, u.y * kBaseUnitY / 8, u.w * kBaseUnitX / 4, u.h * kBaseUnitY / 8};
}

const ui::Rect& GrabDialogLayout::Of(int id) const { return controls[size_t(IndexOf(id))]; }

int GrabDialog_Widening(int frameWidth, int frameHeight) {
  if (frameHeight <= 0 || frameWidth <= 0) return 0;
  const ui::Rect area = DialogUnitsToPixels(kTemplate[size_t(IndexOf(kIdPreview))].units);
  // Example: the preview area is 205 x 269 pixels, and a 400 x 500 frame gives 400 * 269 / 500 =
  // 215, so the dialog widens by 10. The product is taken in 64 bits so that large frames cannot
  // overflow it.
  return int(int64_t(frameWidth) * area.h / frameHeight) - area.w;
}

GrabDialogLayout GrabDialog_Layout(int frameWidth, int frameHeight) {
  const int delta = GrabDialog_Widening(frameWidth, frameHeight);
  GrabDialogLayout layout;
  const ui::Rect dialog = DialogUnitsToPixels({0, 0, kGrabDialogWidthUnits, kGrabDialogHeightUnits});
  // The 237 x 207 unit template is 355 x 336 pixels before the delta.
  layout.width = dialog.w + delta;
  layout.height = dialog.h;
  for (int i = 0; i < kGrabControlCount; ++i) {
    const ControlTemplate& c = kTemplate[size_t(i)];
    ui::Rect r = DialogUnitsToPixels(c.units);
    if (Widens(c.id)) {
      r.w += delta;
    } else {
      r.x += delta;
    }
    layout.controls[size_t(i)] = r;
  }
  return layout;
}

std::string GrabDialog_FitLine(const std::string& text, int width, const TextMeasure& measure) {
  if (measure(text) <= width) return text;
  // The longest start, whole characters, that fits with the ellipsis.
  size_t fits = 0;
  // Each candidate end is a character boundary. The scan stops at the first one that does not fit,
  // and fits stays 0 when not even one character fits, which leaves the ellipsis alone.
  for (size_t end = 1; end < text.size(); ++end) {
    if (ContinuationByte(text[end])) continue;
    if (measure(Cut(text, end)) > width) break;
    fits = end;
  }
  const size_t space = text.rfind(' ', fits);
  // A word cut is tried only when the character cut falls inside a word. It ends at the last space
  // at or before that cut, and it is kept when it fills at least half the line, e.g. 50 or more
  // pixels of a 100-pixel width.
  if (space != std::string::npos && space > 0 && fits < text.size() && text[fits] != ' ') {
    const std::string words = Cut(text, space);
    if (2 * measure(words) >= width) return words;
  }
  return Cut(text, fits);
}

}  // namespace tg::acquisition::dialog
