// The allocations of an export of libQORVI_AFIS.so (the simulated build's,
// as an application loads it) fail one at a time, each in a child process:
// the export answers its failure or exactly what it answers with nothing
// failing, what it was to change is left as it was when it fails, and the
// next call works as in a fresh process.
//
// A call's result is read without allocating (the slot's state, quality and
// score; whether the file is the old one), so that reading it cannot fail.
// The next call first looks at what the failed call left: the slot, record
// or file as it was before, or as the call leaves it when it succeeds, and
// nothing in between. It then makes the call again and reports the result.
//
// The sweep's own process prepares what the calls work on (the store, the
// record: the library starts no thread for them) and each child forks from
// it; the test's process only starts the SDK. The calls that make the
// library's objects are prepared by nothing.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "QORVI_AFIS.h"
#include "allocation_sweep.hpp"
#include "qorvi.h"
#include "record_reader.hpp"
#include "tg/common/grey_image.hpp"

namespace {

using tg::testing::SweepCall;
using tg::testing::SweepOutcome;

// Statuses of these tests' own: a failed call changed what it was to leave
// alone; the next call found a mixture of before and after.
constexpr int kChangedOnFailure = -1000;
constexpr int kLeftHalfDone = -1001;

// The slot the calls work on (position 3, the right ring finger).
constexpr int kPosition = 3;

struct Images {
  tg::GreyImage finger, earlier, small, square;
};

// The middle width x height of an image (empty when it is smaller).
tg::GreyImage Middle(const tg::GreyImage& image, int width, int height) {
  if (image.width < width || image.height < height) return {};
  tg::GreyImage cut(width, height);
  const int left = (image.width - width) / 2, top = (image.height - height) / 2;
  for (int y = 0; y < height; ++y) std::copy_n(image.Row(top + y) + left, width, cut.Row(y));
  return cut;
}

// Real prints, cut to keep each child's work short: the middle of a
// synthetic print of NIST's quality software (NFIQ 1 class 2), of another
// as the slot's earlier image, a smaller middle for the WSQ coder, and
// 500 x 500 of a reference print (the size an uncompressed Type-4 record
// takes).
const Images& TestImages() {
  static const Images images = [] {
    Images i;
    const std::string data = TG_TESTDATA_DIR;
    tg::GreyImage finger, earlier, reference;
    if (!tg::Pgm_Read(data + "/synthetic/SFinGe_Test01.pgm", finger) ||
        !tg::Pgm_Read(data + "/synthetic/SFinGe_Test04.pgm", earlier) ||
        !tg::Pgm_Read(data + "/wsq-reference/input/cmp00009.pgm", reference)) {
      return Images{};
    }
    i.finger = Middle(finger, 200, 250);
    i.earlier = Middle(earlier, 200, 250);
    i.small = Middle(finger, 128, 128);
    i.square = Middle(reference, 500, 500);
    return i;
  }();
  return images;
}

// A result of at most 15 characters: the string keeps it without
// allocating, so that building it after the call cannot fail.
std::string Short(const char* format, int a, int b = 0, int c = 0) {
  char text[16];
  std::snprintf(text, sizeof text, format, a, b, c);
  return text;
}

// ---- The image store ------------------------------------------------------

QorviBuffer gBuffer{};  // the image a call sets, or the one it copies into

int Put(int position, const tg::GreyImage& image, int quality) {
  QorviBuffer b{};
  Qorvi_Mem_NewBuffer(&b);
  Qorvi_Mem_CopyImageArrayToBuffer(image.pixels.data(), image.width, image.height, &b);
  const int status = Qorvi_AFIS_SetFingerprintImage(position, &b, quality);
  Qorvi_Mem_DeleteBuffer(&b);
  return status;
}

// In a preparation.
void Set(int position, const tg::GreyImage& image, int quality) { ASSERT_EQ(Put(position, image, quality), QORVI_OK); }

// State, quality and score of the slot, read without allocating (once the
// library's objects are made).
struct SlotNumbers {
  int state = 0, quality = 0, nfiq = 0;
  bool operator==(const SlotNumbers&) const = default;
};

SlotNumbers Numbers(int position) {
  SlotNumbers n;
  Qorvi_AFIS_GetFingerprintImage(position, &n.state, &n.quality, nullptr);
  Qorvi_AFIS_GetFingerprintQualityNIST(position, &n.nfiq);
  return n;
}

// Everything the slot holds, its pixels included.
std::string SlotText(int position) {
  const SlotNumbers n = Numbers(position);
  std::string text =
      "state " + std::to_string(n.state) + " quality " + std::to_string(n.quality) + " nfiq " + std::to_string(n.nfiq);
  if (n.state == 0) return text;
  QorviBuffer out{};
  Qorvi_Mem_NewBuffer(&out);
  int state = 0, quality = 0;
  const int status = Qorvi_AFIS_GetFingerprintImage(position, &state, &quality, &out);
  const uint8_t* pixels = Qorvi_Mem_GetImage(&out, nullptr);
  if (status != QORVI_OK || !pixels) {
    text += " unreadable (" + std::to_string(status) + ")";
  } else {
    text += " " + std::to_string(out.width) + "x" + std::to_string(out.height) + " " +
            tg::testing::SweepDigest(pixels, size_t(out.width) * size_t(out.height));
  }
  Qorvi_Mem_DeleteBuffer(&out);
  return text;
}

// What the slot held before the call, as numbers and whole.
SlotNumbers gBeforeNumbers;
std::string gBeforeText;

void NoteSlot() {
  gBeforeNumbers = Numbers(kPosition);
  gBeforeText = SlotText(kPosition);
}

// A call that changes the slot: its status, and the slot's numbers after it;
// a failure must leave them as they were.
SweepOutcome SlotCall(int status) {
  const SlotNumbers after = Numbers(kPosition);
  if (status != QORVI_OK && !(after == gBeforeNumbers)) status = kChangedOnFailure;
  return {status, Short("%d %d %d", after.state, after.quality, after.nfiq)};
}

// The next call: what the failed call left in the slot must be the slot as
// it was or as the call leaves it; then the call again, and the slot after.
SweepOutcome SlotAgain(const std::function<int()>& call) {
  const std::string left = SlotText(kPosition);
  const int status = call();
  const std::string now = SlotText(kPosition);
  if (left != gBeforeText && left != now) return {kLeftHalfDone, "the call left " + left};
  return {status, now};
}

// Over the slot's earlier image, with the quality measured.
int SetFinger() { return Qorvi_AFIS_SetFingerprintImage(kPosition, &gBuffer, 0); }

// The finger's pixels in the slot read as its top 230 rows, the quality
// measured anew.
constexpr int kUpdatedHeight = 230;
int UpdateFinger() {
  return Qorvi_AFIS_UpdateFingerprintImage(kPosition, TestImages().finger.width, kUpdatedHeight, -1);
}

// ---- The subject record -----------------------------------------------------

// A folder per sweep, for its transactions; named in full before any call.
std::string gFolder, gTransactionPath, gScratchPath;

// What a transaction file holds, read back: every record whole but the
// date of the Type-1 record (today's, which the export takes from the
// clock).
std::string FileText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return "no file";
  const std::vector<uint8_t> bytes{std::istreambuf_iterator<char>(in), {}};
  const auto read = tg::an2k::testing::RecordReader_Transaction(bytes);
  if (!read.ok) return "no transaction: " + tg::testing::SweepDigest(bytes.data(), bytes.size());
  std::string text;
  for (const auto& r : read.records) {
    text += "type " + std::to_string(r.type) + ":";
    for (const auto& f : r.fields) {
      if (r.type == 1 && f.number == 5) continue;
      text += " " + std::to_string(f.number) + "=" + tg::testing::SweepDigest(f.value.data(), f.value.size());
    }
    if (!r.data.empty()) text += " data " + tg::testing::SweepDigest(r.data.data(), r.data.size());
    text += "\n";
  }
  return text;
}

