#include "tg/sim/slap.hpp"

#include <algorithm>
#include <cmath>
#include <iterator>
#include <stdexcept>

#include "mask_distance.hpp"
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

namespace {

// The fingers of a slap where Slap_Render lays them, with the finger each
// is drawn from; nothing drawn yet.
struct LaidFinger {
  SlapFinger placed;
  Finger finger;
};

std::vector<LaidFinger> LayFingers(const SlapParams& p) {
  std::vector<LaidFinger> laid;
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
    sf.impression = SlotImpression(p, slot, rng);
    laid.push_back({std::move(sf), Finger_Create(fp)});
  }
  return laid;
}

ImpressionParams FrameOf(const SlapParams& p) {
  ImpressionParams frame;
  frame.ppi = p.ppi;
  frame.width = p.width;
  frame.height = p.height;
  frame = Impression_Resolve(frame);
  if (frame.width < 1 || frame.height < 1) throw std::invalid_argument("slap frame is empty");
  return frame;
}

// The pixels of one finger's print drawn alone.
std::vector<uint8_t> PrintMask(const Finger& finger, const ImpressionParams& imp) {
  GreyImage print(imp.width, imp.height, 255);
  Print_RenderOver(finger, imp, print);
  std::vector<uint8_t> mask(print.pixels.size(), 0);
  for (size_t i = 0; i < mask.size(); ++i) mask[i] = print.pixels[i] < imp.background - kSlapPrintDepth ? 1 : 0;
  return mask;
}

// How far (pixels along the hand, + to the right) the second print must
// move for the two to lie gap pixels apart edge to edge.
double ShiftForGap(const std::vector<uint8_t>& first, const std::vector<uint8_t>& second, int width, int height,
                   double ux, double uy, double gap) {
  // Distances are wanted up to the gap: a pixel further than that from the
  // first print's box is apart enough wherever it lies.
  detail::MaskBox box = detail::Mask_Bounds(first, width, height);
  const int margin = int(std::ceil(gap)) + 2;
  box = {std::max(0, box.x0 - margin), std::max(0, box.y0 - margin), std::min(width - 1, box.x1 + margin),
         std::min(height - 1, box.y1 + margin)};
  const detail::MaskDistances distances = detail::Mask_Distances(first, width, box);
  const std::vector<std::pair<int, int>> outline = detail::Mask_Outline(second, width, height);
  // Above 0 while the prints lie further apart than asked.
  auto excess = [&](double s) { return detail::Mask_Distance(distances, outline, s * ux, s * uy) - 1.0 - gap; };
  const double limit = double(width + height);
  const bool apart = excess(0.0) > 0.0;
  double near = 0.0, far = 0.0;  // the prints too close at near, apart enough at far
  for (double step = apart ? -1.0 : 1.0;; step *= 2.0) {
    if (std::fabs(step) > limit) return 0.0;
    if ((excess(step) > 0.0) != apart) {
      (apart ? near : far) = step;
      break;
    }
    (apart ? far : near) = step;
  }
  while (std::fabs(far - near) > 0.125) {
    const double mid = 0.5 * (near + far);
    (excess(mid) > 0.0 ? far : near) = mid;
  }
  return far;
}

}  // namespace

Slap Slap_Render(const SlapParams& p) {
  if (!(p.noiseSigma >= 0.0)) throw std::invalid_argument("negative noise");
  Slap slap;
  slap.ppi = p.ppi;
  const ImpressionParams frame = FrameOf(p);
  slap.image = GreyImage(frame.width, frame.height, uint8_t(frame.background));
  for (LaidFinger& f : LayFingers(p)) {
    SlapFinger& sf = f.placed;
    Print_RenderOver(f.finger, sf.impression, slap.image);
    Print truth = Print_Truth(f.finger, sf.impression);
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

std::vector<uint8_t> Slap_FingerMap(const Slap& slap) {
  const int width = slap.image.width, height = slap.image.height;
  std::vector<uint8_t> map(size_t(width) * size_t(height), kNoFinger);
  for (size_t k = 0; k < slap.fingers.size() && k < kNoFinger; ++k) {
    const SlapFinger& f = slap.fingers[k];
    FingerParams fp;
    fp.seed = f.fingerSeed;
    fp.widthMm = f.widthMm;
    fp.heightMm = f.heightMm;
    const std::vector<uint8_t> mask = PrintMask(Finger_Create(fp), f.impression);
    for (size_t i = 0; i < map.size(); ++i)
      if (mask[i]) map[i] = uint8_t(k);
  }
  return map;
}

std::vector<SlapFingerSlot> Slap_SpaceFingers(const SlapParams& p, double gapMm) {
  std::vector<SlapFingerSlot> slots = p.fingers;
  if (!(gapMm >= 0.0) || slots.size() < 2) return slots;
  const ImpressionParams frame = FrameOf(p);
  const std::vector<LaidFinger> laid = LayFingers(p);
  std::vector<std::vector<uint8_t>> masks;
  for (const LaidFinger& f : laid) masks.push_back(PrintMask(f.finger, f.placed.impression));
  // Along the hand as the image shows it (x right, y down), turned with it.
  const double turn = p.turnDeg * (param::kPi / 180.0);
  const double ux = std::cos(turn), uy = -std::sin(turn);
  const double pxPerMm = p.ppi / param::kMmPerInch;
  std::vector<double> moved(slots.size(), 0.0);  // pixels along the hand
  for (size_t k = 1; k < slots.size(); ++k)
    moved[k] = moved[k - 1] + ShiftForGap(masks[k - 1], masks[k], frame.width, frame.height, ux, uy, gapMm * pxPerMm);
  double mean = 0.0;
  for (double m : moved) mean += m / double(moved.size());
  const double frameWidthMm = p.width * param::kMmPerInch / p.ppi;
  for (size_t k = 0; k < slots.size(); ++k) slots[k].across += (moved[k] - mean) / pxPerMm / frameWidthMm;
  return slots;
}

}  // namespace tg::sim
