// The NFIQ module loader. Every test loads its own copy of the built image
// tools library from a private folder, so each starts from the state a
// process starts with (not tried, no folder set), and places copies of the
// stand-in module where the case needs them.
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <memory>
#include <string>
#include <vector>

#include "QorviImageTools.h"
#include "test_images.hpp"
#include "tg/common/grey_image.hpp"
#include "tg/imagetools/nfiq_module.hpp"
#include "tg/sim/nfiq_module_folder.hpp"

namespace tg::imagetools::test {
namespace {

using sim::NfiqCopyFile;
using sim::NfiqModuleLog;
using sim::NfiqPlaceModule;
using sim::NfiqTempFolder;
using sim::NfiqWriteText;

TEST(NfiqFolderText, AcceptedCharactersAndLength) {
  struct Case {
    std::string text;
    bool ok;
  } cases[] = {
      {"", false},  // no final '/'
      {"./", true},
      {"/", true},
      {"/opt/nfiq2/", true},
      {"/opt/nfiq2", false},
      {"C:\\nfiq\\", false},
      {"a b/", false},         // space
      {"nfiq*/", false},       // '*' is below '+'
      {"nfiq{/", false},       // '{' is above 'z'
      {"\"quoted\"/", false},  // quote
      {std::string(253, 'a') + "/", true},
      {std::string(254, 'a') + "/", false},
      {std::string(300, 'a'), false},
  };
  for (const Case& c : cases) EXPECT_EQ(Nfiq_FolderTextOk(c.text.c_str()), c.ok) << "'" << c.text << "'";
  EXPECT_FALSE(Nfiq_FolderTextOk(nullptr));
}

TEST(NfiqFolderText, RelativeFoldersResolveBelowTheLibrary) {
  struct Case {
    const char* text;
    const char* library;
    const char* folder;
  } cases[] = {
      {"./", "/usr/lib/tg/", "/usr/lib/tg/./"},
      {"nfiq2/", "/usr/lib/tg/", "/usr/lib/tg/nfiq2/"},
      {"/opt/nfiq2/", "/usr/lib/tg/", "/opt/nfiq2/"},
      {"./", "", ""},           // library folder unknown
      {"./", "relative/", ""},  // never below the working folder
  };
  for (const Case& c : cases) EXPECT_EQ(Nfiq_ResolveFolder(c.text, c.library), c.folder) << c.text;
}

TEST(NfiqFolderText, ClassesMapOntoTheNfiq2Scale) {
  const int scores[] = {0, 50, 30, 20, 10, 0, 0};  // classes 0..6
  for (int cls = 0; cls <= 6; ++cls) EXPECT_EQ(Nfiq_ScoreOfClass(cls), scores[cls]) << "class " << cls;
  EXPECT_EQ(Nfiq_ScoreOfClass(-1), 0);
}

TEST(NfiqSafeFile, OnlyFilesAndFoldersOthersCannotWrite) {
  NfiqTempFolder t;
  const std::string safe = t.Sub("safe"), open = t.Sub("open");
  chmod(open.c_str(), 0777);
  NfiqWriteText(safe + "lib.so", "x");
  NfiqWriteText(safe + "writable.so", "x");
  chmod((safe + "writable.so").c_str(), 0646);
  NfiqWriteText(open + "lib.so", "x");
  ASSERT_EQ(symlink((safe + "writable.so").c_str(), (safe + "link.so").c_str()), 0);
  ASSERT_EQ(symlink((open + "lib.so").c_str(), (safe + "link2.so").c_str()), 0);
  struct Case {
    std::string path;
    bool ok;
  } cases[] = {
      {safe + "lib.so", true},
      {safe + "writable.so", false},
      {open + "lib.so", false},
      {safe + "link.so", false},
      {safe + "link2.so", false},
      {safe + "missing.so", false},
      {safe, false},  // a folder
  };
  for (const Case& c : cases) EXPECT_EQ(Nfiq_SafeFile(c.path), c.ok) << c.path;
}

TEST(NfiqSafeFile, MatchingFilesInNameOrder) {
  NfiqTempFolder t;
  for (const char* name : {"libopencv_world470.so", "libopencv_world.so", "libopencv_world410.so.4",
                           "libopencv_core.so", "libopencv_world3.so"})
    NfiqWriteText(t.Path() + name, "x");
  const std::vector<std::string> expected = {t.Path() + "libopencv_world.so", t.Path() + "libopencv_world3.so",
                                             t.Path() + "libopencv_world470.so"};
  EXPECT_EQ(Nfiq_MatchingFiles(t.Path() + kNfiqOpenCvPrefix, kNfiqOpenCvSuffix), expected);
  EXPECT_TRUE(Nfiq_MatchingFiles(t.Path() + "missing/" + kNfiqOpenCvPrefix, kNfiqOpenCvSuffix).empty());
}

// A copy of the image tools library loaded from its own folder.
class ImageTools {
 public:
  explicit ImageTools(const std::string& folder) : folder_(folder) {
    NfiqCopyFile(TG_IMAGETOOLS_LIBRARY, folder + "libQorviImageTools.so");
    handle_ = dlopen((folder + "libQorviImageTools.so").c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle_) return;
    evaluate = reinterpret_cast<decltype(evaluate)>(dlsym(handle_, "Qorvi_ImageTool_NFIQ_Evaluate"));
    setFolder = reinterpret_cast<decltype(setFolder)>(dlsym(handle_, "Qorvi_ImageTool_NFIQ_SetFolder"));
    getFolder = reinterpret_cast<decltype(getFolder)>(dlsym(handle_, "Qorvi_ImageTool_NFIQ_GetFolder"));
    getVersion = reinterpret_cast<decltype(getVersion)>(dlsym(handle_, "Qorvi_ImageTool_NFIQ_GetVersion"));
    pad = reinterpret_cast<decltype(pad)>(dlsym(handle_, "Qorvi_ImageTool_EvaluatePAD"));
    nistQuality = reinterpret_cast<decltype(nistQuality)>(dlsym(handle_, "Qorvi_ImageTool_EvaluateNISTQuality"));
  }
  bool Ok() const { return evaluate && setFolder && getFolder && getVersion && pad && nistQuality; }
  int Version() {
    int v = -1, v2 = -1;
    EXPECT_EQ(getVersion(&v, &v2), 0);
    return v;
  }
  std::string FolderText() {
    char buf[256] = {};
    EXPECT_EQ(getFolder(buf, sizeof buf), 0);
    return buf;
  }