// The subject record as the export writes it (to a scratch file).
std::string RecordText() {
  std::remove(gScratchPath.c_str());
  const int status = Qorvi_Subject_ExportITL2007(gScratchPath.c_str(), "DAI", "ORI", 0);
  const std::string text = "export " + std::to_string(status) + "\n" + FileText(gScratchPath);
  std::remove(gScratchPath.c_str());
  return text;
}

// The names in the sweep's folder: a save that failed leaves no copy behind
// once the next save has run.
std::string FolderFiles() {
  std::vector<std::string> names;
  for (const auto& e : std::filesystem::directory_iterator(gFolder)) names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  std::string text;
  for (const std::string& n : names) text += " " + n;
  return text;
}

std::string gBeforeRecord;

// A setter's next call: the record as it was or as the setter leaves it,
// then the setter again and the record after.
SweepOutcome RecordAgain(const std::function<int()>& call) {
  const std::string left = RecordText();
  const int status = call();
  const std::string now = RecordText();
  if (left != gBeforeRecord && left != now) return {kLeftHalfDone, "the call left " + left};
  return {status, now};
}

// The transaction file before the export: bytes of no transaction, hashed
// again after the call without allocating.
constexpr char kOldFile[] = "the transaction of the subject before";
uint64_t gOldFileHash = 0;
std::string gOldFileText;

