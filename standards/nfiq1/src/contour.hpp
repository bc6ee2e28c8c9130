// Contour tracing on the binary image as NIST's minutiae detector does it
// (after NIST's MINDTCT, NBIS release 5.0). A contour is followed along the
// pixels of one value (the feature) that touch the other value (the edge):
// each point is a feature pixel with an edge pixel beside it.
#pragma once

#include <vector>

#include "binary_image.hpp"

namespace tg::nfiq1 {

struct ContourPoint {
  int x = 0, y = 0;    // feature pixel
  int ex = 0, ey = 0;  // its edge pixel
};
using Contour = std::vector<ContourPoint>;

enum class Turn { kClockwise, kCounterClockwise };

// How a trace ended: its length reached or the contour ended (kDone), back
// at the loop point (kLoop), or not started because the feature and the
// edge pixel are alike (kIgnore); kIncomplete for a centred contour whose
// halves ran short.
enum class Trace { kDone, kLoop, kIgnore, kIncomplete };

// The next point along the contour from (x, y) with edge (ex, ey); false at
// the image's edge or where the contour does not go on.
bool Contour_Next(const BinaryImage& b, const ContourPoint& from, Turn turn, ContourPoint& next);

// Follows the contour from a point for up to maxLength steps (the start
// point not included), stopping when it reaches (loopX, loopY).
Trace Contour_Trace(const BinaryImage& b, int maxLength, int loopX, int loopY, const ContourPoint& start, Turn turn,
                    Contour& contour);

// Whether (x, y) is met within `length` steps from a point.
bool Contour_Search(const BinaryImage& b, int x, int y, int length, const ContourPoint& start, Turn turn);

// The contour through a point, halfLength steps either side, clockwise half
// first. kLoop when the clockwise half comes back to the point (the contour
// then holds the loop: the point and the half reversed); a counter-clockwise
// half that meets the first half's end just ends the contour, as in NIST's
// detector. kDone with an empty contour when it cannot be traced.
Trace Contour_HighCurvature(const BinaryImage& b, int halfLength, const ContourPoint& point, Contour& contour);

// The same, but kIgnore, kLoop or kIncomplete unless both halves are whole.
Trace Contour_Centred(const BinaryImage& b, int halfLength, const ContourPoint& point, Contour& contour);

// The point of the sharpest turn along the contour, measured between the
// points `edge` steps before and after; false when the contour is too short.
bool Contour_SharpestTurn(const Contour& contour, int edge, int& index, double& theta);

// Moves a diagonal feature-edge pair to a 4-connected one.
void Contour_FixEdgePair(const BinaryImage& b, int& x, int& y, int& ex, int& ey);

// Steps from (x, y) by (dx, dy) up to maxSteps times until a pixel of value
// `pixel`; its point with the previous pixel as edge, or false.
bool Contour_SearchInDirection(const BinaryImage& b, int pixel, int x, int y, double dx, double dy, int maxSteps,
                               ContourPoint& found);

// Whether a closed contour turns clockwise; `fallback` when it cannot tell.
bool Contour_IsClockwise(const Contour& contour, bool fallback);

// Fills the inside of a closed contour, with the contour itself, with the
// edge value.
void Contour_FillLoop(const Contour& contour, BinaryImage& b);

}  // namespace tg::nfiq1