  decltype(&Qorvi_ImageTool_NFIQ_Evaluate) evaluate = nullptr;
  decltype(&Qorvi_ImageTool_NFIQ_SetFolder) setFolder = nullptr;
  decltype(&Qorvi_ImageTool_NFIQ_GetFolder) getFolder = nullptr;
  decltype(&Qorvi_ImageTool_NFIQ_GetVersion) getVersion = nullptr;
  decltype(&Qorvi_ImageTool_EvaluatePAD) pad = nullptr;
  decltype(&Qorvi_ImageTool_EvaluateNISTQuality) nistQuality = nullptr;

 private:
  std::string folder_;
  void* handle_ = nullptr;  // never closed: the library keeps what it loaded
};

class NfiqLoader : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_FALSE(temp.Path().empty());
    lib = temp.Sub("lib");
    tools = std::make_unique<ImageTools>(lib);
    ASSERT_TRUE(tools->Ok()) << dlerror();
  }
  // A module folder of its own (below the temporary folder).
  std::string ModuleFolder(const std::string& name, const std::string& control = "",
                           const char* build = TG_NFIQ_MODULE) {
    const std::string folder = temp.Sub(name);
    EXPECT_TRUE(NfiqPlaceModule(folder, build, TG_NFIQ_COMPANION, control));
    return folder;
  }

  NfiqTempFolder temp;
  std::string lib;
  std::unique_ptr<ImageTools> tools;
  GreyImage image = FingerprintImage(300, 300);
};

TEST_F(NfiqLoader, DefaultFolderIsTheLibrarysOwnAndStaysShownAsDotSlash) {
  EXPECT_EQ(tools->FolderText(), "./");
  ASSERT_TRUE(NfiqPlaceModule(lib, TG_NFIQ_MODULE, TG_NFIQ_COMPANION, "version 4\nversion2 9\n"));
  int v = 0, v2 = 0;
  ASSERT_EQ(tools->getVersion(&v, &v2), 0);
  EXPECT_EQ(v, 4);
  EXPECT_EQ(v2, 9);
  EXPECT_EQ(tools->FolderText(), "./");
  // The module is told the folder it was loaded from.
  EXPECT_EQ(NfiqModuleLog(lib), std::vector<std::string>{"init " + lib + "./"});
}