uint64_t FileHash(const char* path) {
  const int fd = ::open(path, O_RDONLY | O_CLOEXEC);
  if (fd < 0) return 0;
  tg::testing::SweepHash hash;
  char block[4096];
  ssize_t n;
  while ((n = ::read(fd, block, sizeof block)) > 0) hash.Add(block, size_t(n));
  ::close(fd);
  return hash.Value();
}

void PutOldFile() {
  std::filesystem::remove_all(gFolder);
  std::filesystem::create_directories(gFolder);
  std::ofstream(gTransactionPath, std::ios::binary) << kOldFile;
  gOldFileHash = FileHash(gTransactionPath.c_str());
  gOldFileText = FileText(gTransactionPath);
}

// The export's status; a failure must leave the old file whole.
SweepOutcome ExportCall(int status) {
  const bool old = FileHash(gTransactionPath.c_str()) == gOldFileHash;
  if (status != QORVI_OK && !old) status = kChangedOnFailure;
  return {status, old ? "old file" : "new file"};
}

SweepOutcome ExportAgain(float wsqRate) {
  const std::string left = FileText(gTransactionPath);
  const int status = Qorvi_Subject_ExportITL2007(gTransactionPath.c_str(), "DAI", "ORI", wsqRate);
  const std::string now = FileText(gTransactionPath);
  if (left != gOldFileText && left != now) return {kLeftHalfDone, "the export left " + left};
  return {status, now + "files:" + FolderFiles()};
}

// The subject's descriptive data.
void PrepareRecord() {
  Qorvi_Subject_ResetRecord();
  ASSERT_EQ(Qorvi_Subject_SetName("ROSSI", "MARIO"), 0);
  ASSERT_EQ(Qorvi_Subject_SetBirth(12, 5, 1970, "ROMA", "ITALIA", "LAZIO", "ITA"), 0);
  ASSERT_EQ(Qorvi_Subject_SetGenericField(80, "A GENERIC FIELD OF THE SUBJECT"), 0);
}

// ---- The table --------------------------------------------------------------

constexpr const char* kLongName = "DELLA ROVERE SFORZA";
constexpr const char* kLongText = "VIA GIUSEPPE GARIBALDI 12, ROMA";

// A setter over the prepared record, with the store empty. (Of the setters,
// SetHeight and ResetRecord allocate nothing: there is nothing to sweep.)
SweepCall Setter(const std::string& name, std::function<int()> set) {
  return {.name = name,
          .prepare =
              [] {
                Qorvi_AFIS_ResetImageBuffers();
                PrepareRecord();
                std::filesystem::create_directories(gFolder);
                gBeforeRecord = RecordText();
              },
          .call = [set]() -> SweepOutcome {
            return {set(), {}};
          },
          .next = [set] { return RecordAgain(set); },
          .failures = {QORVI_INVALID_PARAMETER}};
}

SweepCall Export(const std::string& name, const tg::GreyImage* image, float wsqRate) {
  return {.name = name,
          .prepare =
              [image] {
                Qorvi_AFIS_ResetImageBuffers();
                PrepareRecord();
                Set(kPosition, *image, 60);
              },
          .setup = PutOldFile,
          .call =
              [wsqRate] {
                return ExportCall(Qorvi_Subject_ExportITL2007(gTransactionPath.c_str(), "DAI", "ORI", wsqRate));
              },
          .next = [wsqRate] { return ExportAgain(wsqRate); },
          .failures = {QORVI_INVALID_PARAMETER}};
}

