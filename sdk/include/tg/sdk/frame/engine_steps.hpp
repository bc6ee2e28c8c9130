// The SDK frame's calls into the analysis engine, all in one place: the
// tables and the filter bank built by Qorvi_Init, the analysis of every
// image that becomes the current image, and the extraction of its minutiae.
#pragma once

#include "tg/sdk/frame/sdk_state.hpp"

namespace tg::sdk {

// Results of Engine_AnalyseCurrent.
inline constexpr int kEngineAccepted = 0;
inline constexpr int kEngineRejected = 16;

// The angle tables of the 256 orientation codes (built once per process).
void Engine_BuildTables();

// One ridge-enhancement pass with whitening off over the current image,
// which builds the filter bank for its width.
void Engine_PrimeFilterBank(SdkState& state);

// The full analysis of the current image (energy, coherence and ridge maps)
// in the analysis mode of the creation mode; kEngineAccepted, or
// kEngineRejected when the analysis finds no finger region.
int Engine_AnalyseCurrent(SdkState& state);

// Results of Engine_ExtractCurrent.
inline constexpr int kExtractDone = 0;
inline constexpr int kExtractTooFew = 15;            // fewer than 16 minutiae; they stay
inline constexpr int kExtractFailed = 16;            // analysis failed or too little good area
inline constexpr int kExtractConversionFailed = 13;  // no image at 569 dpi; nothing changed

// Extracts the minutiae of the current image into the current context, on
// the analysis path of the creation mode; an image at another resolution is
// first replaced by the current image at 569 dpi. From then on the context's
// image is the prepared one, no longer the captured image.
int Engine_ExtractCurrent(SdkState& state);

}  // namespace tg::sdk
