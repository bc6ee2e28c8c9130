/*
 * Draws and hit-tests the enrolment hand map: a hand picture at kHandMapOrigin, with per-finger
 * and group layers placed at fixed anchor points. ResourcePictures loads every picture once, makes
 * bright parts transparent as TransparencyOf says, and serves them by id through Get.
 * PositionGroups turns a position into its fingers, the LayerSet used for each finger and, for the
 * group positions, a second LayerSet. PositionRect, DrawHandMap and HighlightPicture all build on
 * that result and on kAnchors. HitTest maps a point back to a position from the same anchors.
 */
#include "tg/enrollment/dialog/hand_map.hpp"

#include <algorithm>
#include <map>

#include "tg/enrollment/picture_resources.hpp"
#include "tg/enrollment/positions.hpp"

namespace tg::enrollment::dialog {
namespace {

// Each position's layers are placed from its point here, indexed by the position value. Single
// fingers and the palm, thumb-pair and slap positions all index it directly, so the order must
// follow the position numbering.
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

// A picture id of 0 marks a layer the set does not have. Layer and PositionRect skip it, so the
// group sets below carry only an outline and offsets.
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
// Each entry is a highlight picture and its offset from a finger's anchor. HighlightPicture
// indexes it by finger position.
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

// Which pictures lose their bright parts, above which luminance and with
// which weights of red, green and blue.
struct Transparency {
  int threshold, wr, wg, wb;
};
// Highlight ids are found by scanning kHighlights, and they ignore red when weighing brightness. A
// threshold of 256 makes the constructor skip the transparency pass, so the hand picture keeps all
// its pixels.
Transparency TransparencyOf(int id) {
  switch (id) {
    case kPicFingerBase:
    case kPicThumbBase:
    case kPicPalmBase:
      return {250, 1, 1, 1};
    case kPicFingerShade:
    case kPicThumbShade:
      return {245, 1, 1, 1};
    case kPicMarkerFilled:
      return {180, 1, 0, 1};
    case kPicMarkerEmpty:
      return {180, 1, 1, 1};
    case kPicPlaceholder:
      return {90, 1, 1, 1};
    case kPicHand:
      return {256, 1, 1, 1};
    default:
      break;
  }
  for (const Highlight& h : kHighlights) {
    if (h.id == id) return {200, 0, 1, 1};
  }
  // The outlines: only their lines are drawn.
  return {250, 1, 1, 1};
}

// All pictures are loaded and processed once, in the constructor, so later Get calls do no
// loading.
class ResourcePictures final : public HandMapPictures {
 public:
  ResourcePictures() {
    std::vector<int> ids = {kPicHand,        kPicFingerShade,   kPicThumbShade,       kPicFingerBase,
                            kPicThumbBase,   kPicFingerOutline, kPicThumbOutline,     kPicPalmBase,
                            kPicMarkerEmpty, kPicMarkerFilled,  kPicRightFourOutline, kPicLeftFourOutline,
                            kPicPalmOutline, kPicPlaceholder};
    // Highlight pictures are loaded too, so the ids HighlightPicture returns resolve through Get.
    for (const Highlight& h : kHighlights) ids.push_back(h.id);
    for (int id : ids) {
      RgbaImage image;
      // A picture that cannot be had stays empty and draws nothing.
      if (Bitmap_LoadResource(id, image) != 0) continue;
      // Transparency is applied before the image is stored, so Get always returns the processed
      // picture.
      const Transparency t = TransparencyOf(id);
      if (t.threshold < 256) Bitmap_MakeBrightTransparent(image, t.threshold, t.wr, t.wg, t.wb);
      pictures_[id] = std::move(image);
    }
  }
  // An id that failed to load or was never listed gets the shared empty image, which callers test
  // with empty() or draw as nothing. The reference lives as long as this object.
  const RgbaImage& Get(int id) const override {
    const auto it = pictures_.find(id);
    return it == pictures_.end() ? empty_ : it->second;
  }

 private:
  std::map<int, RgbaImage> pictures_;
  RgbaImage empty_;
};

}  // namespace

std::unique_ptr<HandMapPictures> MakeHandMapPictures() { return std::make_unique<ResourcePictures>(); }

const std::array<Point, 15>& HandMapAnchors() { return kAnchors; }

// An unknown position gives an empty group with null sets. PositionRect and the hover and current
// passes of DrawHandMap then loop over no fingers.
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
      // A single thumb or palm is its own only finger and has no group layer.
      return {{position}, &kThumbsSet, nullptr};
    case kLeftPalm:
    case kRightPalm:
      return {{position}, &kPalmsSet, nullptr};
    default:
      // Other values in [0, kFingerCount) are single fingers. Anything else, negatives included,
      // gets the empty group.
      if (position >= 0 && position < kFingerCount) return {{position}, &kFingersSet, nullptr};
      return {};
  }
}

