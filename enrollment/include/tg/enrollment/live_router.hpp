// The live-frame router: every scanner class hands it each preview frame.
// It knows the position of the capture in progress and the preview panel
// that shows the frames, and keeps the latest per-finger verdicts. Its
// state is shared by the thread that delivers frames and the dialog thread,
// so each part of it is atomic.
#pragma once

#include <array>
#include <cstdint>

namespace tg::enrollment {

class LivePreviewPanel;

// The PlatenIndex of the capture in progress (12 at load).
void SetLivePosition(int platenIndex);
int LivePosition();

// Registers the panel that shows live frames; null unregisters it.
void SetLivePanel(LivePreviewPanel* panel);
LivePreviewPanel* LivePanel();

// The four latest finger verdicts in the four-finger layout (-1 at load).
std::array<int, 4> GetLiveFingerVerdicts();

// One preview frame. Returns 0. Without a registered panel nothing happens.
int ProcessLiveFrame(int presence, int quality, const uint8_t* pixels, int width, int height, int dpi);

}  // namespace tg::enrollment
