#include "tg/enrollment/enrollment_slap_tools.hpp"

#include <algorithm>
#include <vector>

#include "tg/enrollment/positions.hpp"
#include "tg/enrollment/slap_feedback.hpp"
#include "tg/enrollment/slap_segmentation.hpp"
#include "tg/enrollment/ui_texts.hpp"

namespace tg::enrollment {

namespace {

// The width of a finger's print on a slap of the thumbs, and of the four
// fingers.
constexpr double kThumbMm = 20.0;
constexpr double kFingerMm = 16.0;

class EnrollmentSlapTools final : public SlapTools {
 public:
  EnrollmentSlapTools(std::shared_ptr<ContrastAnalyser> analyser, NfiqScore nfiq,
                      std::unique_ptr<SlapSegmentation> segmentation)
      : analyser_(std::move(analyser)),
        nfiq_(std::move(nfiq)),
        segmentation_(std::move(segmentation)),
        energy_(size_t(kSegmentMapBlocks)),
        mean_(size_t(kSegmentMapBlocks)) {}

  int MeasureContrast(const uint8_t* pixels, int width, int height) override {
    return analyser_->Measure(pixels, width, height);
  }

  int EvaluateNfiq(const uint8_t* pixels, int width, int height, int* score) override {
    if (nfiq_ && pixels && width > 0 && height > 0) return nfiq_(pixels, width, height, score);
    *score = 0;
    return 0;
  }

  int SegmentFingers(const uint8_t* pixels, int width, int height, int dpi, bool preview, FingerBox* boxes) override {
    int nbx = 0, nby = 0, count = 0;
    if (!boxes || !SlapSegmentation::BlockMap(pixels, width, height, energy_.data(), nbx, nby, mean_.data())) return 0;
    std::array<FingerBox, finder::kMaxFingers> found{};
    segmentation_->SegmentFingers(energy_.data(), mean_.data(), nbx, nby, dpi, preview ? kPreviewMode : kCaptureMode,
                                  count, found);
    std::copy_n(found.begin(), count, boxes);
    return count;
  }

  HandFingers FindHand(const uint8_t* pixels, int width, int height, int dpi, bool preview, int position) override {
    const int fingers = SlapFingerCount(position);
    int nbx = 0, nby = 0;
    if (fingers == 1 || !SlapSegmentation::BlockMap(pixels, width, height, energy_.data(), nbx, nby, mean_.data()))
      return SlapTools::FindHand(pixels, width, height, dpi, preview, position);
    HandReading read;
    segmentation_->SegmentHand(pixels, width, height, energy_.data(), mean_.data(), nbx, nby, dpi,
                               preview ? kPreviewMode : kCaptureMode, fingers,
                               position == kBothThumbs ? kThumbMm : kFingerMm, read);
    HandFingers hand;
    hand.count = read.count;
    std::copy_n(read.boxes.begin(), read.count, hand.boxes.begin());
    std::copy_n(read.fingers.begin(), read.count, hand.fingers.begin());
    hand.joined = read.joined;
    return hand;
  }

  int CropFinger(const uint8_t* pixels, int width, int height, const FingerBox& box, uint8_t* out, int64_t capacity,
                 int* cutWidth, int* cutHeight) override {
    int w = 0, h = 0;
    Segment_Crop(pixels, width, height, box, out, capacity, w, h);
    if (w <= 0 || h <= 0 || !cutWidth || !cutHeight) return -1;
    *cutWidth = w;
    *cutHeight = h;
    return 0;
  }

  SegmentCorners BoxCorners(const FingerBox& box) override {
    const enrollment::BoxCorners c = Segment_Corners(box);
    SegmentCorners out;
    for (size_t i = 0; i < c.size(); ++i) {
      out.x[i] = c[i].x;
      out.y[i] = c[i].y;
    }
    return out;
  }

  void CleanBackground(uint8_t* pixels, int width, int height) override {
    int nbx = 0, nby = 0;
    if (!SlapSegmentation::BlockMap(pixels, width, height, energy_.data(), nbx, nby, mean_.data())) return;
    SlapSegmentation::CleanBackground(pixels, width, height, energy_.data(), nbx, nby, mean_.data());
  }

  SlapFeedback ComposeSlapFeedback(const HandFingers& hand, const int* contrasts, int width, int height,
                                   int position) override {
    SlapFeedback feedback;
    feedback.verdicts.fill(kVerdictNone);
    if (!contrasts) return feedback;
    const size_t n = size_t(std::clamp(hand.count, 0, kMaxFingerBoxes));
    const SlapGuidance g = Feedback_ComposeSlap(
        width, height, position, {hand.boxes.data(), n}, {contrasts, n},
        [](int id) { return std::string(GetUIString(id)); }, {hand.fingers.data(), n}, hand.joined);
    std::copy(g.verdicts.begin(), g.verdicts.end(), feedback.verdicts.begin());
    feedback.severity = g.severity;
    feedback.text = g.text;
    return feedback;
  }

 private:
  std::shared_ptr<ContrastAnalyser> analyser_;
  NfiqScore nfiq_;
  std::unique_ptr<SlapSegmentation> segmentation_;
  std::vector<uint8_t> energy_, mean_;
};

}  // namespace

std::unique_ptr<SlapTools> MakeEnrollmentSlapTools(std::shared_ptr<ContrastAnalyser> analyser, NfiqScore nfiq) {
  auto segmentation = SlapSegmentation::New();
  if (!analyser || !segmentation) return nullptr;
  return std::make_unique<EnrollmentSlapTools>(std::move(analyser), std::move(nfiq), std::move(segmentation));
}

bool InstallEnrollmentSlapTools(NfiqScore nfiq) {
  std::shared_ptr<ContrastAnalyser> analyser = ContrastAnalyser::New();
  if (!analyser) return false;
  SetSlapToolsMaker([analyser, nfiq] { return MakeEnrollmentSlapTools(analyser, nfiq); });
  return true;
}

}  // namespace tg::enrollment