TEST_F(NfiqLoader, WorkingFolderIsNeverSearched) {
  const std::string planted = ModuleFolder("planted");
  char previous[PATH_MAX];
  ASSERT_TRUE(getcwd(previous, sizeof previous));
  ASSERT_EQ(chdir(planted.c_str()), 0);
  const int version = tools->Version();
  const int relative = tools->setFolder("./");
  ASSERT_EQ(chdir(previous), 0);
  EXPECT_EQ(version, 1);
  EXPECT_EQ(relative, QORVI_IT_UNAVAILABLE);
  EXPECT_TRUE(NfiqModuleLog(planted).empty());
}

TEST_F(NfiqLoader, RelativeFolderBelowTheLibrary) {
  const std::string below = temp.Sub("lib/nfiq2");
  ASSERT_TRUE(NfiqPlaceModule(below, TG_NFIQ_MODULE, TG_NFIQ_COMPANION));
  EXPECT_EQ(tools->setFolder("nfiq2/"), 0);
  EXPECT_EQ(tools->Version(), 3);
  EXPECT_EQ(tools->FolderText(), "nfiq2/");
}

TEST_F(NfiqLoader, WithoutTheModuleNoRetryAndNfiq1Fallback) {
  const std::string folder = temp.Sub("empty");
  int v = -1, v2 = -1;
  ASSERT_EQ(tools->getVersion(&v, &v2), 0);  // "./" beside the library: nothing there
  EXPECT_EQ(v, 1);
  EXPECT_EQ(v2, 0);
  EXPECT_EQ(tools->setFolder(folder.c_str()), QORVI_IT_UNAVAILABLE);
  // Placing the module afterwards changes nothing until the folder is set again.
  ASSERT_TRUE(NfiqPlaceModule(folder, TG_NFIQ_MODULE, TG_NFIQ_COMPANION));
  int score = -1;
  EXPECT_EQ(tools->evaluate(image.pixels.data(), image.width, image.height, &score), 0);
  EXPECT_EQ(score, 0);  // no finger found in this cut of a card
  int padScore = -1;
  EXPECT_EQ(tools->pad(image.pixels.data(), image.width, image.height, 500, &padScore), QORVI_IT_UNAVAILABLE);
  EXPECT_EQ(tools->Version(), 1);
  EXPECT_TRUE(NfiqModuleLog(folder).empty());
  EXPECT_EQ(tools->setFolder(folder.c_str()), 0);
  EXPECT_EQ(tools->Version(), 3);
}

// Without the module a print gets the score of its NFIQ 1 class, class 1
// giving 50 and the others (5 - class) x 10.
TEST_F(NfiqLoader, Nfiq1FallbackScoresTheClass) {
  struct Case {
    const char* print;
    int nfiqClass;
    int score;
  } cases[] = {
      {"synthetic/SFinGe_Test01.pgm", 1, 50},
      {"synthetic/SFinGe_Test05.pgm", 2, 30},
  };
  for (const Case& c : cases) {
    GreyImage print;
    if (!Pgm_Read(std::string(TG_TESTDATA_DIR) + "/" + c.print, print)) GTEST_SKIP() << "no test data";
    int nfiqClass = -1, score = -1;
    ASSERT_EQ(tools->nistQuality(print.pixels.data(), print.width, print.height, 500, &nfiqClass), 0) << c.print;
    EXPECT_EQ(nfiqClass, c.nfiqClass) << c.print;
    ASSERT_EQ(tools->evaluate(print.pixels.data(), unsigned(print.width), unsigned(print.height), &score), 0);
    EXPECT_EQ(score, c.score) << c.print;
  }
}

TEST_F(NfiqLoader, StateTableOfModuleFolders) {
  struct Case {
    const char* name;
    std::string control;
    const char* build;
    bool withApi;
    int status;
    int version;
  } cases[] = {
      {"working", "version 5\n", TG_NFIQ_MODULE, true, 0, 5},
      {"no_api", "", TG_NFIQ_MODULE, false, QORVI_IT_UNAVAILABLE, 1},
      {"no_pad_entry", "", TG_NFIQ_MODULE_NO_PAD, true, QORVI_IT_UNAVAILABLE, 1},
      {"init_fails", "init 7\nversion 9\n", TG_NFIQ_MODULE, true, QORVI_IT_UNAVAILABLE, 1},
      {"version_one", "version 1\n", TG_NFIQ_MODULE, true, QORVI_IT_UNAVAILABLE, 1},
      {"version_zero", "version 0\n", TG_NFIQ_MODULE, true, QORVI_IT_UNAVAILABLE, 1},
  };
  for (const Case& c : cases) {
    const std::string folder = ModuleFolder(c.name, c.control, c.build);
    if (!c.withApi) unlink((folder + "libNfiq2Api.so").c_str());
    EXPECT_EQ(tools->setFolder(folder.c_str()), c.status) << c.name;
    EXPECT_EQ(tools->Version(), c.version) << c.name;
    int padScore = -1;
    EXPECT_EQ(tools->pad(image.pixels.data(), image.width, image.height, 500, &padScore),
              c.status == 0 ? 0 : QORVI_IT_UNAVAILABLE)
        << c.name;
  }
}

