// The ground truth of an impression, from the same map the image is drawn with.
//
// Pixel coordinates: the centre of pixel (i, j) is the point (i, j); x grows
// to the right, y downwards. The same finger and impression at 1000 ppi put a
// minutia at (2x + 0.5, 2y + 0.5) where 500 ppi put it at (x, y).
//
// Minutia direction: an angle in [0, 2 pi) measured counter-clockwise as seen
// on the image (from +x towards -y), the convention of ISO/IEC 19794-2 and
// ANSI/NIST-ITL. It points along the ridge-flow towards the side where the
// minutia's extra line lies: for a ridge ending, from the ending into the
// ridge; for a bifurcation, from the fork into the valley between the two
// branches. Both types are judged with dark ridges: with light ridges
// (ImpressionParams::invert) the types swap and positions and directions stay.
#pragma once

#include <vector>

#include "tg/common/grey_image.hpp"
#include "tg/sim/finger_model.hpp"
#include "tg/sim/impression.hpp"
#include "tg/sim/render_map.hpp"
#include "tg/sim/visible_area.hpp"

namespace tg::sim {

struct TruthMinutia {
  int id = 0;                               // the finger's minutia id, the same in every impression
  double x = 0.0, y = 0.0;                  // pixels
  double xMm = 0.0, yMm = 0.0;              // mm from the top-left corner of the frame
  double fingerXMm = 0.0, fingerYMm = 0.0;  // mm in the finger's frame
  double angle = 0.0;                       // radians, see above
  MinutiaType type = MinutiaType::Ending;
  double edgePx = 0.0;  // distance to the edge of the visible area or frame (pixels, approximate)
};

struct TruthSingular {
  SingularKind kind = SingularKind::Core;
  double x = 0.0, y = 0.0;  // pixels
};

struct Print {
  GreyImage image;
  double ppi = 500.0;
  // Minutiae inside the visible area of the frame, in the finger's order.
  std::vector<TruthMinutia> minutiae;
  std::vector<TruthSingular> singular;
};

// The ground truth of an impression without rendering it.
Print Print_Truth(const Finger& finger, const ImpressionParams& imp);

// Fills print.ppi, print.minutiae and print.singular for a resolved impression.
void Truth_Fill(const Finger& finger, const ImpressionParams& imp, const Placement& pl, const RenderMap& map,
                const VisibleArea& area, Print& print);

}  // namespace tg::sim
