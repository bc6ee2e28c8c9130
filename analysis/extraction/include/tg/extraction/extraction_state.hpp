// The extractor's storage: the grey and mark images of the largest size
// with their guard bands, the disc offsets, the trace and the scratch of the
// filtering. A deliverable that extracts minutiae owns one state for as long
// as it lives; nothing is allocated per extraction. One extraction at a time
// per state (and per process: the preparation keeps module-wide buffers).
#pragma once

#include <cstdint>

#include "tg/analysis/limits.hpp"
#include "tg/analysis/work_context.hpp"
#include "tg/extraction/ridge_follow.hpp"
#include "tg/extraction/ridge_image.hpp"

namespace tg::extraction {

struct ExtractionState {
  GuardedImage grey;  // the enhanced image as the follower reads it
  GuardedImage mark;  // followed paths (kMarked), 0 elsewhere
  // Image offsets dy x width + dx of the disc dx^2 + dy^2 <= R^2.
  ptrdiff_t disc[kMaxDiscPoints] = {};
  int discCount = 0;
  Trace trace;
  // Scratch of the partition and the sort of the records.
  analysis::ExtractedMinutia records[analysis::kMaxMinutiae] = {};
  uint16_t order[analysis::kMaxMinutiae] = {};
};

// Copies the context's image into the state's grey image, clears the mark
// image and builds the disc offsets of radius for the image width. The image
// must fit the largest image.
RidgeImage Extraction_Load(ExtractionState& state, const analysis::FingerWorkContext& context, int discRadius);

// True when any pixel of the disc around p is marked.
bool Extraction_DiscMarked(const ExtractionState& state, const RidgeImage& image, Point p);

}  // namespace tg::extraction
