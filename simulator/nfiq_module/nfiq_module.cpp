// A stand-in for the outside NFIQ 2 / presentation-attack module. It reads
// its answers from "nfiq_module.txt" in its own folder, one "key value" a
// line (missing keys keep the defaults below):
//   init 0            status of ZELK_NFIQ2_Init
//   version 3         version it reports
//   version2 7        second version it reports
//   nfiq 0 / score 42 status and score of ZELK_NFIQ2_ComputeOnImage
//   pad 0 / pad_score 64  status and score of ZELK_PAD_ComputeOnImage
// and appends one line per call to "nfiq_module.log" in the same folder:
//   "init <folder>", "nfiq <w>x<h> <first pixel>",
//   "pad <w>x<h> <resolution> <first pixel>".
// Built without TG_NFIQ_MODULE_NO_PAD it exports all three entries; with it,
// the presentation-attack entry is missing.
#include <dlfcn.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <map>
#include <string>

#define TG_NFIQ_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

std::string Folder() {
  Dl_info info{};
  static const int anchor = 0;
  if (!dladdr(&anchor, &info) || !info.dli_fname) return "./";
  std::string path = info.dli_fname;
  return path.substr(0, path.rfind('/') + 1);
}

int Setting(const char* key, int fallback) {
  std::ifstream in(Folder() + "nfiq_module.txt");
  std::string k;
  int v = 0;
  std::map<std::string, int> values;
  while (in >> k >> v) values[k] = v;
  const auto it = values.find(key);
  return it == values.end() ? fallback : it->second;
}

void Log(const std::string& line) {
  std::ofstream out(Folder() + "nfiq_module.log", std::ios::app);
  out << line << '\n';
}

std::string Size(unsigned width, unsigned height) { return std::to_string(width) + "x" + std::to_string(height); }

}  // namespace

TG_NFIQ_EXPORT int ZELK_NFIQ2_Init(const char* folder, int* version, int* secondVersion) {
  Log(std::string("init ") + (folder ? folder : "(null)"));
  *version = Setting("version", 3);
  *secondVersion = Setting("version2", 7);
  return Setting("init", 0);
}

TG_NFIQ_EXPORT int ZELK_NFIQ2_ComputeOnImage(const unsigned char* image, unsigned width, unsigned height, int* score) {
  Log("nfiq " + Size(width, height) + " " + std::to_string(image[0]));
  *score = Setting("score", 42);
  return Setting("nfiq", 0);
}

#ifndef TG_NFIQ_MODULE_NO_PAD
TG_NFIQ_EXPORT int ZELK_PAD_ComputeOnImage(const unsigned char* image, unsigned width, unsigned height,
                                           unsigned resolution, int* score) {
  Log("pad " + Size(width, height) + " " + std::to_string(resolution) + " " + std::to_string(image[0]));
  *score = Setting("pad_score", 64);
  return Setting("pad", 0);
}
#endif
