// Distances between the pixels of masks (one byte a pixel, non-zero set),
// for placing prints and measuring the gaps between them.
#pragma once

#include <cstdint>
#include <utility>
#include <vector>

namespace tg::sim::detail {

// Farther than any pixel of a frame.
inline constexpr double kFar = 1e20;

// The squared distance of every pixel of a width x height frame to the
// nearest set pixel of mask (kFar when none is set).
std::vector<double> Mask_SquaredDistances(const std::vector<uint8_t>& mask, int width, int height);

// The set pixels of a mask with a neighbour outside it (or on the frame's
// edge).
std::vector<std::pair<int, int>> Mask_Outline(const std::vector<uint8_t>& mask, int width, int height);

// The shortest distance (pixels) from an outline moved by (dx, dy) to the
// mask whose squared distances are given; kFar when no moved pixel lies in
// the frame.
double Mask_Distance(const std::vector<double>& squared, int width, int height,
                     const std::vector<std::pair<int, int>>& outline, double dx, double dy);

}  // namespace tg::sim::detail
