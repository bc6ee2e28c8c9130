#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <csignal>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "killed_save.hpp"
#include "qorvi.h"
#include "sdk_test_support.hpp"
#include "tg/common/byte_reader.hpp"
#include "tg/sdk/images/image_files.hpp"

namespace tg::sdk::test {
namespace {

namespace fs = std::filesystem;

class ImageFiles : public SdkSession {
 protected:
  // Saves a width x height pattern image of a kind and loads it back.
  std::vector<uint8_t> SaveImage(const std::string& name, int width, int height, int kind) {
    NewBuffer buf;
    const std::vector<uint8_t> image = PatternImage(width, height);
    EXPECT_EQ(Qorvi_Mem_CopyImageArrayToBuffer(image.data(), width, height, &buf), QORVI_OK);
    buf->kind = uint8_t(kind);
    EXPECT_EQ(Qorvi_Mem_SaveBufferToFile(folder_.Path(name).c_str(), &buf), QORVI_OK);
    return ReadFile(folder_.Path(name));
  }
  TempFolder folder_;
};

TEST(FileFormats, ChosenByTheExtensionOfTheFileName) {
  const struct {
    const char* path;
    FileFormat format;
  } cases[] = {
      {"a.tif", FileFormat::Tiff},    {"A.TIF", FileFormat::Tiff},       {"x/y.TiF", FileFormat::Tiff},
      {"a.bmp", FileFormat::Bmp},     {"a.Bmp", FileFormat::Bmp},        {"a.tiff", FileFormat::Raw},
      {"a.bmp.raw", FileFormat::Raw}, {"dir.tif/file", FileFormat::Raw}, {"noext", FileFormat::Raw},
      {".bmp", FileFormat::Bmp},      {"a.", FileFormat::Raw},
  };
  for (const auto& c : cases) EXPECT_EQ(File_FormatOf(c.path), c.format) << c.path;
}

TEST_F(ImageFiles, TiffFileIsLaidOutByteForByte) {
  const std::vector<uint8_t> f = SaveImage("a.tif", 3, 2, QORVI_KIND_569);
  ASSERT_EQ(f.size(), 512u + 6);
  EXPECT_EQ(GetU16le(&f[0]), 0x4949);
  EXPECT_EQ(GetU16le(&f[2]), 42);
  EXPECT_EQ(GetU32le(&f[4]), 8u);
  EXPECT_EQ(GetU16le(&f[8]), 14);
  const uint32_t entries[14][4] = {
      {254, 4, 1, 0},   {256, 4, 1, 3},   {257, 4, 1, 2}, {258, 3, 1, 8}, {259, 3, 1, 1},
      {262, 3, 1, 1},   {273, 4, 1, 512}, {277, 3, 1, 1}, {278, 4, 1, 2}, {279, 4, 1, 6},
      {282, 5, 1, 182}, {283, 5, 1, 190}, {284, 3, 1, 1}, {296, 3, 1, 2},
  };
  for (int i = 0; i < 14; ++i) {
    const uint8_t* e = &f[10 + 12 * i];
    EXPECT_EQ(GetU16le(e), entries[i][0]) << i;
    EXPECT_EQ(GetU16le(e + 2), entries[i][1]) << i;
    EXPECT_EQ(GetU32le(e + 4), entries[i][2]) << i;
    EXPECT_EQ(GetU32le(e + 8), entries[i][3]) << i;
  }
  EXPECT_EQ(GetU32le(&f[178]), 0u);
  EXPECT_EQ(GetU32le(&f[182]), 569u);
  EXPECT_EQ(GetU32le(&f[186]), 1u);
  EXPECT_EQ(GetU32le(&f[190]), 569u);
  EXPECT_EQ(GetU32le(&f[194]), 1u);
  for (size_t i = 198; i < 512; ++i) ASSERT_EQ(f[i], 0) << i;
  const std::vector<uint8_t> pattern = PatternImage(3, 2);
  EXPECT_TRUE(std::equal(pattern.begin(), pattern.end(), f.begin() + 512)) << "top row first";
}

TEST_F(ImageFiles, BmpFileIsLaidOutByteForByte) {
  const std::vector<uint8_t> f = SaveImage("a.bmp", 258, 2, QORVI_KIND_569);
  ASSERT_EQ(f.size(), 1078u + 2 * 260);
  EXPECT_EQ(f[0], 'B');
  EXPECT_EQ(f[1], 'M');
  EXPECT_EQ(GetU32le(&f[2]), f.size());
  EXPECT_EQ(GetU32le(&f[6]), 0u);
  EXPECT_EQ(GetU32le(&f[10]), 1078u);
  EXPECT_EQ(GetU32le(&f[14]), 40u);
  EXPECT_EQ(GetU32le(&f[18]), 258u);
  EXPECT_EQ(GetU32le(&f[22]), 2u);
  EXPECT_EQ(GetU16le(&f[26]), 1);
  EXPECT_EQ(GetU16le(&f[28]), 8);
  EXPECT_EQ(GetU32le(&f[30]), 0u);
  EXPECT_EQ(GetU32le(&f[34]), 0u);
  EXPECT_EQ(GetU32le(&f[38]), 22401u);
  EXPECT_EQ(GetU32le(&f[42]), 22401u);
  EXPECT_EQ(GetU32le(&f[46]), 256u);
  EXPECT_EQ(GetU32le(&f[50]), 256u);
  EXPECT_EQ(GetU32le(&f[54 + 4 * 200]), 0x00C8C8C8u);
  const std::vector<uint8_t> pattern = PatternImage(258, 2);
  EXPECT_TRUE(std::equal(pattern.begin() + 258, pattern.end(), f.begin() + 1078)) << "last row first";
  EXPECT_EQ(f[1078 + 258], 0);
  EXPECT_EQ(f[1078 + 259], 0) << "rows padded with zeros";
  EXPECT_TRUE(std::equal(pattern.begin(), pattern.begin() + 258, f.begin() + 1078 + 260));
}

struct RoundTrip {
  const char* name;
  int width, height, kind;
  int loadedWidth, loadedKind;
};

TEST_F(ImageFiles, WrittenFilesLoadBackIdentically) {
  const RoundTrip cases[] = {
      {"a.bmp", 296, 560, QORVI_KIND_569, 296, QORVI_KIND_569},
      {"b.bmp", 500, 500, QORVI_KIND_CAPTURE_500, 500, QORVI_KIND_500},
      {"c.bmp", 1000, 1000, QORVI_KIND_1000, 1000, QORVI_KIND_1000},
      {"d.bmp", 400, 300, QORVI_KIND_500, 400, QORVI_KIND_500},
      {"e.bmp", 258, 7, QORVI_KIND_NONE, 260, QORVI_KIND_CAPTURE_500},
      {"f.tif", 296, 560, QORVI_KIND_569, 296, QORVI_KIND_500},
      {"g.tif", 1000, 1000, QORVI_KIND_CAPTURE_500, 1000, QORVI_KIND_1000},
      {"h.tif", 257, 3, QORVI_KIND_NONE, 257, QORVI_KIND_500},
      {"i.TIF", 1600, 1500, QORVI_KIND_500, 1600, QORVI_KIND_500},
      {"j.bmp", 1600, 1500, QORVI_KIND_500, 1600, QORVI_KIND_500},
  };
  for (const RoundTrip& c : cases) {
    SaveImage(c.name, c.width, c.height, c.kind);
    ScopedBuffer loaded;
    ASSERT_EQ(Qorvi_Mem_LoadBufferFromFile(folder_.Path(c.name).c_str(), &loaded), QORVI_OK) << c.name;
    EXPECT_EQ(loaded->width, c.loadedWidth) << c.name;
    EXPECT_EQ(loaded->height, c.height) << c.name;
    EXPECT_EQ(loaded->length, c.loadedWidth * c.height) << c.name;
    EXPECT_EQ(loaded->kind, c.loadedKind) << c.name;
    const std::vector<uint8_t> pattern = PatternImage(c.width, c.height);
    for (int y = 0; y < c.height; y += 1 + c.height / 50) {
      const uint8_t* row = Qorvi_Mem_GetImageRow(&loaded, y);
      ASSERT_NE(row, nullptr);
      ASSERT_TRUE(std::equal(row, row + c.width, pattern.begin() + long(y) * c.width)) << c.name << " row " << y;
      for (int x = c.width; x < c.loadedWidth; ++x) ASSERT_EQ(row[x], 0) << c.name;
    }
  }
}

TEST_F(ImageFiles, OtherNamesKeepTheirBytes) {
  std::vector<uint8_t> bytes = PatternImage(3000, 1);
  WriteFile(folder_.Path("a.tiff"), bytes);
  ScopedBuffer buf;
  ASSERT_EQ(Qorvi_Mem_LoadBufferFromFile(folder_.Path("a.tiff").c_str(), &buf), QORVI_OK);
  EXPECT_EQ(BufferBytes(buf.b), bytes);
  EXPECT_EQ(buf->kind, 0);
  EXPECT_EQ(buf->width, 0);
  EXPECT_EQ(buf->height, 0);
  ASSERT_EQ(Qorvi_Mem_SaveBufferToFile(folder_.Path("copy.raw").c_str(), &buf), QORVI_OK);
  EXPECT_EQ(ReadFile(folder_.Path("copy.raw")), bytes);
  // An image buffer saved under another name is its raw bytes.
  NewBuffer image;
  ASSERT_EQ(Qorvi_Mem_CopyImageArrayToBuffer(bytes.data(), 30, 100, &image), QORVI_OK);
  ASSERT_EQ(Qorvi_Mem_SaveBufferToFile(folder_.Path("image.dat").c_str(), &image), QORVI_OK);
  EXPECT_EQ(ReadFile(folder_.Path("image.dat")), bytes);
}

TEST_F(ImageFiles, ArgumentsAndUnreadableFiles) {
  ScopedBuffer buf;
  EXPECT_EQ(Qorvi_Mem_LoadBufferFromFile(nullptr, &buf), QORVI_INVALID_PARAMETER);
  EXPECT_EQ(Qorvi_Mem_LoadBufferFromFile("x.bmp", nullptr), QORVI_INVALID_PARAMETER);
  EXPECT_EQ(Qorvi_Mem_LoadBufferFromFile(folder_.Path("missing.bmp").c_str(), &buf), QORVI_FILE_UNREADABLE);
  WriteFile(folder_.Path("empty.raw"), {});
  EXPECT_EQ(Qorvi_Mem_LoadBufferFromFile(folder_.Path("empty.raw").c_str(), &buf), QORVI_FILE_UNREADABLE);
  EXPECT_EQ(Qorvi_Mem_LoadBufferFromFile(folder_.Folder().c_str(), &buf), QORVI_FILE_UNREADABLE) << "a folder";
  // A file larger than the largest buffer is refused rather than cut.
  const std::string huge = folder_.Path("huge.raw");
  WriteFile(huge, {1});
  fs::resize_file(huge, QORVI_MAX_BUFFER_BYTES + 1);
  EXPECT_EQ(Qorvi_Mem_LoadBufferFromFile(huge.c_str(), &buf), QORVI_FILE_UNREADABLE);
  fs::resize_file(huge, QORVI_MAX_BUFFER_BYTES);
  EXPECT_EQ(Qorvi_Mem_LoadBufferFromFile(huge.c_str(), &buf), QORVI_OK);
  EXPECT_EQ(buf->length, QORVI_MAX_BUFFER_BYTES);
  fs::remove(huge);

  EXPECT_EQ(Qorvi_Mem_SaveBufferToFile(folder_.Path("a.bmp").c_str(), nullptr), QORVI_INVALID_PARAMETER);
  ScopedBuffer empty;
  ASSERT_EQ(Qorvi_Mem_NewBuffer(&empty), QORVI_OK);
  EXPECT_EQ(Qorvi_Mem_SaveBufferToFile(folder_.Path("a.raw").c_str(), &empty), QORVI_INVALID_PARAMETER) << "length 0";
  const uint8_t data[4] = {1, 2, 3, 4};
  ASSERT_EQ(Qorvi_Mem_CopyArrayToBuffer(data, 4, &empty), QORVI_OK);
  EXPECT_EQ(Qorvi_Mem_SaveBufferToFile(folder_.Path("a.bmp").c_str(), &empty), QORVI_INVALID_PARAMETER)
      << "not an image";
  EXPECT_EQ(Qorvi_Mem_SaveBufferToFile(folder_.Path("no/such/folder/a.raw").c_str(), &empty), QORVI_FILE_UNWRITABLE);
  EXPECT_EQ(Qorvi_Mem_SaveBufferToFile(nullptr, &empty), QORVI_INVALID_PARAMETER);
}

TEST_F(ImageFiles, FailedSaveLeavesTheOldFileInPlace) {
  const std::string target = folder_.Path("keep.tif");
  const std::vector<uint8_t> old = SaveImage("keep.tif", 20, 20, QORVI_KIND_500);
  ::chmod(target.c_str(), 0640);
  // A file size limit makes the write of a larger image fail half-way (also
  // for root, who passes every permission check).
  NewBuffer big;
  const std::vector<uint8_t> image = PatternImage(400, 400);
  ASSERT_EQ(Qorvi_Mem_CopyImageArrayToBuffer(image.data(), 400, 400, &big), QORVI_OK);
  rlimit saved{};
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
  const auto handler = std::signal(SIGXFSZ, SIG_IGN);
  rlimit small = saved;
  small.rlim_cur = 4096;
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
  const int status = Qorvi_Mem_SaveBufferToFile(target.c_str(), &big);
  setrlimit(RLIMIT_FSIZE, &saved);
  std::signal(SIGXFSZ, handler);
  EXPECT_EQ(status, QORVI_FILE_UNWRITABLE);
  EXPECT_EQ(ReadFile(target), old);
  EXPECT_EQ(std::distance(fs::directory_iterator(folder_.Folder()), fs::directory_iterator()), 1)
      << "no temporary file left behind";
  // A successful save replaces the file by a private one.
  ASSERT_EQ(Qorvi_Mem_SaveBufferToFile(target.c_str(), &big), QORVI_OK);
  EXPECT_EQ(ReadFile(target).size(), 512u + 400 * 400);
  EXPECT_EQ(fs::status(target).permissions() & fs::perms::all, fs::perms::owner_read | fs::perms::owner_write);
}

// A save killed before it could replace the file leaves the old file whole;
// the next save of the same file removes the copy the killed one left.
TEST_F(ImageFiles, TheNextSaveCleansUpAfterAKilledOne) {
  NewBuffer buf;
  const std::vector<uint8_t> image = PatternImage(64, 48);
  ASSERT_EQ(Qorvi_Mem_CopyImageArrayToBuffer(image.data(), 64, 48, &buf), QORVI_OK);
  const auto files = [&] { return std::distance(fs::directory_iterator(folder_.Folder()), fs::directory_iterator()); };
  for (const char* name : {"finger.bmp", "finger.tif", "finger.raw"}) {
    SCOPED_TRACE(name);
    const std::string target = folder_.Path(name);
    WriteFile(target, {'o', 'l', 'd'});
    ::chmod(target.c_str(), 0644);
    ASSERT_TRUE(platform::testing::KillInsideTheCommit([&] { Qorvi_Mem_SaveBufferToFile(target.c_str(), &buf); }));
    EXPECT_EQ(ReadFile(target), (std::vector<uint8_t>{'o', 'l', 'd'}));
    EXPECT_EQ(files(), 2) << "the killed save's copy";
    ASSERT_EQ(Qorvi_Mem_SaveBufferToFile(target.c_str(), &buf), QORVI_OK);
    EXPECT_EQ(files(), 1);
    EXPECT_EQ(fs::status(target).permissions() & fs::perms::all, fs::perms::owner_read | fs::perms::owner_write);
    NewBuffer back;
    ASSERT_EQ(Qorvi_Mem_LoadBufferFromFile(target.c_str(), &back), QORVI_OK);
    EXPECT_EQ(BufferBytes(back.b), image);
    fs::remove(target);
  }
}

TEST_F(ImageFiles, ThousandPpiPrintsLoad) {
  const fs::path folder = fs::path(TG_TESTDATA_DIR) / "prints-1000ppi";
  if (!fs::exists(folder)) GTEST_SKIP() << "test data missing: " << folder;
  int loaded = 0;
  for (const auto& entry : fs::directory_iterator(folder)) {
    if (entry.path().extension() != ".bmp") continue;
    const std::vector<uint8_t> file = ReadFile(entry.path().string());
    const int width = int(GetU32le(&file[18])), height = int(GetU32le(&file[22]));
    const int padded = (width + 3) / 4 * 4;
    ScopedBuffer buf;
    ASSERT_EQ(Qorvi_Mem_LoadBufferFromFile(entry.path().c_str(), &buf), QORVI_OK) << entry.path();
    EXPECT_EQ(buf->width, padded);
    EXPECT_EQ(buf->height, height);
    EXPECT_EQ(buf->kind, QORVI_KIND_1000) << "39370 pixels per metre";
    const uint32_t offset = GetU32le(&file[10]);
    // The file's last row is the buffer's top row.
    const uint8_t* top = Qorvi_Mem_GetImageRow(&buf, 0);
    EXPECT_TRUE(std::equal(top, top + padded, file.begin() + offset + long(height - 1) * padded));
    ++loaded;
  }
  EXPECT_EQ(loaded, 3);
}

// What ImageMagick's identify reports for a file: "width height depth class".
std::string Identify(const std::string& path) {
  const std::string command = "identify -format '%w %h %z %r' '" + path + "' 2>/dev/null";
  std::FILE* pipe = ::popen(command.c_str(), "r");
  if (!pipe) return {};
  char line[256] = {};
  const size_t n = std::fread(line, 1, sizeof line - 1, pipe);
  ::pclose(pipe);
  return std::string(line, n);
}

TEST_F(ImageFiles, StandardToolReadsTheFilesWrittenHere) {
  if (std::system("command -v identify > /dev/null 2>&1") != 0) GTEST_SKIP() << "ImageMagick identify not installed";
  SaveImage("tool.bmp", 258, 40, QORVI_KIND_500);
  SaveImage("tool.tif", 296, 560, QORVI_KIND_569);
  EXPECT_EQ(Identify(folder_.Path("tool.bmp")), "258 40 8 PseudoClass Gray ") << "8-bit grey palette";
  EXPECT_EQ(Identify(folder_.Path("tool.tif")), "296 560 8 DirectClass Gray ");
}

}  // namespace
}  // namespace tg::sdk::test
