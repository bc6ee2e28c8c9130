#include "tg/enrollment/dialog/hand_map.hpp"

#include <algorithm>
#include <cmath>
#include <map>

#include "tg/enrollment/positions.hpp"

namespace tg::enrollment::dialog {
namespace {

constexpr std::array<Point, 15> kAnchors = {{{42, 109},
                                             {86, 63},
                                             {128, 41},
                                             {171, 57},
                                             {209, 158},
                                             {277, 158},
                                             {328, 56},
                                             {371, 41},
                                             {414, 62},
                                             {458, 109},
                                             {66, 227},
                                             {346, 227},
                                             {204, 150},
                                             {27, 31},
                                             {316, 31}}};

const LayerSet kFingersSet{kPicFingerBase, {0, 0}, kPicFingerShade, {-8, -8}, kPicFingerOutline, {-1, -1}, {3, 52}};
const LayerSet kThumbsSet{kPicThumbBase, {0, 0}, kPicThumbShade, {-7, -9}, kPicThumbOutline, {0, -1}, {9, 51}};
const LayerSet kPalmsSet{kPicPalmBase, {0, -4}, 0, {}, kPicPalmOutline, {-1, -5}, {48, 100}};
const LayerSet kLeftFourSet{0, {}, 0, {}, kPicLeftFourOutline, {0, -1}, {12, 3}};
const LayerSet kRightFourSet{0, {}, 0, {}, kPicRightFourOutline, {0, 0}, {152, 4}};
const LayerSet kBothThumbsSet{0, {}, 0, {}, kPicPalmOutline, {0, 0}, {49, 106}};

struct Highlight {
  int id;
  Point offset;
};
constexpr std::array<Highlight, 12> kHighlights = {{{2025, {4, 8}},
                                                    {2033, {4, 8}},
                                                    {2023, {3, 7}},
                                                    {2035, {2, 5}},
                                                    {2027, {4, 11}},
                                                    {2026, {4, 11}},
                                                    {2034, {8, 5}},
                                                    {2022, {4, 7}},
                                                    {2032, {3, 10}},
                                                    {2024, {4, 8}},
                                                    {2050, {4, 0}},
                                                    {2049, {4, 0}}}};

// ---- the drawn pictures ----------------------------------------------------

struct Rgba {
  uint8_t r, g, b, a;
};

Picture Blank(int w, int h) {
  Picture p;
  p.width = w;
  p.height = h;
  p.rgba.assign(size_t(w) * size_t(h) * 4, 0);
  return p;
}

void Put(Picture& p, int x, int y, Rgba c) {
  if (x < 0 || y < 0 || x >= p.width || y >= p.height) return;
  uint8_t* d = &p.rgba[(size_t(y) * size_t(p.width) + size_t(x)) * 4];
  d[0] = c.r;
  d[1] = c.g;
  d[2] = c.b;
  d[3] = c.a;
}

// An ellipse centred at (cx, cy) with half-axes rx, ry: filled, or a ring of
// the given thickness.
void Ellipse(Picture& p, double cx, double cy, double rx, double ry, Rgba c, double ring = 0.0) {
  for (int y = 0; y < p.height; ++y) {
    for (int x = 0; x < p.width; ++x) {
      const double dx = (x + 0.5 - cx) / rx, dy = (y + 0.5 - cy) / ry;
      const double d = std::sqrt(dx * dx + dy * dy);
      if (d > 1.0) continue;
      if (ring > 0.0 && d < 1.0 - ring / std::min(rx, ry)) continue;
      Put(p, x, y, c);
    }
  }
}

Picture EllipsePicture(int w, int h, Rgba c, double ring = 0.0) {
  Picture p = Blank(w, h);
  Ellipse(p, w / 2.0, h / 2.0, w / 2.0, h / 2.0, c, ring);
  return p;
}

constexpr Rgba kSkin{236, 206, 180, 255};
constexpr Rgba kSkinEdge{160, 120, 96, 255};
constexpr Rgba kBase{250, 180, 90, 255};
constexpr Rgba kShade{40, 90, 220, 255};
constexpr Rgba kOutline{0, 70, 160, 255};
constexpr Rgba kHighlight{255, 255, 255, 200};
constexpr Rgba kMarker{0, 150, 60, 255};

class DrawnPictures final : public HandMapPictures {
 public:
  DrawnPictures() {
    // A finger: its hit area is the ellipse around anchor + (20, 38).
    pictures_[kPicFingerBase] = EllipsePicture(40, 76, kBase);
    pictures_[kPicThumbBase] = EllipsePicture(40, 76, kBase);
    pictures_[kPicFingerShade] = EllipsePicture(56, 92, kShade);
    pictures_[kPicThumbShade] = EllipsePicture(54, 94, kShade);
    pictures_[kPicFingerOutline] = EllipsePicture(42, 78, kOutline, 2.0);
    pictures_[kPicThumbOutline] = EllipsePicture(40, 78, kOutline, 2.0);
    pictures_[kPicPalmBase] = EllipsePicture(140, 148, kBase);
    pictures_[kPicPalmOutline] = EllipsePicture(142, 146, kOutline, 2.0);
    pictures_[kPicLeftFourOutline] = EllipsePicture(240, 182, kOutline, 3.0);
    pictures_[kPicRightFourOutline] = EllipsePicture(240, 182, kOutline, 3.0);
    pictures_[kPicMarkerFilled] = EllipsePicture(12, 12, kMarker);
    pictures_[kPicMarkerEmpty] = EllipsePicture(12, 12, kMarker, 2.0);
    for (const Highlight& h : kHighlights) pictures_[h.id] = EllipsePicture(24, 40, kHighlight);
    pictures_[kPicHand] = HandPicture();
    pictures_[kPicPlaceholder] = Placeholder();
  }
  const Picture& Get(int id) const override {
    const auto it = pictures_.find(id);
    return it == pictures_.end() ? empty_ : it->second;
  }

