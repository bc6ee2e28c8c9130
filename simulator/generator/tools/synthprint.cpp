// synthprint: writes a synthetic fingerprint, grating or slap as a PGM image
// plus a text file of its ground truth, for a person to look at.
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <sstream>
#include <string>

#include "tg/common/grey_image.hpp"
#include "tg/sim/grating.hpp"
#include "tg/sim/parameters.hpp"
#include "tg/sim/print_render.hpp"
#include "tg/sim/slap.hpp"
#include "tg/sim/truth_file.hpp"

namespace {

using namespace tg::sim;

constexpr const char* kUsage =
    "usage: synthprint [options] OUTPUT\n"
    "Writes OUTPUT.pgm and OUTPUT.txt (the ground truth).\n"
    "  --seed N           finger seed (1)\n"
    "  --class C          any, arch, left-loop, right-loop or whorl (any)\n"
    "  --impression N     impression N drawn from the seed; 0: plain and centred (0)\n"
    "  --ppi P            resolution (500)\n"
    "  --size WxH         frame in pixels (20.32 x 28.45 mm at the resolution)\n"
    "  --rotate DEG       turn the finger counter-clockwise\n"
    "  --offset X,Y       move the finger's centre (mm)\n"
    "  --distortion MM    elastic distortion (0-0.6)\n"
    "  --pressure P       -1 (light) .. 1 (heavy)\n"
    "  --noise S          grey-level noise (standard deviation)\n"
    "  --invert           light ridges\n"
    "  --grating DEG,PX   a grating with ridges at DEG and a period of PX pixels instead\n"
    "  --slap             a four-finger slap (1600 x 1500 at 500 ppi) instead\n";

struct Options {
  uint64_t seed = 1;
  FingerClass fingerClass = FingerClass::Any;
  uint64_t impression = 0;
  ImpressionParams imp;
  bool grating = false;
  double gratingDeg = 0.0, gratingPeriod = 9.0;
  bool slap = false;
  std::string output;
};

[[noreturn]] void Fail(const std::string& message) {
  std::fprintf(stderr, "synthprint: %s\n%s", message.c_str(), kUsage);
  std::exit(2);
}

uint64_t Integer(const char* text) {
  char* end = nullptr;
  const unsigned long long v = std::strtoull(text, &end, 10);
  if (end == text || *end != '\0' || text[0] == '-') Fail(std::string("not a whole number: ") + text);
  return v;
}

double Number(const char* text) {
  char* end = nullptr;
  const double v = std::strtod(text, &end);
  if (end == text || *end != '\0') Fail(std::string("not a number: ") + text);
  return v;
}

void Pair(const char* text, char sep, double& a, double& b) {
  const std::string s(text);
  const size_t at = s.find(sep);
  if (at == std::string::npos) Fail(std::string("expected two values: ") + text);
  a = Number(s.substr(0, at).c_str());
  b = Number(s.substr(at + 1).c_str());
}

FingerClass ClassOf(const std::string& name) {
  if (name == "any") return FingerClass::Any;
  if (name == "arch") return FingerClass::Arch;
  if (name == "left-loop") return FingerClass::LeftLoop;
  if (name == "right-loop") return FingerClass::RightLoop;
  if (name == "whorl") return FingerClass::Whorl;
  Fail("unknown class " + name);
}

const char* ClassName(FingerClass c) {
  switch (c) {
    case FingerClass::Arch:
      return "arch";
    case FingerClass::LeftLoop:
      return "left-loop";
    case FingerClass::RightLoop:
      return "right-loop";
    case FingerClass::Whorl:
      return "whorl";
    default:
      return "any";
  }
}

// Options that set the impression are applied after --impression draws one.
Options Parse(int argc, char** argv) {
  Options o;
  ImpressionParams explicitImp;
  bool size = false, rotate = false, offset = false, distortion = false, pressure = false, noise = false;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    auto value = [&]() -> const char* {
      if (i + 1 >= argc) Fail("missing value after " + a);
      return argv[++i];
    };
    if (a == "--seed")
      o.seed = Integer(value());
    else if (a == "--class")
      o.fingerClass = ClassOf(value());
    else if (a == "--impression")
      o.impression = Integer(value());
    else if (a == "--ppi")
      explicitImp.ppi = Number(value());
    else if (a == "--size") {
      double w, h;
      Pair(value(), 'x', w, h);
      if (!(w >= 1 && h >= 1 && w <= param::kFrameMax && h <= param::kFrameMax)) Fail("frame size outside 1-8192");
      explicitImp.width = int(w);
      explicitImp.height = int(h);
      size = true;
    } else if (a == "--rotate") {
      explicitImp.rotation = Number(value()) * param::kPi / 180.0;
      rotate = true;
    } else if (a == "--offset") {
      Pair(value(), ',', explicitImp.offsetXMm, explicitImp.offsetYMm);
      offset = true;
    } else if (a == "--distortion") {
      explicitImp.distortionMm = Number(value());
      distortion = true;
    } else if (a == "--pressure") {
      explicitImp.pressure = Number(value());
      pressure = true;
    } else if (a == "--noise") {
      explicitImp.noiseSigma = Number(value());
      noise = true;
    } else if (a == "--invert")
      explicitImp.invert = true;
    else if (a == "--grating") {
      Pair(value(), ',', o.gratingDeg, o.gratingPeriod);
      o.grating = true;
    } else if (a == "--slap")
      o.slap = true;
    else if (a == "--help" || a == "-h") {
      std::fputs(kUsage, stdout);
      std::exit(0);
    } else if (!a.empty() && a[0] == '-')
      Fail("unknown option " + a);
    else if (o.output.empty())
      o.output = a;
    else
      Fail("more than one output");
  }
  if (o.output.empty()) Fail("no output given");
  o.imp = o.impression > 0 ? Impression_Draw(Seed_Derive(o.seed, o.impression)) : ImpressionParams{};
  o.imp.ppi = explicitImp.ppi;
  o.imp.invert = explicitImp.invert;
  if (size) {
    o.imp.width = explicitImp.width;
    o.imp.height = explicitImp.height;
  }
  if (rotate) o.imp.rotation = explicitImp.rotation;
  if (offset) {
    o.imp.offsetXMm = explicitImp.offsetXMm;
    o.imp.offsetYMm = explicitImp.offsetYMm;
  }
  if (distortion) {
    o.imp.distortionMm = explicitImp.distortionMm;
    o.imp.distortionSeed = Seed_Derive(o.seed, 0x77);
  }
  if (pressure) o.imp.pressure = explicitImp.pressure;
  if (noise) {
    o.imp.noiseSigma = explicitImp.noiseSigma;
    o.imp.noiseSeed = Seed_Derive(o.seed, 0x78);
  }
  return o;
}

