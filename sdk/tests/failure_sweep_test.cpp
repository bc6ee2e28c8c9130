// The allocations of an SDK call fail one at a time, as a host application
// meets it: the calls are those of libqorvi.so of the simulated build (this
// program's run path names sim/lib, where the acquisition library, the
// simulated driver and the image tools sit beside it); the authenticator's
// file code and the WSQ codec are linked here only to make fixtures. For
// every call of the table, what the call starts from is made once, in the
// sweep's own process; then a child process for each point of the sweep
// fails one allocation of the call and runs the next call: the child must
// live, the call must answer one of its failure statuses or exactly what a
// clean run answers, and the next call must answer as after a clean run.
//
// What a swept call reports is kept short (a status and at most 15
// characters), so that the report itself allocates nothing while the
// failure is armed, and the read-outs behind it allocate nothing either.
#include <dlfcn.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "QorviImageTools.h"
#include "allocation_sweep.hpp"
#include "qorvi.h"
#include "sim_scanner.h"
#include "sim_scanner_controls.hpp"
#include "tg/authenticator/database.hpp"
#include "tg/authenticator/database_file.hpp"
#include "tg/common/grey_image.hpp"
#include "tg/sim/nfiq_module_folder.hpp"
#include "tg/ui/png_file.hpp"
#include "tg/wsq/wsq.hpp"

