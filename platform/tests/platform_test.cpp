#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "killed_save.hpp"
#include "tg/platform/auto_reset_event.hpp"
#include "tg/platform/clock.hpp"
#include "tg/platform/data_folder.hpp"
#include "tg/platform/module_loader.hpp"
#include "tg/platform/replacement_file.hpp"
#include "tg/platform/settings.hpp"

namespace tg::platform {
namespace {

class SettingsFile : public ::testing::Test {
 protected:
  void SetUp() override {
    path_ = std::filesystem::temp_directory_path() / ("tg_settings_" + std::to_string(::getpid()) + "_" +
                                                      ::testing::UnitTest::GetInstance()->current_test_info()->name());
  }
  void TearDown() override {
    std::filesystem::remove(path_);
    unsetenv(kSettingsPathVariable);
  }
  void Write(const std::string& text) { std::ofstream(path_) << text; }
  std::filesystem::path path_;
};

TEST_F(SettingsFile, ParsesKeysCommentsAndWhiteSpace) {
  Write("# machine settings\n\nLanguage = ITA\n  ProofMask=00112233 \nbroken line\nLanguage=ENG\n");
  setenv(kSettingsPathVariable, path_.c_str(), 1);
  EXPECT_EQ(Settings_Path(), path_.string());
  EXPECT_EQ(Settings_Get("Language"), "ENG") << "the last occurrence wins";
  EXPECT_EQ(Settings_Get("ProofMask"), "00112233");
  EXPECT_FALSE(Settings_Get("language").has_value()) << "keys are case-sensitive";
  EXPECT_FALSE(Settings_Get("broken line").has_value());
}

// Lines longer than 4096 characters are skipped whole, wherever they end,
// and the lines after them still count.
TEST_F(SettingsFile, OverlongLinesAreSkippedWhole) {
  const std::string longest = "Key=" + std::string(4092, 'v');  // 4096 characters
  Write("Language=" + std::string(100000, 'x') + "\nProofMask=AB\n" + longest + "\nTail=" + std::string(4091, 't') +
        "x\nLast = one");
  EXPECT_EQ(Settings_GetFrom(path_.string(), "Language"), std::nullopt);
  EXPECT_EQ(Settings_GetFrom(path_.string(), "ProofMask"), "AB");
  EXPECT_EQ(Settings_GetFrom(path_.string(), "Key"), std::string(4092, 'v')) << "a line of the limit is read";
  EXPECT_EQ(Settings_GetFrom(path_.string(), "Tail"), std::nullopt) << "one character more is not";
  EXPECT_EQ(Settings_GetFrom(path_.string(), "Last"), "one") << "the last line needs no line end";
}

// A line of any length costs at most the limit to read: a child reads a
// file whose last line is 128 MB long and its memory peak hardly moves.
TEST_F(SettingsFile, AnOverlongLineIsNotHeldInMemory) {
  Write("Language = ITA\n");
  std::filesystem::resize_file(path_, 128u << 20);  // then 128 MB of zero bytes, no line end
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    rusage before{}, after{};
    getrusage(RUSAGE_SELF, &before);
    const auto value = Settings_GetFrom(path_.string(), "Language");
    getrusage(RUSAGE_SELF, &after);
    const long grownKb = after.ru_maxrss - before.ru_maxrss;
    _exit(value == "ITA" && grownKb < 16 * 1024 ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the value was not read, or the line was kept";
}

TEST_F(SettingsFile, MissingFileHasNoValues) {
  setenv(kSettingsPathVariable, (path_.string() + ".absent").c_str(), 1);
  EXPECT_FALSE(Settings_Get("Language").has_value());
  unsetenv(kSettingsPathVariable);
  EXPECT_EQ(Settings_Path(), kDefaultSettingsPath);
}

TEST(FakeClock, MovesOnlyWhenToldOrSleptOn) {
  FakeClock clock(1000);
  EXPECT_EQ(clock.NowMs(), 1000u);
  clock.SleepMs(20);
  clock.Advance(5);
  EXPECT_EQ(clock.NowMs(), 1025u);
  EXPECT_EQ(clock.TotalSleptMs(), 20u);
  EXPECT_EQ(clock.SleepCount(), 1u);
}

TEST(SystemClock, NeverGoesBackwards) {
  auto& clock = SystemClock::Instance();
  const auto a = clock.NowMs();
  clock.SleepMs(2);
  EXPECT_GE(clock.NowMs(), a + 1);
}

TEST(Module, MissingLibraryIsNotLoadedAndHasNoSymbols) {
  auto m = Module::Open("libtg_no_such_library.so", reinterpret_cast<const void*>(&Settings_Path));
  EXPECT_FALSE(m.Loaded());
  EXPECT_EQ(m.Symbol("anything"), nullptr);
}

TEST(Module, LoadsASystemLibraryByTheNormalSearch) {
  auto m = Module::Open("libz.so.1", nullptr);
  ASSERT_TRUE(m.Loaded());
  EXPECT_NE(m.Symbol("crc32"), nullptr);
  EXPECT_EQ(m.Symbol("tg_no_such_symbol"), nullptr);
}

TEST(Module, FolderOfThisProgramIsItsBuildFolder) {
  const std::string folder = Module_FolderOf(reinterpret_cast<const void*>(&Settings_Path));
  ASSERT_FALSE(folder.empty());
  EXPECT_EQ(folder.back(), '/');
  EXPECT_TRUE(std::filesystem::exists(folder));
}

}  // namespace

class Replacement : public ::testing::Test {
 protected:
  void SetUp() override {
    folder_ = std::filesystem::temp_directory_path() / ("tg_replace_" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder_);
    target_ = (folder_ / "target.bin").string();
    std::ofstream(target_) << "old";
  }
  void TearDown() override {
    ReplacementFile::AllowUnnamedCopies(true);
    std::filesystem::remove_all(folder_);
  }
  std::string Content() const {
    std::ifstream in(target_);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  size_t Files() const {
    return size_t(std::distance(std::filesystem::directory_iterator(folder_), std::filesystem::directory_iterator()));
  }
  std::filesystem::path folder_;
  std::string target_;
};

TEST_F(Replacement, ReplacesTheTargetOnlyOnCommit) {
  {
    ReplacementFile file(target_);
    ASSERT_TRUE(file.Write("new content", 11));
    EXPECT_EQ(Content(), "old");
    EXPECT_EQ(Files(), 2u) << "the copy sits beside the target";
    ASSERT_TRUE(file.Commit());
  }
  EXPECT_EQ(Content(), "new content");
  EXPECT_EQ(Files(), 1u);
  struct stat st {};
  ASSERT_EQ(stat(target_.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
}

TEST_F(Replacement, AnAbandonedCopyLeavesTheTargetAndNoTrace) {
  {
    ReplacementFile file(target_);
    ASSERT_TRUE(file.Write("half", 4));
  }
  EXPECT_EQ(Content(), "old");
  EXPECT_EQ(Files(), 1u);
}

TEST_F(Replacement, IsPrivateWhateverItReplaces) {
  ASSERT_EQ(chmod(target_.c_str(), 0644), 0);
  ASSERT_TRUE(ReplacementFile_Write(target_, "new", 3));
  struct stat st {};
  ASSERT_EQ(stat(target_.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  EXPECT_EQ(Content(), "new");
}

// A writer killed before its rename leaves its copy; the next save of the
// same target removes it, and leaves alone everything that is not a dead
// writer's copy of that target.
TEST_F(Replacement, TheNextSaveRemovesWhatAKilledSaveLeft) {
  ASSERT_TRUE(testing::KillInsideTheCommit([&] { ReplacementFile_Write(target_, "killed", 6); }));
  EXPECT_EQ(Content(), "old");
  ASSERT_EQ(Files(), 2u) << "the killed writer's copy";
  const std::vector<std::string> others = {
      "target.bin.backup",        // the user's own file
      ".target.bin.partial-abc",  // not a name the writer makes
      ".target.bin.partial-abcdefg",
      ".other.bin.partial-abcdef",   // a copy of another target
      ".target.bin.partial-dir123",  // a folder
  };
  for (const std::string& name : others) std::ofstream(folder_ / name) << "keep";
  std::filesystem::remove(folder_ / others.back());
  std::filesystem::create_directory(folder_ / others.back());

  ASSERT_TRUE(ReplacementFile_Write(target_, "next", 4));
  EXPECT_EQ(Content(), "next");
  EXPECT_EQ(Files(), 1u + others.size());
  for (const std::string& name : others) EXPECT_TRUE(std::filesystem::exists(folder_ / name)) << name;
}

// Whether the folder's filesystem makes unnamed files.
bool MakesUnnamedFiles(const std::filesystem::path& folder) {
  const int fd = open(folder.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
  if (fd < 0) return false;
  close(fd);
  return true;
}

// A copy asked for unnamed has no name until its commit, where the
// filesystem allows: a writer killed before it leaves nothing. Where the
// filesystem has none (as the seam makes it), the copy is named and a
// killed writer leaves it, for the next save to remove.
TEST_F(Replacement, AnUnnamedCopyLeavesNothingWhenItsWriterDies) {
  struct Case {
    const char* road;
    bool unnamedAllowed;
    size_t filesWhileWriting;  // the target's and the copy's, if named
  };
  const Case cases[] = {{"named: no unnamed files", false, 2}, {"unnamed", true, 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.road);
    if (c.unnamedAllowed && !MakesUnnamedFiles(folder_)) {
      GTEST_SKIP() << "no unnamed files on the filesystem of " << folder_;
    }
    ReplacementFile::AllowUnnamedCopies(c.unnamedAllowed);
    {
      ReplacementFile file(target_, ReplacementCopy::Unnamed);
      ASSERT_TRUE(file.Write("new", 3));
      EXPECT_EQ(Files(), c.filesWhileWriting);
      ASSERT_TRUE(file.Commit());
    }
    EXPECT_EQ(Content(), "new");
    EXPECT_EQ(Files(), 1u);
    struct stat st {};
    ASSERT_EQ(stat(target_.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);

    ASSERT_TRUE(testing::KillInsideTheCommit([&] {
      ReplacementFile file(target_, ReplacementCopy::Unnamed);
      if (file.Write("killed", 6)) file.Commit();
    }));
    EXPECT_EQ(Content(), "new");
    EXPECT_EQ(Files(), c.filesWhileWriting) << "what the killed writer left";
    ASSERT_TRUE(ReplacementFile_Write(target_, "old", 3));
    EXPECT_EQ(Files(), 1u);
  }
}

// The copies of any target whose writers died go from the folder; a live
// writer's copy and what is no copy of ours stay.
TEST_F(Replacement, DeadCopiesOfEveryTargetGoFromTheFolder) {
  for (const char* target : {"target.bin", "other.bin", ".hidden"}) {
    ASSERT_TRUE(testing::KillInsideTheCommit([&] { ReplacementFile_Write((folder_ / target).string(), "x", 1); }));
  }
  ASSERT_EQ(Files(), 4u) << "the target and three killed writers' copies";
  ReplacementFile live((folder_ / "live.bin").string());
  ASSERT_TRUE(live.Write("live", 4));
  const std::vector<std::string> others = {
      "target.bin.backup",           // the user's own file
      ".target.bin.partial-abc",     // not a name the writer makes
      "target.bin.partial-abcdef",   // nor this
      "..partial-abcdef",            // a copy of no target
      ".target.bin.partial-dir123",  // a folder
  };
  for (const std::string& name : others) std::ofstream(folder_ / name) << "keep";
  std::filesystem::remove(folder_ / others.back());
  std::filesystem::create_directory(folder_ / others.back());

  ReplacementFile_RemoveDeadCopies(folder_.string());
  EXPECT_EQ(Files(), 2u + others.size()) << "the target, the live writer's copy and the others";
  for (const std::string& name : others) EXPECT_TRUE(std::filesystem::exists(folder_ / name)) << name;
  ASSERT_TRUE(live.Commit());
  EXPECT_TRUE(std::filesystem::exists(folder_ / "live.bin"));
}

TEST_F(Replacement, ALiveWritersCopyIsLeftToIt) {
  ReplacementFile first(target_);
  ASSERT_TRUE(first.Write("first", 5));
  {
    ReplacementFile second(target_);
    ASSERT_TRUE(second.Write("second", 6));
    EXPECT_EQ(Files(), 3u);
    ASSERT_TRUE(second.Commit());
  }
  EXPECT_EQ(Content(), "second");
  ASSERT_TRUE(first.Commit());
  EXPECT_EQ(Content(), "first");
  EXPECT_EQ(Files(), 1u);
}

TEST_F(Replacement, AMissingFolderCannotBeWritten) {
  ReplacementFile file((folder_ / "no" / "such.bin").string());
  EXPECT_LT(file.Fd(), 0);
  EXPECT_FALSE(file.Write("x", 1));
  EXPECT_FALSE(file.Commit());
  errno = 0;
  EXPECT_FALSE(ReplacementFile_Write((folder_ / "no" / "such.bin").string(), "x", 1));
  EXPECT_EQ(errno, ENOENT);
}

TEST(PathFolder, OfBareNamesRootAndNestedPaths) {
  EXPECT_EQ(Path_Folder("name"), ".");
  EXPECT_EQ(Path_Folder("/name"), "/");
  EXPECT_EQ(Path_Folder("/a/b/name"), "/a/b");
}

}  // namespace tg::platform

// The data folder under $XDG_DATA_HOME: made 0700 with its parents, and
// refused when something that is not a private folder stands in its place.
class DataFolder : public ::testing::Test {
 protected:
  void SetUp() override {
    root_ = std::filesystem::temp_directory_path() / ("tg_data_folder_" + std::to_string(getpid()));
    std::filesystem::remove_all(root_);
    setenv("XDG_DATA_HOME", (root_ / "share").c_str(), 1);
  }
  void TearDown() override {
    unsetenv("XDG_DATA_HOME");
    tg::platform::DataFolder_Override("");
    std::filesystem::remove_all(root_);
  }
  std::filesystem::path root_;
};

TEST_F(DataFolder, IsMadePrivateUnderTheXdgDataHome) {
  const std::string folder = tg::platform::DataFolder_Get();
  EXPECT_EQ(folder, (root_ / "share" / "tessarigon").string());
  struct stat st {};
  ASSERT_EQ(stat(folder.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  chmod(folder.c_str(), 0755);
  EXPECT_EQ(tg::platform::DataFolder_Get(), folder);
  ASSERT_EQ(stat(folder.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u) << "a folder opened up is closed again";
}

TEST_F(DataFolder, RefusesAFileOrALinkInItsPlace) {
  std::filesystem::create_directories(root_ / "share");
  std::ofstream(root_ / "share" / "tessarigon") << "x";
  EXPECT_EQ(tg::platform::DataFolder_Get(), "");
  std::filesystem::remove(root_ / "share" / "tessarigon");
  std::filesystem::create_directories(root_ / "elsewhere");
  std::filesystem::create_directory_symlink(root_ / "elsewhere", root_ / "share" / "tessarigon");
  EXPECT_EQ(tg::platform::DataFolder_Get(), "");
}

TEST_F(DataFolder, OverrideTakesAnotherFolder) {
  tg::platform::DataFolder_Override((root_ / "mine/").string());
  EXPECT_EQ(tg::platform::DataFolder_Get(), (root_ / "mine").string());
  tg::platform::DataFolder_Override("relative/path");
  EXPECT_EQ(tg::platform::DataFolder_Get(), "");
}

TEST(AutoResetEvent, ASignalWakesOneWaitAndResets) {
  tg::platform::AutoResetEvent event;
  ASSERT_TRUE(event.Valid());
  EXPECT_FALSE(event.Wait(0));
  event.Signal();
  event.Signal();
  EXPECT_TRUE(event.Wait(0));
  EXPECT_FALSE(event.Wait(0)) << "two signals before a wait are one";
  const uint64_t one = 1;
  ASSERT_EQ(ssize_t(sizeof one), write(event.Fd(), &one, sizeof one));  // as another library signals it
  EXPECT_TRUE(event.Wait(0));
}
