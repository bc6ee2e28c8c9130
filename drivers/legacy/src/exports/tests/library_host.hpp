// A host of the production library in a test process: the library loaded by
// its file name, its functions resolved by name, and the host's folders in a
// fresh temporary folder, named through the environment the library reads
// (the simulated scanner's socket folder, the data home and a settings file).
// The library's session and device list are the process's, so each test that
// opens a scanner through it needs a process of its own (CTest runs each test
// alone).
#pragma once

#include <dlfcn.h>
#include <gtest/gtest.h>
#include <stdlib.h>

#include <fstream>
#include <string>

#include "legacy_rig.hpp"

namespace tg::legacy::testing {

template <typename F>
F Resolve(void* library, const char* name) {
  void* symbol = dlsym(library, name);
  EXPECT_NE(symbol, nullptr) << name;
  return reinterpret_cast<F>(symbol);
}

// A function of the library by its name, typed as vanty.h declares it.
#define VANTY_FUNCTION(library, name) ::tg::legacy::testing::Resolve<decltype(&(name))>((library), #name)

// A scanner of the family with a width x height sensor (second image half
// of it) as interface class 0, which port code 0 opens, shows itself: fields
// big-endian, protocol variant 1.
inline sim::legacy::LegacyProfile ClassZeroScanner(int family, int width, int height) {
  sim::legacy::LegacyProfile p = ScannerOfSize(family, width, height, 1);
  p.byteOrder = 1;
  return p;
}

struct HostFolders {
  HostFolders() {
    std::ofstream(settings) << "";
    setenv("TESSARIGON_SETTINGS", settings.c_str(), 1);
    setenv("VANTY_LEGACY_DEVDIR", devices.c_str(), 1);
    setenv("XDG_DATA_HOME", xdg.c_str(), 1);
  }
  TempFolder folder;
  const std::string settings = folder.Path() + "/settings.conf", devices = folder.Path() + "/devices",
                    xdg = folder.Path() + "/xdg";
};

}  // namespace tg::legacy::testing
