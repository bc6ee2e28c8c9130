// A library state on a fake driver and a fake clock, with a caller's work
// context and analysis parameters, for grab and channel tests.
#pragma once

#include <memory>
#include <vector>

#include "fake_driver.hpp"
#include "fake_frames.hpp"
#include "tg/acquisition/grab_loop.hpp"
#include "tg/acquisition/library_state.hpp"
#include "tg/analysis/analysis_params.hpp"
#include "tg/analysis/work_context.hpp"
#include "tg/platform/clock.hpp"

namespace tg::acquisition::testing {

struct GrabRig {
  platform::FakeClock clock{1'000'000};
  FakeDriver driver{&clock};
  std::unique_ptr<LibraryState> lib = std::make_unique<LibraryState>(driver, clock);
  std::vector<uint8_t> image = std::vector<uint8_t>(kContextImageCapacity);
  std::unique_ptr<analysis::FingerWorkContext> context = std::make_unique<analysis::FingerWorkContext>();
  analysis::AnalysisParams params{};
  float quality = -1.0f;

  GrabRig() {
    analysis::WorkContext_Allocate(*context, image.data());
    analysis::Params_LoadDefaults(params);
  }
  ~GrabRig() { analysis::WorkContext_Free(*context); }

  GrabRequest Request(int mode = QORVISCAN_MODE_AUTOMATIC, uint16_t presenceThreshold = 20, float stableSeconds = 0.3f,
                      float timeoutSeconds = 4.0f) {
    GrabRequest r;
    r.context = context.get();
    r.mode = mode;
    r.presenceThreshold = presenceThreshold;
    r.params = &params;
    r.qualityOut = &quality;
    r.stableSeconds = stableSeconds;
    r.timeoutSeconds = timeoutSeconds;
    return r;
  }

  // count frames of image (presence and contrast as given), appended.
  void Add(const GreyImage& frame, int count = 1, uint8_t presence = 200, uint8_t contrast = 0) {
    for (int i = 0; i < count; ++i) driver.frames.push_back({frame, presence, contrast});
  }
  void AddBlank(int count = 1) { Add(Frame_Blank(), count, 0, 0); }
};

}  // namespace tg::acquisition::testing
