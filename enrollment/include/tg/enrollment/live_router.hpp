// The live-frame router: every scanner class hands it each preview frame,
// and it turns the frame into finger boxes, per-finger verdicts, a guidance
// message and a drawing in the registered preview panel. It knows the
// position of the capture in progress and keeps the latest verdicts. Its
// state is shared by the thread that delivers frames and the dialog
// thread: the position, panel and verdicts are atomic, and one frame is
// routed at a time with the module's tools (see module_tools.hpp).
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "tg/enrollment/image_store.hpp"

namespace tg::enrollment {

// What the router draws into: the dialog's live preview panel.
class LivePreviewPanel {
 public:
  virtual ~LivePreviewPanel() = default;
  // Registered with the router (true) or no longer (false).
  virtual void SetActive(bool active) = 0;
  virtual void ClearBoxes() = 0;
  // A finger's four corners in a frameWidth x frameHeight frame, with its
  // FingerVerdict.
  virtual void AddBox(int frameWidth, int frameHeight, const SegmentCorners& corners, int verdict) = 0;
  // The guidance message with its severity (0 none).
  virtual void SetMessage(int severity, const std::string& text) = 0;
  // The frame with the contrasts of the four finger places and the presence.
  virtual void DrawFrame(const uint8_t* pixels, int width, int height, const std::array<int, 4>& contrasts,
                         int presence) = 0;
};

// The PlatenIndex of the capture in progress (12 at load).
void SetLivePosition(int platenIndex);
int LivePosition();

// Registers the panel that shows live frames and marks it active; null
// marks the registered panel inactive and unregisters it.
void SetLivePanel(LivePreviewPanel* panel);
LivePreviewPanel* LivePanel();

// The four latest finger verdicts in the four-finger layout (-1 at load).
std::array<int, 4> GetLiveFingerVerdicts();

// One preview frame at a resolution in dpi. Returns 0. Without a
// registered panel nothing happens; frames too large for the segmentation's
// block maps are skipped.
int ProcessLiveFrame(int presence, int quality, const uint8_t* pixels, int width, int height, int dpi);

}  // namespace tg::enrollment
