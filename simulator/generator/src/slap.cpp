#include "tg/sim/slap.hpp"

#include <cmath>
#include <iterator>
#include <stdexcept>

#include "tg/sim/grey_level.hpp"
#include "tg/sim/parameters.hpp"
#include "tg/sim/random.hpp"

namespace tg::sim {
namespace {

// Index, middle, ring and little finger of a right hand as the image shows
// them; the left hand is its mirror image.
constexpr SlapFingerSlot kRightFour[4] = {
    {0.20, 14.0, 10.0, 16.0, 22.0},
    {0.41, 18.0, 3.0, 16.5, 23.0},
    {0.61, 16.0, -4.0, 15.5, 22.0},
    {0.81, 8.0, -12.0, 13.5, 19.0},
};
// The thumbs lie lower than the fingers, their tips turned towards each other.
constexpr SlapFingerSlot kLeftThumb = {0.32, 4.0, -8.0, 20.0, 26.0};
constexpr double kSlotJitter = 0.05;  // relative size jitter
constexpr double kLeanJitterDeg = 3.0;
constexpr double kRaiseJitter = 1.5;

SlapFingerSlot Mirrored(SlapFingerSlot slot) {
  slot.across = 1.0 - slot.across;
  slot.lean = -slot.lean;
  return slot;
}

ImpressionParams SlotImpression(const SlapParams& p, const SlapFingerSlot& slot, Rng& rng) {
  ImpressionParams imp;
  imp.ppi = p.ppi;
  imp.width = p.width;
  imp.height = p.height;
  const double frameWidthMm = p.width * param::kMmPerInch / p.ppi;
  // The finger's centre from the frame centre (x right, y up), then the
  // hand's turn about the frame centre and its shift.
  const double x = (slot.across - 0.5) * frameWidthMm;
  const double y = slot.raise + rng.Uniform(-kRaiseJitter, kRaiseJitter);
  const double turn = p.turnDeg * (param::kPi / 180.0);
  imp.offsetXMm = x * std::cos(turn) - y * std::sin(turn) + p.shiftXMm;
  imp.offsetYMm = -(x * std::sin(turn) + y * std::cos(turn) + p.shiftYMm);
  imp.rotation = (slot.lean + p.turnDeg + rng.Uniform(-kLeanJitterDeg, kLeanJitterDeg)) * (param::kPi / 180.0);
  imp.distortionMm = rng.Uniform(param::kDrawDistortionMin, param::kDrawDistortionMax);
  imp.distortionSeed = rng.Next();
  imp.pressure = rng.Uniform(param::kDrawPressureMin, param::kDrawPressureMax);
  imp.contrast = rng.Uniform(param::kDrawContrastMin, param::kDrawContrastMax);
  imp.level = rng.Uniform(param::kDrawLevelMin, param::kDrawLevelMax);
  if (p.contrast > 0.0) imp.contrast = p.contrast;
  if (p.level > 0.0) imp.level = p.level;
  return imp;
}

}  // namespace

std::vector<SlapFingerSlot> SlapHand_RightFour() { return {std::begin(kRightFour), std::end(kRightFour)}; }

std::vector<SlapFingerSlot> SlapHand_LeftFour() {
  std::vector<SlapFingerSlot> hand;
  for (int k = 3; k >= 0; --k) hand.push_back(Mirrored(kRightFour[k]));
  return hand;
}

std::vector<SlapFingerSlot> SlapHand_Thumbs() { return {kLeftThumb, Mirrored(kLeftThumb)}; }

Slap Slap_Render(const SlapParams& p) {
  if (!(p.noiseSigma >= 0.0)) throw std::invalid_argument("negative noise");
  Slap slap;
  slap.ppi = p.ppi;
  ImpressionParams frame;
  frame.ppi = p.ppi;
  frame.width = p.width;
  frame.height = p.height;
  frame = Impression_Resolve(frame);
  if (frame.width < 1 || frame.height < 1) throw std::invalid_argument("slap frame is empty");
  slap.image = GreyImage(frame.width, frame.height, uint8_t(frame.background));
  Rng rng(Seed_Derive(p.seed, 0x51));
  for (size_t k = 0; k < p.fingers.size(); ++k) {
    const SlapFingerSlot& slot = p.fingers[k];
    SlapFinger sf;
    sf.fingerSeed = Seed_Derive(p.seed, 0x100 + uint64_t(k));
    FingerParams fp;
    fp.seed = sf.fingerSeed;
    fp.widthMm = slot.width * rng.Uniform(1.0 - kSlotJitter, 1.0 + kSlotJitter);
    fp.heightMm = slot.height * rng.Uniform(1.0 - kSlotJitter, 1.0 + kSlotJitter);
    sf.widthMm = fp.widthMm;
    sf.heightMm = fp.heightMm;
    const Finger finger = Finger_Create(fp);
    sf.impression = SlotImpression(p, slot, rng);
    Print_RenderOver(finger, sf.impression, slap.image);
    Print truth = Print_Truth(finger, sf.impression);
    sf.minutiae = std::move(truth.minutiae);
    sf.singular = std::move(truth.singular);
    slap.fingers.push_back(std::move(sf));
  }
  if (p.noiseSigma > 0.0) {
    const uint64_t noiseSeed = Seed_Derive(p.seed, 0x52);
    for (int y = 0; y < slap.image.height; ++y)
      for (int x = 0; x < slap.image.width; ++x) {
        const double v = slap.image.At(x, y) + p.noiseSigma * HashNoise(noiseSeed, uint32_t(x), uint32_t(y));
        slap.image.At(x, y) = ToGrey(v);
      }
  }
  return slap;
}

}  // namespace tg::sim
