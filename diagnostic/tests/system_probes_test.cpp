// The operating system from os-release files, and version texts.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "tg/diagnostic/system_probes.hpp"

namespace tg::diagnostic {
namespace {

// Each case rewrites the file from nothing: PRETTY_NAME wins over NAME, single quotes are
// stripped, VERSION alone stands in for a missing name, and text from a '|' on is dropped; a file
// with none of these, or no file at all, gives kOsQueryMissing and "Unknown".
TEST(SystemProbes, OperatingSystemFromOsRelease) {
  struct Case {
    const char* file;
    int status;
    const char* name;
  };
  const Case cases[] = {
      {"NAME=\"Debian GNU/Linux\"\nPRETTY_NAME=\"Debian GNU/Linux 12 (bookworm)\"\n", 0,
       "Debian GNU/Linux 12 (bookworm)"},
      {"NAME='Distro'\n", 0, "Distro"},
      {"# comment\nVERSION=\"12 (bookworm)\"\n", 0, "12 (bookworm)"},
      {"PRETTY_NAME=\"Name|C:\\\\x|part\"\n", 0, "Name"},
      {"ID=debian\n", kOsQueryMissing, "Unknown"},
      {nullptr, kOsQueryMissing, "Unknown"},
  };
  const std::filesystem::path path =
      std::filesystem::temp_directory_path() / ("tg_os_release_" + std::to_string(::getpid()));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Removed before each case, so the case with no contents really finds no file.
    std::filesystem::remove(path);
    if (c.file) std::ofstream(path) << c.file;
    OsInfo info;
    EXPECT_EQ(ReadOperatingSystem(path.string(), info), c.status);
    EXPECT_EQ(info.name, c.name);
    if (c.status == 0) {
      EXPECT_FALSE(info.build.empty());
      // The expected architecture follows the test binary's pointer size: 8 bytes gives "64-bit".
      EXPECT_EQ(info.architecture, sizeof(void*) == 8 ? "64-bit" : "32-bit");
    } else {
      EXPECT_EQ(info.build, "Unknown");
    }
  }
  std::filesystem::remove(path);
}

TEST(SystemProbes, VersionTexts) {
  struct Case {
    const char* text;
    bool ok;
    FileVersion v;
  };
  const Case cases[] = {
      {"3.1", true, {3, 1, 0}}, {"4.5.2", true, {4, 5, 2}}, {"1.0.0.7", true, {1, 0, 0}}, {"3", false, {}},
      {"", false, {}},          {"v3.1", false, {}}};
  for (const Case& c : cases) {
    // Preset to -1 so that a field ParseVersion did not write shows up as wrong.
    FileVersion v{-1, -1, -1};
    EXPECT_EQ(ParseVersion(c.text, v), c.ok) << c.text;
    if (c.ok) {
      EXPECT_EQ(v.major, c.v.major) << c.text;
      EXPECT_EQ(v.minor, c.v.minor) << c.text;
      EXPECT_EQ(v.build, c.v.build) << c.text;
    }
  }
}

// The answer follows LC_ALL's language part: it_CH and it_IT are both Italian, while de_CH is not,
// so the region alone does not decide it.
TEST(SystemProbes, ItalianUserFromTheLocale) {
  struct Case {
    const char* locale;
    bool italian;
  };
  const Case cases[] = {{"it_CH.UTF-8", true}, {"it_IT.UTF-8", true}, {"en_US.UTF-8", false}, {"de_CH", false}};
  const char* saved = std::getenv("LC_ALL");
  // Copied at once, because a later setenv may invalidate the pointer getenv returned.
  const std::string before = saved ? saved : "";
  LinuxSystemProbes probes;
  for (const Case& c : cases) {
    setenv("LC_ALL", c.locale, 1);
    EXPECT_EQ(probes.ItalianUser(), c.italian) << c.locale;
  }
  if (saved)
    setenv("LC_ALL", before.c_str(), 1);
  else
    unsetenv("LC_ALL");
}

}  // namespace
}  // namespace tg::diagnostic
