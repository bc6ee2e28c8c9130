// The exported template, matching and extraction read-out calls.
#include "qorvi.h"
#include "tg/sdk/frame/boundary.hpp"
#include "tg/sdk/frame/sdk_state.hpp"
#include "tg/sdk/templates/extraction_calls.hpp"
#include "tg/sdk/templates/matching_calls.hpp"
#include "tg/sdk/templates/multi_template_calls.hpp"
#include "tg/sdk/templates/single_template_calls.hpp"
#include "tg/sdk/templates/single_template_edits.hpp"

using namespace tg::sdk;

// ---- single template ----

QORVI_API QorviStatus Qorvi_SM_CreateFromFing(void) {
  return Boundary_Status([] { return SingleTemplate_CreateFromImage(); });
}

QORVI_API QorviStatus Qorvi_SM_SetCreationMode(int mode) {
  return Boundary_Status([&] { return SingleTemplate_SetCreationMode(mode); });
}

QORVI_API QorviStatus Qorvi_SM_GetNumMinutiae(int* count) {
  return Boundary_Status([&] { return SingleTemplate_GetNumMinutiae(count); });
}

QORVI_API QorviStatus Qorvi_SM_GetQuality(float* quality) {
  return Boundary_Status([&] { return SingleTemplate_GetQuality(quality); });
}

QORVI_API QorviStatus Qorvi_SM_GetMinutia(int index, int* x, int* y, int* angle, int* quality) {
  return Boundary_Status([&] { return SingleTemplate_GetMinutia(index, x, y, angle, quality); });
}

QORVI_API QorviStatus Qorvi_SM_DeleteMinutia(int index) {
  return Boundary_Status([&] { return SingleTemplate_DeleteMinutia(index); });
}

QORVI_API QorviStatus Qorvi_SM_PruneMinutiae(int max) {
  return Boundary_Status([&] { return SingleTemplate_Prune(max); });
}

QORVI_API QorviStatus Qorvi_SM_GetMaxSize(TemplateFormat format, int* size) {
  return Boundary_Status([&] { return SingleTemplate_GetMaxSize(format, size); });
}

QORVI_API QorviStatus Qorvi_SM_SaveToMemory(QorviBuffer* out, TemplateFormat format, int withExtData) {
  return Boundary_Status([&] { return SingleTemplate_Save(out, format, withExtData); });
}

QORVI_API QorviStatus Qorvi_SM_LoadFromMemory(QorviBuffer* rec, TemplateFormat format) {
  return Boundary_Status([&] { return SingleTemplate_Load(rec, format); });
}

QORVI_API QorviStatus Qorvi_SM_SaveToMemory_BDT_CC(QorviBuffer* out, int* headerLen) {
  return Boundary_Status([&] { return SingleTemplate_SaveBdt(out, headerLen); });
}

QORVI_API QorviStatus Qorvi_SM_LoadFromMemory_BDT_CC(QorviBuffer* rec) {
  return Boundary_Status([&] { return SingleTemplate_LoadBdt(rec); });
}

QORVI_API QorviStatus Qorvih_SM_SaveToMemory(uint8_t* data, int* len, TemplateFormat format, int withExtData) {
  return Boundary_Status([&] { return SingleTemplate_SaveArray(data, len, format, withExtData); });
}

QORVI_API QorviStatus Qorvih_SM_LoadFromMemory(const uint8_t* data, int len, TemplateFormat format) {
  return Boundary_Status([&] { return SingleTemplate_LoadArray(data, len, format); });
}

// ---- multi-template ----

QORVI_API QorviStatus Qorvi_MM_Add_SM(int finger) {
  return Boundary_Status([&] { return MultiTemplate_Add(finger); });
}

QORVI_API QorviStatus Qorvi_MM_DeleteAll(void) {
  return Boundary_Status([] { return MultiTemplate_DeleteAll(); });
}

QORVI_API QorviStatus Qorvi_MM_DeleteSingleModel(int finger, int n) {
  return Boundary_Status([&] { return MultiTemplate_DeleteView(finger, n); });
}

QORVI_API QorviStatus Qorvi_MM_Extract_SM(int finger, int n) {
  return Boundary_Status([&] { return MultiTemplate_Extract(finger, n); });
}

QORVI_API QorviStatus Qorvi_MM_GetInfo(int* perFinger, int* unassigned) {
  return Boundary_Status([&] { return MultiTemplate_GetInfo(perFinger, unassigned); });
}

QORVI_API QorviStatus Qorvih_MM_GetInfoEx(int finger, int* count, int* qualities, int* minutiaCounts) {
  return Boundary_Status([&] { return MultiTemplate_GetInfoEx(finger, count, qualities, minutiaCounts); });
}

QORVI_API QorviStatus Qorvi_MM_SaveToMemory(QorviBuffer* out, TemplateFormat format, int withExtData) {
  return Boundary_Status([&] { return MultiTemplate_Save(out, format, withExtData); });
}

QORVI_API QorviStatus Qorvi_MM_LoadFromMemory(QorviBuffer* rec, TemplateFormat format) {
  return Boundary_Status([&] { return MultiTemplate_Load(rec, format); });
}

QORVI_API QorviStatus Qorvih_MM_SaveToMemory(uint8_t* data, int* len, TemplateFormat format, int withExtData) {
  return Boundary_Status([&] { return MultiTemplate_SaveArray(data, len, format, withExtData); });
}

QORVI_API QorviStatus Qorvih_MM_LoadFromMemory(const uint8_t* data, int len, TemplateFormat format) {
  return Boundary_Status([&] { return MultiTemplate_LoadArray(data, len, format); });
}

// ---- comparisons and the session key ----

QORVI_API QorviStatus Qorvi_Eng_Matching(float threshold, float* score) {
  return Boundary_Status([&] { return Matching_Match(threshold, score); });
}

QORVI_API QorviStatus Qorvi_Eng_MatchAndMerge(float threshold, int stepPercent, float* score) {
  return Boundary_Status([&] { return Matching_MatchAndMerge(threshold, stepPercent, score); });
}

QORVI_API QorviStatus Qorvi_Eng_GetMatchingPairs(int* count, int* refIndex, int* probeIndex) {
  return Boundary_Status([&] { return Matching_GetPairs(count, refIndex, probeIndex); });
}

QORVI_API QorviStatus Qorvi_Eng_SetSessionKey(int enable, const uint8_t* key) {
  SdkState& s = Sdk_State();
  if (!s.initialised) return QORVI_NOT_INITIALISED;
  if (enable && !key) return QORVI_INVALID_PARAMETER;
  tg::templates::TemplateCipher_SetSessionKey(s.cipher, enable, key);
  return QORVI_OK;
}

// ---- extraction read-outs ----

QORVI_API QorviStatus Qorvi_H_GetMinutiaeNumber(int* count) {
  return Boundary_Status([&] { return Extraction_GetMinutiaeNumber(count); });
}

QORVI_API QorviStatus Qorvi_H_GetIdxInfo(uint8_t* out) {
  return Boundary_Status([&] { return Extraction_GetIdxInfo(out); });
}
