// The grab dialog's template: its controls in dialog units as authored (in
// Italian; the dialog relabels them when it starts), their size in pixels,
// and the widening that gives the preview area the scanner frame's aspect.
#pragma once

#include <array>
#include <functional>
#include <string>

#include "tg/ui/canvas.hpp"

namespace tg::acquisition::dialog {

enum GrabControlId {
  kIdCancel = 2,
  kIdCapture = 1001,
  kIdPresenceBar = 1005,
  kIdQualityBar = 1006,
  kIdInstruction = 1008,
  kIdPreview = 1009,
  kIdLogo = 1010,
  kIdLatentValue = 1011,
  kIdStatusSquare = 1013,
  kIdPresenceLabel = 1015,
  kIdQualityLabel = 1016,
  kIdLatentLabel = 1018,
  kIdClean = 1019,
  kIdGroupBox = 1020,
};

enum class ControlKind { Button, DefaultButton, Text, Bitmap, ProgressBar, Frame, GroupBox };

struct ControlTemplate {
  int id;
  ControlKind kind;
  const char* text;  // as authored
  ui::Rect units;    // dialog units
  bool visible;
  bool enabled;
};

inline constexpr int kGrabControlCount = 14;
inline constexpr const char* kGrabDialogCaption = " Acquisizione Impronta";
inline constexpr int kGrabDialogWidthUnits = 237;
inline constexpr int kGrabDialogHeightUnits = 207;

const std::array<ControlTemplate, kGrabControlCount>& GrabDialog_Template();

// Dialog units to pixels for the dialog font: 6 x 13 pixel base units.
ui::Rect DialogUnitsToPixels(ui::Rect units);

struct GrabDialogLayout {
  int width = 0, height = 0;                           // client area, pixels
  std::array<ui::Rect, kGrabControlCount> controls{};  // in template order
  const ui::Rect& Of(int id) const;
};

// How many pixels the dialog grows (or shrinks, when negative) so that the
// preview area takes the frame's aspect at its height; 0 for a frame of no
// height.
int GrabDialog_Widening(int frameWidth, int frameHeight);

// The template in pixels, widened for the frame: the dialog, the preview
// area, the group box and the instruction grow; the controls right of the
// preview move right.
GrabDialogLayout GrabDialog_Layout(int frameWidth, int frameHeight);

// A text (UTF-8) as one line of at most width, as measure measures it: the
// text itself when it fits, else as much of it as fits followed by "…",
// cut after a whole word when that keeps at least half of the line, else
// between two characters.
using TextMeasure = std::function<int(const std::string&)>;
std::string GrabDialog_FitLine(const std::string& text, int width, const TextMeasure& measure);

}  // namespace tg::acquisition::dialog