 private:
  // Two hands seen from the palm side, the palms below them.
  static Picture HandPicture() {
    Picture p = Blank(540, 380);
    for (int y = 0; y < p.height; ++y) {
      for (int x = 0; x < p.width; ++x) Put(p, x, y, {255, 255, 255, 255});
    }
    const auto anchor = [](int k) { return kAnchors[size_t(k)]; };
    for (int palm : {kLeftPalm, kRightPalm}) {
      const Point a = anchor(palm);
      Ellipse(p, a.x - kHandMapOrigin + 71, a.y - kHandMapOrigin + 68, 72, 74, kSkinEdge);
      Ellipse(p, a.x - kHandMapOrigin + 71, a.y - kHandMapOrigin + 68, 69, 71, kSkin);
    }
    for (int k = 0; k < kFingerCount; ++k) {
      const Point a = anchor(k);
      Ellipse(p, a.x - kHandMapOrigin + 20, a.y - kHandMapOrigin + 38, 21, 39, kSkinEdge);
      Ellipse(p, a.x - kHandMapOrigin + 20, a.y - kHandMapOrigin + 38, 19, 37, kSkin);
    }
    return p;
  }
  static Picture Placeholder() {
    Picture p = Blank(500, 500);
    for (int y = 0; y < p.height; ++y) {
      for (int x = 0; x < p.width; ++x) Put(p, x, y, {230, 230, 230, 255});
    }
    for (int r = 0; r < 8; ++r) Ellipse(p, 250, 250, 60 + 20 * r, 90 + 20 * r, {190, 190, 190, 255}, 3.0);
    return p;
  }

