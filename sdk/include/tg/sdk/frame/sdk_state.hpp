// The SDK's module state: one instance per process, shared by every Qorvi_*
// call on the caller's thread without locks (one session per process).
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#include "tg/analysis/analysis_params.hpp"
#include "tg/analysis/enhance_state.hpp"
#include "tg/analysis/limits.hpp"
#include "tg/analysis/work_context.hpp"
#include "tg/extraction/extraction_state.hpp"
#include "tg/matcher/float_matcher.hpp"
#include "tg/sdk/frame/index_session.hpp"
#include "tg/templates/template_cipher.hpp"
#include "tg/templates/template_set.hpp"

namespace tg::sdk {

inline constexpr int kLanguageAutomatic = -1;
inline constexpr int kLanguageItalian = 0;
inline constexpr int kLanguageEnglish = 1;

inline constexpr int kCreationModeDefault = 1;   // default analysis path
inline constexpr int kCreationModeGradient = 3;  // block-orientation path
inline constexpr size_t kVersionTextBytes = 64;

struct SdkState {
  int initialised = 0;

  // The current image and its analysis; the reference (work copy) with its
  // own image area; the scratch (probe) context without one.
  analysis::FingerWorkContext current{};
  analysis::FingerWorkContext reference{};
  analysis::FingerWorkContext scratch{};

  // The single template set (a staging area rebuilt by every single-template
  // save and filled by every single-template load) and the multi-template
  // set of up to 30 views with its present flag.
  templates::TemplateSet singleTemplate{};
  templates::TemplateSet multiTemplate{};
  int multiTemplatePresent = 0;

  int language = kLanguageAutomatic;  // lives outside the session
  int rotation = 1;                   // analysis::kRotationNone or kRotation180
  int creationMode = kCreationModeDefault;
  templates::TemplateCipher cipher{};  // cipher constant and session key
  char versionText[kVersionTextBytes] = {};

  analysis::AnalysisParams params{};

  // The ridge preparation's buffers and filter bank, made by the first
  // Qorvi_Init and kept for the life of the library.
  std::unique_ptr<analysis::EnhanceState> enhance;
  // The extractor's images and scratch, made by the first extraction.
  std::unique_ptr<extraction::ExtractionState> extraction;

  // The floating-point matcher's work areas and the results of the last
  // comparison (its minutiae pairs), made by the first matching call and
  // kept for the life of the library, so comparisons allocate nothing.
  std::unique_ptr<matcher::FloatMatcher> matcher;

  // The identification index; Qorvi_End leaves it as it is.
  IndexSession index;

  // Device state shared with the device and acquisition calls.
  int scannerBusy = 0;
  int autoDetectionExitPending = 0;
};

SdkState& Sdk_State();

// Static image areas of the largest image, each with a guard band of
// kImageGuardRows rows of white (255) before and after it, so that filters
// reaching a few rows past the image edge read defined pixels.
inline constexpr size_t kImageGuardRows = 16;
inline constexpr size_t kImageGuardBytes = kImageGuardRows * analysis::kMaxImageWidth;
uint8_t* Sdk_CurrentImageArea();
uint8_t* Sdk_ReferenceImageArea();

// The conversion area: images at another resolution are produced here.
uint8_t* Sdk_ConversionArea();

// Memory of the work contexts; tests hand in a heap that fails on purpose.
void Sdk_SetHeap(const analysis::Heap* heap);
const analysis::Heap& Sdk_Heap();

}  // namespace tg::sdk
