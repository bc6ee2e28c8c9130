#include "tg/legacy/exposure.hpp"

#include <algorithm>
#include <cstdlib>

#include "tg/legacy/measure.hpp"
#include "vanty.h"

namespace tg::legacy {
namespace {

bool FullSizeMode(int variant) {
  return variant == kVariantGrab || variant == kVariantOstrin || variant == kVariantQuickUpgrade;
}

// The element types whose four read-out channels the driver balances.
bool BalancedElement(int type) {
  return type == kElementFourChannel || type == kElement872x560 || type == kElement1188x780;
}

// Captures into the context's buffer and measures its brightness level.
int CaptureLevel(ExposureContext& ctx, int mode, int* level) {
  int w = 0, h = 0;
  if (int s = ctx.scanner->CaptureFrame(mode, *ctx.frame, &w, &h)) return s;
  if (w <= 0 || h <= 0 || ctx.frame->size() < size_t(w) * size_t(h)) return VANTY_ERR_CORRECTION;
  *level = Measure_BrightnessLevel(ctx.frame->data(), w, h);
  return 0;
}

// A setting put back as the calls found it: a write whose transfer failed
// is made once more, so that one failed transfer does not leave the
// scanner in the mode of the work (the next transfer would find frames of
// another size).
int PutBack(ExposureScanner& sc, int id, int value) {
  const int s = sc.WriteParam(id, value);
  return s == VANTY_ERR_TRANSFER ? sc.WriteParam(id, value) : s;
}

struct Prepared {
  int lights = 0;
  bool lightsWereOff = false;
  bool restoreAuto = false;
  bool gainAdjustable = false;
  int gain = 0;
  int mode = 0;
  bool modeRead = false;  // the image mode is put back only once it is known
  int workMode = 0;
  int time = 0;
  int target = 0;
  bool elementS = false;
};

int Prepare(ExposureContext& ctx, Prepared& p) {
  ExposureScanner& sc = *ctx.scanner;
  if (int s = sc.ReadParam(kParamLights, &p.lights)) return s;
  if ((p.lights & kLightsIllumination) == 0) {
    if (int s = sc.WriteParam(kParamLights, p.lights | kLightsIllumination)) return s;
    p.lightsWereOff = true;
  }
  int autoExposure = 0;
  if (int s = sc.ReadParam(kParamAutoExposure, &autoExposure)) return s;
  if (autoExposure != 0) {
    if (int s = sc.WriteParam(kParamAutoExposure, 0)) return s;
    p.restoreAuto = ctx.protocolVariant != kVariantChunkedManual;
  }
  int version = 0;
  if (int s = sc.SensorVersion(&version)) return s;
  p.gainAdjustable = (version & 0xFFF) >= 260;
  if (p.gainAdjustable) {
    if (int s = sc.ReadParam(kParamGain, &p.gain)) return s;
  }
  if (int s = sc.ReadParam(kParamImageMode, &p.mode)) return s;
  p.modeRead = true;
  p.workMode = FullSizeMode(ctx.protocolVariant) ? kImageModeFull : kImageModePreview;
  if (p.mode != p.workMode) {
    if (int s = sc.WriteParam(kParamImageMode, p.workMode)) return s;
  }
  if (int s = sc.ReadParam(kParamIntegrationTime, &p.time)) return s;
  if (int s = sc.ExposureTarget(&p.target)) return s;
  int level = 0;
  if (int s = CaptureLevel(ctx, p.workMode, &level)) return s;
  if (ctx.elementType == kElement2048x1328) {
    int reg = 0;
    if (int s = sc.ReadElementRegister(kRegisterSensorId, &reg)) return s;
    p.elementS = ((reg >> 8) & 0xFF) == 'S';
  }
  return 0;
}

// Puts lights, automatic exposure and image mode back; the first failure is kept.
int Restore(ExposureContext& ctx, const Prepared& p) {
  ExposureScanner& sc = *ctx.scanner;
  int first = 0;
  auto keep = [&first](int s) {
    if (first == 0) first = s;
  };
  int value = 0;
  if (p.lightsWereOff) keep(PutBack(sc, kParamLights, p.lights));
  if (ctx.elementType == kElement2048x1328) {
    keep(PutBack(sc, kParamImageMode, kImageModeFull));
    keep(PutBack(sc, kParamAutoExposure, 1));
    keep(sc.ReadParam(kParamExposureTarget, &value));
  } else if (p.restoreAuto) {
    keep(PutBack(sc, kParamAutoExposure, 1));
    keep(sc.ReadParam(kParamExposureTarget, &value));
  }
  keep(sc.WriteParam(kParamRefresh, 1));
  if (p.modeRead) keep(PutBack(sc, kParamImageMode, p.mode));
  return first;
}

enum class Move { kNone, kUp, kDown };

// The element types the first guess of the set-up serves.
bool FirstGuessElement(int type) {
  return type == kElement312x372 || type == kElement316x376 || type == kElement428x376Turned ||
         type == kElement312x372Turned || type == kElement428x376 || type == kElement312x372Flipped;
}

// The level registers of the four channels, and their offset registers in
// the order the balance store keeps them.
constexpr int kLevelRegisters[4] = {kRegisterLevel1, kRegisterLevel2, kRegisterLevel3, kRegisterLevel4};
constexpr int kStoredOffsets[4] = {kRegisterOffset4, kRegisterOffset3, kRegisterOffset2, kRegisterOffset1};

// Sets the balance bit of the control register when it is clear.
int SwitchBalanceOn(ExposureScanner& sc) {
  int control = 0;
  if (int s = sc.ReadElementRegister(kRegisterBalanceControl, &control)) return s;
  if ((control & kBalanceOn) != 0) return 0;
  return sc.WriteElementRegister(kRegisterBalanceControl, control | kBalanceOn);
}

}  // namespace

int Exposure_LimitsFor(int elementType, int protocolVariant, bool elementReportsS, ExposureLimits* out) {
  switch (elementType) {
    case kElement296x360:
      *out = {16, 20, 53, 48, 96, 126, 1, false};
      return 0;
    case kElement312x372:
      *out = {5, 8, 34, 32, 48, 96, 4, false};
      return 0;
    case kElement316x376:
    case kElement428x376Turned:
    case kElement424x508:
      *out = {3, 10, 15, 288, 384, 592, 10, false};
      return 0;
    case kElement312x372Turned:
    case kElement428x376:
    case kElement312x372Flipped:
      *out = {5, 32, 63, 32, 80, 239, elementType == kElement428x376 ? 3 : 2, false};
      return 0;
    case kElementFourChannel:
    case kElement872x560:
    case kElement1188x780:
      *out = protocolVariant == kVariantGrab ? ExposureLimits{2, 3, 20, 80, 240, 1024, 4, false}
                                             : ExposureLimits{3, 20, 31, 256, 1024, 1056, 16, false};
      return 0;
    case kElement336x400:
      *out = {0, 11, 31, 1, 256, 379, 10, false};
      return 0;
    case kElementNarrowTime:
      *out = {1, 9, 15, 160, 176, 192, 10, false};
      return 0;
    case kElement608x720:
      *out = {8, 20, 32, 15, 1456, 8176, 240, false};
      return 0;
    case kElement2048x1328:
      *out = elementReportsS ? ExposureLimits{9, 10, 32, 768, 2560, 5120, 192, true}
                             : ExposureLimits{9, 10, 32, 256, 768, 1024, 64, true};
      return 0;
    default:
      return kStatusNoExposureLimits;
  }
}

uint8_t Exposure_DefaultTarget(int elementType) {
  const bool large = elementType == kElement872x560 || elementType == kElement1188x780 ||
                     elementType == kElement608x720 || elementType == kElement2048x1328;
  return large ? 220 : 190;
}

namespace {

// Where the calibration search stands.
struct Search {
  int time = 0, gain = 0, step = 0, level = 0;
  Move last = Move::kNone;
  bool converged = false, limit = false;
};

// The time clamped into the limits, the gain at its start and, for some
// element types, a first guess of the gain from one frame at the start time.
int StartValues(ExposureContext& ctx, const Prepared& p, const ExposureLimits& lim, Search& s) {
  ExposureScanner& sc = *ctx.scanner;
  s.time = p.time;
  s.gain = p.gain;
  int status = 0;
  const int clamped = std::clamp(s.time, lim.timeMin, lim.timeMax);
  if (clamped != s.time) {
    s.time = clamped;
    status = sc.WriteParam(kParamIntegrationTime, s.time);
  }
  if (status == 0 && p.gainAdjustable) {
    s.gain = lim.gainStart;
    status = sc.WriteParam(kParamGain, s.gain);
    ctx.clock->SleepMs(80);
  }
  const int type = ctx.elementType;
  if (status == 0 && FirstGuessElement(type)) {
    s.time = lim.timeStart;
    status = sc.WriteParam(kParamIntegrationTime, s.time);
    int level = 0;
    if (status == 0) status = CaptureLevel(ctx, p.workMode, &level);
    if (status == 0 && std::abs(level - p.target) > 20) {
      const int divisor = (type == kElement316x376 || type == kElement428x376Turned) ? 12 : 8;
      s.gain = std::clamp(s.gain - (level - p.target) / divisor, lim.gainMin, lim.gainMax);
      status = sc.WriteParam(kParamGain, s.gain);
    }
  }
  return status;
}

// A reversal halves the step, or ends the search as converged once the step
// is below 5: true when it ended it.
bool Reverse(Search& s, Move from) {
  if (s.last != from) return false;
  if (s.step < 5) {
    s.converged = true;
    return true;
  }
  s.step /= 2;
  return false;
}

// Too bright: the time falls (by half a step near the target on fine
// limits), at its minimum the gain; at both minima the limit is reached.
int StepDown(ExposureScanner& sc, const Prepared& p, const ExposureLimits& lim, bool near, Search& s) {
  if (Reverse(s, Move::kUp)) return 0;
  if (s.time > lim.timeMin) {
    s.time = std::max(lim.timeMin, s.time - (near ? s.step / 2 : s.step));
    s.last = Move::kDown;
    return sc.WriteParam(kParamIntegrationTime, s.time);
  }
  if (p.gainAdjustable && s.gain > lim.gainMin) return sc.WriteParam(kParamGain, --s.gain);
  s.limit = true;
  return 0;
}

// Too dark: the time rises (by three steps far below the target, by half a
// step near it on fine limits), at its maximum the gain (by 2 far below);
// at both maxima the limit is reached.
int StepUp(ExposureScanner& sc, const Prepared& p, const ExposureLimits& lim, bool near, Search& s) {
  if (Reverse(s, Move::kDown)) return 0;
  if (s.time < lim.timeMax) {
    int raise = s.step;
    if (s.level < p.target - 60 && s.time < lim.timeMax - 3 * (s.step + 20)) {
      raise = 3 * s.step;
    } else if (near) {
      raise = s.step / 2;
    }
    s.time = std::min(lim.timeMax, s.time + raise);
    s.last = Move::kUp;
    return sc.WriteParam(kParamIntegrationTime, s.time);
  }
  if (p.gainAdjustable && s.gain < lim.gainMax) {
    s.gain = std::min(lim.gainMax, s.gain + (s.level <= p.target - 120 ? 2 : 1));
    return sc.WriteParam(kParamGain, s.gain);
  }
  s.limit = true;
  return 0;
}

// At most 50 frames, each measured and shown to the callback, until the
// level lies within [target - 10, target], a reversal finds the step small
// or the limits are reached.
int Converge(ExposureContext& ctx, const Prepared& p, const ExposureLimits& lim, ExposureCallback callback, int user,
             Search& s) {
  const int type = ctx.elementType;
  const int pause = (type == kElement312x372 || type == kElement316x376 || type == kElement428x376Turned) ? 20 : 80;
  s.step = lim.step;
  for (int frame = 0; frame < 50 && !s.converged && !s.limit; ++frame) {
    ctx.clock->SleepMs(uint32_t(pause));
    if (int status = CaptureLevel(ctx, p.workMode, &s.level)) return status;
    if (callback) callback(s.level, ctx.frame->data(), user);
    const bool near = std::abs(s.level - p.target) < 20 && lim.fine;
    int status = 0;
    if (s.level > p.target) {
      status = StepDown(*ctx.scanner, p, lim, near, s);
    } else if (s.level < p.target - 10) {
      status = StepUp(*ctx.scanner, p, lim, near, s);
    } else {
      s.converged = true;
    }
    if (status != 0) return status;
  }
  return 0;
}

}  // namespace

int Exposure_Setup(ExposureContext& ctx, ExposureCallback callback, int user) {
  ExposureScanner& sc = *ctx.scanner;
  Prepared p;
  ExposureLimits lim;
  Search search;
  int status = Prepare(ctx, p);
  if (status == 0) status = Exposure_LimitsFor(ctx.elementType, ctx.protocolVariant, p.elementS, &lim);
  if (status == 0) status = StartValues(ctx, p, lim, search);
  if (status != 0) {
    Restore(ctx, p);
    return status;
  }
  if (int s = Converge(ctx, p, lim, callback, user, search)) {
    sc.WriteParam(kParamGain, lim.gainStart);
    sc.WriteParam(kParamIntegrationTime, lim.timeStart);
    Restore(ctx, p);
    return s;
  }
  if (!search.converged && search.level < p.target - 20) {
    sc.WriteParam(kParamGain, lim.gainMax);
    sc.WriteParam(kParamIntegrationTime, lim.timeMax);
  }
  if (callback) callback(search.level, ctx.frame->data(), user);
  Element_BalanceChannels(ctx);
  return Restore(ctx, p);
}

int Exposure_Check(ExposureContext& ctx, int* ok) {
  ExposureScanner& sc = *ctx.scanner;
  *ok = 0;
  int lights = 0, mode = 0, target = 0;
  if (int s = sc.ReadParam(kParamLights, &lights)) return s;
  const bool lightsWereOff = (lights & kLightsIllumination) == 0;
  if (lightsWereOff) {
    if (int s = sc.WriteParam(kParamLights, lights | kLightsIllumination)) return s;
  }
  int status = sc.ReadParam(kParamImageMode, &mode);
  const int work =
      (FullSizeMode(ctx.protocolVariant) && ctx.negotiatedSecond == 1) ? kImageModeFull : kImageModePreview;
  if (status == 0) status = sc.WriteParam(kParamImageMode, work);
  if (status == 0) status = sc.ExposureTarget(&target);
  int w = 0, h = 0;
  if (status == 0) status = sc.CaptureFrame(work, *ctx.frame, &w, &h);
  if (status == 0 && w > 0 && h > 0 && ctx.frame->size() >= size_t(w) * size_t(h)) {
    const uint8_t* frame = ctx.frame->data();
    *ok = std::abs(Measure_BrightnessLevel(frame, w, h) - target) <= 20;
    if (*ok && std::abs(Measure_QuadImbalance(frame, w, h, w / 2, h / 2).imbalance) > 5) *ok = 0;
  }
  const int restored = PutBack(sc, kParamImageMode, mode);
  if (lightsWereOff) PutBack(sc, kParamLights, lights);
  return status != 0 ? status : restored;
}

bool Element_AdjustRegister(int value, int delta, int* adjusted) {
  const int signedValue = (value & 0x80) ? -(value & 0x7F) : (value & 0x7F);
  const int next = signedValue - delta;
  if (std::abs(next) > 126) return false;
  *adjusted = next < 0 ? (0x80 | -next) : next;
  return true;
}

int Element_BalanceChannels(ExposureContext& ctx) {
  if (!BalancedElement(ctx.elementType)) return 0;
  ExposureScanner& sc = *ctx.scanner;
  if (int s = SwitchBalanceOn(sc)) return s;
  int r[4] = {};  // the four levels
  auto measure = [&]() {
    int w = 0, h = 0;
    if (int s = sc.CaptureFrame(kImageModeFull, *ctx.frame, &w, &h)) return s;
    for (int k = 0; k < 4; ++k) {
      if (int s = sc.ReadElementRegister(kLevelRegisters[k], &r[k])) return s;
      r[k] &= 0xFF;
    }
    return 0;
  };
  if (int s = measure()) return s;
  bool balanced = false;
  for (int pass = 0; pass < kMaxBalancePasses; ++pass) {
    if (int s = measure()) return s;
    if (r[3] - r[2] - r[1] + r[0] == 0) {
      balanced = true;
      break;
    }
    int v1 = 0, v4 = 0, n1 = 0, n4 = 0;
    if (int s = sc.ReadElementRegister(kRegisterOffset1, &v1)) return s;
    if (int s = sc.ReadElementRegister(kRegisterOffset4, &v4)) return s;
    if (Element_AdjustRegister(v1 & 0xFF, 2 * r[0] - r[2] - r[1], &n1) &&
        Element_AdjustRegister(v4 & 0xFF, 2 * r[3] - r[2] - r[1], &n4)) {
      if (int s = sc.WriteElementRegister(kRegisterOffset1, n1)) return s;
      if (int s = sc.WriteElementRegister(kRegisterOffset4, n4)) return s;
      continue;
    }
    int v2 = 0, v3 = 0, n2 = 0, n3 = 0;
    if (int s = sc.ReadElementRegister(kRegisterOffset2, &v2)) return s;
    if (int s = sc.ReadElementRegister(kRegisterOffset3, &v3)) return s;
    if (!Element_AdjustRegister(v2 & 0xFF, 2 * r[1] - r[3] - r[0], &n2) ||
        !Element_AdjustRegister(v3 & 0xFF, 2 * r[2] - r[3] - r[0], &n3))
      return 0;
    if (int s = sc.WriteElementRegister(kRegisterOffset2, n2)) return s;
    if (int s = sc.WriteElementRegister(kRegisterOffset3, n3)) return s;
  }
  if (!balanced || ctx.balance == nullptr) return 0;
  int sum = 0;
  for (int k = 0; k < 4; ++k) {
    int v = 0;
    if (int s = sc.ReadElementRegister(kStoredOffsets[k], &v)) return s;
    ctx.balance->registers[k] = uint8_t(v);
    sum += uint8_t(v);
  }
  ctx.balance->valid = sum != 512;
  return 0;
}

int Element_RestoreBalance(ExposureContext& ctx) {
  if (!BalancedElement(ctx.elementType) || ctx.balance == nullptr || !ctx.balance->valid) return 0;
  ExposureScanner& sc = *ctx.scanner;
  if (int s = SwitchBalanceOn(sc)) return s;
  for (int k = 0; k < 4; ++k) {
    if (int s = sc.WriteElementRegister(kStoredOffsets[k], ctx.balance->registers[k])) return s;
  }
  return 0;
}

}  // namespace tg::legacy
