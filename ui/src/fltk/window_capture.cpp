#include "tg/ui/fltk/window_capture.hpp"

#include <FL/Fl_Image_Surface.H>
#include <FL/Fl_RGB_Image.H>
#include <FL/Fl_Window.H>
#include <FL/fl_draw.H>

#include <algorithm>
#include <cstdint>
#include <memory>

namespace tg::ui::fltk {

Canvas CaptureWindow(Fl_Window& window, Fl_Color background) {
  Fl_Image_Surface surface(window.w(), window.h());
  surface.set_current();
  fl_color(background);
  fl_rectf(0, 0, window.w(), window.h());
  surface.draw(&window);
  std::unique_ptr<Fl_RGB_Image> image(surface.image());
  Fl_Display_Device::display_device()->set_current();
  Canvas canvas(window.w(), window.h());
  if (!image || image->d() < 3) return canvas;
  const int depth = image->d();
  const int stride = image->ld() ? image->ld() : image->w() * depth;
  const auto* pixels = static_cast<const uint8_t*>(static_cast<const void*>(image->data()[0]));
  for (int y = 0; y < std::min(image->h(), canvas.Height()); ++y) {
    for (int x = 0; x < std::min(image->w(), canvas.Width()); ++x) {
      const uint8_t* p = pixels + size_t(y) * size_t(stride) + size_t(x) * size_t(depth);
      canvas.Set(x, y, {p[0], p[1], p[2]});
    }
  }
  return canvas;
}

}  // namespace tg::ui::fltk
