// The finger's outline on the block energy map: its left and right edge
// column in every block row, and the top and bottom rows it spans.
#pragma once

#include <cstdint>

namespace tg::finder {

// Edges are block columns; 16 bits, so grids wider than 255 columns keep them.
struct RowEdge {
  uint16_t left = 0;
  uint16_t right = 0;
  int Width() const { return int(right) - int(left); }
};

// Traces the edges of every row (edges holds rows entries) and the rows from
// top to bottom over which right > left holds without a break around the
// widest row. When no such span of two rows or more exists, top and bottom
// are both 0. Every edge lies in 0 .. cols - 1.
void Seg_TraceRowEdges(const uint8_t* energy, int cols, int rows, RowEdge* edges, int& bottom, int& top);

}  // namespace tg::finder
