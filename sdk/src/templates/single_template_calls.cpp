// Saving and loading the single template: the current context's minutiae go
// out through the single template set as a one-view record or a compact
// card template; a record read back fills that set and its view 0 becomes
// the current single template.
#include "tg/sdk/templates/single_template_calls.hpp"

#include "tg/sdk/frame/sdk_state.hpp"
#include "tg/sdk/templates/template_buffers.hpp"
#include "tg/sdk/templates/template_state.hpp"
#include "tg/templates/bdt_compact_card_codec.hpp"

namespace tg::sdk {
namespace {

// What every save checks: a session, an output, a single template; then the
// single template set is rebuilt from the current context.
int PrepareSave(SdkState& s, const void* out) {
  if (!s.initialised) return QORVI_NOT_INITIALISED;
  if (!out) return QORVI_INVALID_PARAMETER;
  if (!Template_Present(s)) return QORVI_NO_TEMPLATE;
  return SingleTemplate_Stage(s);
}

// View 0 of the single template set just read becomes the current single
// template. A record without views changes nothing; a view that cannot be
// unpacked leaves no template, since the context is partly overwritten.
int UnpackRead(SdkState& s, int readStatus) {
  if (readStatus != QORVI_OK) return readStatus;
  if (s.singleTemplate.viewCount == 0) return QORVI_TEMPLATE_INVALID;
  if (Template_MakeCurrent(s, s.singleTemplate, 0) == QORVI_OK) return QORVI_OK;
  s.current.fromTemplate = 0;
  s.current.minutiaeValid = 0;
  return QORVI_TEMPLATE_INVALID;
}

}  // namespace

int SingleTemplate_Save(QorviBuffer* out, int format, int withExtData) {
  SdkState& s = Sdk_State();
  if (const int rc = PrepareSave(s, out); rc != QORVI_OK) return rc;
  return TemplateBuffer_Save(*out, TemplateFormat_Codec(format), s.singleTemplate, withExtData != 0, &s.cipher);
}

int SingleTemplate_SaveBdt(QorviBuffer* out, int* headerLen) {
  SdkState& s = Sdk_State();
  if (const int rc = PrepareSave(s, headerLen ? out : nullptr); rc != QORVI_OK) return rc;
  constexpr bool kWithExtData = false;
  const int rc = TemplateBuffer_Save(*out, templates::BdtCompactCardCodec(), s.singleTemplate, kWithExtData, &s.cipher);
  if (rc == QORVI_OK) *headerLen = int(templates::BdtCompactTemplate_HeaderLength(s.singleTemplate));
  return rc;
}

int SingleTemplate_SaveArray(uint8_t* data, int* len, int format, int withExtData) {
  SdkState& s = Sdk_State();
  if (const int rc = PrepareSave(s, len); rc != QORVI_OK) return rc;
  return TemplateArray_Save(data, *len, TemplateFormat_Codec(format), s.singleTemplate, withExtData != 0);
}

int SingleTemplate_Load(QorviBuffer* rec, int format) {
  SdkState& s = Sdk_State();
  if (!s.initialised) return QORVI_NOT_INITIALISED;
  return UnpackRead(s, TemplateBuffer_Load(rec, TemplateFormat_Codec(format), s.singleTemplate, &s.cipher));
}

int SingleTemplate_LoadBdt(QorviBuffer* rec) {
  SdkState& s = Sdk_State();
  if (!s.initialised) return QORVI_NOT_INITIALISED;
  return UnpackRead(s, TemplateBuffer_Load(rec, templates::BdtCompactCardCodec(), s.singleTemplate, &s.cipher));
}

int SingleTemplate_LoadArray(const uint8_t* data, int len, int format) {
  SdkState& s = Sdk_State();
  if (!s.initialised) return QORVI_NOT_INITIALISED;
  return UnpackRead(s, TemplateArray_Load(data, len, TemplateFormat_Codec(format), s.singleTemplate));
}

}  // namespace tg::sdk
