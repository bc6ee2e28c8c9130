// The SimScanner_* controls of a simulated driver that a program loads by
// path instead of linking it: read from that very file, which then stays
// loaded for the process (the driver keeps process-wide state).
#pragma once

#include <dlfcn.h>

#include <filesystem>
#include <string>

#include "sim_scanner.h"

namespace tg::sim {

struct SimScannerControls {
  std::string path;  // the driver file the controls come from
  decltype(&::SimScanner_Reset) reset = nullptr;
  decltype(&::SimScanner_SetFinger) setFinger = nullptr;
  decltype(&::SimScanner_SetImage) setImage = nullptr;
  decltype(&::SimScanner_SetPlugged) setPlugged = nullptr;
  decltype(&::SimScanner_SetGeneratedImage) setGeneratedImage = nullptr;
  decltype(&::SimScanner_SetLegacyScanners) setLegacyScanners = nullptr;
};

// Every control null when the file cannot be loaded.
inline SimScannerControls SimScannerControls_Load(const std::string& driverPath) {
  SimScannerControls c;
  c.path = driverPath;
  void* driver = dlopen(driverPath.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!driver) return c;
  c.reset = reinterpret_cast<decltype(c.reset)>(dlsym(driver, "SimScanner_Reset"));
  c.setFinger = reinterpret_cast<decltype(c.setFinger)>(dlsym(driver, "SimScanner_SetFinger"));
  c.setImage = reinterpret_cast<decltype(c.setImage)>(dlsym(driver, "SimScanner_SetImage"));
  c.setPlugged = reinterpret_cast<decltype(c.setPlugged)>(dlsym(driver, "SimScanner_SetPlugged"));
  c.setGeneratedImage = reinterpret_cast<decltype(c.setGeneratedImage)>(dlsym(driver, "SimScanner_SetGeneratedImage"));
  c.setLegacyScanners = reinterpret_cast<decltype(c.setLegacyScanners)>(dlsym(driver, "SimScanner_SetLegacyScanners"));
  return c;
}

// The controls of the simulated driver beside the loaded object holding
// address (the driver a library loads from its own folder).
inline SimScannerControls SimScannerControls_Beside(const void* address) {
  Dl_info info{};
  if (!dladdr(address, &info) || !info.dli_fname) return {};
  const std::string folder = std::filesystem::path(info.dli_fname).parent_path().string();
  return SimScannerControls_Load(folder + "/libvantydll_64.so");
}

}  // namespace tg::sim
