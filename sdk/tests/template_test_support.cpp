#include "template_test_support.hpp"

#include <cmath>
#include <map>

#include "tg/sim/finger_model.hpp"
#include "tg/sim/impression.hpp"
#include "tg/sim/print_render.hpp"

namespace tg::sdk::test {
namespace {

constexpr int kResolution = 197;
constexpr size_t kMostTruthMinutiae = 80;  // an extraction keeps at most 80
constexpr int kTruthQuality = 60;
constexpr double kPi = 3.141592653589793;

void Put16(Bytes& b, int v) {
  b.push_back(uint8_t(v >> 8));
  b.push_back(uint8_t(v));
}

void Put32(Bytes& b, uint32_t v) {
  Put16(b, int(v >> 16));
  Put16(b, int(v & 0xFFFF));
}

void PutView(Bytes& b, const RecordView& v) {
  b.push_back(uint8_t(v.finger));
  b.push_back(0);  // view number 0, impression type 0
  b.push_back(uint8_t(v.quality));
  b.push_back(uint8_t(v.minutiae.size()));
  for (const RecordMinutia& m : v.minutiae) {
    Put16(b, (m.type << 14) | m.x);
    Put16(b, m.y);
    b.push_back(uint8_t(m.angle));
    b.push_back(uint8_t(m.quality));
  }
  if (v.blockType == 0) {
    Put16(b, 0);
    return;
  }
  Put16(b, int(4 + v.blockData.size()));
  Put16(b, v.blockType);
  Put16(b, int(v.blockData.size()));
  b.insert(b.end(), v.blockData.begin(), v.blockData.end());
}

const sim::Finger& FingerOf(uint64_t seed) {
  static std::map<uint64_t, sim::Finger> fingers;
  auto it = fingers.find(seed);
  if (it == fingers.end()) {
    sim::FingerParams params;
    params.seed = seed;
    it = fingers.emplace(seed, sim::Finger_Create(params)).first;
  }
  return it->second;
}

int AngleUnits(double radians) {
  const long units = std::lround(radians * 128.0 / kPi);
  return int(((units % 256) + 256) % 256);
}

}  // namespace

Bytes IsoRecord(int width, int height, const std::vector<RecordView>& views) {
  Bytes b = {'F', 'M', 'R', 0, ' ', '2', '0', 0};
  Put32(b, 0);  // length, filled in below
  Put16(b, 0);  // capture equipment
  Put16(b, width);
  Put16(b, height);
  Put16(b, kResolution);
  Put16(b, kResolution);
  b.push_back(uint8_t(views.size()));
  b.push_back(0);
  for (const RecordView& v : views) PutView(b, v);
  const uint32_t length = uint32_t(b.size());
  for (int i = 0; i < 4; ++i) b[size_t(8 + i)] = uint8_t(length >> (24 - 8 * i));
  return b;
}

RecordView SpreadView(int n, int finger) {
  RecordView v;
  v.finger = finger;
  for (int i = 0; i < n; ++i) {
    v.minutiae.push_back({1 + i % 2, 10 + 3 * i, 390 - 4 * i, (i * 37) % 256, 10 * (1 + i % 10)});
  }
  return v;
}

Impression Impress(uint64_t fingerSeed, uint64_t impressionSeed) {
  sim::ImpressionParams imp = sim::Impression_Draw(impressionSeed);
  imp.ppi = 500.0;
  imp = sim::Impression_Resolve(imp);
  sim::Print print = sim::Print_Render(FingerOf(fingerSeed), imp);
  Impression out;
  out.image = std::move(print.image);
  for (const sim::TruthMinutia& m : print.minutiae) {
    if (out.view.minutiae.size() == kMostTruthMinutiae) break;
    const int type = m.type == sim::MinutiaType::Bifurcation ? 2 : 1;
    out.view.minutiae.push_back(
        {type, int(std::lround(m.x)), int(std::lround(m.y)), AngleUnits(m.angle), kTruthQuality});
  }
  return out;
}

RecordView TruthView(uint64_t fingerSeed, uint64_t impressionSeed, int finger) {
  sim::ImpressionParams imp = sim::Impression_Draw(impressionSeed);
  imp.ppi = 500.0;
  imp = sim::Impression_Resolve(imp);
  sim::FingerParams params;
  params.seed = fingerSeed;
  const sim::Print print = sim::Print_Truth(sim::Finger_Create(params), imp);
  RecordView view;
  view.finger = finger;
  for (const sim::TruthMinutia& m : print.minutiae) {
    if (view.minutiae.size() == kMostTruthMinutiae) break;
    const int type = m.type == sim::MinutiaType::Bifurcation ? 2 : 1;
    view.minutiae.push_back({type, int(std::lround(m.x)), int(std::lround(m.y)), AngleUnits(m.angle), kTruthQuality});
  }
  return view;
}

Bytes LongRecord() {
  std::vector<RecordView> views;
  for (int v = 0; v < 30; ++v) {
    RecordView view = SpreadView(90, v % 10);
    view.blockType = 0x0101;
    view.blockData.assign(600, uint8_t(v));
    views.push_back(view);
  }
  return IsoRecord(300, 400, views);
}

int LoadSingle(const Bytes& record, TemplateFormat format) {
  return Qorvih_SM_LoadFromMemory(record.data(), int(record.size()), format);
}

int LoadMulti(const Bytes& record, TemplateFormat format) {
  return Qorvih_MM_LoadFromMemory(record.data(), int(record.size()), format);
}

Bytes SaveSingle(TemplateFormat format, int withExtData) {
  int len = 0;
  if (Qorvih_SM_SaveToMemory(nullptr, &len, format, withExtData) != QORVI_OK) return {};
  Bytes out(static_cast<size_t>(len));
  if (Qorvih_SM_SaveToMemory(out.data(), &len, format, withExtData) != QORVI_OK) return {};
  return out;
}

Bytes SaveMulti(TemplateFormat format, int withExtData) {
  int len = 0;
  if (Qorvih_MM_SaveToMemory(nullptr, &len, format, withExtData) != QORVI_OK) return {};
  Bytes out(static_cast<size_t>(len));
  if (Qorvih_MM_SaveToMemory(out.data(), &len, format, withExtData) != QORVI_OK) return {};
  return out;
}

std::vector<RecordMinutia> CurrentMinutiae() {
  std::vector<RecordMinutia> out;
  int count = 0;
  if (Qorvi_SM_GetNumMinutiae(&count) != QORVI_OK) return out;
  for (int i = 0; i < count; ++i) {
    RecordMinutia m;
    if (Qorvi_SM_GetMinutia(i, &m.x, &m.y, &m.angle, &m.quality) != QORVI_OK) return {};
    out.push_back(m);
  }
  return out;
}

int LoadImage(const GreyImage& image, float* quality) {
  QorviBuffer buf{};
  Qorvi_Mem_NewBuffer(&buf);
  float q = 0;
  int rc = Qorvi_Mem_CopyImageArrayToBuffer(image.pixels.data(), image.width, image.height, &buf);
  if (rc == QORVI_OK) rc = Qorvi_Fing_LoadFromMemory(&buf, quality ? quality : &q);
  Qorvi_Mem_DeleteBuffer(&buf);
  return rc;
}

}  // namespace tg::sdk::test
