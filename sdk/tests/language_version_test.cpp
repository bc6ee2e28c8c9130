/*
 * Tests how the SDK decides its message language and how it builds its version texts. The language
 * decision is first checked as a pure function over a shell word and a settings value, then
 * through the exported get and set calls with the locale variables and settings file under the
 * test's control. The scanner text rules are checked on their own, then end to end by copying
 * versioned fixtures under the system's library names into a temporary folder that the probe is
 * told to search. The last tests load the built shared libraries with dlopen, as an application
 * would.
 */
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <optional>
#include <string>

#include "qorvi.h"
#include "sdk_test_support.hpp"
#include "tg/platform/version_probe.hpp"
#include "tg/sdk/frame/language.hpp"
#include "tg/sdk/frame/sdk_state.hpp"
#include "tg/sdk/frame/version_texts.hpp"

namespace tg::sdk::test {
namespace {

// The table shows a present shell word decides even when a setting is given (0x0409 with "ITA"
// gives 1). Without a word, the setting must start with uppercase "ITA" to give 0: "ITALIANO"
// matches, while "ita" and "12345678ITA" do not. With neither input the result is 1.
TEST(Language, DecisionFromShellWordOrSetting) {
  const struct {
    std::optional<unsigned> word;
    std::optional<std::string> setting;
    int language;
  } cases[] = {
      {0x0410, std::nullopt, 0},
      {0x0810, std::nullopt, 0},
      {0x0409, std::string("ITA"), 1},
      {0x0407, std::nullopt, 1},
      {0x0010, std::nullopt, 1},
      {std::nullopt, std::string("ITA"), 0},
      {std::nullopt, std::string("ITALIANO"), 0},
      {std::nullopt, std::string("ita"), 1},
      {std::nullopt, std::string("ENG"), 1},
      {std::nullopt, std::nullopt, 1},
      {std::nullopt, std::string("12345678ITA"), 1},
  };
  // The failure message prints the word, or 0 when absent, and the setting, or "-", so a failing
  // row can be identified.
  for (const auto& c : cases) {
    EXPECT_EQ(Language_FromInputs(c.word, c.setting), c.language)
        << (c.word ? *c.word : 0u) << " " << c.setting.value_or("-");
  }
}

// Locale and settings file under the test's control.
class LanguageProbe : public ::testing::Test {
 protected:
  // Saves and clears the locale variables so the host's own locale cannot decide. The settings
  // path points at a file that exists only once Setting writes it.
  void SetUp() override {
    for (const char* v : {"LC_ALL", "LC_MESSAGES", "LANG", "TESSARIGON_SETTINGS"}) {
      if (const char* value = std::getenv(v)) saved_[v] = value;
      unsetenv(v);
    }
    setenv("TESSARIGON_SETTINGS", folder_.Path("settings.conf").c_str(), 1);
  }
  // Variables are unset first so that ones absent before the test end up absent again. Only the
  // saved ones are then restored.
  void TearDown() override {
    for (const char* v : {"LC_ALL", "LC_MESSAGES", "LANG", "TESSARIGON_SETTINGS"}) unsetenv(v);
    for (const auto& [k, v] : saved_) setenv(k.c_str(), v.c_str(), 1);
    // Returns the SDK to the -1 mode used before each probe below, so no fixed language leaks into
    // the next test.
    Qorvi_SetLanguage(-1);
  }
  void Setting(const std::string& text) {
    WriteFile(folder_.Path("settings.conf"), std::vector<uint8_t>(text.begin(), text.end()));
  }
  // Starts at -5 so that a call which writes nothing shows up as a mismatch.
  int Language() {
    int l = -5;
    EXPECT_EQ(Qorvi_GetLanguage(&l), QORVI_OK);
    return l;
  }
  TempFolder folder_;
  std::map<std::string, std::string> saved_;
};

// An automatic language is probed at the first get after a set and then kept. A later locale
// change is seen only after another set, and a fixed language ignores the locale.
TEST_F(LanguageProbe, AutomaticLanguageIsProbedOnceAndKept) {
  setenv("LC_ALL", "it_CH.UTF-8", 1);
  Qorvi_SetLanguage(5);
  EXPECT_EQ(Language(), 0) << "Swiss-Italian shell";
  setenv("LC_ALL", "en_US.UTF-8", 1);
  EXPECT_EQ(Language(), 0) << "decided once, kept";
  Qorvi_SetLanguage(5);
  EXPECT_EQ(Language(), 1) << "automatic again: probed again";
  setenv("LC_ALL", "it_IT.UTF-8", 1);
  Qorvi_SetLanguage(1);
  EXPECT_EQ(Language(), 1) << "a fixed language is not probed";
  Qorvi_SetLanguage(0);
  EXPECT_EQ(Language(), 0);
  EXPECT_EQ(Qorvi_GetLanguage(nullptr), QORVI_INVALID_PARAMETER);
}

// With LANG set to "C" the settings file decides. With no locale and no Language key the result is
// 1.
TEST_F(LanguageProbe, WithoutALocaleTheMachineSettingDecides) {
  setenv("LANG", "C", 1);
  Setting("Language = ITA\n");
  Qorvi_SetLanguage(-1);
  EXPECT_EQ(Language(), 0);
  Setting("Language = ENG\n");
  Qorvi_SetLanguage(-1);
  EXPECT_EQ(Language(), 1);
  unsetenv("LANG");
  Setting("Other = 1\n");
  Qorvi_SetLanguage(-1);
  EXPECT_EQ(Language(), 1) << "no value: English";
}

TEST(VersionTexts, ScannerTextRules) {
  const struct {
    bool acquisitionOk;
    const char* acquisition;
    bool driverOk;
    const char* driver;
    const char* text;
  } cases[] = {
      {true, "1.2.3-rc", true, "3.1.7.2", "1.2.3 (3.1.7)"},
      {true, "1.2.3-rc", true, "4.5", "1.2.3-rc"},
      {true, "1.2.3-rc", false, "", "1.2.3 ()"},
      {true, "1.2-3", true, "3.1", "1.2-3 (3.1)"},                // a '-' before index 4 stays
      {true, "1.2", true, "3.10.20.1", "1.2 (3.10.2)"},           // sixth character not '.': six kept
      {true, "10.20.30.40-x", true, "3.1.7.2", "10.20.30.40 ("},  // cut to 13 characters
      {true, "9.9.9.9.9.9.9.9", true, "5", "9.9.9.9.9.9.9"},
      {false, "", true, "4.5", "NoScan"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(VersionTexts_Scanner(c.acquisitionOk, c.acquisition, c.driverOk, c.driver), c.text) << c.acquisition;
}

// A folder of libraries named as the system's files, each a copy of a
// fixture with a chosen version note; the probe searches only there.
class VersionFolder : public SdkSession {
 protected:
  // copy_file refuses an existing target, which is why the last test removes the file before each
  // Put.
  void Put(const char* fixture, const char* linuxName) { std::filesystem::copy_file(fixture, folder_.Path(linuxName)); }
  // Limits the probe to this folder, so libraries installed on the machine cannot answer.
  void Search() { platform::VersionProbe_SetSearchFolders({folder_.Folder().string()}); }
  TempFolder folder_;
  // Output areas with a guard after them.
  char sdk_[QORVI_VERSION_TEXT_SIZE + 8];
  // Each area has eight guard bytes past the size the SDK is told to respect.
  char scanner_[QORVI_SCANNER_VERSION_SIZE + 8];
  char dialog_[QORVI_VERSION_TEXT_SIZE + 8];
  int Version() {
    // Filling with '#' makes an unterminated or overlong write visible to strlen and to the guard
    // checks.
    std::memset(sdk_, '#', sizeof sdk_);
    std::memset(scanner_, '#', sizeof scanner_);
    std::memset(dialog_, '#', sizeof dialog_);
    return Qorvi_Version(sdk_, scanner_, dialog_);
  }
};

TEST_F(VersionFolder, OldDriverVersionJoinsTheAcquisitionVersion) {
  Put(VERSION_FIXTURE_4_5, "libqorvi.so");
  Put(VERSION_FIXTURE_1_2_3_RC, "libqorviscan.so");
  Put(VERSION_FIXTURE_3_1_7_2, "libvantydll_64.so");
  Search();
  ASSERT_EQ(Version(), QORVI_OK);
  EXPECT_STREQ(sdk_, "4.5");
  EXPECT_STREQ(scanner_, "1.2.3 (3.1.7)");
  // A missing dialog library yields an empty text rather than an error.
  EXPECT_STREQ(dialog_, "") << "no dialog library";
}

TEST_F(VersionFolder, CurrentDriverLeavesTheAcquisitionVersion) {
  Put(VERSION_FIXTURE_4_5, "libqorvi.so");
  Put(VERSION_FIXTURE_1_2_3_RC, "libqorviscan.so");
  Put(VERSION_FIXTURE_4_5, "libvantydll_64.so");
  Search();
  ASSERT_EQ(Version(), QORVI_OK);
  EXPECT_STREQ(scanner_, "1.2.3-rc");
}

TEST_F(VersionFolder, MissingAcquisitionLibraryGivesNoScan) {
  Put(VERSION_FIXTURE_4_5, "libqorvi.so");
  Put(VERSION_FIXTURE_3_1_7_2, "libvantydll_64.so");
  Put(VERSION_FIXTURE_3_1_7_2, "libqorvienrdlg.so");
  Search();
  ASSERT_EQ(Version(), QORVI_OK);
  EXPECT_STREQ(scanner_, "NoScan");
  EXPECT_STREQ(dialog_, "3.1.7.2");
}

TEST_F(VersionFolder, LongTextsStayInsideTheirAreas) {
  Put(VERSION_FIXTURE_LONG, "libqorvi.so");
  Put(VERSION_FIXTURE_LONG, "libqorviscan.so");
  Put(VERSION_FIXTURE_3_1_7_2, "libvantydll_64.so");
  Search();
  ASSERT_EQ(Version(), QORVI_OK);
  // Long versions are cut to the area size minus one for the terminator, and the byte at index
  // SIZE keeps its '#'.
  EXPECT_EQ(std::strlen(sdk_), size_t(QORVI_VERSION_TEXT_SIZE - 1));
  EXPECT_EQ(std::strlen(scanner_), size_t(QORVI_SCANNER_VERSION_SIZE - 1));
  EXPECT_EQ(sdk_[QORVI_VERSION_TEXT_SIZE], '#');
  EXPECT_EQ(scanner_[QORVI_SCANNER_VERSION_SIZE], '#');
}

// Whenever libqorvi.so's own version cannot be read, that status is returned and all three outputs
// stay empty, even though the scanner and dialog libraries are present.
TEST_F(VersionFolder, TheSdkOwnVersionDecidesTheResult) {
  const struct {
    const char* fixture;
    int status;
  } cases[] = {
      {nullptr, QORVI_VERSION_NONE},
      {VERSION_FIXTURE_NONE, QORVI_VERSION_NONE},
      {VERSION_FIXTURE_UNTERMINATED, QORVI_VERSION_UNREADABLE},
      {VERSION_FIXTURE_NO_TRANSLATION, QORVI_VERSION_NO_TRANSLATION},
      {VERSION_FIXTURE_NO_FILE_VERSION, QORVI_VERSION_NO_FILE_VERSION},
  };
  Put(VERSION_FIXTURE_1_2_3_RC, "libqorviscan.so");
  Put(VERSION_FIXTURE_4_5, "libqorvienrdlg.so");
  Search();
  for (const auto& c : cases) {
    // The nullptr row leaves no libqorvi.so at all, which gives QORVI_VERSION_NONE.
    std::filesystem::remove(folder_.Path("libqorvi.so"));
    if (c.fixture) Put(c.fixture, "libqorvi.so");
    EXPECT_EQ(Version(), c.status) << (c.fixture ? c.fixture : "missing");
    EXPECT_STREQ(sdk_, "");
    EXPECT_STREQ(scanner_, "") << "the other outputs stay empty";
    EXPECT_STREQ(dialog_, "");
  }
  // The last row left the no-file-version fixture in place, and null output areas still return
  // that probe status.
  EXPECT_EQ(Qorvi_Version(nullptr, nullptr, nullptr), QORVI_VERSION_NO_FILE_VERSION);
}

TEST_F(VersionFolder, InitKeepsTheSdkVersionText) {
  Put(VERSION_FIXTURE_3_1_7_2, "libqorvi.so");
  Search();
  ASSERT_EQ(Qorvi_Init(), QORVI_OK);
  // Init records the SDK's version text in the shared state, where later calls can read it.
  EXPECT_STREQ(Sdk_State().versionText, "3.1.7.2");
}

}  // namespace
}  // namespace tg::sdk::test

namespace tg::sdk::test {
namespace {

// The deliverable itself, loaded as an application loads it: its exports
// work and its version is read from the library's own folder.
TEST(Deliverable, ExportsWorkThroughTheSharedLibrary) {
  const std::string library = std::string(TG_BINARY_DIR) + "/lib/libqorvi.so";
  void* handle = dlopen(library.c_str(), RTLD_NOW | RTLD_LOCAL);
  ASSERT_NE(handle, nullptr) << dlerror();
  using Status = int (*)();
  using Version = int (*)(char*, char*, char*);
  const auto init = reinterpret_cast<Status>(dlsym(handle, "Qorvi_Init"));
  const auto end = reinterpret_cast<Status>(dlsym(handle, "Qorvi_End"));
  const auto version = reinterpret_cast<Version>(dlsym(handle, "Qorvi_Version"));
  ASSERT_TRUE(init && end && version);
  // Only the Qorvi_ exports are visible, and internal symbols such as Session_Init are not.
  EXPECT_EQ(dlsym(handle, "Session_Init"), nullptr) << "internals stay hidden";
  char sdk[QORVI_VERSION_TEXT_SIZE] = "x";
  // The scanner and dialog areas may be null. The SDK text read from the library's own folder must
  // equal the file version read directly.
  ASSERT_EQ(version(sdk, nullptr, nullptr), QORVI_OK);
  std::string own;
  ASSERT_EQ(platform::VersionProbe_FileVersionAt(library, own), platform::kVersionOk);
  EXPECT_EQ(sdk, own);
  // End before Init, and a second End, both report QORVI_NOT_INITIALISED.
  EXPECT_EQ(end(), QORVI_NOT_INITIALISED);
  EXPECT_EQ(init(), QORVI_OK);
  EXPECT_EQ(end(), QORVI_OK);
  EXPECT_EQ(end(), QORVI_NOT_INITIALISED);
  dlclose(handle);
}

// The deliverables as built, side by side in the production and in the
// simulated build's folder: the driver file carries the version its
// VANTY_Version answers, so the SDK's scanner text is the acquisition
// library's version alone, as with any current driver.
TEST(Deliverable, ScannerTextSeesACurrentDriver) {
  // Runs the same check on the production build and on the simulated build.
  for (const char* sub : {"/lib", "/sim/lib"}) {
    const std::string folder = std::string(TG_BINARY_DIR) + sub;
    std::string driver, acquisition;
    ASSERT_EQ(platform::VersionProbe_FileVersionAt(folder + "/libvantydll_64.so", driver), platform::kVersionOk);
    ASSERT_EQ(platform::VersionProbe_FileVersionAt(folder + "/libqorviscan.so", acquisition), platform::kVersionOk);
    void* driverHandle = dlopen((folder + "/libvantydll_64.so").c_str(), RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(driverHandle, nullptr) << dlerror();
    const auto vantyVersion = reinterpret_cast<int (*)(char*)>(dlsym(driverHandle, "VANTY_Version"));
    ASSERT_NE(vantyVersion, nullptr);
    char answered[64] = "";
    EXPECT_EQ(vantyVersion(answered), 0);
    // The driver's file version must start with the text VANTY_Version answers followed by a '.',
    // which rfind at position 0 tests as a prefix.
    EXPECT_EQ(driver.rfind(std::string(answered) + ".", 0), 0u) << folder << ": " << driver << " vs " << answered;
    // Left loaded, as the acquisition library leaves its driver: the driver
    // keeps process-wide state from its load on.
    void* handle = dlopen((folder + "/libqorvi.so").c_str(), RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(handle, nullptr) << dlerror();
    const auto version = reinterpret_cast<int (*)(char*, char*, char*)>(dlsym(handle, "Qorvi_Version"));
    ASSERT_NE(version, nullptr);
    char sdk[QORVI_VERSION_TEXT_SIZE] = "", scanner[QORVI_SCANNER_VERSION_SIZE] = "";
    EXPECT_EQ(version(sdk, scanner, nullptr), QORVI_OK);
    // Because the driver is current, the scanner text is the acquisition version alone, cut to
    // kScannerTextChars.
    EXPECT_EQ(std::string(scanner), acquisition.substr(0, kScannerTextChars)) << folder;
    dlclose(handle);
  }
}

}  // namespace
}  // namespace tg::sdk::test
