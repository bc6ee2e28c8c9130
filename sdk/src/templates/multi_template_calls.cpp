// The multi-template: up to 30 views, each the single template of one moment
// with the finger position it was added for; views are found by finger and
// by their order among that finger's views.
#include "tg/sdk/templates/multi_template_calls.hpp"

#include "tg/sdk/frame/sdk_state.hpp"
#include "tg/sdk/templates/template_buffers.hpp"
#include "tg/sdk/templates/template_state.hpp"
#include "tg/templates/context_bridge.hpp"

namespace tg::sdk {
namespace {

using templates::TemplateSet;

// What a load leaves: a set that parsed is present, one that did not has no
// views and is not. A refused argument changes nothing.
int FinishLoad(SdkState& s, int rc) {
  if (rc == QORVI_INVALID_PARAMETER) return rc;
  s.multiTemplatePresent = rc == QORVI_OK ? 1 : 0;
  return rc;
}

int PrepareSave(const SdkState& s, const void* out) {
  if (!s.initialised) return QORVI_NOT_INITIALISED;
  if (!out) return QORVI_INVALID_PARAMETER;
  return s.multiTemplatePresent ? QORVI_OK : QORVI_NO_TEMPLATE;
}

}  // namespace

int MultiTemplate_Add(int finger) {
  SdkState& s = Sdk_State();
  if (!s.initialised) return QORVI_NOT_INITIALISED;
  if (!Template_Present(s)) return QORVI_NO_TEMPLATE;
  TemplateSet& set = s.multiTemplate;
  const int view = set.viewCount;
  // kBadArgument (QORVI_NO_MEMORY) when the set already holds its 30 views
  // (nothing is added) or for a bad minutia, kOutOfRange
  // (QORVI_MINUTIA_OUTSIDE) for a minutia outside the record: the template
  // module's codes are the statuses.
  static_assert(templates::status::kBadArgument == QORVI_NO_MEMORY);
  static_assert(templates::status::kOutOfRange == QORVI_MINUTIA_OUTSIDE);
  const int rc = templates::TemplateSet_PutContext(set, view, s.current);
  if (rc != templates::status::kOk) return rc;
  set.views[view].fingerPosition = Finger_Position(finger);
  s.multiTemplatePresent = 1;
  return QORVI_OK;
}

int MultiTemplate_DeleteAll() {
  SdkState& s = Sdk_State();
  if (!s.initialised) return QORVI_NOT_INITIALISED;
  templates::TemplateSet_Reset(s.multiTemplate);
  s.multiTemplatePresent = 0;
  return QORVI_OK;
}

int MultiTemplate_DeleteView(int finger, int n) {
  SdkState& s = Sdk_State();
  if (!s.initialised) return QORVI_NOT_INITIALISED;
  const int view = Views_FindNth(s.multiTemplate, finger, n);
  if (view < 0) return QORVI_NO_TEMPLATE;
  templates::TemplateSet_DeleteView(s.multiTemplate, view);
  if (s.multiTemplate.viewCount == 0) s.multiTemplatePresent = 0;
  return QORVI_OK;
}

int MultiTemplate_Extract(int finger, int n) {
  SdkState& s = Sdk_State();
  if (!s.initialised) return QORVI_NOT_INITIALISED;
  const int view = Views_FindNth(s.multiTemplate, finger, n);
  if (view < 0) return QORVI_NO_TEMPLATE;
  return Template_MakeCurrent(s, s.multiTemplate, view);
}

int MultiTemplate_GetInfo(int* perFinger, int* unassigned) {
  const SdkState& s = Sdk_State();
  if (!s.initialised) return QORVI_NOT_INITIALISED;
  if (!perFinger || !unassigned) return QORVI_INVALID_PARAMETER;
  for (int f = 0; f < kFingers; ++f) perFinger[f] = 0;
  *unassigned = 0;
  for (int v = 0; v < s.multiTemplate.viewCount; ++v) {
    const int position = s.multiTemplate.views[v].fingerPosition;
    if (position == 0) ++*unassigned;
    if (position >= 1 && position <= kFingers) ++perFinger[position - 1];
  }
  return QORVI_OK;
}

int MultiTemplate_GetInfoEx(int finger, int* count, int* qualities, int* minutiaCounts) {
  const SdkState& s = Sdk_State();
  if (!s.initialised) return QORVI_NOT_INITIALISED;
  if (!count || !qualities || !minutiaCounts) return QORVI_INVALID_PARAMETER;
  const uint8_t position = Finger_Position(finger);
  int found = 0;
  for (int v = 0; v < s.multiTemplate.viewCount; ++v) {
    const templates::ViewSlot& view = s.multiTemplate.views[v];
    if (view.fingerPosition != position) continue;
    qualities[found] = view.fingerQuality;
    minutiaCounts[found] = view.minutiaeCount;
    ++found;
  }
  *count = found;
  return QORVI_OK;
}

int MultiTemplate_Save(QorviBuffer* out, int format, int withExtData) {
  SdkState& s = Sdk_State();
  if (const int rc = PrepareSave(s, out); rc != QORVI_OK) return rc;
  return TemplateBuffer_Save(*out, TemplateFormat_Codec(format), s.multiTemplate, withExtData != 0, &s.cipher);
}

int MultiTemplate_SaveArray(uint8_t* data, int* len, int format, int withExtData) {
  SdkState& s = Sdk_State();
  if (const int rc = PrepareSave(s, len); rc != QORVI_OK) return rc;
  return TemplateArray_Save(data, *len, TemplateFormat_Codec(format), s.multiTemplate, withExtData != 0);
}

int MultiTemplate_Load(QorviBuffer* rec, int format) {
  SdkState& s = Sdk_State();
  if (!s.initialised) return QORVI_NOT_INITIALISED;
  return FinishLoad(s, TemplateBuffer_Load(rec, TemplateFormat_Codec(format), s.multiTemplate, &s.cipher));
}

int MultiTemplate_LoadArray(const uint8_t* data, int len, int format) {
  SdkState& s = Sdk_State();
  if (!s.initialised) return QORVI_NOT_INITIALISED;
  return FinishLoad(s, TemplateArray_Load(data, len, TemplateFormat_Codec(format), s.multiTemplate));
}

}  // namespace tg::sdk
