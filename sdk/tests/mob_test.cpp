// The match-on-board commands against a recording acquisition library.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "fake_acquisition.hpp"
#include "killed_save.hpp"
#include "sdk_test_support.hpp"

namespace tg::sdk::test {
namespace {

// Counts the entries directly inside folder, without descending, so the test can see whether a
// killed save left its copy beside the target file.
size_t FilesIn(const std::filesystem::path& folder) {
  return size_t(std::distance(std::filesystem::directory_iterator(folder), std::filesystem::directory_iterator()));
}

// Each test starts with the fake acquisition library installed and the match-on-board session open
// through Qorvi_MOB_Init; TearDown ends the session while the fake is still the port, and only
// then clears the port and the SDK session.
struct Mob : SdkSession {
  FakeAcquisition* fake = nullptr;
  TempFolder folder;
  void SetUp() override {
    SdkSession::SetUp();
    fake = &FakeAcquisition::Install();
    ASSERT_EQ(Qorvi_MOB_Init(), QORVI_OK);
  }
  void TearDown() override {
    Qorvi_MOB_End();
    Acquisition_SetPort(nullptr);
    SdkSession::TearDown();
  }
  // True if the fake's log holds "mob(N)" anywhere, that is, command N was sent at some point in
  // this test.
  bool Sent(int command) const { return fake->Log().find("mob(" + std::to_string(command) + ")") != std::string::npos; }
};

TEST_F(Mob, MatchingSendsTheThresholdInQ14AndReadsTheScore) {
  // The score comes back as a little-endian Q14 value: 0x3000 = 12288, and 12288 / 16384 = 0.75.
  fake->mobReply = {0x00, 0x30, 0x00, 0x00};  // 12288 = 0.75
  float score = 0.0f;
  ASSERT_EQ(Qorvi_MOB_Matching(0.5f, &score), QORVI_OK);
  // 0.5 * 16384 = 8192 = 0x2000, sent low byte first in a 32-bit field.
  EXPECT_EQ(fake->mobInput, (std::vector<uint8_t>{0x00, 0x20, 0x00, 0x00})) << "0.5 travels as 8192";
  EXPECT_FLOAT_EQ(score, 0.75f);
  // One command is wrapped in init and release.
  EXPECT_EQ(fake->Log(), "init mob(18) release");
}

// A threshold the 32-bit Q14 field cannot carry is refused before the
// scanner; the field's own ends travel as they are.
TEST_F(Mob, MatchingThresholdMustFitTheQ14Field) {
  // The expected bytes are empty when the threshold must be refused before anything is sent.
  struct Case {
    float threshold;
    int status;
    std::vector<uint8_t> sent;
  };
  // A signed 32-bit Q14 field covers [-131072, 131072), since 2^31 / 16384 = 131072. The largest
  // float below that, 131071.984375, times 16384 gives 2147483392 = 2^31 - 256, and -131072 gives
  // exactly INT32_MIN.
  const Case cases[] = {
      {std::nanf(""), QORVI_INVALID_PARAMETER, {}},
      {INFINITY, QORVI_INVALID_PARAMETER, {}},
      {-INFINITY, QORVI_INVALID_PARAMETER, {}},
      {1e30f, QORVI_INVALID_PARAMETER, {}},
      {-1e30f, QORVI_INVALID_PARAMETER, {}},
      {131072.0f, QORVI_INVALID_PARAMETER, {}},
      {131071.984375f, QORVI_OK, {0x00, 0xFF, 0xFF, 0x7F}},  // 2^31 - 256
      {-131072.0f, QORVI_OK, {0x00, 0x00, 0x00, 0x80}},      // INT32_MIN
      {-0.5f, QORVI_OK, {0x00, 0xE0, 0xFF, 0xFF}},           // -8192
  };
  for (const Case& c : cases) {
    // Marks where this case's calls start in the log, so the check below looks only at them.
    const size_t before = fake->calls.size();
    // Cleared so that a refused case shows an empty input instead of the bytes the previous case
    // sent.
    fake->mobInput.clear();
    float score = -1.0f;
    EXPECT_EQ(Qorvi_MOB_Matching(c.threshold, &score), c.status) << c.threshold;
    EXPECT_EQ(fake->mobInput, c.sent) << c.threshold;
    if (c.status != QORVI_OK) {
      EXPECT_EQ(fake->Log(before), "") << c.threshold << ": nothing reached the scanner";
    }
  }
}

TEST_F(Mob, LocalChecksAnswerBeforeTheScanner) {
  // Twenty thousand ones are used both as an oversized in-memory model and as the contents of
  // files that are not real images.
  const std::vector<uint8_t> big(20000, 1);
  int length = 0;
  // Neither a buffer nor a path is given.
  EXPECT_EQ(Qorvi_MOB_LoadModelFromHost(nullptr, 0, nullptr), QORVI_INVALID_MODE);
  EXPECT_EQ(Qorvi_MOB_LoadModelFromHost(big.data(), int(big.size()), nullptr), QORVI_SIZE_TOO_LARGE);
  // This file was never written, so it cannot be read.
  EXPECT_EQ(Qorvi_MOB_LoadModelFromHost(nullptr, 0, folder.Path("none").c_str()), QORVI_FILE_UNREADABLE);
  WriteFile(folder.Path("empty"), {});
  EXPECT_EQ(Qorvi_MOB_LoadFingerprintFromModelOnHost(nullptr, 0, folder.Path("empty").c_str()), QORVI_TEMPLATE_INVALID);
  WriteFile(folder.Path("big"), big);
  EXPECT_EQ(Qorvi_MOB_LoadModelFromHost(nullptr, 0, folder.Path("big").c_str()), QORVI_SIZE_TOO_LARGE);
  // Selector 1 is refused locally. The call at the end shows 256 going through.
  EXPECT_EQ(Qorvi_MOB_StorageSendInfoToHost(1, nullptr, &length), QORVI_NOT_SUPPORTED);
  float value = 0;
  WriteFile(folder.Path("image.png"), big);
  // The file carries a .png name but holds no image, and it is rejected on the host.
  EXPECT_EQ(Qorvi_MOB_LoadFingerprintFromHost(nullptr, 0, 0, folder.Path("image.png").c_str(), &value),
            QORVI_IMAGE_UNUSABLE);
  WriteFile(folder.Path("image.bmp"), big);
  EXPECT_EQ(Qorvi_MOB_LoadFingerprintFromHost(nullptr, 0, 0, folder.Path("image.bmp").c_str(), &value),
            QORVI_IMAGE_UNUSABLE);
  EXPECT_EQ(Qorvi_MOB_LoadFingerprintFromHost(big.data(), 2000, 10, nullptr, &value), QORVI_SIZE_TOO_LARGE);
  // Every call above was answered without a single command reaching the fake.
  EXPECT_EQ(fake->Log(), "") << "nothing reached the scanner";
  // Only the low byte of the selector is checked, so 256 reads as 0 and command 19 goes out.
  EXPECT_EQ(Qorvi_MOB_StorageSendInfoToHost(256, nullptr, &length), 0);
  EXPECT_TRUE(Sent(19)) << "selector 256 has low byte 0";
}

TEST_F(Mob, NamesOfTwentyEightCharactersAreRefused) {
  // 27 characters is the longest name that is taken.
  const std::string ok(27, 'n'), tooLong(28, 'n');
  int out1 = 0, out2 = 0;
  uint8_t record[36];
  // The input is the low byte of 0x105 (5), then the 27 name bytes, then a zero terminator: 29
  // bytes.
  ASSERT_EQ(Qorvi_H_MOB_EnrollmentStart(0x105, ok.c_str(), &out1, &out2, record), QORVI_OK);
  ASSERT_EQ(fake->mobInput.size(), 29u);
  EXPECT_EQ(fake->mobInput[0], 5);
  EXPECT_EQ(std::string(fake->mobInput.begin() + 1, fake->mobInput.begin() + 28), ok);
  EXPECT_EQ(fake->mobInput[28], 0);
  EXPECT_EQ(Qorvi_H_MOB_EnrollmentStart(0, tooLong.c_str(), &out1, &out2, record), QORVI_TEMPLATE_INVALID);
  // Deleting from storage keeps the same name limit. The accepted name is sent as 27 bytes plus
  // the terminator, which makes 28.
  EXPECT_EQ(Qorvi_MOB_StorageDeleteFile(tooLong.c_str()), QORVI_TEMPLATE_INVALID);
  EXPECT_EQ(Qorvi_MOB_StorageDeleteFile(ok.c_str()), QORVI_OK);
  EXPECT_EQ(fake->mobInput.size(), 28u);
}

TEST_F(Mob, RepliesAreClearedAndSplit) {
  // Reply bytes 0..43 are split into out1 (bytes 0-3, little-endian), out2 (4-7) and the 36-byte
  // record (8-43), so record[35] is 43.
  std::vector<uint8_t> reply(44);
  for (size_t i = 0; i < reply.size(); ++i) reply[i] = uint8_t(i);
  fake->mobReply = reply;
  int out1 = 0, out2 = 0;
  uint8_t record[36];
  ASSERT_EQ(Qorvi_H_MOB_EnrollmentModify(1, 2, 3, &out1, &out2, record), QORVI_OK);
  EXPECT_EQ(fake->mobInput, (std::vector<uint8_t>{1, 2, 3}));
  EXPECT_EQ(out1, 0x03020100);
  EXPECT_EQ(out2, 0x07060504);
  EXPECT_EQ(record[35], 43);
  // The fake now answers status 124 with no reply. The status is passed through as it is, and the
  // outputs are zeroed.
  fake->statuses["mob"] = 124;
  ASSERT_EQ(Qorvi_H_MOB_EnrollmentModify(1, 2, 3, &out1, &out2, record), 124);
  EXPECT_EQ(out1, 0) << "an answer without reply leaves no earlier reply behind";
  int size = -1;
  // GetMaxModelSize also zeroes its output when the command fails.
  EXPECT_EQ(Qorvi_MOB_GetMaxModelSize(&size), 124);
  EXPECT_EQ(size, 0);
}

TEST_F(Mob, ImagesComeBackChecked) {
  const int w = 30, h = 20;
  // The image reply is width and height as 16-bit little-endian values, followed by w*h pixels.
  std::vector<uint8_t> reply = {uint8_t(w), 0, uint8_t(h), 0};
  for (int i = 0; i < w * h; ++i) reply.push_back(uint8_t(i * 7));
  fake->mobReply = reply;
  std::vector<uint8_t> image(size_t(w * h));
  int width = -1, height = -1;
  const std::string tif = folder.Path("finger.tif");
  ASSERT_EQ(Qorvi_MOB_SaveFingerprintToHost(image.data(), &width, &height, tif.c_str()), QORVI_OK);
  EXPECT_EQ(width, w);
  EXPECT_EQ(height, h);
  EXPECT_EQ(image, std::vector<uint8_t>(reply.begin() + 4, reply.end()));
  // The host file reads back through the image-buffer calls.
  NewBuffer back;
  // The TIFF just written reads back through the buffer calls with the same size and the same
  // pixels.
  ASSERT_EQ(Qorvi_Mem_LoadBufferFromFile(tif.c_str(), &back), QORVI_OK);
  EXPECT_EQ(back->width, w);
  EXPECT_EQ(back->height, h);
  EXPECT_EQ(BufferBytes(back.b), image);
  // And it goes back in as a host image, top row first.
  float value = 0;
  // Loading that file from the host sends its pixels as the command input, in the same order as
  // they were received.
  ASSERT_EQ(Qorvi_MOB_LoadFingerprintFromHost(nullptr, 0, 0, tif.c_str(), &value), QORVI_OK);
  EXPECT_EQ(fake->mobInput, image);

  // The reply is now one pixel short of w*h. It is refused as QORVI_SIZE_TOO_LARGE, and the width
  // output is reset to 0.
  reply.pop_back();
  fake->mobReply = reply;
  EXPECT_EQ(Qorvi_MOB_SaveFingerprintFullImageToHost(image.data(), &width, &height, nullptr), QORVI_SIZE_TOO_LARGE);
  EXPECT_EQ(width, 0);
  // A 65535 x 65535 header is refused as well, even without an image buffer.
  fake->mobReply = {0xFF, 0xFF, 0xFF, 0xFF};
  EXPECT_EQ(Qorvi_MOB_SaveFingerprintFullImageToHost(nullptr, &width, &height, nullptr), QORVI_SIZE_TOO_LARGE);
}

TEST_F(Mob, CommandsNeedTheirBuffersAndABracket) {
  // With the session closed, CreateModel finds no buffers and answers QORVI_NO_MEMORY.
  ASSERT_EQ(Qorvi_MOB_End(), QORVI_OK);
  EXPECT_EQ(Qorvi_MOB_CreateModel(), QORVI_NO_MEMORY);
  EXPECT_EQ(Qorvi_H_MOB_EnrollmentEnd(), QORVI_OK) << "the enrolment commands need no buffers";
  ASSERT_EQ(Qorvi_MOB_Init(), QORVI_OK);
  // The fake's init now fails with 11. That status is returned offset by QORVI_ACQUISITION_BASE,
  // and since the session never opened, no release follows.
  fake->statuses["init"] = 11;
  fake->calls.clear();
  EXPECT_EQ(Qorvi_MOB_CreateModel(), QORVI_ACQUISITION_BASE + 11);
  EXPECT_EQ(fake->Log(), "init") << "no release without a bracket";
}

// The host files replace the old file whole or not at all: a save killed
// before it could replace the file leaves the old one, and the next save
// removes the copy the killed one left. Each is a private file.
TEST_F(Mob, HostFilesAreReplacedWholeOrNotAtAll) {
  const std::vector<uint8_t> image = {4, 0, 2, 0, 1, 2, 3, 4, 5, 6, 7, 8};
  const std::vector<uint8_t> model(300, 0x5A);
  // Each case pairs a host file name and the reply to serve with the save call that writes it.
  const struct {
    const char* name;
    std::vector<uint8_t> reply;
    int (*save)(const char* path);
  } cases[] = {
      {"finger.tif", image,
       [](const char* path) {
         int w = 0, h = 0;
         return Qorvi_MOB_SaveFingerprintToHost(nullptr, &w, &h, path);
       }},
      {"full.tif", image,
       [](const char* path) {
         int w = 0, h = 0;
         return Qorvi_MOB_SaveFingerprintFullImageToHost(nullptr, &w, &h, path);
       }},
      {"model.bin", model,
       [](const char* path) {
         int length = 0;
         return Qorvi_MOB_SaveModelToHost(nullptr, &length, path);
       }},
      {"stored.bin", model, [](const char* path) { return Qorvi_MOB_StorageLoadFileToHost("file", path); }},
  };
  // This content must survive a save that is killed.
  const std::vector<uint8_t> old = {'o', 'l', 'd'};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = folder.Path(c.name);
    WriteFile(path, old);
    fake->mobReply = c.reply;
    // The save is killed inside its commit step. The helper must report true for the checks that
    // follow to test a killed save.
    ASSERT_TRUE(platform::testing::KillInsideTheCommit([&] { c.save(path.c_str()); }));
    EXPECT_EQ(ReadFile(path), old);
    // The folder holds the untouched target and the copy the killed save left behind.
    EXPECT_EQ(FilesIn(folder.Folder()), 2u) << "the killed save's copy";

    ASSERT_EQ(c.save(path.c_str()), QORVI_OK);
    // The next save removes the leftover copy, leaving only the target.
    EXPECT_EQ(FilesIn(folder.Folder()), 1u);
    struct stat st {};
    ASSERT_EQ(stat(path.c_str(), &st), 0);
    // Permission bits 0600: the owner can read and write, and no one else has any access.
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    const std::vector<uint8_t> saved = ReadFile(path);
    if (c.reply == model) {
      EXPECT_EQ(saved, model);
    } else {
      // 512-byte header whose directory has no resolution entries, then the rows.
      ASSERT_EQ(saved.size(), 512u + 8u);
      // Byte 8 is where the TIFF directory's entry count is read: 11 entries.
      EXPECT_EQ(saved[8], 11) << "entries";
      EXPECT_EQ(std::vector<uint8_t>(saved.begin() + 512, saved.end()),
                std::vector<uint8_t>(image.begin() + 4, image.end()));
    }
    // Removed so the next case counts files in an empty folder again.
    std::filesystem::remove(path);
  }
}

}  // namespace
}  // namespace tg::sdk::test
