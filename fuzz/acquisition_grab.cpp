// Random driver replies through a whole callback grab of the acquisition
// library (on a fake clock): the model code, the sensor size, the sizes the
// transfers announce and report, presence and contrast values, roll progress
// and column, and the frame pixels, in every preview mode.
//
// Input: a settings block (read field by field, zero when the input ends)
// followed by the frame pixels, repeated to fill a frame.
//
// Kept fast, so that a run explores many inputs: frames of at most 175 x 175
// pixels, a scanner that takes 200 ms a frame on the fake clock (the
// one-second time-out comes after five frames), an operator who gives up
// after a dozen frames, and the caller's image and the library's grab
// buffers allocated once for the whole run. The work contexts' maps (the
// caller's and the library's private one) come from blocks kept for the run
// too, handed out zeroed at exactly the size asked (exact_buffer.hpp): a
// fresh allocation of them for every input cost more than the grab.
#include <cstdint>
#include <cstring>
#include <memory>
#include <utility>
#include <vector>

#include "exact_buffer.hpp"
#include "fake_driver.hpp"
#include "tg/acquisition/grab_loop.hpp"
#include "tg/analysis/analysis_params.hpp"
#include "tg/common/byte_reader.hpp"

namespace {

using namespace tg::acquisition;

struct Settings {
  uint8_t model = 0, previewMode = 1, flags = 0, callbackAnswer = 0;
  uint16_t sensorWidth = 0, sensorHeight = 0, announceWidth = 0, announceHeight = 0;
  uint16_t reportWidth = 0, reportHeight = 0, frameWidth = 0, frameHeight = 0;
  uint8_t presence = 0, contrast = 0, rollProgress = 0;
  uint16_t rollColumn = 0;
};

Settings Read(tg::ByteReader& r) {
  Settings s;
  r.U8(s.model) && r.U8(s.previewMode) && r.U8(s.flags) && r.U8(s.callbackAnswer) && r.U16le(s.sensorWidth) &&
      r.U16le(s.sensorHeight) && r.U16le(s.announceWidth) && r.U16le(s.announceHeight) && r.U16le(s.reportWidth) &&
      r.U16le(s.reportHeight) && r.U16le(s.frameWidth) && r.U16le(s.frameHeight) && r.U8(s.presence) &&
      r.U8(s.contrast) && r.U8(s.rollProgress) && r.U16le(s.rollColumn);
  return s;
}

// The operator: answers as the input says, and gives up after a while (a
// rolled capture, for one, goes on while the finger stays).
constexpr int kMaxFrames = 12;
constexpr int kMinFrameSide = 16, kFrameSideRange = 160;
constexpr uint32_t kMsPerFrame = 200;
int gAnswer = 0;
int gFrames = 0;
int Answer(int, int, uint8_t*, uint16_t, uint16_t) { return ++gFrames > kMaxFrames ? 2 : gAnswer; }

// A heap of blocks kept for the run: a block is handed out zero-filled, as
// the process heap's are, and poisoned whole again when released. Two
// contexts of nine maps are live at most; a block more is a leak.
constexpr size_t kPoolLimit = 18;
struct PoolBlock {
  std::unique_ptr<fuzz::ExactBuffer> buffer;
  uint32_t size;
  uint8_t* bytes;
  bool used;
};
std::vector<PoolBlock> gPool;

void* PoolAllocate(uint32_t size) {
  PoolBlock* block = nullptr;
  for (PoolBlock& b : gPool)
    if (!b.used && b.size == size) block = &b;
  if (!block && gPool.size() == kPoolLimit) __builtin_trap();
  if (!block) block = &gPool.emplace_back(PoolBlock{std::make_unique<fuzz::ExactBuffer>(size), size, nullptr, false});
  block->bytes = block->buffer->Take(size);
  std::memset(block->bytes, 0, size);
  block->used = true;
  return block->bytes;
}

void PoolRelease(void* bytes) {
  for (PoolBlock& b : gPool) {
    if (!b.used || b.bytes != bytes) continue;
    b.buffer->Take(0);
    b.used = false;
    return;
  }
  __builtin_trap();  // not a block of this heap, or released twice
}

const tg::analysis::Heap kPoolHeap{PoolAllocate, PoolRelease};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  tg::ByteReader reader(data, size);
  const Settings s = Read(reader);
  const std::vector<uint8_t> pixels(reader.Current(), reader.Current() + reader.Remaining());

  tg::platform::FakeClock clock(1000);
  testing::FakeDriver driver(&clock);
  driver.msPerCapture = kMsPerFrame;
  driver.modelCode = s.model;
  driver.sensorWidth = s.sensorWidth;
  driver.sensorHeight = s.sensorHeight;
  driver.announceWidth = s.announceWidth;
  driver.announceHeight = s.announceHeight;
  driver.reportWidth = s.reportWidth;
  driver.reportHeight = s.reportHeight;
  // Frames the stand-in writes whole, within a context's image.
  const int width = kMinFrameSide + s.frameWidth % kFrameSideRange;
  const int height = kMinFrameSide + s.frameHeight % kFrameSideRange;
  tg::GreyImage frame(width, height, 255);
  for (size_t i = 0; i < frame.pixels.size() && !pixels.empty(); ++i) frame.pixels[i] = pixels[i % pixels.size()];
  driver.frames.push_back({frame, s.presence, s.contrast, s.rollProgress, s.rollColumn});

  // The buffers a library allocates at its first grab and keeps.
  static GrabBuffers buffers;
  LibraryState lib(driver, clock);
  lib.heap = &kPoolHeap;
  lib.buffers = std::move(buffers);
  lib.channel.previewMode = uint8_t(1 + s.previewMode % 3);
  lib.settings.rollMode = s.flags & 1;
  lib.settings.fakeDetection = s.flags & 2;
  static std::vector<uint8_t> image(kContextImageCapacity);
  std::memset(image.data(), 0, image.size());
  static tg::analysis::FingerWorkContext context{};
  tg::analysis::WorkContext_Allocate(context, image.data(), kPoolHeap);
  tg::analysis::AnalysisParams params{};
  tg::analysis::Params_LoadDefaults(params);
  float quality = 0.0f;
  GrabRequest request;
  request.context = &context;
  request.mode = (s.flags & 4) ? QORVISCAN_MODE_SUPERVISED : QORVISCAN_MODE_AUTOMATIC;
  request.presenceThreshold = 30;
  request.params = &params;
  request.qualityOut = &quality;
  request.stableSeconds = 0.2f;
  request.timeoutSeconds = 1.0f;
  // A supervised grab ends only by its callback: it captures after a while.
  gAnswer = (s.flags & 4) ? 1 : s.callbackAnswer % 3;
  gFrames = 0;
  Grab_WithCallback(lib, request, Answer);
  tg::analysis::WorkContext_Free(context, kPoolHeap);
  buffers = std::move(lib.buffers);
  return 0;
}
