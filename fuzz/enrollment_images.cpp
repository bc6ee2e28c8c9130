// The enrolment library's image store fed by outside images: the bytes are
// a list of operations on the image exports (caller images of any size,
// re-evaluations under any size, reads) and of captures stored by the image
// loader with finger boxes of any place and size. Every call must answer
// with a status, never write outside a slot, and leave every slot holding
// an image that fits it.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "QORVI_AFIS.h"
#include "exact_buffer.hpp"
#include "tg/enrollment/afis_device.hpp"
#include "tg/enrollment/afis_module.hpp"

namespace {

using namespace tg::enrollment;

void Check(bool condition) {
  if (!condition) std::abort();
}

struct Reader {
  const uint8_t* data;
  size_t size, at = 0;
  bool More() const { return at < size; }
  int U8() { return at < size ? data[at++] : 0; }
  int U16() { return (U8() << 8) | U8(); }
  int S16() { return int16_t(uint16_t(U16())); }
};

// Tools whose fingers are the boxes the input names.
class BoxTools final : public SlapTools {
 public:
  std::vector<FingerBox> boxes;
  int MeasureContrast(const uint8_t*, int, int) override { return 50; }
  int EvaluateNfiq(const uint8_t*, int, int, int* score) override {
    *score = 10;
    return 0;
  }
  int SegmentFingers(const uint8_t*, int, int, int, bool, FingerBox* out) override {
    for (size_t i = 0; i < boxes.size(); ++i) out[i] = boxes[i];
    return int(boxes.size());
  }
  int CropFinger(const uint8_t* pixels, int width, int height, const FingerBox& box, uint8_t* out, int64_t capacity,
                 int* cw, int* ch) override {
    return CropUpright(pixels, width, height, box, out, capacity, cw, ch);
  }
  SegmentCorners BoxCorners(const FingerBox& box) override { return SegmentCorners{{box.x}, {box.y}}; }
  void CleanBackground(uint8_t*, int, int) override {}
  SlapFeedback ComposeSlapFeedback(const HandFingers&, const int*, int, int, int) override { return {}; }
};

// Every non-empty slot holds an image that fits it.
void CheckStore(const AfisImageStore& store) {
  for (int k = 0; k < kPlatenIndexCount; ++k) {
    int state = 0, w = 0, h = 0;
    if (k < kFingerCount) {
      store.StoreInfoPlain(k, &state, nullptr, nullptr);
      store.GetPlainSize(k, &w, &h);
      if (state) Check(w > 0 && h > 0 && int64_t(w) * h <= AfisImageStore::PlainCapacity(k));
    }
    store.StoreInfoOther(k, &state, nullptr, nullptr);
    store.GetOtherSize(k, &w, &h);
    if (state) Check(w > 0 && h > 0 && int64_t(w) * h <= AfisImageStore::OtherCapacity(k));
  }
}

constexpr int kMaxSide = 3000;

// The caller's image: exactly width x height bytes of one value.
const uint8_t* Image(int width, int height, uint8_t value) {
  static fuzz::ExactBuffer buffer(size_t(kMaxSide) * kMaxSide);
  const size_t n = size_t(width) * size_t(height);
  uint8_t* pixels = buffer.Take(n);
  std::memset(pixels, value, n);
  return pixels;
}

void ExportsOp(Reader& in, QorviBuffer& buffer, QorviBuffer& out) {
  const int op = in.U8() % 3;
  const int position = in.U8() % 31 - 3;
  if (op == 0) {
    const int w = in.U16() % (kMaxSide + 1), h = in.U16() % (kMaxSide + 1), quality = in.U8() - 128;
    if (w == 0 || h == 0) return;
    const uint8_t* pixels = Image(w, h, uint8_t(in.U8()));
    Check(Qorvi_Mem_CopyImageArrayToBuffer(pixels, w, h, &buffer) == QORVI_OK);
    const int status = Qorvi_AFIS_SetFingerprintImage(position, &buffer, quality);
    Check(status == QORVI_OK || status == QORVI_INVALID_PARAMETER);
  } else if (op == 1) {
    const int w = in.S16(), h = in.S16(), quality = in.U8() - 128;
    const int status = Qorvi_AFIS_UpdateFingerprintImage(position, w, h, quality);
    Check(status == QORVI_OK || status == QORVI_INVALID_PARAMETER);
  }
  int state = 0, quality = 0, nfiq = 0;
  const int status = Qorvi_AFIS_GetFingerprintImage(position, &state, &quality, &out);
  const bool known = position >= 0 && position < kAfisPositionCount;
  Check(status == (known ? QORVI_OK : QORVI_INVALID_PARAMETER));
  Qorvi_AFIS_GetFingerprintQualityNIST(position, &nfiq);
}

void LoaderOp(Reader& in, CAFISImageLoader& loader, BoxTools& boxes) {
  boxes.boxes.clear();
  const int position = in.U8() % 17 - 1;
  const int rolled = in.U8() & 1;
  const int w = in.U16() % (kMaxSide + 1), h = in.U16() % (kMaxSide + 1);
  const int n = in.U8() % (kMaxFingerBoxes + 1);
  for (int i = 0; i < n; ++i) {
    FingerBox b;
    b.x = in.S16();
    b.y = in.S16();
    b.width = in.S16();
    b.height = in.S16();
    boxes.boxes.push_back(b);
  }
  if (w == 0 || h == 0) return;
  const uint8_t* pixels = Image(w, h, 200);
  int found = 0;
  const int status = position >= kBothThumbs ? loader.StoreMultiFinger(position, pixels, w, h, &found)
                                             : loader.StoreSingleFinger(position, rolled, pixels, w, h);
  Check(status == 0 || status == -1);
}

// What an enrolment session keeps from input to input.
struct Session {
  QorviBuffer buffer{}, out{};
  AfisImageStore store;
  BoxTools* boxes = nullptr;
  std::unique_ptr<CAFISImageLoader> loader;

  Session() {
    Check(Qorvi_Init() == QORVI_OK);
    Check(Qorvi_Mem_NewBuffer(&buffer) == QORVI_OK && Qorvi_Mem_NewBuffer(&out) == QORVI_OK);
    auto tools = std::make_unique<BoxTools>();
    boxes = tools.get();
    loader = std::make_unique<CAFISImageLoader>(std::move(tools));
    loader->SetStore(&store);
  }
  ~Session() {
    Qorvi_Mem_DeleteBuffer(&buffer);
    Qorvi_Mem_DeleteBuffer(&out);
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static Session session;
  Reader in{data, size};
  session.store.StoreReset();
  Qorvi_AFIS_ResetImageBuffers();
  for (int ops = 0; ops < 16 && in.More(); ++ops) {
    if (in.U8() & 1) {
      ExportsOp(in, session.buffer, session.out);
    } else {
      LoaderOp(in, *session.loader, *session.boxes);
    }
    CheckStore(session.store);
    CheckStore(Afis_Store());
  }
  return 0;
}
