#include "sim_slap_device.hpp"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "sim_slap.h"

namespace tg::sim::slap {

SlapDevice& Device() {
  static SlapDevice device = [] {
    SlapDevice d;
    Device_Reset(d);
    return d;
  }();
  return device;
}

void Device_Reset(SlapDevice& d) {
  const int loaded = d.loadedLibraries;
  d = SlapDevice();
  d.loadedLibraries = loaded;
  const char serial[] = "SIM-SLAP-0442";
  std::memcpy(d.userMemory.data(), serial, sizeof serial - 1);
  d.attrib.illumination = kStartIllumination;
}

bool Device_Call(const char* name, std::initializer_list<long> arguments) {
  SlapDevice& d = Device();
  d.log += name;
  d.log += '(';
  bool first = true;
  for (long a : arguments) {
    if (!first) d.log += ',';
    d.log += std::to_string(a);
    first = false;
  }
  d.log += ")\n";
  const auto fault = d.faults.find(name);
  if (fault == d.faults.end()) return false;
  if (fault->second > 0) {
    --fault->second;
    return false;
  }
  return true;
}

}  // namespace tg::sim::slap

using tg::sim::slap::Device;

extern "C" {

int SimSlap_Reset(void) {
  tg::sim::slap::Device_Reset(Device());
  return SIMSLAP_OK;
}

int SimSlap_SetScene(int scene) {
  if (scene < SIMSLAP_SCENE_EMPTY || scene > SIMSLAP_SCENE_ROWS) return SIMSLAP_BAD_ARGUMENT;
  Device().scene = scene;
  return SIMSLAP_OK;
}

int SimSlap_SetHand(int hand, double shiftXMm, double shiftYMm) {
  if (hand < SIMSLAP_HAND_RIGHT_FOUR || hand > SIMSLAP_HAND_THUMBS) return SIMSLAP_BAD_ARGUMENT;
  tg::sim::slap::HandPlacement& placement = Device().placement;
  placement.hand = hand;
  placement.shiftXMm = shiftXMm;
  placement.shiftYMm = shiftYMm;
  return SIMSLAP_OK;
}

int SimSlap_SetTurn(double degrees) {
  if (!(std::fabs(degrees) <= 180.0)) return SIMSLAP_BAD_ARGUMENT;
  Device().placement.turnDeg = degrees;
  return SIMSLAP_OK;
}

int SimSlap_SetFingerGap(double mm) {
  if (!std::isfinite(mm)) return SIMSLAP_BAD_ARGUMENT;
  Device().placement.gapMm = mm < 0.0 ? -1.0 : mm;
  return SIMSLAP_OK;
}

int SimSlap_ReadFingerMap(unsigned char* map, size_t capacity) {
  if (!map || capacity < size_t(tg::sim::slap::kFrameWidth) * size_t(tg::sim::slap::kFrameHeight)) return -1;
  return tg::sim::slap::Frames_FingerMap(Device().placement, map);
}

int SimSlap_SetRoll(int emptyFrames, int mosaicFrames) {
  if (emptyFrames < 0 || mosaicFrames < 1) return SIMSLAP_BAD_ARGUMENT;
  Device().rollEmptyFrames = emptyFrames;
  Device().mosaicFrames = mosaicFrames;
  return SIMSLAP_OK;
}

int SimSlap_SetChannelCount(int count) {
  Device().channelCount = count;
  return SIMSLAP_OK;
}

int SimSlap_SetUserMemory(const unsigned char* bytes, int length) {
  if (!bytes || length < 0 || length > tg::sim::slap::kUserBytes) return SIMSLAP_BAD_ARGUMENT;
  auto& memory = Device().userMemory;
  memory.fill(0);
  std::memcpy(memory.data(), bytes, size_t(length));
  return SIMSLAP_OK;
}

int SimSlap_FailCall(const char* name, int successes) {
  if (!name) return SIMSLAP_BAD_ARGUMENT;
  if (successes < 0) {
    Device().faults.erase(name);
  } else {
    Device().faults[name] = successes;
  }
  return SIMSLAP_OK;
}

int SimSlap_GetLamps(unsigned char lamps[3]) {
  if (!lamps) return SIMSLAP_BAD_ARGUMENT;
  std::copy(Device().lamps.begin(), Device().lamps.end(), lamps);
  return SIMSLAP_OK;
}

int SimSlap_GetIllumination(void) { return Device().attrib.illumination; }

int SimSlap_DeviceAttached(void) { return Device().attached ? 1 : 0; }

int SimSlap_LoadedLibraries(void) { return Device().loadedLibraries; }

size_t SimSlap_ReadLog(char* out, size_t capacity) {
  const std::string& log = Device().log;
  if (out && capacity > 0) {
    const size_t n = std::min(capacity - 1, log.size());
    std::memcpy(out, log.data(), n);
    out[n] = '\0';
  }
  return log.size();
}

int SimSlap_ClearLog(void) {
  Device().log.clear();
  return SIMSLAP_OK;
}

}  // extern "C"
