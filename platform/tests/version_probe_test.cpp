#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "tg/platform/version_probe.hpp"

namespace tg::platform {
namespace {

namespace fs = std::filesystem;

std::vector<char> ReadBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<char>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// A private folder that the search can be pointed at; removed afterwards.
class ProbeFolder : public ::testing::Test {
 protected:
  void SetUp() override {
    folder_ = fs::temp_directory_path() / ("tg_version_" + std::to_string(::getpid()) + "_" +
                                           ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::create_directories(folder_);
  }
  void TearDown() override {
    VersionProbe_SetSearchFolders({});
    fs::remove_all(folder_);
  }
  std::string Put(const std::string& fixture, const std::string& name) {
    const fs::path target = folder_ / name;
    fs::copy_file(fixture, target, fs::copy_options::overwrite_existing);
    return target.string();
  }
  std::string PutBytes(const std::vector<char>& bytes, const std::string& name) {
    const fs::path target = folder_ / name;
    std::ofstream(target, std::ios::binary).write(bytes.data(), std::streamsize(bytes.size()));
    return target.string();
  }
  fs::path folder_;
};

TEST(VersionProbeNames, WindowsNamesMapToSharedLibraries) {
  EXPECT_EQ(VersionProbe_LinuxFileName("qorvi.dll"), "libqorvi.so");
  EXPECT_EQ(VersionProbe_LinuxFileName("vantydll_64.DLL"), "libvantydll_64.so");
  EXPECT_EQ(VersionProbe_LinuxFileName("QorviImageTools.dll"), "libQorviImageTools.so");
  EXPECT_EQ(VersionProbe_LinuxFileName("explorer.exe"), "explorer.exe");
  EXPECT_EQ(VersionProbe_LinuxFileName(".dll"), ".dll");
}

struct NoteCase {
  const char* fixture;
  int status;
  const char* text;
};

TEST(VersionProbeNotes, ReadsTheFileVersionOrSaysWhyNot) {
  const NoteCase cases[] = {
      {VERSION_FIXTURE_3_1_7_2, kVersionOk, "3.1.7.2"},
      {VERSION_FIXTURE_4_5, kVersionOk, "4.5"},
      {VERSION_FIXTURE_1_2_3_RC, kVersionOk, "1.2.3-rc"},
      {VERSION_FIXTURE_NONE, kVersionNone, ""},
      {VERSION_FIXTURE_NO_TRANSLATION, kVersionNoTranslation, ""},
      {VERSION_FIXTURE_NO_FILE_VERSION, kVersionNoFileVersion, ""},
      {VERSION_FIXTURE_UNTERMINATED, kVersionUnreadable, ""},
      {"/nonexistent/libnothing.so", kVersionNone, ""},
  };
  for (const NoteCase& c : cases) {
    std::string text = "stale";
    EXPECT_EQ(VersionProbe_FileVersionAt(c.fixture, text), c.status) << c.fixture;
    EXPECT_EQ(text, c.text) << c.fixture;
  }
}

TEST(VersionProbeNotes, NoteCarriesEveryEntryOfTheBuild) {
  std::vector<std::string> entries;
  ASSERT_EQ(VersionProbe_ReadNote(VERSION_FIXTURE_4_5, entries), kVersionOk);
  const std::vector<std::string> expected = {"Translation=040904B0", "FileVersion=4.5", "ProductVersion=4.5",
                                             "FileDescription=version_fixture_4_5"};
  EXPECT_EQ(entries, expected);
}

TEST_F(ProbeFolder, DamagedFilesNeverReadPastTheirEnd) {
  // Every truncation of a real library, and the library with each header
  // byte flipped, gives a result code and no sanitizer report.
  const std::vector<char> good = ReadBytes(VERSION_FIXTURE_3_1_7_2);
  ASSERT_GT(good.size(), 1000u);
  std::string text;
  const size_t step = good.size() / 200 + 1;
  for (size_t n = 0; n < good.size(); n += (n < 256 ? 1 : step)) {
    const std::string path = PutBytes(std::vector<char>(good.begin(), good.begin() + long(n)), "cut.so");
    const int status = VersionProbe_FileVersionAt(path, text);
    EXPECT_TRUE(status == kVersionNone || status == kVersionUnreadable || status == kVersionOk) << n;
  }
  for (size_t i = 0; i < 128; ++i) {
    std::vector<char> bytes = good;
    bytes[i] = char(bytes[i] ^ 0xFF);
    const std::string path = PutBytes(bytes, "flip.so");
    const int status = VersionProbe_FileVersionAt(path, text);
    EXPECT_GE(status, kVersionOk) << i;
    EXPECT_LE(status, kVersionNoFileVersion) << i;
  }
  EXPECT_EQ(VersionProbe_FileVersionAt(PutBytes({'n', 'o', 't', ' ', 'e', 'l', 'f'}, "text.so"), text), kVersionNone);
}

TEST(VersionProbeNotes, LongTextsAreCutToTheCallersArea) {
  std::string text;
  ASSERT_EQ(VersionProbe_FileVersionAt(VERSION_FIXTURE_LONG, text), kVersionOk);
  EXPECT_EQ(text.size(), kMaxVersionText);
  EXPECT_EQ(text.substr(0, 8), "7.0.0.0-");
}

TEST_F(ProbeFolder, SearchesTheOverrideFoldersOnly) {
  Put(VERSION_FIXTURE_4_5, "libqorviscan.so");
  VersionProbe_SetSearchFolders({folder_.string()});
  std::string text;
  EXPECT_EQ(VersionProbe_FileVersion("qorviscan.dll", nullptr, text), kVersionOk);
  EXPECT_EQ(text, "4.5");
  EXPECT_EQ(VersionProbe_FileVersion("vantydll_64.dll", nullptr, text), kVersionNone);
  EXPECT_EQ(text, "");
}

TEST_F(ProbeFolder, NeverLooksInTheWorkingFolder) {
  Put(VERSION_FIXTURE_4_5, "libtg_only_here.so");
  const fs::path before = fs::current_path();
  fs::current_path(folder_);
  std::string text;
  const int status = VersionProbe_FileVersion("tg_only_here.dll", nullptr, text);
  fs::current_path(before);
  EXPECT_EQ(status, kVersionNone);
  EXPECT_TRUE(VersionProbe_FindFile("./libtg_only_here.so", nullptr).empty()) << "names with a folder are refused";
}

TEST_F(ProbeFolder, LooksBesideTheAskingObjectFirst) {
  // The anchor is this test program, built in the folder of the fixtures.
  const fs::path beside = fs::path(VERSION_FIXTURE_4_5).parent_path();
  ASSERT_EQ(beside, fs::read_symlink("/proc/self/exe").parent_path());
  const std::string found =
      VersionProbe_FindFile("libversion_fixture_4_5.so", reinterpret_cast<const void*>(&ReadBytes));
  EXPECT_EQ(fs::path(found), beside / "libversion_fixture_4_5.so");
  EXPECT_TRUE(VersionProbe_FindFile("libversion_fixture_4_5.so", nullptr).empty())
      << "without an anchor the folder is not searched";
}

TEST_F(ProbeFolder, FindsLibrariesOnTheLibraryPath) {
  Put(VERSION_FIXTURE_1_2_3_RC, "libtg_on_path.so");
  const char* old = std::getenv("LD_LIBRARY_PATH");
  const std::string saved = old ? old : "";
  setenv("LD_LIBRARY_PATH", ("relative:" + folder_.string()).c_str(), 1);
  std::string text;
  const int status = VersionProbe_FileVersion("tg_on_path.dll", nullptr, text);
  if (old)
    setenv("LD_LIBRARY_PATH", saved.c_str(), 1);
  else
    unsetenv("LD_LIBRARY_PATH");
  EXPECT_EQ(status, kVersionOk);
  EXPECT_EQ(text, "1.2.3-rc");
}

}  // namespace
}  // namespace tg::platform
