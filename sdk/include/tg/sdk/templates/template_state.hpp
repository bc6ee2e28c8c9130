// The template state of the SDK and the small rules every template call
// shares: when the current context holds a single template, how a finger
// argument addresses the views of the multi-template, and the staging of the
// single template set.
#pragma once

#include <cstdint>

#include "tg/sdk/frame/sdk_state.hpp"
#include "tg/templates/template_set.hpp"

namespace tg::sdk {

// Finger arguments: finger f (0-9) is the view's finger position f + 1; -1
// addresses the views with position 0 (no finger given).
inline constexpr int kFingers = 10;
inline constexpr int kNoFinger = -1;

// The current context holds a single template: both the template-set and the
// extraction flags are set.
bool Template_Present(const SdkState& state);

// The finger position a finger argument stands for: finger + 1, kept as the
// low byte as a view stores it (so any value finds what it stored).
uint8_t Finger_Position(int finger);

// The view of the set that is the n-th (counted from 0) with the finger's
// position, in view order; -1 when n is negative or there is no such view.
int Views_FindNth(const templates::TemplateSet& set, int finger, int n);

// Rebuilds the single template set from the current context: no views, then
// the context's minutiae as view 0. QORVI_OK, or the conversion's failure
// (1 bad minutia, 2 minutia outside the record; extracted minutiae cause
// neither).
int SingleTemplate_Stage(SdkState& state);

// Makes view v of set the current single template (the current context's
// minutiae, flags and mask). QORVI_OK, or QORVI_NO_MEMORY (1) when the view
// cannot be unpacked (a corrupt mask block).
int Template_MakeCurrent(SdkState& state, const templates::TemplateSet& set, int view);

}  // namespace tg::sdk