// The index is the finger position. An out-of-range position gives id 0, which Layer and
// PositionRect treat as no picture, and leaves *offset untouched.
int HighlightPicture(int position, Point* offset) {
  if (position < 0 || position >= int(kHighlights.size())) return 0;
  if (offset) *offset = kHighlights[size_t(position)].offset;
  return kHighlights[size_t(position)].id;
}

ui::Rect HandMap::PictureRect() const {
  const RgbaImage& hand = pictures_.Get(kPicHand);
  return {kHandMapOrigin, kHandMapOrigin, hand.Width(), hand.Height()};
}

// The strict comparisons leave the rectangle's edge pixels outside.
bool HandMap::Inside(int x, int y) const {
  const ui::Rect r = PictureRect();
  return x > r.x && x < r.x + r.w && y > r.y && y < r.y + r.h;
}

// Fingers are tried first: the nearest finger centre (its anchor shifted by 20, 38) wins if its
// squared distance, with x stretched by 1.4, is under 1600. For example, a point 10 right of and
// 38 below an anchor gives dx = 14, dy = 0 and d = 196. With slapsOnly_ set, or no finger close
// enough, the group positions are tried.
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
  // Each position gets an ellipse around its anchor plus (70, 70). For the four-finger slaps it
  // moves 25 right and 10 down, x shrinks by 0.7, and the squared radius is 7600 instead of 4900.
  // Every position is tested, so when ellipses overlap the last match wins.
  for (int k = kLeftPalm; k <= kRightFour; ++k) {
    const int s = k == kLeftFour || k == kRightFour ? 1 : 0;
    const int dy = y - kAnchors[size_t(k)].y - 10 * s - 70;
    const int dx = int((x - kAnchors[size_t(k)].x - 25 * s - 70) * (s ? 0.7 : 1.0));
    if (dy * dy + dx * dx < (s ? 7600 : 4900)) hit = k;
  }
  return hit;
}

// The rectangle starts as the whole picture and grows to cover every layer the position can draw.
// That means each finger's base, shade, outline and highlight, plus the group outline at the
// position's own anchor. Absent or unloaded pictures add nothing, so the result always contains
// the hand picture's rectangle.
ui::Rect HandMap::PositionRect(int position) const {
  int x0 = PictureRect().x, y0 = PictureRect().y;
  int x1 = x0 + PictureRect().w, y1 = y0 + PictureRect().h;
  const auto add = [&](int id, Point anchor, Point offset) {
    const RgbaImage& p = pictures_.Get(id);
    if (id == 0 || p.empty()) return;
    x0 = std::min(x0, anchor.x + offset.x);
    y0 = std::min(y0, anchor.y + offset.y);
    x1 = std::max(x1, anchor.x + offset.x + p.Width());
    y1 = std::max(y1, anchor.y + offset.y + p.Height());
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

// Id 0 returns early, so absent layers in a LayerSet draw nothing.
void HandMap::Layer(ui::Canvas& canvas, int id, Point anchor, Point offset, double opacity) const {
  if (id == 0) return;
  Bitmap_DrawWithOpacity(pictures_.Get(id), canvas, anchor.x + offset.x, anchor.y + offset.y, float(opacity));
}

// The paint order decides what covers what. First the hand, then faint (0.3) outlines of enabled
// palm and group positions, then the hovered position's base at 0.4 with its outline. Next come
// the current position's full layers with highlight, and markers go on top.
void HandMap::DrawHandMap(ui::Canvas& canvas, const HandMapState& state) const {
  // A missing callback counts as false. An unset enabled hides every faint outline and group
  // marker, and an unset hasImage shows every marker empty.
  const auto enabled = [&](int p) { return state.enabled && state.enabled(p); };
  const auto hasImage = [&](int p) { return state.hasImage && state.hasImage(p); };
  Bitmap_DrawWithOpacity(pictures_.Get(kPicHand), canvas, kHandMapOrigin, kHandMapOrigin, 1.0f);
  for (int p : {kLeftPalm, kRightPalm, kBothThumbs, kLeftFour, kRightFour}) {
    if (!enabled(p)) continue;
    const PositionGroup g = PositionGroups(p);
    const LayerSet* set = g.groupSet ? g.groupSet : g.fingerSet;
    Layer(canvas, set->outline, kAnchors[size_t(p)], set->outlineOffset, 0.3);
  }
  // A negative hovered or current means none. When both name the same position, the current layers
  // paint over the hover.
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
  // Markers run from kLeftPalm, or from kBothThumbs when the left palm is disabled, through
  // kRightFour. Fingers in that range get markers whether their position is enabled or not, but a
  // group's own marker needs the position enabled.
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
