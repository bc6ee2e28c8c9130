// The dialog's layout and the pictures it paints into its canvas.
#include <algorithm>

#include "tg/enrollment/dialog/enrollment_dialog.hpp"

namespace tg::enrollment::dialog {
namespace {

DialogLayout MakeLayout() {
  DialogLayout l;
  l.width = 1090;
  l.height = 660;
  auto& c = l.controls;
  c[kIdPreview] = {570, 14, 502, 502};
  c[kIdStillImage] = {571, 15, kStillSize, kStillSize};
  for (int i = 0; i < 4; ++i) {
    const int x = 570 + 127 * i;
    c[kIdFingerNames[size_t(i)]] = {x, 522, 120, 18};
    c[kIdBars[size_t(i)]] = {x, 542, 120, 16};
    c[kIdNfiqLabels[size_t(i)]] = {x, 562, 50, 18};
    c[kIdScores[size_t(i)]] = {x + 50, 562, 70, 18};
  }
  // Four lines of the guidance in bold: its longest, the fingers of a slap
  // not found, takes four in English.
  c[kIdMessage] = {570, 586, 502, 60};
  c[kIdSequenceGroup] = {12, 400, 540, 66};
  c[kIdStart] = {24, 424, 96, 30};
  c[kIdNext] = {128, 424, 96, 30};
  c[kIdAcquire] = {232, 424, 96, 30};
  c[kIdStop] = {336, 424, 96, 30};
  c[kIdDelete] = {444, 424, 96, 30};
  c[kIdContrastGroup] = {12, 474, 300, 56};
  c[kIdContrastNormal] = {24, 498, 90, 22};
  c[kIdContrastAutomatic] = {114, 498, 100, 22};
  c[kIdContrastMaximum] = {216, 498, 90, 22};
  c[kIdSelectedGroup] = {12, 538, 540, 56};
  c[kIdStatusLine] = {20, 556, 524, 32};
  c[kIdEmptyLine] = {12, 598, 540, 14};
  c[kIdClose] = {340, 616, 100, 30};
  c[kIdCancel] = {452, 616, 100, 30};
  return l;
}

}  // namespace

const DialogLayout& EnrollmentDialogLayout() {
  static const DialogLayout layout = MakeLayout();
  return layout;
}

void PaintDialog(ui::Canvas& canvas, const DlgARQ& dialog, const HandMapPictures& pictures) {
  const DialogLayout& l = EnrollmentDialogLayout();
  canvas.Fill({0, 0, canvas.Width(), canvas.Height()}, kDialogFace);
  dialog.Map().DrawHandMap(canvas, dialog.MapState());
  const ui::Rect frame = l.Of(kIdPreview);
  if (dialog.Panel().Active()) {
    dialog.Panel().PaintPanel(canvas, frame);
  } else {
    dialog.Panel().PaintFrameBorder(canvas, frame);
    const ui::Rect still = l.Of(kIdStillImage);
    if (dialog.StillShown()) {
      if (dialog.StillImage().Width() > 0) {
        canvas.CopyFrom(dialog.StillImage(), 0, 0, still.x, still.y, still.w, still.h);
      } else {
        Bitmap_DrawWithOpacity(pictures.Get(kPicPlaceholder), canvas, still.x, still.y, 1.0f);
      }
    }
  }
  for (int c = 0; c < 4; ++c) {
    const int id = kIdBars[size_t(c)];
    if (!dialog.Control(id).visible) continue;
    dialog.ShownBar(c).Paint(canvas, l.Of(id).x, l.Of(id).y);
  }
}

}  // namespace tg::enrollment::dialog
