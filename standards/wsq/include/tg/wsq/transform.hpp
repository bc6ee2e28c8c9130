// The two-dimensional wavelet transform of a plane of width x height floats
// (row-major), in place, through the splits of a subband layout.
#pragma once

#include <vector>

#include "tg/wsq/filter_bank.hpp"
#include "tg/wsq/subband_layout.hpp"

namespace tg::wsq {

// Each split: the rows, then the columns; parents before children.
void Transform_Forward(std::vector<float>& plane, int width, const SubbandLayout& layout, const FilterPair& filters);

// Each split in reverse order: the columns, then the rows.
void Transform_Inverse(std::vector<float>& plane, int width, const SubbandLayout& layout, const FilterPair& filters);

}  // namespace tg::wsq