TEST_F(NfiqLoader, ModuleAnswersAndFailures) {
  const std::string good = ModuleFolder("good", "score 77\npad_score 12\n");
  const std::string failing = ModuleFolder("failing", "nfiq 4\npad 2\n");
  image.pixels[0] = 201;
  ASSERT_EQ(tools->setFolder(good.c_str()), 0);
  int score = -1, padScore = -1;
  EXPECT_EQ(tools->evaluate(image.pixels.data(), image.width, image.height, &score), 0);
  EXPECT_EQ(score, 77);
  EXPECT_EQ(tools->pad(image.pixels.data(), image.width, image.height, 569, &padScore), 0);
  EXPECT_EQ(padScore, 12);
  // The module sees the caller's image unchanged.
  EXPECT_EQ(NfiqModuleLog(good), (std::vector<std::string>{"init " + good, "nfiq 300x300 201", "pad 300x300 569 201"}));
  ASSERT_EQ(tools->setFolder(failing.c_str()), 0);
  EXPECT_EQ(tools->evaluate(image.pixels.data(), image.width, image.height, &score), QORVI_IT_MODULE_FAILED);
  EXPECT_EQ(tools->pad(image.pixels.data(), image.width, image.height, 500, &padScore), QORVI_IT_MODULE_FAILED);
}

TEST_F(NfiqLoader, RefusedFolderKeepsTheState) {
  const std::string good = ModuleFolder("good");
  ASSERT_EQ(tools->setFolder(good.c_str()), 0);
  EXPECT_EQ(tools->setFolder("/tmp/with space/"), QORVI_IT_INVALID_PARAMETER);
  EXPECT_EQ(tools->setFolder(nullptr), QORVI_IT_INVALID_PARAMETER);
  EXPECT_EQ(tools->setFolder(std::string(255, 'a').c_str()), QORVI_IT_INVALID_PARAMETER);
  EXPECT_EQ(tools->FolderText(), good);
  EXPECT_EQ(tools->Version(), 3);
  EXPECT_EQ(NfiqModuleLog(good).size(), 1u);  // loaded once
}

TEST_F(NfiqLoader, FolderGetterBufferSizes) {
  const std::string text = "abc/def/";  // nine bytes with the terminator
  EXPECT_EQ(tools->setFolder(text.c_str()), QORVI_IT_UNAVAILABLE);
  char buf[16];
  EXPECT_EQ(tools->getFolder(nullptr, 16), QORVI_IT_INVALID_PARAMETER);
  EXPECT_EQ(tools->getFolder(buf, 2), QORVI_IT_INVALID_PARAMETER);
  std::fill(std::begin(buf), std::end(buf), '#');
  EXPECT_EQ(tools->getFolder(buf, 8), QORVI_IT_INVALID_PARAMETER);
  EXPECT_EQ(buf[0], '#');  // nothing written
  EXPECT_EQ(tools->getFolder(buf, 9), 0);
  EXPECT_EQ(std::string(buf), text);
}

