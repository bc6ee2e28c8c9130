// The SimScanner_* control functions over the process-wide simulated bus.
#include <new>
#include <stdexcept>

#include "sim_scanner.h"
#include "tg/common/grey_image.hpp"
#include "tg/sim/sim_scanner_bus.hpp"

namespace tg::sim {
namespace {

constexpr int kMaxImageSide = 8192;
constexpr int kMaxLegacyScanners = 8;

SimUsbScanner& Scanner() { return *SimScanner_BusDevice().Scanner(); }

template <typename F>
int Guarded(F f) {
  try {
    return f();
  } catch (const std::invalid_argument&) {
    return SIMSCANNER_ERR_ARGUMENT;
  } catch (...) {
    return SIMSCANNER_ERR_INTERNAL;
  }
}

int SetImage(GreyImage image, int ppi) {
  Scanner().Device().SetImageSource(SimImage_Fixed(std::move(image), ppi));
  return SIMSCANNER_OK;
}

}  // namespace

}  // namespace tg::sim

using tg::sim::Guarded;
using tg::sim::Scanner;

extern "C" SIM_SCANNER_API int SimScanner_Reset(void) {
  return Guarded([] {
    Scanner().ClearPending();
    Scanner().Device().Reset();
    tg::sim::SimScanner_BusDevice().Plug();
    return int(SIMSCANNER_OK);
  });
}

extern "C" SIM_SCANNER_API int SimScanner_SetFinger(int on) {
  return Guarded([&] {
    Scanner().Device().SetFinger(on != 0);
    return int(SIMSCANNER_OK);
  });
}

extern "C" SIM_SCANNER_API int SimScanner_SetPresence(int value) {
  if (value < 0 || value > 255) return SIMSCANNER_ERR_ARGUMENT;
  return Guarded([&] {
    Scanner().Device().SetPresence(static_cast<uint8_t>(value));
    return int(SIMSCANNER_OK);
  });
}

extern "C" SIM_SCANNER_API int SimScanner_SetGeneratedImage(uint64_t fingerSeed, uint64_t impressionSeed) {
  return Guarded([&] {
    Scanner().Device().SetImageSource(tg::sim::SimImage_Generated(fingerSeed, impressionSeed));
    return int(SIMSCANNER_OK);
  });
}

extern "C" SIM_SCANNER_API int SimScanner_SetImage(const uint8_t* pixels, int width, int height, int ppi) {
  if (!pixels || width < 1 || height < 1 || width > tg::sim::kMaxImageSide || height > tg::sim::kMaxImageSide)
    return SIMSCANNER_ERR_ARGUMENT;
  return Guarded([&] {
    tg::GreyImage image(width, height);
    std::copy(pixels, pixels + image.pixels.size(), image.pixels.begin());
    return tg::sim::SetImage(std::move(image), ppi);
  });
}

extern "C" SIM_SCANNER_API int SimScanner_SetImageFile(const char* pgmPath, int ppi) {
  if (!pgmPath) return SIMSCANNER_ERR_ARGUMENT;
  return Guarded([&] {
    tg::GreyImage image;
    if (!tg::Pgm_Read(pgmPath, image)) return int(SIMSCANNER_ERR_FILE);
    return tg::sim::SetImage(std::move(image), ppi);
  });
}

extern "C" SIM_SCANNER_API int SimScanner_FailCommand(int commandType, uint32_t deviceStatus, uint32_t times) {
  if (commandType < 1 || commandType > 255) return SIMSCANNER_ERR_ARGUMENT;
  return Guarded([&] {
    Scanner().FailCommand(static_cast<uint16_t>(commandType), deviceStatus, times);
    return int(SIMSCANNER_OK);
  });
}

extern "C" SIM_SCANNER_API int SimScanner_AnswerBusy(uint32_t times) {
  return Guarded([&] {
    Scanner().AnswerBusy(times);
    return int(SIMSCANNER_OK);
  });
}

extern "C" SIM_SCANNER_API int SimScanner_SetPlugged(int plugged) {
  return Guarded([&] {
    if (plugged)
      tg::sim::SimScanner_BusDevice().Plug();
    else
      tg::sim::SimScanner_BusDevice().Unplug();
    return int(SIMSCANNER_OK);
  });
}

extern "C" SIM_SCANNER_API int SimScanner_SetLegacyScanners(int count) {
  if (count < 0 || count > tg::sim::kMaxLegacyScanners) return SIMSCANNER_ERR_ARGUMENT;
  return Guarded([&] {
    tg::sim::SimScanner_PlugLegacyScanners(count);
    return int(SIMSCANNER_OK);
  });
}

extern "C" SIM_SCANNER_API int SimScanner_CommandCount(uint64_t* count) {
  if (!count) return SIMSCANNER_ERR_ARGUMENT;
  return Guarded([&] {
    *count = Scanner().CommandCount();
    return int(SIMSCANNER_OK);
  });
}

extern "C" SIM_SCANNER_API int SimScanner_GetCommand(int index, int* commandType, uint32_t* payloadSize) {
  if (!commandType) return SIMSCANNER_ERR_ARGUMENT;
  return Guarded([&] {
    const auto log = Scanner().CommandLog();
    const long n = static_cast<long>(log.size());
    const long i = index < 0 ? n + index : index;
    if (i < 0 || i >= n) return int(SIMSCANNER_ERR_ARGUMENT);
    *commandType = log[static_cast<size_t>(i)].type;
    if (payloadSize) *payloadSize = log[static_cast<size_t>(i)].payloadSize;
    return int(SIMSCANNER_OK);
  });
}