bool WriteBoth(const std::string& stem, const tg::GreyImage& image, const std::vector<TruthMinutia>& minutiae,
               const std::vector<TruthSingular>& singular, const std::string& header) {
  return tg::Pgm_Write(stem + ".pgm", image) && Truth_Write(stem + ".txt", minutiae, singular, header);
}

int Run(const Options& o) {
  std::ostringstream header;
  if (o.grating) {
    GratingParams g;
    g.ridgeAngle = o.gratingDeg * param::kPi / 180.0;
    g.periodPx = o.gratingPeriod;
    g.noiseSigma = o.imp.noiseSigma;
    g.noiseSeed = o.imp.noiseSeed;
    if (o.imp.width > 0) g.width = o.imp.width;
    if (o.imp.height > 0) g.height = o.imp.height;
    header << "synthprint grating ridge angle " << o.gratingDeg << " deg period " << o.gratingPeriod << " px";
    return WriteBoth(o.output, Grating_Render(g), {}, {}, header.str()) ? 0 : 1;
  }
  if (o.slap) {
    SlapParams sp;
    sp.seed = o.seed;
    const Slap slap = Slap_Render(sp);
    std::vector<TruthMinutia> minutiae;
    std::vector<TruthSingular> singular;
    for (const SlapFinger& f : slap.fingers) {
      minutiae.insert(minutiae.end(), f.minutiae.begin(), f.minutiae.end());
      singular.insert(singular.end(), f.singular.begin(), f.singular.end());
    }
    header << "synthprint slap seed " << o.seed << " (ids repeat: one numbering per finger, index to little)";
    return WriteBoth(o.output, slap.image, minutiae, singular, header.str()) ? 0 : 1;
  }
  FingerParams fp;
  fp.seed = o.seed;
  fp.fingerClass = o.fingerClass;
  const Finger finger = Finger_Create(fp);
  const Print print = Print_Render(finger, o.imp);
  header << "synthprint seed " << o.seed << " class " << ClassName(finger.fingerClass) << " period " << finger.periodMm
         << " mm impression " << o.impression << " ppi " << print.ppi << " size " << print.image.width << "x"
         << print.image.height << (o.imp.invert ? " light ridges" : "");
  return WriteBoth(o.output, print.image, print.minutiae, print.singular, header.str()) ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  try {
    const int rc = Run(Parse(argc, argv));
    if (rc != 0) std::fprintf(stderr, "synthprint: cannot write the output files\n");
    return rc;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "synthprint: %s\n", e.what());
    return 1;
  }
}
