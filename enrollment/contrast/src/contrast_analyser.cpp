/*
 * Measures image quality with the shared analysis engine. New builds the context, scratch space
 * and default parameters once. Measure resets that context under a lock, points it at the caller's
 * image, runs the gradient analysis and returns the quality, or 0.
 */
#include "tg/enrollment/contrast_analyser.hpp"

#include <limits>

#include "tg/analysis/analyse.hpp"

namespace tg::enrollment {

std::unique_ptr<ContrastAnalyser> ContrastAnalyser::New() {
  std::unique_ptr<ContrastAnalyser> a(new ContrastAnalyser);
  a->context_ = analysis::WorkContext_New(nullptr);
  a->scratch_ = analysis::AnalysisScratch_New();
  if (!a->context_ || !a->scratch_) return nullptr;
  analysis::Params_LoadDefaults(a->params_);
  return a;
}

int ContrastAnalyser::Measure(const uint8_t* image, int width, int height) {
  // The context stores its sizes as uint16_t, so larger sides are refused before they could wrap.
  constexpr int kMaxSide = std::numeric_limits<uint16_t>::max();
  if (!image || width <= 0 || height <= 0 || width > kMaxSide || height > kMaxSide) return 0;
  std::lock_guard<std::mutex> hold(lock_);
  analysis::FingerWorkContext& c = *context_;
  analysis::WorkContext_Reset(c);
  // The engine only reads the image.
  c.image = const_cast<uint8_t*>(image);
  c.width = uint16_t(width);
  c.height = uint16_t(height);
  c.imageValid = 1;
  c.resolution = 0;
  // A refused or empty image must not report the previous image's result.
  c.meanEnergy = 0;
  c.imageQuality = 0;
  const int result =
      analysis::Img_Analyse(c, params_, analysis::kAnalysisModeGradient, analysis::MapSwitches{}, *scratch_);
  // A failed analysis, or a mean energy of zero, gives 0.
  const int quality = result == analysis::kAnalyseOk && c.meanEnergy != 0 ? c.imageQuality : 0;
  // Cleared so the context keeps no pointer to the caller's image after Measure returns.
  c.image = nullptr;
  return quality;
}

}  // namespace tg::enrollment
