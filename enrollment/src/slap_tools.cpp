/*
 * Supplies the slap helpers used for multi-finger images. A process-wide maker, guarded by a
 * mutex, produces SlapTools objects. When no maker is set, MakeSlapTools returns an inert set
 * whose measurements are 0, whose segmentation finds nothing and whose crop is a plain upright
 * copy. FindHand segments a slap and numbers the fingers in order when the count matches the
 * position. HandFingers_Place maps one box to a finger index, and CropUpright copies a box out of
 * a one-byte-per-pixel, row-major image.
 */
#include "tg/enrollment/slap_tools.hpp"

#include <algorithm>
#include <cstring>
#include <mutex>
#include <new>

#include "tg/enrollment/positions.hpp"

namespace tg::enrollment {
namespace {

class InertSlapTools final : public SlapTools {
 public:
  int MeasureContrast(const uint8_t*, int, int) override { return 0; }
  int EvaluateNfiq(const uint8_t*, int, int, int* score) override {
    *score = 0;
    return 0;
  }
  int SegmentFingers(const uint8_t*, int, int, int, bool, FingerBox*) override { return 0; }
  int CropFinger(const uint8_t* pixels, int width, int height, const FingerBox& box, uint8_t* out, int64_t capacity,
                 int* cutWidth, int* cutHeight) override {
    return CropUpright(pixels, width, height, box, out, capacity, cutWidth, cutHeight);
  }
  SegmentCorners BoxCorners(const FingerBox& box) override {
    // Boxes are centred on x, y. For x=50, y=40, width 20, height 10 the corners are (40,35),
    // (40,45), (60,45), (60,35).
    const int l = box.x - box.width / 2, t = box.y - box.height / 2;
    const int r = l + box.width, b = t + box.height;
    return SegmentCorners{{l, l, r, r}, {t, b, b, t}};
  }
  void CleanBackground(uint8_t*, int, int) override {}
  SlapFeedback ComposeSlapFeedback(const HandFingers&, const int*, int, int, int) override {
    SlapFeedback none;
    // Every verdict -1 means no finger was judged.
    none.verdicts.fill(-1);
    return none;
  }
};

std::mutex gMakerLock;

// Made on first use, so that a maker set while the library loads (before
// this file's own initialisation has run) is kept.
std::function<std::unique_ptr<SlapTools>()>& Maker() {
  static std::function<std::unique_ptr<SlapTools>()> maker;
  return maker;
}

}  // namespace

int SlapFingerCount(int position) {
  // Both thumbs count 2, each four-finger position 4, and every other position 1.
  return position == kBothThumbs ? 2 : position == kLeftFour || position == kRightFour ? 4 : 1;
}

// A known index in range wins. Next, a full count keeps box order. Otherwise the index is the
// column the box centre falls in: width 800 with 4 fingers gives columns of 200, so x 450 becomes
// 2.
int HandFingers_Place(const HandFingers& hand, int i, int n, int fingers, int width) {
  const int known = i >= 0 && i < kMaxFingerBoxes ? hand.fingers[size_t(i)] : -1;
  if (known >= 0 && known < fingers) return known;
  if (n == fingers && i < fingers) return std::max(i, 0);
  const int column =
      width / fingers > 0 ? hand.boxes[size_t(std::clamp(i, 0, kMaxFingerBoxes - 1))].x / (width / fingers) : 0;
  return std::clamp(column, 0, fingers - 1);
}

HandFingers SlapTools::FindHand(const uint8_t* pixels, int width, int height, int dpi, bool preview, int position) {
  HandFingers hand;
  // The clamp keeps a negative or oversized segment count from indexing past the box array.
  hand.count = std::clamp(SegmentFingers(pixels, width, height, dpi, preview, hand.boxes.data()), 0, kMaxFingerBoxes);
  if (hand.count == SlapFingerCount(position))
    for (int i = 0; i < hand.count; ++i) hand.fingers[size_t(i)] = i;
  return hand;
}

std::unique_ptr<SlapTools> MakeSlapTools() {
  std::function<std::unique_ptr<SlapTools>()> maker;
  {
    std::lock_guard<std::mutex> lock(gMakerLock);
    // Copies the maker under the lock and calls it after the lock is released, so the maker runs
    // without the mutex held.
    maker = Maker();
  }
  if (!maker) return std::make_unique<InertSlapTools>();
  std::unique_ptr<SlapTools> tools = maker();
  // A maker that returns null is reported as bad_alloc, the same way a failed allocation is.
  if (!tools) throw std::bad_alloc();
  return tools;
}

void SetSlapToolsMaker(std::function<std::unique_ptr<SlapTools>()> maker) {
  std::lock_guard<std::mutex> lock(gMakerLock);
  Maker() = std::move(maker);
}

int CropUpright(const uint8_t* pixels, int width, int height, const FingerBox& box, uint8_t* out, int64_t capacity,
                int* cutWidth, int* cutHeight) {
  if (!pixels || !out || width <= 0 || height <= 0) return -1;
  // Each edge is clamped to the image, so a box that sticks out is cut to the part inside it.
  const int left = std::clamp(box.x - box.width / 2, 0, width);
  const int top = std::clamp(box.y - box.height / 2, 0, height);
  const int right = std::clamp(box.x - box.width / 2 + box.width, 0, width);
  const int bottom = std::clamp(box.y - box.height / 2 + box.height, 0, height);
  const int w = right - left;
  if (w <= 0) return -1;
  // Rows are limited by the output capacity. With w 100, capacity 5000 and a box 80 rows high,
  // only 50 rows are copied.
  const int h = int(std::min<int64_t>(bottom - top, capacity / w));
  if (h <= 0) return -1;
  for (int row = 0; row < h; ++row) {
    std::memcpy(out + size_t(row) * size_t(w), pixels + size_t(top + row) * size_t(width) + size_t(left), size_t(w));
  }
  *cutWidth = w;
  *cutHeight = h;
  return 0;
}

}  // namespace tg::enrollment
