#include "fvc_prints.hpp"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <sstream>
#include <vector>

#include "tg/ui/png_file.hpp"

namespace tg::sdk::test {
namespace {

constexpr const char* kSetFolders[kFvcSets] = {"fvc2002-DB1_B", "fvc2002-DB3_B", "fvc2004-DB1_B", "fvc2004-DB4_B"};
constexpr int kFirstFingerNumber = 101;
constexpr int kRgbaBytes = 4;

std::string Folder() { return std::string(TG_TESTDATA_DIR) + "/fvc-nfiq1/"; }

}  // namespace

std::string FvcName(const FvcPrint& print) {
  char name[64];
  std::snprintf(name, sizeof name, "%s/%d_%d", kSetFolders[print.set], kFirstFingerNumber + print.finger,
                print.impression);
  return name;
}

bool FvcAvailable() { return std::filesystem::exists(Folder() + FvcName({}) + ".png"); }

bool FvcRead(const FvcPrint& print, GreyImage& image) {
  image = GreyImage();
  std::ifstream in(Folder() + FvcName(print) + ".png", std::ios::binary);
  const std::vector<uint8_t> png{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  int width = 0, height = 0;
  std::vector<uint8_t> rgba;
  if (!ui::DecodePngRgba(png, width, height, rgba)) return false;
  // Grey prints come back with equal red, green and blue.
  image = GreyImage(width, height);
  for (size_t i = 0; i < image.pixels.size(); ++i) image.pixels[i] = rgba[i * kRgbaBytes];
  return true;
}

int FvcNistClass(const FvcPrint& print) {
  // "set,image,class" lines after a heading, read once.
  static const std::map<std::string, int> classes = [] {
    std::map<std::string, int> read;
    std::ifstream csv(Folder() + "classes.csv");
    std::string line;
    std::getline(csv, line);
    while (std::getline(csv, line)) {
      std::stringstream fields(line);
      std::string set, image;
      int nistClass = 0;
      std::getline(fields, set, ',');
      std::getline(fields, image, ',');
      fields >> nistClass;
      read[set + "/" + image] = nistClass;
    }
    return read;
  }();
  const auto it = classes.find(FvcName(print));
  return it == classes.end() ? 0 : it->second;
}

Bytes FvcTemplate(const FvcPrint& print) {
  GreyImage image;
  if (!FvcRead(print, image) || LoadImage(image) != QORVI_OK) return {};
  const int rc = Qorvi_SM_CreateFromFing();
  if (rc != QORVI_OK && rc != QORVI_TOO_FEW_MINUTIAE) return {};
  return SaveSingle();
}

}  // namespace tg::sdk::test
