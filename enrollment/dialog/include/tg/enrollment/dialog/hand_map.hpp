// The hand map of the enrolment dialog: a picture of two hands and two palms
// on which each position shows whether it is enabled, hovered, selected and
// holds an image, and on which the operator picks a position with the mouse.
// Coordinates are the dialog's pixels; the hand picture's top-left corner
// is at (12, 12).
#pragma once

#include <array>
#include <functional>
#include <memory>
#include <vector>

#include "tg/enrollment/dialog/picture.hpp"
#include "tg/enrollment/rgba_image.hpp"

namespace tg::enrollment::dialog {

inline constexpr int kHandMapOrigin = 12;

// The pictures of the map by resource number.
enum HandPictureId : int {
  kPicHand = 2016,
  kPicFingerShade = 2017,
  kPicThumbShade = 2018,
  kPicFingerBase = 2019,
  kPicThumbBase = 2028,
  kPicFingerOutline = 2036,
  kPicThumbOutline = 2037,
  kPicPalmBase = 2047,
  kPicMarkerEmpty = 2051,
  kPicMarkerFilled = 2052,
  kPicRightFourOutline = 2055,
  kPicLeftFourOutline = 2056,
  kPicPalmOutline = 2057,
  kPicPlaceholder = 2059,
};

// Where the map's pictures come from.
class HandMapPictures {
 public:
  virtual ~HandMapPictures() = default;
  // An empty picture when there is none for id.
  virtual const RgbaImage& Get(int id) const = 0;
};

// The library's own pictures, their bright parts made see-through. The
// hand picture itself stays opaque.
std::unique_ptr<HandMapPictures> MakeHandMapPictures();
// The anchor of each PlatenIndex.
const std::array<Point, 15>& HandMapAnchors();

// A set of layer pictures: base, selection shade, outline (0 when the set
// has none), each with its offset from the anchor, and the marker offset.
struct LayerSet {
  int base = 0;
  Point baseOffset;
  int shade = 0;
  Point shadeOffset;
  int outline = 0;
  Point outlineOffset;
  Point markerOffset;
};

// The fingers of a position with the set they are drawn with, and the
// group's own set (null when the position has none).
struct PositionGroup {
  std::vector<int> fingers;
  const LayerSet* fingerSet = nullptr;
  const LayerSet* groupSet = nullptr;
};
PositionGroup PositionGroups(int position);
// The highlight picture of a position (0-11) and its offset; id 0 for none.
int HighlightPicture(int position, Point* offset);

// What the map shows.
struct HandMapState {
  std::function<bool(int)> enabled;   // a position takes part
  std::function<bool(int)> hasImage;  // a position's slot holds an image
  int hovered = -1;
  int current = -1;
};

class HandMap {
 public:
  explicit HandMap(const HandMapPictures& pictures) : pictures_(pictures) {}

  void ShowSlapsOnly(bool on) { slapsOnly_ = on; }
  bool SlapsOnly() const { return slapsOnly_; }

  // The hand picture's rectangle in the dialog.
  ui::Rect PictureRect() const;
  // True for a point strictly inside the picture.
  bool Inside(int x, int y) const;
  // The position under (x, y); -1 for none.
  int HitTest(int x, int y) const;
  // The rectangle that covers every picture of a position.
  ui::Rect PositionRect(int position) const;
  // The map with its layers into canvas (the dialog's coordinates).
  void DrawHandMap(ui::Canvas& canvas, const HandMapState& state) const;

 private:
  void Layer(ui::Canvas& canvas, int id, Point anchor, Point offset, double opacity) const;

  const HandMapPictures& pictures_;
  bool slapsOnly_ = false;
};

}  // namespace tg::enrollment::dialog
