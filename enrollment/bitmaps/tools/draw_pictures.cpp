// Draws the enrolment dialog's pictures (the hand map, its layers and
// markers, the still image's placeholder) and writes each as <id>.png into
// the folder given; the build embeds them into the library. Every picture is
// opaque on white: the dialog makes the bright parts see-through when it
// loads them.
#include <cmath>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "tg/enrollment/rgba_image.hpp"
#include "tg/ui/png_file.hpp"

namespace {

using tg::enrollment::Argb;
using tg::enrollment::RgbaImage;

constexpr Argb kWhite = 0xFFFFFFFF;
constexpr Argb kHandLine = 0xFFA8A8A8;
constexpr Argb kSkin = 0xFFE8CDB0;
constexpr Argb kShade = 0xFF9CC4EE;
constexpr Argb kOutline = 0xFF404040;
constexpr Argb kHighlight = 0xFFE03030;
constexpr Argb kDone = 0xFF00A000;
constexpr Argb kPending = 0xFF707070;

// The ellipse inside the rectangle, filled, or as a ring `thickness` wide.
void Ellipse(RgbaImage& img, double cx, double cy, double rx, double ry, Argb c, double thickness = 0) {
  for (int y = 0; y < img.Height(); ++y)
    for (int x = 0; x < img.Width(); ++x) {
      const double u = (x + 0.5 - cx) / rx, v = (y + 0.5 - cy) / ry, d = std::sqrt(u * u + v * v);
      const double inner = thickness > 0 ? 1.0 - thickness / std::min(rx, ry) : -1.0;
      if (d <= 1.0 && d >= inner) img.Set(x, y, c);
    }
}

RgbaImage Oval(int w, int h, Argb c, double thickness = 0) {
  RgbaImage img(w, h, kWhite);
  Ellipse(img, w / 2.0, h / 2.0, w / 2.0 - 1, h / 2.0 - 1, c, thickness);
  return img;
}

// Four finger outlines side by side, the outer ones lower, as a slap shows them.
RgbaImage FourFingers(bool left) {
  RgbaImage img(190, 170, kWhite);
  const double drop[4] = {30, 8, 0, 12};
  for (int k = 0; k < 4; ++k) {
    const double d = drop[left ? 3 - k : k];
    Ellipse(img, 26 + 46 * k, 70 + d, 21, 62, kOutline, 2);
  }
  return img;
}

// The hand picture: the ten fingers and two palms as light outlines, placed
// where the dialog's anchors put them (the picture starts at dialog pixel 12).
RgbaImage Hands() {
  RgbaImage img(500, 380, kWhite);
  const int anchors[12][2] = {{42, 109}, {86, 63},  {128, 41}, {171, 57},  {209, 158}, {277, 158},
                              {328, 56}, {371, 41}, {414, 62}, {458, 109}, {66, 227},  {346, 227}};
  for (int k = 0; k < 10; ++k) Ellipse(img, anchors[k][0] - 12 + 20, anchors[k][1] - 12 + 38, 20, 38, kHandLine, 2);
  for (int k = 10; k < 12; ++k) Ellipse(img, anchors[k][0] - 12 + 70, anchors[k][1] - 12 + 66, 70, 70, kHandLine, 2);
  return img;
}

RgbaImage Placeholder() {
  RgbaImage img(500, 500, kWhite);
  for (int r = 40; r <= 200; r += 16) Ellipse(img, 250, 260, r * 0.8, r, 0xFF303030, 3);
  return img;
}

bool Write(const std::string& folder, int id, const RgbaImage& img) {
  std::vector<uint8_t> png;
  if (!tg::ui::EncodePngRgba(img.data(), img.Width(), img.Height(), png)) return false;
  std::ofstream out(folder + "/" + std::to_string(id) + ".png", std::ios::binary);
  out.write(reinterpret_cast<const char*>(png.data()), std::streamsize(png.size()));
  return bool(out);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s <folder>\n", argv[0]);
    return 2;
  }
  const std::string folder = argv[1];
  struct Picture {
    int id;
    RgbaImage image;
  };
  std::vector<Picture> pictures = {
      {2016, Hands()},
      {2017, Oval(56, 92, kShade)},
      {2018, Oval(54, 94, kShade)},
      {2019, Oval(40, 76, kSkin)},
      {2028, Oval(40, 76, kSkin)},
      {2036, Oval(42, 78, kOutline, 2)},
      {2037, Oval(42, 78, kOutline, 2)},
      {2047, Oval(140, 140, kSkin)},
      {2057, Oval(142, 142, kOutline, 2)},
      {2055, FourFingers(false)},
      {2056, FourFingers(true)},
      {2051, Oval(14, 14, kPending, 2)},
      {2052, Oval(14, 14, kDone)},
      {2049, Oval(132, 132, kHighlight)},
      {2050, Oval(132, 132, kHighlight)},
      {2059, Placeholder()},
  };
  for (int id : {2022, 2023, 2024, 2025, 2026, 2027, 2032, 2033, 2034, 2035})
    pictures.push_back({id, Oval(32, 60, kHighlight)});
  for (const Picture& p : pictures)
    if (!Write(folder, p.id, p.image)) {
      std::fprintf(stderr, "cannot write picture %d into %s\n", p.id, folder.c_str());
      return 1;
    }
  return 0;
}
