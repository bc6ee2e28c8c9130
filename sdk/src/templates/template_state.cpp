#include "tg/sdk/templates/template_state.hpp"

#include "qorvi.h"
#include "tg/templates/context_bridge.hpp"

namespace tg::sdk {

bool Template_Present(const SdkState& s) { return s.current.fromTemplate != 0 && s.current.minutiaeValid != 0; }

uint8_t Finger_Position(int finger) { return uint8_t(unsigned(finger) + 1u); }

int Views_FindNth(const templates::TemplateSet& set, int finger, int n) {
  if (n < 0) return -1;
  const uint8_t position = Finger_Position(finger);
  int seen = 0;
  for (int v = 0; v < set.viewCount; ++v) {
    if (set.views[v].fingerPosition != position) continue;
    if (seen++ == n) return v;
  }
  return -1;
}

int SingleTemplate_Stage(SdkState& s) {
  templates::TemplateSet_Reset(s.singleTemplate);
  return templates::TemplateSet_PutContext(s.singleTemplate, 0, s.current);
}

int Template_MakeCurrent(SdkState& s, const templates::TemplateSet& set, int view) {
  if (templates::TemplateSet_UnpackView(set, view, s.current) == templates::status::kOk) return QORVI_OK;
  return QORVI_NO_MEMORY;
}

}  // namespace tg::sdk