std::vector<SweepCall> Calls() {
  const Images& images = TestImages();
  std::vector<SweepCall> calls;
  // The library's objects are made by whichever call comes first: these
  // two are prepared by nothing, and allocate nothing else.
  const auto setAfter = [] { return SweepOutcome{Put(kPosition, TestImages().finger, 0), SlotText(kPosition)}; };
  calls.push_back({.name = "GetFingerprintQualityNISTFirst",
                   .call = []() -> SweepOutcome {
                     int nfiq = -1;
                     const int status = Qorvi_AFIS_GetFingerprintQualityNIST(kPosition, &nfiq);
                     return {status, Short("%d", nfiq)};
                   },
                   .next = setAfter,
                   .failures = {QORVI_NO_MEMORY}});
  calls.push_back({.name = "ResetImageBuffersFirst",
                   .call = []() -> SweepOutcome {
                     return {Qorvi_AFIS_ResetImageBuffers(), {}};
                   },
                   .next = setAfter,
                   .failures = {QORVI_NO_MEMORY}});
  calls.push_back({.name = "SetFingerprintImage",
                   .prepare =
                       [] {
                         // Rated above 0, so that a rating lost shows.
                         Set(kPosition, TestImages().finger, 0);
                         ASSERT_GT(Numbers(kPosition).nfiq, 0) << "a rating lost must show";
                         Set(kPosition, TestImages().earlier, 60);
                         NoteSlot();
                         const tg::GreyImage& f = TestImages().finger;
                         Qorvi_Mem_NewBuffer(&gBuffer);
                         Qorvi_Mem_CopyImageArrayToBuffer(f.pixels.data(), f.width, f.height, &gBuffer);
                       },
                   .call = [] { return SlotCall(SetFinger()); },
                   .next = [] { return SlotAgain(SetFinger); },
                   .failures = {QORVI_NO_MEMORY}});
  calls.push_back({.name = "UpdateFingerprintImage",
                   .prepare =
                       [] {
                         Set(kPosition, TestImages().finger, 60);
                         ASSERT_EQ(UpdateFinger(), QORVI_OK);
                         ASSERT_GT(Numbers(kPosition).nfiq, 0) << "a rating lost must show";
                         Set(kPosition, TestImages().finger, 60);
                         NoteSlot();
                       },
                   .call = [] { return SlotCall(UpdateFinger()); },
                   .next = [] { return SlotAgain(UpdateFinger); },
                   .failures = {QORVI_NO_MEMORY}});
  calls.push_back({.name = "GetFingerprintImage",
                   .prepare =
                       [] {
                         Set(kPosition, TestImages().finger, 60);
                         Qorvi_Mem_NewBuffer(&gBuffer);  // empty: the copy allocates its block
                       },
                   .call = []() -> SweepOutcome {
                     int state = 0, quality = 0;
                     const int status = Qorvi_AFIS_GetFingerprintImage(kPosition, &state, &quality, &gBuffer);
                     const uint8_t* pixels = Qorvi_Mem_GetImage(&gBuffer, nullptr);
                     const size_t bytes = pixels ? size_t(gBuffer.width) * size_t(gBuffer.height) : 0;
                     const auto hash = uint32_t(tg::testing::SweepHash().Add(pixels, bytes).Value());
                     return {status, Short("%d %d %08x", state, quality, int(hash))};
                   },
                   .next =
                       [] {
                         return SweepOutcome{0, SlotText(kPosition)};
                       },
                   .failures = {QORVI_NO_MEMORY}});
  calls.push_back(Setter("SubjectSetName", [] { return Qorvi_Subject_SetName(kLongName, kLongName); }));
  calls.push_back(Setter("SubjectSetAddress", [] { return Qorvi_Subject_SetAddress(kLongText); }));
  calls.push_back(Setter("SubjectSetBirth", [] {
    return Qorvi_Subject_SetBirth(1, 2, 1999, kLongText, kLongText, kLongText, "ITALIA E FRANCIA");
  }));
  calls.push_back(
      Setter("SubjectSetFamily", [] { return Qorvi_Subject_SetFamily(kLongName, kLongName, kLongName, kLongName); }));
  calls.push_back(Setter("SubjectSetHair", [] { return Qorvi_Subject_SetHair("CHESTNUT AND GREY"); }));
  calls.push_back(
      Setter("SubjectSetOccupation", [] { return Qorvi_Subject_SetOccupation("SCHOOL TEACHER OF MUSIC"); }));
  calls.push_back(Setter("SubjectSetGenericField", [] { return Qorvi_Subject_SetGenericField(81, kLongText); }));
  // The transaction over an older file, uncompressed and WSQ-compressed.
  calls.push_back(Export("SubjectExportRaw", &images.square, 0));
  calls.push_back(Export("SubjectExportWsq", &images.small, 0.75f));
  return calls;
}

class AfisSweep : public ::testing::TestWithParam<SweepCall> {};

TEST_P(AfisSweep, EachAllocationFailingInTurn) {
  const SweepCall& c = GetParam();
  if (TestImages().finger.empty() || TestImages().square.empty()) GTEST_SKIP() << "no test data in " << TG_TESTDATA_DIR;
  gFolder = (std::filesystem::path(::testing::TempDir()) / ("afis_sweep_" + std::to_string(::getpid()) + "_" + c.name))
                .string();
  gTransactionPath = gFolder + "/subject.an2";
  gScratchPath = gFolder + "/look.an2";
  static const bool initialised = Qorvi_Init() == QORVI_OK;
  ASSERT_TRUE(initialised);
  tg::testing::Sweep(c);
  std::filesystem::remove_all(gFolder);
}

INSTANTIATE_TEST_SUITE_P(Exports, AfisSweep, ::testing::ValuesIn(Calls()),
                         [](const ::testing::TestParamInfo<SweepCall>& info) { return info.param.name; });

}  // namespace
