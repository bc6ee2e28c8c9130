#include "tg/enrollment/live_router.hpp"

#include <atomic>

#include "tg/enrollment/positions.hpp"

namespace tg::enrollment {
namespace {

std::atomic<int> gPosition{kBothThumbs};
std::atomic<LivePreviewPanel*> gPanel{nullptr};
std::atomic<int> gVerdicts[4] = {kVerdictNone, kVerdictNone, kVerdictNone, kVerdictNone};

}  // namespace

void SetLivePosition(int platenIndex) { gPosition = platenIndex; }
int LivePosition() { return gPosition; }

void SetLivePanel(LivePreviewPanel* panel) { gPanel = panel; }
LivePreviewPanel* LivePanel() { return gPanel; }

std::array<int, 4> GetLiveFingerVerdicts() { return {gVerdicts[0], gVerdicts[1], gVerdicts[2], gVerdicts[3]}; }

int ProcessLiveFrame(int, int, const uint8_t*, int, int, int) {
  // Frames only matter to a panel that shows them; the dialog's preview
  // panel is the one registrant.
  if (!gPanel) return 0;
  return 0;
}

}  // namespace tg::enrollment