  std::map<int, Picture> pictures_;
  Picture empty_;
};

}  // namespace

std::unique_ptr<HandMapPictures> MakeDrawnHandMapPictures() { return std::make_unique<DrawnPictures>(); }

const std::array<Point, 15>& HandMapAnchors() { return kAnchors; }

PositionGroup PositionGroups(int position) {
  switch (position) {
    case kBothThumbs:
      return {{kLeftThumb, kRightThumb}, &kThumbsSet, &kBothThumbsSet};
    case kLeftFour:
      return {{kLeftIndex, kLeftMiddle, kLeftRing, kLeftLittle}, &kFingersSet, &kLeftFourSet};
    case kRightFour:
      return {{kRightIndex, kRightMiddle, kRightRing, kRightLittle}, &kFingersSet, &kRightFourSet};
    case kLeftThumb:
    case kRightThumb:
      return {{position}, &kThumbsSet, nullptr};
    case kLeftPalm:
    case kRightPalm:
      return {{position}, &kPalmsSet, nullptr};
    default:
      if (position >= 0 && position < kFingerCount) return {{position}, &kFingersSet, nullptr};
      return {};
  }
}

int HighlightPicture(int position, Point* offset) {
  if (position < 0 || position >= int(kHighlights.size())) return 0;
  if (offset) *offset = kHighlights[size_t(position)].offset;
  return kHighlights[size_t(position)].id;
}

ui::Rect HandMap::PictureRect() const {
  const Picture& hand = pictures_.Get(kPicHand);
  return {kHandMapOrigin, kHandMapOrigin, hand.width, hand.height};
}

bool HandMap::Inside(int x, int y) const {
  const ui::Rect r = PictureRect();
  return x > r.x && x < r.x + r.w && y > r.y && y < r.y + r.h;
}

int HandMap::HitTest(int x, int y) const {
  int hit = -1;
  if (!slapsOnly_) {
    int best = 1600;
    for (int k = 0; k < kFingerCount; ++k) {
      const int dy = y - kAnchors[size_t(k)].y - 38;
      const int dx = int((x - kAnchors[size_t(k)].x - 20) * 1.4);
      const int d = dy * dy + dx * dx;
      if (d < best) {
        best = d;
        hit = k;
      }
    }
    if (hit >= 0) return hit;
  }
  for (int k = kLeftPalm; k <= kRightFour; ++k) {
    const int s = k == kLeftFour || k == kRightFour ? 1 : 0;
    const int dy = y - kAnchors[size_t(k)].y - 10 * s - 70;
    const int dx = int((x - kAnchors[size_t(k)].x - 25 * s - 70) * (s ? 0.7 : 1.0));
    if (dy * dy + dx * dx < (s ? 7600 : 4900)) hit = k;
  }
  return hit;
}

ui::Rect HandMap::PositionRect(int position) const {
  int x0 = PictureRect().x, y0 = PictureRect().y;
  int x1 = x0 + PictureRect().w, y1 = y0 + PictureRect().h;
  const auto add = [&](int id, Point anchor, Point offset) {
    const Picture& p = pictures_.Get(id);
    if (id == 0 || p.empty()) return;
    x0 = std::min(x0, anchor.x + offset.x);
    y0 = std::min(y0, anchor.y + offset.y);
    x1 = std::max(x1, anchor.x + offset.x + p.width);
    y1 = std::max(y1, anchor.y + offset.y + p.height);
  };
  const PositionGroup g = PositionGroups(position);
  for (int f : g.fingers) {
    const Point a = kAnchors[size_t(f)];
    add(g.fingerSet->base, a, g.fingerSet->baseOffset);
    add(g.fingerSet->shade, a, g.fingerSet->shadeOffset);
    add(g.fingerSet->outline, a, g.fingerSet->outlineOffset);
    Point offset;
    const int highlight = HighlightPicture(f, &offset);
    add(highlight, a, offset);
  }
  if (g.groupSet) add(g.groupSet->outline, kAnchors[size_t(position)], g.groupSet->outlineOffset);
  return {x0, y0, x1 - x0, y1 - y0};
}

void HandMap::Layer(ui::Canvas& canvas, int id, Point anchor, Point offset, double opacity) const {
  if (id == 0) return;
  DrawPicture(canvas, pictures_.Get(id), anchor.x + offset.x, anchor.y + offset.y, opacity);
}

void HandMap::DrawHandMap(ui::Canvas& canvas, const HandMapState& state) const {
  const auto enabled = [&](int p) { return state.enabled && state.enabled(p); };
  const auto hasImage = [&](int p) { return state.hasImage && state.hasImage(p); };
  DrawPicture(canvas, pictures_.Get(kPicHand), kHandMapOrigin, kHandMapOrigin, 1.0);
  for (int p : {kLeftPalm, kRightPalm, kBothThumbs, kLeftFour, kRightFour}) {
    if (!enabled(p)) continue;
    const PositionGroup g = PositionGroups(p);
    const LayerSet* set = g.groupSet ? g.groupSet : g.fingerSet;
    Layer(canvas, set->outline, kAnchors[size_t(p)], set->outlineOffset, 0.3);
  }
  if (state.hovered >= 0) {
    const PositionGroup g = PositionGroups(state.hovered);
    for (int f : g.fingers) {
      Layer(canvas, g.fingerSet->base, kAnchors[size_t(f)], g.fingerSet->baseOffset, 0.4);
      Layer(canvas, g.fingerSet->outline, kAnchors[size_t(f)], g.fingerSet->outlineOffset, 1.0);
    }
  }
  if (state.current >= 0) {
    const PositionGroup g = PositionGroups(state.current);
    for (int f : g.fingers) {
      const Point a = kAnchors[size_t(f)];
      Layer(canvas, g.fingerSet->base, a, g.fingerSet->baseOffset, 1.0);
      Layer(canvas, g.fingerSet->shade, a, g.fingerSet->shadeOffset, 0.4);
      Point offset;
      const int highlight = HighlightPicture(f, &offset);
      Layer(canvas, highlight, a, offset, 1.0);
      Layer(canvas, g.fingerSet->outline, a, g.fingerSet->outlineOffset, 1.0);
    }
  }
  for (int p = enabled(kLeftPalm) ? int(kLeftPalm) : int(kBothThumbs); p <= kRightFour; ++p) {
    const PositionGroup g = PositionGroups(p);
    for (int f : g.fingers) {
      Layer(canvas, hasImage(f) ? kPicMarkerFilled : kPicMarkerEmpty, kAnchors[size_t(f)], g.fingerSet->markerOffset,
            1.0);
    }
    if (g.groupSet && enabled(p)) {
      Layer(canvas, hasImage(p) ? kPicMarkerFilled : kPicMarkerEmpty, kAnchors[size_t(p)], g.groupSet->markerOffset,
            1.0);
    }
  }
}

}  // namespace tg::enrollment::dialog
