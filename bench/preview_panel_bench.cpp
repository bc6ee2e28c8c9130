// The enrolment dialog's live preview: each frame the capture delivers is
// drawn into the panel's buffer and then painted into the dialog's canvas,
// with the outlines of the fingers found in it.
#include <benchmark/benchmark.h>

#include <vector>

#include "tg/enrollment/dialog/preview_panel.hpp"

using namespace tg::enrollment::dialog;

namespace {

// The panel with a frame of the slap camera's preview size and four boxes.
struct Panel {
  PreviewPanel panel;
  std::vector<uint8_t> frame = std::vector<uint8_t>(800 * 750);
  Panel() {
    for (size_t i = 0; i < frame.size(); ++i) frame[i] = uint8_t(i * 7);
    tg::enrollment::SegmentCorners c;
    c.x = {100, 300, 300, 100};
    c.y = {100, 100, 500, 500};
    for (int f = 0; f < 4; ++f) panel.AddBox(800, 750, c, f % 3);
    panel.DrawFrame(frame.data(), 800, 750, {10, 20, 30, 40}, 1);
  }
};

// The frame's thread: the frame scaled into the panel's buffer.
void BM_PreviewPanelDraw(benchmark::State& state) {
  Panel p;
  for (auto _ : state) p.panel.DrawFrame(p.frame.data(), 800, 750, {10, 20, 30, 40}, 1);
}
BENCHMARK(BM_PreviewPanelDraw)->Unit(benchmark::kMicrosecond);

// The dialog's thread: the buffer and the boxes painted into the dialog.
void BM_PreviewPanelPaint(benchmark::State& state) {
  Panel p;
  const tg::ui::Rect rect{20, 20, 502, 502};
  tg::ui::Canvas target(560, 560);
  for (auto _ : state) {
    p.panel.PaintPanel(target, rect);
    benchmark::DoNotOptimize(target.data());
  }
}
BENCHMARK(BM_PreviewPanelPaint)->Unit(benchmark::kMicrosecond);

}  // namespace