namespace {

namespace fs = std::filesystem;
using tg::testing::SweepHash;
using tg::testing::SweepOutcome;

// ---- fixtures and read-outs ---------------------------------------------------

std::string TestData(const std::string& name) { return std::string(TG_TESTDATA_DIR) + "/" + name; }

// Read by the parent, before any child exists.
tg::GreyImage gPrint;       // one synthetic print of NIST's quality software, 500 ppi
tg::GreyImage gOtherPrint;  // another one
// The middle of the print, 200 x 300 (still 500 ppi by its size), for the
// calls that take long on a whole image: their allocations are as many.
tg::GreyImage gSmallPrint;
tg::GreyImage gOddPrint;  // 201 x 300: a size that names no resolution
// Two impressions of one finger (FVC2002 DB1, finger 101): a genuine pair,
// whose comparison goes through every step of the matcher, the transform
// fit included.
tg::GreyImage gGenuine, gGenuineProbe;
std::string gRoom;        // a folder of this program's own
std::string gNfiqModule;  // a folder with the stand-in NFIQ 2 / presentation-attack module

// What the set-ups make and the calls work on.
QorviBuffer gImage{};  // the print as a buffer image
QorviBuffer gOut{};    // what the swept call writes to
char gPath[512];       // a file the set-up writes or the call saves
char gUserFile[512];   // the user database (two users)

// The key the user database is saved with.
const uint8_t* DatabaseKey() {
  static uint8_t key[32];
  for (int i = 0; i < 32; ++i) key[i] = uint8_t(3 + 7 * i);
  return key;
}

// Enough room for any image of the SDK and any stream of these prints.
constexpr size_t kReadRoom = size_t(QORVI_MAX_IMAGE_WIDTH) * QORVI_MAX_IMAGE_HEIGHT;
uint8_t gRead[kReadRoom];

// 15 hexadecimal digits: within std::string's own storage.
SweepOutcome Outcome(int status, const SweepHash& digest = SweepHash()) { return {status, digest.Text()}; }

// The buffer's bytes and its image fields.
SweepHash BufferDigest(const QorviBuffer& b) {
  SweepHash h = SweepHash().Of(b.length).Of(b.kind).Of(b.height).Of(b.width);
  if (b.length <= 0 || size_t(b.length) > kReadRoom) return h;
  if (Qorvi_Mem_CopyBufferToArray(&b, gRead, int(kReadRoom)) != QORVI_OK) return h.Of("unreadable");
  return h.Add(gRead, size_t(b.length));
}

// The file's bytes, read without the C library's buffers.
SweepHash FileDigest(const char* path) {
  const int fd = open(path, O_RDONLY);
  if (fd < 0) return SweepHash().Of("no file");
  size_t n = 0;
  for (ssize_t got; n < kReadRoom && (got = read(fd, gRead + n, kReadRoom - n)) > 0;) n += size_t(got);
  close(fd);
  return SweepHash().Add(gRead, n);
}

// The current image as the SDK hands it out.
SweepHash CurrentImageDigest() {
  int width = 0, height = 0;
  const int status = Qorvih_Fing_SaveToMemoryNative(gRead, &width, &height);
  if (status != QORVI_OK) return SweepHash().Of(status);
  return SweepHash().Of(height).Of(width).Add(gRead, size_t(width) * size_t(height));
}

// The current single template's minutiae.
SweepHash TemplateDigest() {
  int count = -1;
  SweepHash h = SweepHash().Of(Qorvi_SM_GetNumMinutiae(&count));
  h.Of(count);
  for (int i = 0; i < count; ++i) {
    int m[4] = {};
    Qorvi_SM_GetMinutia(i, &m[0], &m[1], &m[2], &m[3]);
    h.Of(m);
  }
  return h;
}

// An FVC print (8-bit grey PNG); false when it cannot be read.
bool FvcRead(const char* name, tg::GreyImage& image) {
  std::ifstream in(TestData(std::string("fvc-nfiq1/fvc2002-DB1_B/") + name + ".png"), std::ios::binary);
  const std::vector<uint8_t> png{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  int width = 0, height = 0;
  std::vector<uint8_t> rgba;
  if (!tg::ui::DecodePngRgba(png, width, height, rgba)) return false;
  image = tg::GreyImage(width, height);
  for (size_t i = 0; i < image.pixels.size(); ++i) image.pixels[i] = rgba[i * 4];  // red: grey prints are grey
  return true;
}

// ---- set-ups (before anything fails) ------------------------------------------

void Need(bool condition, const char* what) {
  if (!condition) throw std::runtime_error(std::string("set-up: ") + what);
}

// Whether check() holds in a child process, so that what it does (a first
// comparison, which makes the matcher's work areas) is left for the
// children of the sweep.
bool HoldsInAChild(const std::function<bool()>& check) {
  std::fflush(nullptr);
  const pid_t pid = fork();
  if (pid == 0) _exit(check() ? 0 : 1);
  int status = 0;
  return pid > 0 && waitpid(pid, &status, 0) == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// A file for the set-up to write or the call to save.
void SetUpPath(const char* name) { std::snprintf(gPath, sizeof gPath, "%s/%s", gRoom.c_str(), name); }

void Session() { Need(Qorvi_Init() == QORVI_OK, "Qorvi_Init"); }

void PrintBuffer(const tg::GreyImage& print = gPrint) {
  Session();
  Need(Qorvi_Mem_NewBuffer(&gImage) == QORVI_OK, "a buffer");
  Need(Qorvi_Mem_CopyImageArrayToBuffer(print.pixels.data(), print.width, print.height, &gImage) == QORVI_OK,
       "the print in it");
  Need(Qorvi_Mem_NewBuffer(&gOut) == QORVI_OK, "a buffer");
}

void CurrentPrint(const tg::GreyImage& print = gPrint) {
  PrintBuffer(print);
  float quality = 0;
  Need(Qorvi_Fing_LoadFromMemory(&gImage, &quality) == QORVI_OK, "the print as the current image");
}

void SingleTemplate(const tg::GreyImage& print = gPrint) {
  CurrentPrint(print);
  Need(Qorvi_SM_CreateFromFing() == QORVI_OK, "a template of the print");
}

void SavedTemplate(const tg::GreyImage& print = gPrint) {
  SingleTemplate(print);
  Need(Qorvi_SM_SaveToMemory(&gOut, QORVI_FORMAT_RECORD, 1) == QORVI_OK, "the template saved");
}

// The genuine pair: a reference made from the first impression, the second
// as the current image. What the sweep compares is checked to be a clear
// match with nothing failing.
constexpr float kThreshold = 0.4f;
constexpr float kClearMatch = 0.9f;

void GenuineReferenceAndProbe() {
  SavedTemplate(gGenuine);
  Need(Qorvi_MM_LoadFromMemory(&gOut, QORVI_FORMAT_RECORD) == QORVI_OK, "the reference");
  Need(Qorvi_Mem_CopyImageArrayToBuffer(gGenuineProbe.pixels.data(), gGenuineProbe.width, gGenuineProbe.height,
                                        &gImage) == QORVI_OK,
       "the second impression");
  float quality = 0;
  Need(Qorvi_Fing_LoadFromMemory(&gImage, &quality) == QORVI_OK, "the probe");
  Need(HoldsInAChild([] {
         float score = 0;
         return Qorvi_Eng_Matching(kThreshold, &score) == QORVI_OK && score >= kClearMatch;
       }),
       "the genuine pair matches");
}

// An index in memory with two users, the first impression's and the
// synthetic print's, and a search pass started for the second impression
// (the current single template): the pass's first comparison is the
// session's first, the genuine user's.
constexpr int kNoTimeLimit = 1 << 30;

SweepOutcome NextSimilar() {
  float progress = -1, score = -1;
  int user = -1;
  const int status = Qorvi_Index_GetNextSimilarToSM(&progress, &user, &score);
  return Outcome(status, SweepHash().Of(score).Of(user).Of(progress));
}

void GenuineUserSearched() {
  CurrentPrint(gGenuine);
  Need(Qorvi_Index_Init(4, 0, 0) == QORVI_OK, "an index in memory");
  for (const tg::GreyImage* print : {&gGenuine, &gPrint}) {
    float quality = 0;
    Need(Qorvi_Mem_CopyImageArrayToBuffer(print->pixels.data(), print->width, print->height, &gImage) == QORVI_OK &&
             Qorvi_Fing_LoadFromMemory(&gImage, &quality) == QORVI_OK && Qorvi_SM_CreateFromFing() == QORVI_OK &&
             Qorvi_MM_DeleteAll() == QORVI_OK && Qorvi_MM_Add_SM(0) == QORVI_OK,
         "a user's template");
    Need(Qorvi_Index_AddMM(print == &gGenuine ? 1 : 2, 0) == QORVI_OK, "the user in the index");
  }
  float quality = 0;
  Need(Qorvi_Mem_CopyImageArrayToBuffer(gGenuineProbe.pixels.data(), gGenuineProbe.width, gGenuineProbe.height,
                                        &gImage) == QORVI_OK &&
           Qorvi_Fing_LoadFromMemory(&gImage, &quality) == QORVI_OK && Qorvi_SM_CreateFromFing() == QORVI_OK,
       "the probe's template");
  int candidates = 0;
  Need(Qorvi_Index_StartSearchSimilarToSM(-1, kThreshold, kNoTimeLimit, &candidates) == QORVI_OK && candidates == 2,
       "a search pass");
  Need(HoldsInAChild([] {
         float progress = 0, score = 0;
         int user = 0;
         return Qorvi_Index_GetNextSimilarToSM(&progress, &user, &score) == QORVI_OK && user == 1 &&
                score >= kClearMatch;
       }),
       "the genuine user found first");
}

// The image tools beside libqorvi.so, which the SDK binds at its first
// quality call, take their NFIQ 2 / presentation-attack module from the
// test's folder.
void ImageToolsWithTheModule() {
  void* tools = dlopen("libQorviImageTools.so", RTLD_NOW | RTLD_LOCAL);
  const auto setFolder =
      tools
          ? reinterpret_cast<decltype(&Qorvi_ImageTool_NFIQ_SetFolder)>(dlsym(tools, "Qorvi_ImageTool_NFIQ_SetFolder"))
          : nullptr;
  Need(setFolder && setFolder(gNfiqModule.c_str()) == QORVI_IT_OK, "the NFIQ 2 module in the image tools");
}

const tg::sim::SimScannerControls& Sim() {
  static const tg::sim::SimScannerControls controls =
      tg::sim::SimScannerControls_Beside(reinterpret_cast<const void*>(&Qorvi_Init));
  return controls;
}

// A finger on the simulated scanner. Its driver is loaded here, in the
// child, so that no thread of it runs in the parent.
void FingerOnTheScanner() {
  Need(Sim().reset != nullptr, "the simulated driver beside libqorvi.so");
  Need(Sim().reset() == SIMSCANNER_OK && Sim().setGeneratedImage(7, 1) == SIMSCANNER_OK &&
           Sim().setFinger(1) == SIMSCANNER_OK,
       "a finger on the simulated scanner");
}

// Captures the first frame it is shown.
int CaptureAtOnce(int, int, uint8_t*, uint16_t, uint16_t) { return 1; }

// A session that has found its scanner: the driver is loaded and bound, as
// for every device call after an application's first.
void ScannerFound() {
  FingerOnTheScanner();
  int count = 0;
  Need(Qorvi_Dev_Enumerate(&count) == QORVI_OK && count == 1, "the scanner counted");
}

// ---- the user database -------------------------------------------------------

// Writes a database of two users, made of the two prints, through the
// authenticator's own file code. Runs in a child of its own, so that
// nothing of this process, libcrypto included, is set up by it.
void WriteUserFile(const std::string& path) {
  using namespace tg::authenticator;
  std::fflush(nullptr);
  const pid_t pid = fork();
  if (pid == 0) {
    int rc = 1;
    try {
      Database db;
      PrintBuffer();
      const tg::GreyImage* prints[] = {&gPrint, &gOtherPrint};
      for (uint32_t user = 0; user < 2; ++user) {
        const tg::GreyImage& p = *prints[user];
        float quality = 0;
        Need(Qorvi_Mem_CopyImageArrayToBuffer(p.pixels.data(), p.width, p.height, &gImage) == QORVI_OK &&
                 Qorvi_Fing_LoadFromMemory(&gImage, &quality) == QORVI_OK && Qorvi_SM_CreateFromFing() == QORVI_OK,
             "a template");
        UserSlot slot;
        for (const int extended : {1, 0}) {
          if (!extended) Need(Qorvi_SM_PruneMinutiae(20) == QORVI_OK, "pruned");
          Need(Qorvi_SM_SaveToMemory(&gOut, QORVI_FORMAT_RECORD, extended) == QORVI_OK, "saved");
          std::vector<uint8_t> bytes(size_t(gOut.length));
          Need(Qorvi_Mem_CopyBufferToArray(&gOut, bytes.data(), gOut.length) == QORVI_OK, "read");
          (extended ? slot.full : slot.pruned) = bytes;
        }
        const std::string secret = "secret of user " + std::to_string(user + 1);
        slot.secret.assign(secret.begin(), secret.end());
        UserEntry e;
        e.userId = int32_t(user + 1);
        e.appId = 5;
        e.grabValue = 80;
        e.qualityKey = uint8_t(100 + 20 * user);
        e.slot = user;
        e.fullLength = uint16_t(slot.full.size());
        e.prunedLength = uint16_t(slot.pruned.size());
        e.secretLength = uint16_t(slot.secret.size());
        e.learning = kLearningStart;
        db.entries.push_back(e);
        db.slots.push_back(std::move(slot));
      }
      db.names.push_back({5, "Bank"});
      db.sortMode = kSortByQualityKey;
      AesBlock aes;
      SecretBytes file;
      Need(aes.SetKey(DatabaseKey(), kFileKeyBytes) && AuthFile_Encode(db, aes, file) == kFileOk, "encoded");
      std::ofstream out(path, std::ios::binary);
      out.write(reinterpret_cast<const char*>(file.data()), std::streamsize(file.size()));
      rc = out.good() ? 0 : 1;
    } catch (const std::exception& e) {
      std::fprintf(stderr, "%s\n", e.what());
    }
    _exit(rc);
  }
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the user database " << path;
}

void UserDatabase() {
  Session();
  int count = 0;
  Need(Qorvi_Authenticator_LoadFromFile(DatabaseKey(), gUserFile, &count) == QORVI_OK && count == 2,
       "the user database");
}

// ---- the table ---------------------------------------------------------------

// The statuses by which the acquisition library's failures reach the caller,
// but those given: answers that would tell of no scanner, or of the end of
// the list, where there is one.
std::vector<int> AcquisitionFailures(std::initializer_list<int> but = {}) {
  std::vector<int> statuses{QORVI_NO_MEMORY, QORVI_PROCESSING_FAILED};
  for (int n = 1; n < 100; ++n) {
    if (std::find(but.begin(), but.end(), QORVI_ACQUISITION_BASE + n) == but.end())
      statuses.push_back(QORVI_ACQUISITION_BASE + n);
  }
  return statuses;
}

// The same, for the calls that pass the acquisition library's status on as
// it is.
std::vector<int> AcquisitionStatusesAsTheyAre() {
  std::vector<int> statuses = AcquisitionFailures();
  for (int n = 2; n < 100; ++n) statuses.push_back(n);
  return statuses;
}

// No first scanner, the end of the scanner list.
constexpr int kNoScanner = QORVI_ACQUISITION_BASE + 2;
constexpr int kListEnd = QORVI_ACQUISITION_BASE + 24;

const std::vector<int> kNoMemory{QORVI_NO_MEMORY};
const std::vector<int> kNoMemoryOrFailed{QORVI_NO_MEMORY, QORVI_PROCESSING_FAILED};
// The quality calls: a first binding that cannot load the image tools
// answers them unavailable and is tried again at the next call.
const std::vector<int> kQualityFailures{QORVI_NO_MEMORY, QORVI_PROCESSING_FAILED, QORVI_IMAGE_TOOLS_UNAVAILABLE};

// One call of the table: what it starts from, what it does, what comes
// after it and how it may fail.
struct Case {
  std::string name;
  // Runs once, in the sweep's process, before any child: the SDK's state
  // every child starts from (set up once, as repeating it in every child
  // would take long).
  std::function<void()> prepare{};
  // Runs in each child before anything fails: the simulated scanner's
  // driver, whose threads a fork would not copy.
  std::function<void()> setup{};
  std::function<SweepOutcome()> call{};
  std::function<SweepOutcome()> next{};  // empty: the call again
  std::vector<int> failures{};
  bool userFile = false;  // the call or the next one reads the user database
  // Takes most of an hour of processor time: a grab costs about a second,
  // and the first one allocates nearly 3,000 times.
  bool slow = false;
};

// A device call in a session that has found its scanner, the call again
// after it.
Case DeviceCall(std::string name, std::function<SweepOutcome()> call,
                std::vector<int> failures = AcquisitionFailures()) {
  return {.name = std::move(name),
          .prepare = Session,
          .setup = ScannerFound,
          .call = std::move(call),
          .failures = std::move(failures)};
}

const std::vector<Case>& Cases() {
  static const std::vector<Case> cases{
      // Qorvi_Init repeated in a session: the first one in a process fills
      // the SDK's tables, areas and filter bank and makes libcrypto ready,
      // which takes too long to repeat for every allocation.
      {.name = "Init",
       .prepare = Session,
       .call = [] { return Outcome(Qorvi_Init()); },
       // A session that analyses a print and reads the user database.
       .next =
           [] {
             PrintBuffer();
             float quality = -1;
             int count = -1;
             const int loaded = Qorvi_Fing_LoadFromMemory(&gImage, &quality);
             const int status = Qorvi_Authenticator_LoadFromFile(DatabaseKey(), gUserFile, &count);
             return Outcome(status, SweepHash().Of(count).Of(loaded).Of(quality));
           },
       .failures = kNoMemory,
       .userFile = true},
      {.name = "Mem_NewBuffer",
       .prepare = Session,
       .call =
           [] {
             const int status = Qorvi_Mem_NewBuffer(&gOut);
             return Outcome(status, BufferDigest(gOut));
           },
       .failures = kNoMemory},
      {.name = "Mem_CopyImageArrayToBuffer",
       .prepare = [] { PrintBuffer(); },
       .call =
           [] {
             // Grows the 1-kilobyte block of a new buffer.
             const int status =
                 Qorvi_Mem_CopyImageArrayToBuffer(gPrint.pixels.data(), gPrint.width, gPrint.height, &gOut);
             return Outcome(status, BufferDigest(gOut));
           },
       .failures = kNoMemory},
      {.name = "Mem_CopyArrayToBuffer",
       .prepare = [] { PrintBuffer(); },
       .call =
           [] {
             // Grows the 1-kilobyte block of a new buffer.
             const int status = Qorvi_Mem_CopyArrayToBuffer(gPrint.pixels.data(), 5000, &gOut);
             return Outcome(status, BufferDigest(gOut));
           },
       .failures = kNoMemory},
      {.name = "MOB_Init", .prepare = Session, .call = [] { return Outcome(Qorvi_MOB_Init()); }, .failures = kNoMemory},
      {.name = "Mem_LoadBufferFromFile",
       .prepare =
           [] {
             PrintBuffer();
             SetUpPath("print.bmp");
             Need(Qorvi_Mem_SaveBufferToFile(gPath, &gImage) == QORVI_OK, "the print as a bitmap file");
           },
       .call =
           [] {
             const int status = Qorvi_Mem_LoadBufferFromFile(gPath, &gOut);
             return Outcome(status, BufferDigest(gOut));
           },
       .failures = kNoMemory},
      {.name = "Mem_SaveBufferToFile",
       .prepare =
           [] {
             PrintBuffer();
             SetUpPath("print.tif");
           },
       .call =
           [] {
             unlink(gPath);
             const int status = Qorvi_Mem_SaveBufferToFile(gPath, &gImage);
             return Outcome(status, FileDigest(gPath));
           },
       .failures = {QORVI_NO_MEMORY, QORVI_FILE_UNWRITABLE}},
      {.name = "Fing_SaveToMemory",
       .prepare = [] { CurrentPrint(); },
       .call =
           [] {
             int dpi = 0;
             const int status = Qorvi_Fing_SaveToMemory(&gOut, QORVI_KIND_569, &dpi);
             return Outcome(status, BufferDigest(gOut).Of(dpi));
           },
       .failures = kNoMemoryOrFailed},
      {.name = "Fing_SaveToWSQ",
       .prepare = [] { CurrentPrint(gSmallPrint); },
       .call =
           [] {
             int dpi = 0;
             const int status = Qorvi_Fing_SaveToWSQ(&gOut, 0.75f, QORVI_KIND_500, &dpi);
             return Outcome(status, BufferDigest(gOut).Of(dpi));
           },
       .failures = kNoMemoryOrFailed},
      // A stream of an image whose size names no resolution: the SDK decodes
      // it whole (where the allocations are) and keeps no image of it, so
      // no analysis follows in every child.
      {.name = "Fing_LoadFromWSQ",
       .prepare =
           [] {
             Session();
             std::vector<uint8_t> stream;
             const tg::GreyImage& odd = gOddPrint;
             Need(tg::wsq::Wsq_Encode(odd.pixels.data(), odd.width, odd.height, 0.75f, nullptr, stream) ==
                          tg::wsq::Status::Ok &&
                      Qorvi_Mem_NewBuffer(&gOut) == QORVI_OK &&
                      Qorvi_Mem_CopyArrayToBuffer(stream.data(), int(stream.size()), &gOut) == QORVI_OK,
                  "a WSQ stream");
           },
       .call =
           [] {
             float quality = -1;
             const int status = Qorvi_Fing_LoadFromWSQ(&gOut, &quality);
             return Outcome(status, CurrentImageDigest().Of(quality));
           },
       .failures = kNoMemoryOrFailed},
      {.name = "SM_CreateFromFing",
       .prepare = [] { CurrentPrint(); },
       .call =
           [] {
             const int status = Qorvi_SM_CreateFromFing();
             return Outcome(status, TemplateDigest());
           },
       // A template consumes the image's extraction: the next one starts
       // from the image again.
       .next =
           [] {
             float quality = -1;
             Qorvi_Fing_LoadFromMemory(&gImage, &quality);
             const int status = Qorvi_SM_CreateFromFing();
             return Outcome(status, TemplateDigest());
           },
       .failures = kNoMemoryOrFailed},
      // The session's first comparison, of a genuine pair: it extracts the
      // probe, makes the matcher's work areas and fits the transform.
      {.name = "Eng_Matching",
       .prepare = GenuineReferenceAndProbe,
       .call =
           [] {
             float score = -1;
             const int status = Qorvi_Eng_Matching(kThreshold, &score);
             return Outcome(status, SweepHash().Of(score));
           },
       .failures = kNoMemoryOrFailed},
      {.name = "Index_GetNextSimilarToSM",
       .prepare = GenuineUserSearched,
       .call = NextSimilar,
       // A new pass finds the genuine user again.
       .next =
           [] {
             int candidates = -1;
             const int started = Qorvi_Index_StartSearchSimilarToSM(-1, kThreshold, kNoTimeLimit, &candidates);
             const SweepOutcome found = NextSimilar();
             return Outcome(found.status,
                            SweepHash().Add(found.result.data(), found.result.size()).Of(candidates).Of(started));
           },
       .failures = kNoMemoryOrFailed},
      {.name = "Fing_GetNFIQ",
       .prepare = [] { CurrentPrint(gSmallPrint); },
       .call =
           [] {
             int score = -1, version = -1;
             const int status = Qorvi_Fing_GetNFIQ(&score, &version);
             return Outcome(status, SweepHash().Of(version).Of(score));
           },
       .failures = kQualityFailures},
      {.name = "Fing_GetPAD",
       .prepare = [] { CurrentPrint(); },
       .call =
           [] {
             int score = -1;
             const int status = Qorvi_Fing_GetPAD(&score);
             return Outcome(status, SweepHash().Of(score));
           },
       .failures = kQualityFailures},
      // With the presentation-attack module, whose score (64) outweighs the
      // SDK's own measures of the print.
      {.name = "Fing_GetPADWithTheModule",
       .prepare = [] { CurrentPrint(); },
       .setup = ImageToolsWithTheModule,
       .call =
           [] {
             int score = -1;
             const int status = Qorvi_Fing_GetPAD(&score);
             return Outcome(status, SweepHash().Of(score));
           },
       .failures = kQualityFailures},
      {.name = "Authenticator_LoadFromFile",
       .prepare = Session,
       .call =
           [] {
             int count = -1;
             const int status = Qorvi_Authenticator_LoadFromFile(DatabaseKey(), gUserFile, &count);
             return Outcome(status, SweepHash().Of(count));
           },
       .failures = kNoMemory,
       .userFile = true},
      {.name = "Authenticator_SaveToFile",
       .prepare =
           [] {
             UserDatabase();
             SetUpPath("users.adb");
           },
       .call =
           [] {
             unlink(gPath);
             const int status = Qorvi_Authenticator_SaveToFile(DatabaseKey(), gPath);
             return Outcome(status, FileDigest(gPath));
           },
       .failures = kNoMemory,
       .userFile = true},
      // The thresholds derived from the users' comparisons with each other;
      // the file saved after it shows them.
      {.name = "Authenticator_SetHigherThreshold",
       .prepare =
           [] {
             UserDatabase();
             SetUpPath("users.adb");
           },
       .call = [] { return Outcome(Qorvi_Authenticator_SetHigherThreshold(1)); },
       .next =
           [] {
             unlink(gPath);
             const int status = Qorvi_Authenticator_SaveToFile(DatabaseKey(), gPath);
             return Outcome(status, FileDigest(gPath));
           },
       .failures = kNoMemory,
       .userFile = true},
      {.name = "Dev_Enumerate",
       .prepare = Session,
       .setup = FingerOnTheScanner,
       .call =
           [] {
             int count = -1;
             const int status = Qorvi_Dev_Enumerate(&count);
             return Outcome(status, SweepHash().Of(count));
           },
       .failures = AcquisitionFailures()},
      {.name = "Dev_GetActive",
       .prepare = Session,
       .setup = FingerOnTheScanner,
       .call =
           [] {
             QorviDeviceInfo info{};
             const int status = Qorvi_Dev_GetActive(&info);
             return Outcome(status, SweepHash().Of(info));
           },
       .failures = AcquisitionFailures({kNoScanner, kListEnd})},
      // The list's first entry, after the application counted the scanners.
      {.name = "Dev_GetNext",
       .prepare = Session,
       .setup = ScannerFound,
       .call =
           [] {
             QorviDeviceInfo info{};
             const int status = Qorvi_Dev_GetNext(&info);
             return Outcome(status, SweepHash().Of(info));
           },
       .next =
           [] {
             int count = -1;
             const int counted = Qorvi_Dev_Enumerate(&count);
             QorviDeviceInfo info{};
             const int status = Qorvi_Dev_GetNext(&info);
             return Outcome(status, SweepHash().Of(counted).Of(count).Of(info));
           },
       .failures = AcquisitionFailures({kListEnd})},
      DeviceCall("Dev_SetConfig",
                 [] {
                   uint8_t preview = QORVI_PREVIEW_HALF, light = QORVI_SWITCH_ON, switch3 = QORVI_SWITCH_OFF;
                   return Outcome(Qorvi_Dev_SetConfig(&preview, &light, nullptr, &switch3));
                 }),
      DeviceCall("Dev_GetConfig",
                 [] {
                   uint8_t settings[4] = {};
                   const int status = Qorvi_Dev_GetConfig(&settings[0], &settings[1], &settings[2], &settings[3]);
                   return Outcome(status, SweepHash().Of(settings));
                 }),
      // Switch 3 off, the presence with the scanner busy, switch 3 on.
      DeviceCall("Dev_Presence",
                 [] {
                   uint8_t percent = 0;
                   const int status = Qorvi_Dev_Presence(&percent);
                   return Outcome(status, SweepHash().Of(percent));
                 }),
      DeviceCall("Dev_Resume", [] { return Outcome(Qorvi_Dev_Resume()); }),
      // A failure ends the driver session instead of the bracket.
      DeviceCall("Dev_Standby", [] { return Outcome(Qorvi_Dev_Standby()); }),
      // Leaves the channel open.
      DeviceCall(
          "Dev_SetAcquisitionDPI", [] { return Outcome(Qorvi_Dev_SetAcquisitionDPI(500)); },
          AcquisitionStatusesAsTheyAre()),
      DeviceCall("Dev_SetFingerprintLedColor",
                 [] {
                   const uint8_t colours[QORVI_LED_FINGERS] = {3, 1};  // the right thumb green, the index red
                   return Outcome(Qorvi_Dev_SetFingerprintLedColor(colours));
                 }),
      DeviceCall("Dev_EnterAutoDetection", [] { return Outcome(Qorvi_Dev_EnterAutoDetection()); }),
      // The exit from auto-detection that a call before left pending: the
      // switches and every LED off.
      {.name = "CheckExitAutodetection",
       .prepare = Session,
       .setup =
           [] {
             ScannerFound();
             Need(Qorvi_Dev_EnterAutoDetection() == QORVI_OK && Qorvi_Dev_ExitAutoDetection() == QORVI_OK,
                  "an exit from auto-detection pending");
           },
       .call = [] { return Outcome(CheckExitAutodetection()); },
       .failures = AcquisitionFailures()},
      DeviceCall(
          "Authenticator_GetTrueRandom",
          [] {
            uint8_t random[16] = {};
            const int status = Qorvi_Authenticator_GetTrueRandom(random);
            // The bytes are random: whether there are any.
            int set = 0;
            for (const uint8_t r : random) set |= r;
            return Outcome(status, SweepHash().Of(set != 0));
          },
          AcquisitionStatusesAsTheyAre()),
      {.name = "Fing_FirstGrab",
       .prepare = Session,
       .setup = FingerOnTheScanner,
       .call =
           [] {
             float quality = -1;
             const int status = Qorvi_Fing_CallBackAcquireSupervised(&quality, CaptureAtOnce);
             return Outcome(status, CurrentImageDigest().Of(quality));
           },
       .failures = AcquisitionFailures(),
       .slow = true},
  };
  return cases;
}

// ---- the program -------------------------------------------------------------

tg::GreyImage Middle(const tg::GreyImage& image, int width, int height) {
  tg::GreyImage middle(width, height);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x)
      middle.At(x, y) = image.At(x + (image.width - width) / 2, y + (image.height - height) / 2);
  return middle;
}

class SdkSweep : public ::testing::TestWithParam<size_t> {
 protected:
  void SetUp() override {
    if (!tg::Pgm_Read(TestData("synthetic/SFinGe_Test01.pgm"), gPrint) ||
        !tg::Pgm_Read(TestData("synthetic/SFinGe_Test02.pgm"), gOtherPrint) || !FvcRead("101_1", gGenuine) ||
        !FvcRead("101_2", gGenuineProbe))
      GTEST_SKIP() << "no test data";
    gSmallPrint = Middle(gPrint, 200, 300);
    gOddPrint = Middle(gPrint, 201, 300);
    char folder[] = "/tmp/tg_sdk_sweep_XXXXXX";
    ASSERT_NE(mkdtemp(folder), nullptr);
    gRoom = folder;
    std::snprintf(gUserFile, sizeof gUserFile, "%s/users.adb", folder);
    gNfiqModule = gRoom + "/nfiq/";
    ASSERT_TRUE(fs::create_directory(gNfiqModule) &&
                tg::sim::NfiqPlaceModule(gNfiqModule, TG_NFIQ_MODULE, TG_NFIQ_COMPANION));
  }
  void TearDown() override {
    if (!gRoom.empty()) fs::remove_all(gRoom);
  }
};

void SweepCase(const Case& c) {
  if (c.userFile) {
    WriteUserFile(gUserFile);
    if (::testing::Test::HasFatalFailure()) return;
  }
  tg::testing::Sweep(
      {.name = c.name, .prepare = c.prepare, .setup = c.setup, .call = c.call, .next = c.next, .failures = c.failures});
}

std::vector<size_t> CaseIndices(bool slow) {
  std::vector<size_t> indices;
  for (size_t i = 0; i < Cases().size(); ++i)
    if (Cases()[i].slow == slow) indices.push_back(i);
  return indices;
}

std::string CaseName(const ::testing::TestParamInfo<size_t>& info) { return Cases()[info.param].name; }

TEST_P(SdkSweep, FailsEachAllocationInTurn) { SweepCase(Cases()[GetParam()]); }

INSTANTIATE_TEST_SUITE_P(Sdk, SdkSweep, ::testing::ValuesIn(CaseIndices(false)), CaseName);

// Run on demand (--gtest_also_run_disabled_tests), not in every test run.
class SdkSlowSweep : public SdkSweep {};
TEST_P(SdkSlowSweep, DISABLED_FailsEachAllocationInTurn) { SweepCase(Cases()[GetParam()]); }

INSTANTIATE_TEST_SUITE_P(Sdk, SdkSlowSweep, ::testing::ValuesIn(CaseIndices(true)), CaseName);

}  // namespace