TEST_F(NfiqLoader, UntrustedFilesMakeTheModuleUnavailable) {
  struct Case {
    const char* name;
    void (*spoil)(const std::string& folder);
    int status;
  } cases[] = {
      {"module_writable", [](const std::string& f) { chmod((f + "libZELK_NFIQ2.so").c_str(), 0757); },
       QORVI_IT_UNAVAILABLE},
      {"api_writable", [](const std::string& f) { chmod((f + "libNfiq2Api.so").c_str(), 0646); }, QORVI_IT_UNAVAILABLE},
      {"folder_writable", [](const std::string& f) { chmod(f.c_str(), 0777); }, QORVI_IT_UNAVAILABLE},
      {"opencv_writable",
       [](const std::string& f) { NfiqCopyFile(TG_NFIQ_COMPANION, f + "libopencv_world470.so", 0757); },
       QORVI_IT_UNAVAILABLE},
      // An OpenCV file that does not load is passed over.
      {"opencv_not_a_library", [](const std::string& f) { NfiqWriteText(f + "libopencv_world.so", "text"); }, 0},
      {"opencv_loads", [](const std::string& f) { NfiqCopyFile(TG_NFIQ_COMPANION, f + "libopencv_world4.so"); }, 0},
  };
  for (const Case& c : cases) {
    const std::string folder = ModuleFolder(c.name);
    c.spoil(folder);
    EXPECT_EQ(tools->setFolder(folder.c_str()), c.status) << c.name;
    if (c.status != 0) {
      EXPECT_TRUE(NfiqModuleLog(folder).empty()) << c.name;
    }
  }
  void* opencv = dlopen((temp.Path() + "opencv_loads/libopencv_world4.so").c_str(), RTLD_NOW | RTLD_NOLOAD);
  EXPECT_NE(opencv, nullptr);
}

TEST_F(NfiqLoader, NistQualityFindsOneFinger) {
  int cls = -1;
  GreyImage blank(400, 400, 230);
  EXPECT_EQ(tools->nistQuality(blank.pixels.data(), blank.width, blank.height, 500, &cls), QORVI_IT_NO_FINGER);
  EXPECT_EQ(cls, 0);
  EXPECT_EQ(tools->nistQuality(nullptr, 400, 400, 500, &cls), QORVI_IT_INVALID_PARAMETER);
  GreyImage two;
  if (!Pgm_Read(std::string(TG_TESTDATA_DIR) + "/wsq-reference/input/sample_01.pgm", two))
    GTEST_SKIP() << "no test data in " << TG_TESTDATA_DIR;
  cls = -1;
  EXPECT_EQ(tools->nistQuality(two.pixels.data(), two.width, two.height, 500, &cls), QORVI_IT_TOO_MANY_FINGERS);
  EXPECT_EQ(cls, 0);
  // Two fingers and no module: score 0, and still success.
  int score = -1;
  EXPECT_EQ(tools->evaluate(two.pixels.data(), two.width, two.height, &score), 0);
  EXPECT_EQ(score, 0);
}

// Without the module, an image the NFIQ 1 rating does not take answers its
// refusal, not a score: one whose block grid passes the maps, and a print on
// a canvas wider than NFIQ 1 takes, which the finder still finds.
TEST_F(NfiqLoader, RefusedImagesAreNotScored) {
  GreyImage print;
  if (!Pgm_Read(std::string(TG_TESTDATA_DIR) + "/synthetic/SFinGe_Test01.pgm", print))
    GTEST_SKIP() << "no test data in " << TG_TESTDATA_DIR;
  struct Case {
    const char* name;
    int width, height;
  } cases[] = {{"too many blocks", 2000, 2000}, {"wider than NFIQ 1 takes", 4200, 600}};
  for (const Case& c : cases) {
    GreyImage canvas(c.width, c.height, print.pixels[0]);
    for (int y = 0; y < print.height && y < c.height; ++y)
      std::copy(print.Row(y), print.Row(y) + print.width, canvas.Row(y) + 100);
    int nfiqClass = -1, score = -1;
    EXPECT_EQ(tools->nistQuality(canvas.pixels.data(), c.width, c.height, 500, &nfiqClass), QORVI_IT_INVALID_PARAMETER)
        << c.name;
    EXPECT_EQ(tools->evaluate(canvas.pixels.data(), unsigned(c.width), unsigned(c.height), &score),
              QORVI_IT_INVALID_PARAMETER)
        << c.name;
    EXPECT_EQ(nfiqClass, -1) << c.name;
    EXPECT_EQ(score, -1) << c.name;
  }
}

TEST_F(NfiqLoader, NullArguments) {
  int v = 0, score = 0;
  EXPECT_EQ(tools->getVersion(nullptr, &v), QORVI_IT_INVALID_PARAMETER);
  EXPECT_EQ(tools->getVersion(&v, nullptr), 0);
  EXPECT_EQ(tools->evaluate(nullptr, 10, 10, &score), QORVI_IT_INVALID_PARAMETER);
  EXPECT_EQ(tools->evaluate(image.pixels.data(), 0, 10, &score), QORVI_IT_INVALID_PARAMETER);
  EXPECT_EQ(tools->pad(image.pixels.data(), 10, 10, 500, nullptr), QORVI_IT_INVALID_PARAMETER);
}

}  // namespace
}  // namespace tg::imagetools::test
