// A setting read while memory runs out: each allocation of the read fails in
// turn. The read fails (std::bad_alloc) or finds the value; it never takes a
// file it could not read for one without the key.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <new>
#include <string>

#include "allocation_sweep.hpp"
#include "tg/platform/settings.hpp"

namespace tg::platform {
namespace {

constexpr int kNoMemory = 1;

TEST(SettingsSweep, AReadThatRunsOutOfMemoryFailsInsteadOfMissingTheKey) {
  const std::filesystem::path path =
      std::filesystem::temp_directory_path() / ("tg_settings_sweep_" + std::to_string(::getpid()));
  std::ofstream(path) << "# machine settings\nLanguage = ITA\nScannerProofMask = 00112233445566778899AABBCCDDEEFF\n";
  testing::Sweep({.name = "Settings_GetFrom",
                  .call =
                      [&] {
                        try {
                          const auto value = Settings_GetFrom(path.string(), "ScannerProofMask");
                          return testing::SweepOutcome{0, value ? "set" : "missing"};
                        } catch (const std::bad_alloc&) {
                          return testing::SweepOutcome{kNoMemory, {}};
                        }
                      },
                  .failures = {kNoMemory}});
  std::filesystem::remove(path);
}

}  // namespace
}  // namespace tg::platform
