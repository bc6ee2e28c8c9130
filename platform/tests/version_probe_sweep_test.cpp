// A file's version read while memory runs out: each allocation of the probe
// (the search for the file, the note's reading) fails in turn. The probe
// answers that memory ran out or reads the version; it never takes a file it
// could not look at for want of memory for one without a version.
#include <gtest/gtest.h>

#include <string>

#include "allocation_sweep.hpp"
#include "tg/platform/version_probe.hpp"

namespace tg::platform {
namespace {

TEST(VersionProbeSweep, AProbeThatRunsOutOfMemorySaysSo) {
  // Found through the search, in the folder of the fixture.
  const std::string fixture = VERSION_FIXTURE_4_5;
  VersionProbe_SetSearchFolders({fixture.substr(0, fixture.rfind('/'))});
  testing::Sweep({.name = "VersionProbe_FileVersion",
                  .call =
                      [] {
                        std::string text;
                        const int status = VersionProbe_FileVersion("version_fixture_4_5.dll", nullptr, text);
                        return testing::SweepOutcome{status, text};
                      },
                  .failures = {kVersionNoMemory}});
  VersionProbe_SetSearchFolders({});
}

}  // namespace
}  // namespace tg::platform
