// The tests through the SDK against a scripted SDK on a fake clock: the
// quality line's branches, the image save by filter, the Fingerprint
// button's capture and the report's presence and supervised-capture tests.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>

#include "fake_sdk.hpp"
#include "killed_save.hpp"
#include "tg/diagnostic/headless_view.hpp"
#include "tg/diagnostic/sdk_tests.hpp"

namespace tg::diagnostic::testing {
namespace {

// Fixture shared by the tests below; members are built in declaration order, so context must stay
// after sdk, clock, view and progress, which it refers to.
struct SdkTests : ::testing::Test {
  platform::FakeClock clock{1'000};
  FakeSdk sdk{clock};
  HeadlessView view;
  FakeProgress progress;
  SdkTestContext context{sdk, clock, view, progress};
  ReportText log{kTestLogCapacity};
  // A 1000x1000 grey image, large enough for every width and height the quality tests pass (at
  // most 600x600 pixels read).
  std::vector<uint8_t> image = std::vector<uint8_t>(1000 * 1000, 100);
};

// Out-of-range indices (45, -1, and 40 in English) fall back to the language's error word, while
// index 0 maps to an empty text rather than an error.
TEST(DiagTexts, MessagesOutsideTheTableAreErrorAndZeroIsEmpty) {
  EXPECT_EQ(GetDiagText(45, DiagLanguage::English), "Error");
  EXPECT_EQ(GetDiagText(-1, DiagLanguage::English), "Error");
  EXPECT_EQ(GetDiagText(45, DiagLanguage::Italian), "Errore");
  EXPECT_EQ(GetDiagText(-1, DiagLanguage::Italian), "Errore");
  EXPECT_EQ(GetDiagText(0, DiagLanguage::Italian), "");
  EXPECT_EQ(GetDiagText(1, DiagLanguage::English), "Please wait");
  EXPECT_EQ(GetDiagText(3, DiagLanguage::English), "Please check the scanner is not used by another applciation");
  EXPECT_EQ(GetDiagText(24, DiagLanguage::Italian), "Operativo");
  EXPECT_EQ(GetDiagText(39, DiagLanguage::Italian), "Immagine impronta non salvata");
  EXPECT_EQ(GetDiagText(40, DiagLanguage::English), "Error");
}

// Unknown SDK codes such as 19 or -1 give "Generic Error" plus the number in both languages;
// warning 0 has a text of its own.
TEST(DiagTexts, SdkStatusesAndWarnings) {
  EXPECT_EQ(SdkErrorText(19, SdkLanguage::English), "Generic Error 19");
  EXPECT_EQ(SdkErrorText(-1, SdkLanguage::Italian), "Generic Error -1");
  EXPECT_EQ(SdkErrorText(3, SdkLanguage::English), "Fingerprint not presented within 20 seconds");
  EXPECT_EQ(SdkErrorText(16, SdkLanguage::Italian), "Operazione annullata dall'utente");
  EXPECT_EQ(SdkErrorText(127, SdkLanguage::English), "Scanner error SCAN File System Error");
  EXPECT_STREQ(WarningText(12, SdkLanguage::English), "Motion detected");
  EXPECT_STREQ(WarningText(13, SdkLanguage::Italian), "Immagine con poco contrasto");
  EXPECT_STREQ(WarningText(0, SdkLanguage::English), "Low quality image");
}

// Each case: the NFIQ answers, the folder's result, the capture quality;
// the line written and the quality it reports.
TEST_F(SdkTests, QualityLineBranches) {
  // Each NFIQ answer is read as {status, score, level}, which the fake hands out in queue order;
  // folderCalls counts the attempts to load NFIQ 2 from a folder.
  struct Case {
    const char* name;
    std::vector<FakeSdk::Nfiq> answers;
    int folderStatus;
    int captureQuality;
    std::string line;
    size_t folderCalls;
  };
  // Worked means: (30+62)/2 = 46 when the folder load fails; (0+62)/2 = 31 when the second query
  // fails, so its zero score is still used; (20+60)/2 = 40 when a second query also reports level
  // 1.
  const Case cases[] = {
      {"no NFIQ: the capture quality", {}, 0, 62, "Fingerprint quality: 62/100\n", 0},
      {"NFIQ 2 already loaded: its score", {{0, 44, 2}}, 0, 62, "NFIQ-2 score: 44/100\n", 0},
      {"level 1, NFIQ 2 found in the folder", {{0, 30, 1}, {0, 71, 2}}, 0, 62, "NFIQ-2 score: 71/100\n", 1},
      {"level 1, no module in the folder: the mean", {{0, 30, 1}}, 21, 62, "Fingerprint quality: 46/100\n", 1},
      {"level 1, the second query fails: the mean with its score",
       {{0, 30, 1}, {13, 0, 1}},
       0,
       62,
       "Fingerprint quality: 31/100\n",
       1},
      {"level 1 twice: the mean with the new score",
       {{0, 30, 1}, {0, 20, 1}},
       0,
       60,
       "Fingerprint quality: 40/100\n",
       1},
      {"level 0 (no image tools' NFIQ): the score", {{0, 0, 0}}, 0, 62, "NFIQ Quality not evaluable\n", 0},
      {"a zero capture quality without NFIQ", {}, 0, 0, "NFIQ Quality not evaluable\n", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The queue, folder status and recorded folders are reset per case so one case's leftover
    // answers cannot feed the next.
    sdk.nfiq.assign(c.answers.begin(), c.answers.end());
    sdk.folderStatus = c.folderStatus;
    sdk.folders.clear();
    log.Clear();
    QualityLine(context, image.data(), 500, 500, c.captureQuality, log, SdkLanguage::English);
    EXPECT_EQ(log.Str(), c.line);
    // A folder load happens only after a level 1 answer, and always from "./nfiq2/".
    ASSERT_EQ(sdk.folders.size(), c.folderCalls);
    if (c.folderCalls) {
      EXPECT_EQ(sdk.folders[0], "./nfiq2/");
    }
  }
}

// The warning query runs only when both sides are at least 500 pixels, so 400x600 and 600x499 skip
// it even with warning 7 queued.
TEST_F(SdkTests, WarningsOnlyForImagesOfAtLeast500Pixels) {
  struct Case {
    int width, height, warningStatus, warning;
    SdkLanguage language;
    std::string text;
  };
  // Warning 0 adds no lines, any other warning adds a header and its text, and warning status 18
  // replaces them with a contrast line; the quality line always follows.
  const Case cases[] = {
      {400, 600, 0, 7, SdkLanguage::English, "Fingerprint quality: 55/100\n"},
      {600, 499, 0, 7, SdkLanguage::English, "Fingerprint quality: 55/100\n"},
      {500, 500, 0, 0, SdkLanguage::English, "Fingerprint quality: 55/100\n"},
      {500, 500, 0, 7, SdkLanguage::English,
       "Fingerprint image warning:\nFingerprint is too much close to left margin\nFingerprint quality: 55/100\n"},
      {500, 500, 0, 11, SdkLanguage::Italian,
       "Nota sulla qualit\u00e0 dell'immagine:\nRotazione eccessiva\nQualit\u00e0 impronta: 55/100\n"},
      {500, 500, 18, 0, SdkLanguage::English, "Can't evaluate fingerprint contrast\nFingerprint quality: 55/100\n"},
      {500, 500, 18, 0, SdkLanguage::Italian,
       "Contrasto dell'impronta non valutabile\nQualit\u00e0 impronta: 55/100\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.width << "x" << c.height << " warning " << c.warning);
    sdk.warningStatus = c.warningStatus;
    sdk.warning = c.warning;
    sdk.warningQualities.clear();
    log.Clear();
    QualityLine(context, image.data(), c.width, c.height, 55, log, c.language);
    EXPECT_EQ(log.Str(), c.text);
    // warningQualities counts the warning queries, one per call at most.
    EXPECT_EQ(sdk.warningQualities.size(), c.width >= 500 && c.height >= 500 ? 1u : 0u);
  }
}

// Save fixture: each process writes into its own pid-named temp folder, which the destructor
// removes with everything left in it.
struct SaveTests : SdkTests {
  std::filesystem::path folder =
      std::filesystem::temp_directory_path() / ("tg_diag_save_" + std::to_string(::getpid()));
  SdkImage image500, image1000;
  SaveTests() {
    std::filesystem::create_directories(folder);
    // The 500 dpi copy is taken in the constructor; the 1000 dpi copy only when a test calls
    // With1000 with the size it wants.
    sdk.SaveToMemory(QORVI_KIND_500, image500);
  }
  ~SaveTests() override { std::filesystem::remove_all(folder); }
  void With1000(int width, int height) {
    // The size is set before the copy so image1000 takes these dimensions.
    sdk.images[QORVI_KIND_1000] = {width, height};
    sdk.SaveToMemory(QORVI_KIND_1000, image1000);
  }
};

// Filters 1 and 2 save the 500 dpi image as TIFF and BMP, filter 3 the 1000 dpi image (width 800)
// as TIFF, and filter 4 writes a JPEG 2000 file itself instead of through the SDK's file save.
TEST_F(SaveTests, TheChosenFilterPicksImageAndFormat) {
  With1000(800, 1000);
  struct Case {
    int filter;
    const char* name;
    std::string savedAs;  // empty: the JPEG 2000 file
    int width;
  };
  // The last case keeps the name "e.tif" as typed with the BMP filter and still saves the 500 dpi
  // image under it.
  const Case cases[] = {{1, "a", "a.tif", 500},
                        {2, "b", "b.bmp", 500},
                        {3, "c", "c.tif", 800},
                        {4, "d", "", 0},
                        {2, "e.tif", "e.tif", 500}};
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "filter " << c.filter);
    sdk.savedFiles.clear();
    const std::string path = (folder / c.name).string();
    // Each queued answer is {accepted, path, filter} for one save dialog, consumed by the next
    // SaveImage call.
    view.saves.push_back({true, path, c.filter});
    ASSERT_EQ(SaveImage(context, image500, &image1000, log), 0);
    if (c.savedAs.empty()) {
      EXPECT_TRUE(sdk.savedFiles.empty());
      // The ".jp2" extension is added to the chosen name and the file holds the 30'000 bytes the
      // fake compressor gives back.
      EXPECT_EQ(std::filesystem::file_size(path + ".jp2"), 30'000u);
    } else {
      ASSERT_EQ(sdk.savedFiles.size(), 1u);
      EXPECT_EQ(sdk.savedFiles[0].first, (folder / c.savedAs).string());
      EXPECT_EQ(sdk.savedFiles[0].second, c.width);
    }
  }
  // With a 1000 dpi image present the dialog offers the long filter list and proposes
  // "Fingerprint.tif".
  EXPECT_EQ(view.saveRequests.back().filter, kImageFilters1000);
  EXPECT_EQ(view.saveRequests.back().fileName, "Fingerprint.tif");
}

TEST_F(SaveTests, Jpeg2000RatioFromTheImageSizeIntoItsBuffer) {
  With1000(800, 1000);
  view.saves.push_back({true, (folder / "f.jp2").string(), 4});
  ASSERT_EQ(SaveImage(context, image500, &image1000, log), 0);
  EXPECT_FLOAT_EQ(sdk.compressRatio, 800.0f * 1000.0f / 30'720.0f);  // 26.04, rounded up to 26.05 by the tools
  // The buffer is the 30'720-byte target plus 100 bytes, and the compressor gets the 1000 dpi
  // image's 800x1000 size.
  EXPECT_EQ(sdk.compressCapacity, 30'820);
  EXPECT_EQ(sdk.compressedSize, std::make_pair(800, 1000));
}

// The JPEG 2000 file replaces an earlier one whole, as a private file.
TEST_F(SaveTests, Jpeg2000ReplacesTheOldFileWholeAndPrivate) {
  With1000(800, 1000);
  const std::string path = (folder / "old.jp2").string();
  // The old file holds 3 bytes and is readable by all, so both its size and its mode show whether
  // it was replaced.
  std::ofstream(path) << "old";
  ASSERT_EQ(chmod(path.c_str(), 0644), 0);
  const auto files = [&] {
    return std::distance(std::filesystem::directory_iterator(folder), std::filesystem::directory_iterator());
  };
  view.saves.push_back({true, path, 4});
  // A save killed during its commit leaves the old 3-byte file untouched and one extra copy beside
  // it.
  ASSERT_TRUE(platform::testing::KillInsideTheCommit([&] { SaveImage(context, image500, &image1000, log); }));
  EXPECT_EQ(std::filesystem::file_size(path), 3u);
  EXPECT_EQ(files(), 2) << "the killed save's copy";

  view.saves.push_back({true, path, 4});
  // The next full save replaces the file with the 30'000-byte result, leaves only that file in the
  // folder and narrows its mode to owner read and write.
  ASSERT_EQ(SaveImage(context, image500, &image1000, log), 0);
  EXPECT_EQ(std::filesystem::file_size(path), 30'000u);
  EXPECT_EQ(files(), 1);
  EXPECT_EQ(std::filesystem::status(path).permissions() & std::filesystem::perms::all,
            std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
}

TEST_F(SaveTests, FailuresAndCancel) {
  With1000(1000, 1000);
  // A refused dialog returns 16, the same code the SDK uses for a user cancel.
  view.saves.push_back({false, "", 1});
  EXPECT_EQ(SaveImage(context, image500, &image1000, log), 16);

  // A failing compressor returns its own status and creates no file.
  sdk.compressStatus = 18;
  view.saves.push_back({true, (folder / "g.jp2").string(), 4});
  EXPECT_EQ(SaveImage(context, image500, &image1000, log), 18);
  EXPECT_FALSE(std::filesystem::exists(folder / "g.jp2"));

  sdk.compressStatus = 0;
  // A path in a folder that does not exist cannot be opened, so the save returns -1 and logs the
  // path.
  const std::string unwritable = (folder / "missing" / "h.jp2").string();
  view.saves.push_back({true, unwritable, 4});
  EXPECT_EQ(SaveImage(context, image500, &image1000, log), -1);
  EXPECT_NE(log.Str().find("Cannot write " + unwritable), std::string::npos) << log.Str();

  // Without the 1000 dpi image the short filter list is offered and any
  // choice saves the 500 dpi image.
  view.saves.push_back({true, (folder / "i").string(), 2});
  // Filter 2 then gives a BMP of the 500 dpi image, and the request offers only the 500 dpi
  // filters.
  EXPECT_EQ(SaveImage(context, image500, nullptr, log), 0);
  EXPECT_EQ(view.saveRequests.back().filter, kImageFilters500);
  EXPECT_EQ(sdk.savedFiles.back().first, (folder / "i.bmp").string());
}

// Run wraps FingerprintCapture with the shared log and the out-flag for whether an image was
// saved.
struct CaptureTests : SdkTests {
  std::string saveTo = (std::filesystem::temp_directory_path() / "tg_diag_capture_never_written.tif").string();
  int Run(int* saved) { return FingerprintCapture(context, log, saved); }
};

TEST_F(CaptureTests, CancelAndTimeOutAreNotFailures) {
  struct Case {
    int status;
    int result;
    std::string line;
  };
  // Status 3 (timeout) and 16 (cancel) return 0, while 114 is returned as is; all three log only
  // their SDK text.
  const Case cases[] = {{3, 0, "Fingerprint not presented within 20 seconds\n"},
                        {16, 0, "Operation Cancelled by the user\n"},
                        {114, 114, "Scanner error SCAN Grabbing Failure\n"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.status);
    sdk.status["AcquireAutomatic"] = c.status;
    log.Clear();
    // saved starts at -1 so the test sees that the capture writes 0 on every path.
    int saved = -1;
    EXPECT_EQ(Run(&saved), c.result);
    EXPECT_EQ(saved, 0);
    EXPECT_EQ(log.Str(), c.line);
    // After each ending the SDK is no longer started and no save dialog was shown.
    EXPECT_EQ(sdk.started, 0);
    EXPECT_TRUE(view.saveRequests.empty());
  }
}

TEST_F(CaptureTests, ACapturedImageIsJudgedAndSaved) {
  // One NFIQ 2 answer makes the log show its score instead of the capture quality.
  sdk.nfiq.push_back({0, 44, 2});
  view.saves.push_back({true, saveTo, 1});
  int saved = 0;
  EXPECT_EQ(Run(&saved), 0);
  EXPECT_EQ(saved, 1);
  EXPECT_EQ(log.Str(), "NFIQ-2 score: 44/100\n");
  EXPECT_EQ(sdk.savedFiles.at(0).first, saveTo);
  // No live images remain, so every image taken from the SDK was released.
  EXPECT_EQ(sdk.liveImages, 0);
  EXPECT_EQ(sdk.started, 0);
  // The start sequence is checked in order: init, language, settings, LED, configuration,
  // cleaning, then presence detection before the automatic acquisition.
  const std::vector<std::string> start = {
      "Init",        "GetLanguage",       "SetFakeDetection", "EnlightIndicationLed 96",
      "SetConfig 2", "ActivateCleaning",  "GetConfig",        "EnterAutoDetection",
      "Presence",    "ExitAutoDetection", "AcquireAutomatic"};
  EXPECT_EQ(std::vector<std::string>(sdk.calls.begin(), sdk.calls.begin() + long(start.size())), start);
}

TEST_F(CaptureTests, CancelInTheSaveDialogIsNoFailure) {
  // No dialog answer is queued, so the save ends as a cancel; the quality line is written before
  // the cancel line.
  int saved = 1;
  EXPECT_EQ(Run(&saved), 0);
  EXPECT_EQ(saved, 0);
  EXPECT_EQ(log.Str(), "Fingerprint quality: 62/100\nOperation Cancelled by the user\n");
  EXPECT_EQ(sdk.liveImages, 0);
}

TEST_F(CaptureTests, WithoutThe1000DpiImageOnlyThe500DpiFilters) {
  // A failed 1000 dpi copy does not end the capture; the dialog then offers only the 500 dpi
  // filters.
  sdk.saveToMemoryStatus[QORVI_KIND_1000] = QORVI_PROCESSING_FAILED;
  int saved = 0;
  Run(&saved);
  ASSERT_EQ(view.saveRequests.size(), 1u);
  EXPECT_EQ(view.saveRequests[0].filter, kImageFilters500);
}

TEST_F(CaptureTests, AFailedImageCopyEndsTheCapture) {
  // A failed 500 dpi copy ends the capture with that status, before any warning query or save
  // dialog, with images released and the SDK stopped.
  sdk.saveToMemoryStatus[QORVI_KIND_500] = QORVI_NO_IMAGE;
  int saved = 0;
  EXPECT_EQ(Run(&saved), QORVI_NO_IMAGE);
  EXPECT_EQ(log.Str(),
            "Scanner error Fingerprint Not Available"
            "Error code=12\n");
  EXPECT_TRUE(view.saveRequests.empty());
  EXPECT_TRUE(sdk.warningQualities.empty());
  EXPECT_EQ(sdk.liveImages, 0);
  EXPECT_EQ(sdk.started, 0);
}

// The Fingerprint button's log and save dialog speak the dialog's language:
// the tables' texts where they give one in each language.
TEST_F(CaptureTests, InItalian) {
  // Each case sets at most one failing call with its status, the NFIQ answers, and whether the
  // dialog accepts.
  struct Case {
    const char* name;
    const char* failingCall;
    int status;
    std::vector<FakeSdk::Nfiq> nfiq;
    bool save;
    std::string log;
  };
  const Case cases[] = {
      {"captured, saved", "", 0, {}, true, "Qualit\u00e0 impronta: 62/100\n"},
      {"captured with NFIQ 2, not saved",
       "",
       0,
       {{0, 44, 2}},
       false,
       "Punteggio NFIQ-2: 44/100\nOperazione annullata dall'utente\n"},
      {"no quality", "", 0, {{0, 0, 0}}, false, "Qualit\u00e0 NFIQ non valutabile\nOperazione annullata dall'utente\n"},
      {"timed out", "AcquireAutomatic", 3, {}, false, "Errore impronta non presentata entro 20 secondi\n"},
      {"no configuration", "GetConfig", 20, {}, false, "Errore nell'inizializzazione dell'SDKCodice errore=20\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    sdk.status.clear();
    // An empty failingCall means no call is set to fail.
    if (*c.failingCall) sdk.status[c.failingCall] = c.status;
    sdk.nfiq.assign(c.nfiq.begin(), c.nfiq.end());
    view.saveRequests.clear();
    if (c.save) view.saves.push_back({true, saveTo, 1});
    log.Clear();
    int saved = 0;
    FingerprintCapture(context, log, &saved, SdkLanguage::Italian);
    EXPECT_EQ(log.Str(), c.log);
    EXPECT_EQ(saved, c.save ? 1 : 0);
    // Every capture that succeeds asks once to save, with the Italian default name and the Italian
    // 1000 dpi filters.
    if (c.status == 0) {
      ASSERT_EQ(view.saveRequests.size(), 1u);
      EXPECT_EQ(view.saveRequests[0].fileName, "Impronta.tif");
      EXPECT_EQ(view.saveRequests[0].filter, kImageFilters1000Italian);
    }
  }
  // The Italian filters list the same formats in the same order.
  for (const bool with1000 : {false, true}) {
    const std::vector<std::string> english = FilterParts(ImageSaveRequest(with1000, SdkLanguage::English).filter);
    const std::vector<std::string> italian = FilterParts(ImageSaveRequest(with1000, SdkLanguage::Italian).filter);
    ASSERT_EQ(italian.size(), english.size());
    // Parts at odd indices must match in both languages; only the even-indexed parts may differ.
    for (size_t i = 1; i < english.size(); i += 2) EXPECT_EQ(italian[i], english[i]);
  }
}

TEST_F(CaptureTests, StartFailures) {
  struct Case {
    const char* call;
    int status;
    std::string log;
    int started;
  };
  // Init and SetConfig failures are preceded by a TRACE line naming the step, while a GetConfig
  // failure logs only its error; each returns the SDK status.
  const Case cases[] = {
      {"Init", 1, "TRACE Start->Init()\nScanner error Insufficient MemoryError code=1\n", 0},
      {"SetConfig 2", 118, "TRACE Start->SetConfig()\nScanner error SCAN Invalid ParametersError code=118\n", 0},
      {"GetConfig", 20, "Scanner error Init Not CalledError code=20\n", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.call);
    sdk.status.clear();
    sdk.status[c.call] = c.status;
    sdk.started = 0;
    log.Clear();
    int saved = 0;
    EXPECT_EQ(Run(&saved), c.status);
    EXPECT_EQ(log.Str(), c.log);
    EXPECT_EQ(sdk.started, c.started);
  }
}

TEST_F(SdkTests, AFailedIndicationLedIsOnlyNoted) {
  // The full preview lights the LED with value 224; its failure is logged in Italian because the
  // fake SDK reports Italian as its language.
  sdk.status["EnlightIndicationLed 224"] = 124;
  sdk.language = QORVI_LANGUAGE_ITALIAN;
  // The start still returns 0, so the LED error only adds log lines.
  EXPECT_EQ(SdkStart(context, QORVI_PREVIEW_FULL, log), 0);
  EXPECT_EQ(log.Str(), "TRACE Start->EnlightIndicationLed()\nErrore funzione SCAN non disponibileFG Error code=124\n");
  EXPECT_EQ(IndicationLedMask(3), 32);
  EXPECT_EQ(IndicationLedMask(0), 256);
}

TEST_F(SdkTests, SupervisedCaptureTakesTheImageAtTheFrameLimit) {
  struct Case {
    int mode;
    int callbacks;
    std::string lines;
  };
  // Full preview stops after 4 callbacks and Half after 5, each logging one value per frame before
  // the final one; Blind also takes 5 callbacks, and its log is not checked.
  const Case cases[] = {{QORVI_PREVIEW_FULL, 4,
                         "Test SDK in acquisition mode Full: Presence=73, Quality=62.0\n"
                         "First frame: Presence=70, Quality=40, Size=320x400\n  30   40   50   60   12 \n"},
                        {QORVI_PREVIEW_HALF, 5,
                         "Test SDK in acquisition mode Half: Presence=74, Quality=62.0\n"
                         "First frame: Presence=70, Quality=40, Size=320x400\n  30   40   50   60   70   12 \n"},
                        {
                            QORVI_PREVIEW_BLIND,
                            5,
                            "",
                        }};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mode);
    sdk.callbacks = 0;
    progress.steps = 0;
    log.Clear();
    EXPECT_EQ(SupervisedCapture(context, c.mode, SdkLanguage::English, log), 0);
    EXPECT_EQ(sdk.callbacks, c.callbacks);
    // Every callback advances the progress by one step.
    EXPECT_EQ(progress.steps, c.callbacks);
    if (!c.lines.empty()) {
      EXPECT_EQ(log.Str(), c.lines);
    }
  }
  // A failing supervised acquisition returns its status and logs the communication error in the
  // requested language.
  sdk.status["CallBackAcquireSupervised"] = 125;
  log.Clear();
  EXPECT_EQ(SupervisedCapture(context, 2, SdkLanguage::Italian, log), 125);
  EXPECT_EQ(log.Str(), "Errore di comunicazione in acquisizione\n");
}

TEST_F(SdkTests, PresenceTestReadsTenTimes) {
  // The ten readings give max 90, sum 210 and so avg 21, and the last reading, 40, is the one
  // shown as Presence.
  sdk.presences.assign({10, 50, 90, 20, 0, 0, 0, 0, 0, 40});
  EXPECT_EQ(PresenceTest(context, QORVI_PREVIEW_BLIND, true, log), 0);
  // Ten readings of 10 ms: 100 ms, 100 readings a second.
  EXPECT_EQ(log.Str(), "Test SDK Finger Detection Blind: Presence=40 (max=90, avg=21), TPS=100.0\n");
  // With standby requested the test ends on a Standby call, while the SDK is still counted as
  // started.
  EXPECT_EQ(sdk.calls.back(), "Standby");
  EXPECT_EQ(sdk.started, 1);  // left started until the next start

  // Readings that take no time still give a rate.
  sdk.presenceMs = 0;
  log.Clear();
  EXPECT_EQ(PresenceTest(context, QORVI_PREVIEW_FULL, true, log), 0);
  EXPECT_NE(log.Str().find("TPS=10000.0"), std::string::npos) << log.Str();
}

TEST_F(SdkTests, PresenceTestFailures) {
  struct Case {
    const char* call;
    bool standby;
    int result;
    std::string log;
  };
  // Failures of detection entry or presence reading return their status after a TRACE line; a
  // Standby failure is logged as such; a failed supervised acquisition is only logged and the test
  // still returns 0.
  const Case cases[] = {
      {"EnterAutoDetection", false, 119,
       "TRACE RunPresence->EnterAutoDetection()\nGeneric Error 119Error testing presence=119\n"},
      {"Presence", false, 112,
       "TRACE RunPresence->Presence()\nScanner error SCAN Initialization FailureError testing presence=112\n"},
      {"Standby", true, 112, "Scanner error SCAN Initialization FailureError Dev_Standby=112\n"},
      {"CallBackAcquireSupervised", false, 0,
       "Scanner error SCAN Grabbing Failure\nScanner error SCAN Grabbing FailureError acquiring image=114\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.call);
    sdk.status.clear();
    // The supervised-acquisition case fails with 114 while its expected result is 0.
    sdk.status[c.call] = c.call == std::string("CallBackAcquireSupervised") ? 114 : c.result;
    log.Clear();
    EXPECT_EQ(PresenceTest(context, QORVI_PREVIEW_HALF, c.standby, log), c.result);
    // The log ends with the failure's lines.
    const std::string text = log.Str();
    ASSERT_GE(text.size(), c.log.size()) << text;
    // Only the end of the log is compared, since earlier successful steps also write lines.
    EXPECT_EQ(text.substr(text.size() - c.log.size()), c.log);
  }
}

TEST_F(SdkTests, DeviceIdentificationLabelAndType) {
  struct Case {
    const char* label;
    char type;
    std::string lines;
  };
  // Label and type are logged independently: the 8- and 11-character labels are shown, the
  // 7-character one and the one starting with a space are not; type 'U' and '!' are shown, '~' and
  // 0 are not.
  const Case cases[] = {
      {"ABCDEFGH", 'U', "Scanner status=0\nScanner type='U'\nScanner label=\"ABCDEFGH\"\n"},
      {"ABCDEFGHIJK", '~', "Scanner status=0\nScanner label=\"ABCDEFGHIJK\"\n"},
      {"ABCDEFG", '!', "Scanner status=0\nScanner type='!'\n"},
      {" BCDEFGHI", 0, "Scanner status=0\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    // The device record is reset so bytes from a longer earlier label cannot remain after a
    // shorter one.
    sdk.device = QorviDeviceInfo{};
    // strncpy fills the rest of the label with zeros up to the field's size.
    std::strncpy(sdk.device.label, c.label, sizeof sdk.device.label);
    sdk.device.type[0] = uint8_t(c.type);
    log.Clear();
    EXPECT_EQ(DeviceIdentification(context, log), 0);
    EXPECT_EQ(log.Str(), c.lines);
  }
  // Twelve characters without a terminator are no label.
  std::memcpy(sdk.device.label, "ABCDEFGHIJKL", 12);
  log.Clear();
  DeviceIdentification(context, log);
  EXPECT_EQ(log.Str().find("label"), std::string::npos);

  // When GetActive fails, identification returns its status after a single TRACE line and leaves
  // the SDK stopped.
  sdk.status["GetActive"] = 124;
  log.Clear();
  EXPECT_EQ(DeviceIdentification(context, log), 124);
  EXPECT_EQ(log.Str(), "TRACE SDK->GetNext()\n");
  EXPECT_EQ(sdk.started, 0);
}

TEST_F(SdkTests, ReportTestRunsTheThreeModes) {
  FakeProbes probes;
  EXPECT_EQ(SdkReportTest(context, probes, log), 0);
  const std::string text = log.Str();
  // The log must begin with the version line followed by the scanner status.
  EXPECT_EQ(text.rfind("Qorvi v.4.1.0.0\nScanner status=0\n", 0), 0u) << text;
  const size_t blind = text.find("Finger Detection Blind"), half = text.find("Finger Detection Half"),
               full = text.find("Finger Detection Full");
  ASSERT_NE(full, std::string::npos) << text;
  // Presence is tested in the order Blind, Half, Full, and no supervised acquisition is run in
  // Blind mode.
  EXPECT_LT(blind, half);
  EXPECT_LT(half, full);
  EXPECT_EQ(text.find("acquisition mode Blind"), std::string::npos);
  // The progress shows these three texts in this order during the report.
  EXPECT_EQ(progress.texts, (std::vector<std::string>{"Test SDK...", "Please press a finger...",
                                                      "Testing fingerprint acquisition..."}));

  // When Init fails the report stops with its status and one line.
  sdk.status["Init"] = 1;
  log.Clear();
  EXPECT_EQ(SdkReportTest(context, probes, log), 1);
  EXPECT_EQ(log.Str(), "SDK not found, error=1\n");
}

TEST_F(SdkTests, SdkVersionProbe) {
  FakeProbes probes;
  std::string text;
  EXPECT_EQ(SdkVersionProbe(sdk, probes, text), 0);
  EXPECT_EQ(text, "Qorvi v.4.1.0.0");
  // With an empty scanner version the probe reports another version and still returns 0.
  sdk.scannerVersion = "";
  EXPECT_EQ(SdkVersionProbe(sdk, probes, text), 0);
  EXPECT_EQ(text, "Qorvi v.2.4.0.0");
  // With a failing version status it reports "Qorvi Scan v.4.1"; with no probe versions left it
  // returns -1; none of these calls starts the SDK.
  sdk.versionStatus = 3;
  EXPECT_EQ(SdkVersionProbe(sdk, probes, text), 0);
  EXPECT_EQ(text, "Qorvi Scan v.4.1");
  probes.versions.clear();
  EXPECT_EQ(SdkVersionProbe(sdk, probes, text), -1);
  EXPECT_EQ(sdk.started, 0);
}

}  // namespace
}  // namespace tg::diagnostic::testing
