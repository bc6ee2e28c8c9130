// Whether the dialogs' texts fit their controls: the ink of every string a
// window draws, as the font puts it, with nothing clipped, against the
// rectangle of the control the text belongs to. Counting ink on the screen
// cannot see a cut: a wrapped line clipped at the top, the descenders of a
// last line, a word lost at the right edge still leave ink. Call on the
// thread that runs the toolkit, with the display open.
#pragma once

#include <string>
#include <vector>

#include "tg/ui/canvas.hpp"

class Fl_Widget;
class Fl_Window;

namespace tg::ui::testing {

// A string the toolkit drew (one line of a text, or a part of one), and the
// rectangle its glyphs cover, in the window's coordinates.
struct DrawnString {
  std::string text;
  Rect ink;
};

// What one widget of the window drew.
struct WidgetStrings {
  Fl_Widget* widget = nullptr;
  std::vector<DrawnString> strings;
};

// Draws each visible widget of the window off screen, in the window's
// coordinates, and records every string it draws with its ink, whatever
// clipping was in force.
std::vector<WidgetStrings> StringsOfWindow(Fl_Window& window);

// A text that a window paints itself (not the label of a widget of its own):
// its control's name for the report, the text, and the rectangle its ink
// must stay in.
struct TextArea {
  std::string name;
  std::string text;
  Rect area;
};

// The rectangle a widget's label or value may ink: the widget inside its
// frame; for a label that clips, what it clips to.
Rect InkAreaOf(const Fl_Widget& widget);

// What is wrong with the texts the window draws, one line each; empty when
// every text lies whole inside its control:
// - a widget with a label of its own (or an input with its value) keeps the
//   ink of all it draws inside its frame;
// - each string of a widget without a text of its own (a surface on which
//   the dialog paints its texts) lies inside one of `painted` whose text
//   holds it;
// - every text is drawn whole: the strings that belong to it, spaces left
//   out, spell it.
std::string TextsOutsideTheirControls(Fl_Window& window, const std::vector<TextArea>& painted = {});

}  // namespace tg::ui::testing
