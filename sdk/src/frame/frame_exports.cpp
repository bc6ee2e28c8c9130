// The exported session, language, version and rotation calls.
#include "qorvi.h"
#include "tg/analysis/resample.hpp"
#include "tg/sdk/frame/acquisition_port.hpp"
#include "tg/sdk/frame/boundary.hpp"
#include "tg/sdk/frame/language.hpp"
#include "tg/sdk/frame/sdk_state.hpp"
#include "tg/sdk/frame/session.hpp"
#include "tg/sdk/frame/version_texts.hpp"

using namespace tg::sdk;

QORVI_API QorviStatus Qorvi_Init(void) {
  return Boundary_Status([] { return Session_Init(); });
}

QORVI_API QorviStatus Qorvi_End(void) {
  return Boundary_Status([] { return Session_End(); });
}

QORVI_API QorviStatus Qorvi_GetLanguage(int* language) {
  return Boundary_Status([&] {
    if (!language) return int(QORVI_INVALID_PARAMETER);
    *language = Language_Get();
    return int(QORVI_OK);
  });
}

QORVI_API QorviStatus Qorvi_SetLanguage(int language) {
  Language_Set(language);
  return QORVI_OK;
}

// The version call answers codes of its own: memory that runs out is its 2.
QORVI_API QorviStatus Qorvi_Version(char* sdk, char* scanner, char* dialogLib) {
  return tg::Boundary_Status(QORVI_VERSION_NO_MEMORY, QORVI_VERSION_UNREADABLE,
                             [&] { return VersionTexts_Fill(sdk, scanner, dialogLib); });
}

QORVI_API QorviStatus Qorvi_Dev_SetAcquisitionRotation(int rotation) {
  SdkState& s = Sdk_State();
  if (!s.initialised) return QORVI_NOT_INITIALISED;
  constexpr int kNormal = 0;
  if (rotation == kNormal || rotation == tg::analysis::kRotation180) {
    s.rotation = rotation == kNormal ? tg::analysis::kRotationNone : tg::analysis::kRotation180;
    return QORVI_OK;
  }
  s.rotation = tg::analysis::kRotationNone;
  return QORVI_INVALID_MODE;
}

QORVI_API QorviStatus CheckExitAutodetection(void) {
  return Boundary_Status([] { return AutoDetection_CheckExit(); });
}
