// Distances between the pixels of masks (one byte a pixel, non-zero set),
// for placing prints and measuring the gaps between them.
#pragma once

#include <cstdint>
#include <utility>
#include <vector>

namespace tg::sim::detail {

// Farther than any pixel of a frame.
inline constexpr double kFar = 1e20;

// A rectangle of a frame, bounds included; empty when x0 > x1.
struct MaskBox {
  int x0 = 0, y0 = 0, x1 = -1, y1 = -1;
  bool Empty() const { return x0 > x1 || y0 > y1; }
};

// The smallest rectangle holding every set pixel of a width x height mask.
MaskBox Mask_Bounds(const std::vector<uint8_t>& mask, int width, int height);

// The squared distance of every pixel of a rectangle of the frame to the
// nearest set pixel of mask inside it (kFar when it holds none).
struct MaskDistances {
  MaskBox box;
  std::vector<double> squared;  // row by row over the box
};
MaskDistances Mask_Distances(const std::vector<uint8_t>& mask, int width, const MaskBox& box);

// The set pixels of a mask with a neighbour outside it (or on the frame's
// edge).
std::vector<std::pair<int, int>> Mask_Outline(const std::vector<uint8_t>& mask, int width, int height);

// The shortest distance (pixels) from an outline moved by (dx, dy) to the
// mask whose distances are given, over the moved pixels that lie in their
// rectangle; kFar when none does.
double Mask_Distance(const MaskDistances& distances, const std::vector<std::pair<int, int>>& outline, double dx,
                     double dy);

}  // namespace tg::sim::detail
