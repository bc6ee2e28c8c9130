#include "tg/ui/testing/text_ink.hpp"

#include <FL/Enumerations.H>
#include <FL/Fl.H>
#include <FL/Fl_Device.H>
#include <FL/Fl_Image_Surface.H>
#include <FL/Fl_Input_.H>
#include <FL/Fl_RGB_Image.H>
#include <FL/Fl_Widget.H>
#include <FL/Fl_Window.H>

#include <algorithm>
#include <cctype>
#include <memory>

namespace tg::ui::testing {
namespace {

// The display's own graphics driver, which also writes down every string it
// draws with the ink its font gives it. Clipping reaches the pixels only:
// each string is recorded whole.
class RecordingDriver final : public Fl_Xlib_Graphics_Driver {
 public:
  using Fl_Xlib_Graphics_Driver::draw;
  void draw(const char* str, int n, int x, int y) override {
    if (n > 0) {
      int dx = 0, dy = 0, w = 0, h = 0;
      text_extents(str, n, dx, dy, w, h);
      strings.push_back({std::string(str, size_t(n)), {x + dx, y + dy, w, h}});
    }
    Fl_Xlib_Graphics_Driver::draw(str, n, x, y);
  }
  std::vector<DrawnString> strings;
};

bool Inside(Rect inner, Rect outer) {
  return inner.x >= outer.x && inner.y >= outer.y && inner.x + inner.w <= outer.x + outer.w &&
         inner.y + inner.h <= outer.y + outer.h;
}

bool Overlaps(Rect a, Rect b) { return a.x < b.x + b.w && b.x < a.x + a.w && a.y < b.y + b.h && b.y < a.y + a.h; }

std::string WithoutSpaces(const std::string& text) {
  std::string out;
  for (const char c : text) {
    if (!std::isspace(static_cast<unsigned char>(c))) out += c;
  }
  return out;
}

std::string Trimmed(const std::string& text) {
  const size_t first = text.find_first_not_of(" \t\n");
  if (first == std::string::npos) return {};
  return text.substr(first, text.find_last_not_of(" \t\n") - first + 1);
}

// A text on one line of the report.
std::string Quoted(const std::string& text) {
  std::string out = "\"";
  for (const char c : text) out += c == '\n' ? std::string("\\n") : std::string(1, c);
  return out + "\"";
}

std::string Show(Rect r) {
  return "(" + std::to_string(r.x) + ", " + std::to_string(r.y) + ") " + std::to_string(r.w) + "x" +
         std::to_string(r.h);
}

// Which sides of area the ink crosses, and by how many pixels.
std::string Crossings(Rect ink, Rect area) {
  std::string out;
  const auto side = [&out](const char* name, int by) {
    if (by > 0) out += std::string(out.empty() ? "" : ", ") + name + " by " + std::to_string(by);
  };
  side("left", area.x - ink.x);
  side("top", area.y - ink.y);
  side("right", ink.x + ink.w - (area.x + area.w));
  side("bottom", ink.y + ink.h - (area.y + area.h));
  return out.empty() ? "lies outside" : "crosses its " + out;
}

// The text a widget draws of its own: its label, and an input's value.
std::string OwnText(Fl_Widget& widget) {
  std::string text = widget.label() ? widget.label() : "";
  if (const auto* input = dynamic_cast<const Fl_Input_*>(&widget)) text += input->value() ? input->value() : "";
  return text;
}

// A text and what was drawn of it.
struct Drawn {
  std::string name, text;
  Rect area;
  std::string spelt;  // the strings that belong to it, in the order drawn
};

}  // namespace

std::vector<WidgetStrings> StringsOfWindow(Fl_Window& window) {
  std::vector<WidgetStrings> out;
  Fl_Image_Surface surface(window.w(), window.h());
  RecordingDriver recorder;
  Fl_Graphics_Driver* own = surface.driver();
  surface.driver(&recorder);
  surface.set_current();
  for (int i = 0; i < window.children(); ++i) {
    Fl_Widget* widget = window.child(i);
    if (!widget->visible() || widget->as_window()) continue;
    recorder.strings.clear();
    const uchar damage = widget->damage();
    widget->clear_damage(FL_DAMAGE_ALL);
    widget->draw();
    widget->clear_damage(damage);
    out.push_back({widget, recorder.strings});
  }
  std::unique_ptr<Fl_RGB_Image> picture(surface.image());  // ends the drawing
  Fl_Display_Device::display_device()->set_current();
  surface.driver(own);
  return out;
}

Rect InkAreaOf(const Fl_Widget& widget) {
  const Fl_Boxtype box = widget.box();
  Rect r{widget.x() + Fl::box_dx(box), widget.y() + Fl::box_dy(box), widget.w() - Fl::box_dw(box),
         widget.h() - Fl::box_dh(box)};
  // A label set against the left or right edge is drawn 3 pixels in from
  // both sides, and clipped there when it clips.
  const Fl_Align align = widget.align();
  if (!dynamic_cast<const Fl_Input_*>(&widget) && (align & FL_ALIGN_CLIP) && r.w > 11 &&
      (align & (FL_ALIGN_LEFT | FL_ALIGN_RIGHT))) {
    r.x += 3;
    r.w -= 6;
  }
  return r;
}

std::string TextsOutsideTheirControls(Fl_Window& window, const std::vector<TextArea>& painted) {
  std::string wrong;
  std::vector<Drawn> texts;
  for (const TextArea& a : painted) texts.push_back({a.name, a.text, a.area, {}});
  for (const WidgetStrings& w : StringsOfWindow(window)) {
    const std::string own = OwnText(*w.widget);
    if (!own.empty()) {
      // The widget's own text: all it draws belongs to it.
      Drawn d{Quoted(own), own, InkAreaOf(*w.widget), {}};
      for (const DrawnString& s : w.strings) {
        d.spelt += s.text;
        if (!Inside(s.ink, d.area)) {
          wrong += d.name + ": " + Quoted(s.text) + " at " + Show(s.ink) + " " + Crossings(s.ink, d.area) +
                   " of its control " + Show(d.area) + "\n";
        }
      }
      texts.push_back(d);
      continue;
    }
    // A surface: each string belongs to a painted text that holds it and
    // that it touches (one it lies in, when there is one).
    const size_t paintedCount = painted.size();
    for (const DrawnString& s : w.strings) {
      const std::string line = Trimmed(s.text);
      if (line.empty()) continue;
      Drawn* owner = nullptr;
      bool holds = false;
      for (size_t i = 0; i < paintedCount; ++i) {
        Drawn& t = texts[i];
        if (t.text.find(line) == std::string::npos) continue;
        holds = true;
        if (Inside(s.ink, t.area)) {
          owner = &t;
          break;
        }
        if (!owner && Overlaps(s.ink, t.area)) owner = &t;
      }
      if (!owner) {
        wrong += Quoted(s.text) + " at " + Show(s.ink) +
                 (holds ? " lies outside the control of its text\n" : " is drawn for no text of the dialog\n");
        continue;
      }
      owner->spelt += s.text;
      if (!Inside(s.ink, owner->area)) {
        wrong += owner->name + ": " + Quoted(s.text) + " at " + Show(s.ink) + " " + Crossings(s.ink, owner->area) +
                 " of its control " + Show(owner->area) + "\n";
      }
    }
  }
  // Each text drawn whole, whatever clipped it: a line the toolkit leaves
  // out is as lost as one it cuts.
  for (const Drawn& t : texts) {
    if (WithoutSpaces(t.spelt) != WithoutSpaces(t.text)) {
      wrong += t.name + ": drawn as " + Quoted(t.spelt) + ", not whole\n";
    }
  }
  return wrong;
}

}  // namespace tg::ui::testing
