#include "tg/sdk/frame/session.hpp"

#include <cstring>
#include <string>

#include "qorvi.h"
#include "tg/analysis/resample.hpp"
#include "tg/authenticator/aes_block.hpp"
#include "tg/sdk/frame/acquisition_port.hpp"
#include "tg/sdk/frame/engine_steps.hpp"
#include "tg/sdk/frame/sdk_state.hpp"
#include "tg/sdk/frame/version_texts.hpp"

namespace tg::sdk {
namespace {

using analysis::FingerWorkContext;

bool IsAllocated(const FingerWorkContext& c) { return c.orientationMap != nullptr; }

void FreeContexts(SdkState& s) {
  for (FingerWorkContext* c : {&s.current, &s.reference, &s.scratch}) {
    if (IsAllocated(*c)) analysis::WorkContext_Free(*c, Sdk_Heap());
  }
}

// Current, then reference (each with its own image area), then scratch
// (none). A failure frees what this call allocated.
bool AllocateContexts(SdkState& s) {
  const analysis::Heap& heap = Sdk_Heap();
  if (!analysis::WorkContext_Allocate(s.current, Sdk_CurrentImageArea(), heap)) return false;
  if (analysis::WorkContext_Allocate(s.reference, Sdk_ReferenceImageArea(), heap)) {
    if (analysis::WorkContext_Allocate(s.scratch, nullptr, heap)) return true;
    analysis::WorkContext_Free(s.reference, heap);
  }
  analysis::WorkContext_Free(s.current, heap);
  return false;
}

void ResetTemplates(SdkState& s) {
  templates::TemplateSet_Reset(s.singleTemplate);
  templates::TemplateSet_Reset(s.multiTemplate);
  s.multiTemplatePresent = 0;
}

// The blank current image, marked as set and not grabbed, with an empty
// finger region (first block row 1, last 0, row 0 without extents). The
// context forgets whatever an earlier session left in it: no minutiae, no
// template.
void MakeBlankImage(SdkState& s) {
  FingerWorkContext& c = s.current;
  analysis::WorkContext_Reset(c);
  std::memset(c.image, kBlankGrey, size_t(kBlankWidth) * kBlankHeight);
  c.width = kBlankWidth;
  c.height = kBlankHeight;
  c.resolution = 0;  // not a fingerprint: no resolution
  c.imageValid = 1;
  c.fromAcquisition = 0;
  c.firstRow = 1;
  c.lastRow = 0;
  c.rowExtents[0] = c.rowExtents[1] = 0;
}

}  // namespace

int Session_Init() {
  SdkState& s = Sdk_State();
  s.initialised = 0;
  // libcrypto, for the authenticator's cipher: made ready here, where a
  // failure is answered, rather than inside the first file call.
  if (!authenticator::Aes_PrepareLibrary()) return QORVI_NO_MEMORY;
  FreeContexts(s);
  if (!AllocateContexts(s)) return QORVI_NO_MEMORY;
  ResetTemplates(s);
  analysis::Params_LoadDefaults(s.params);
  Engine_BuildTables();
  // The cipher constant from the settings (a malformed value leaves the
  // built-in one) and a zero session key.
  templates::TemplateCipher_Init(s.cipher);
  s.creationMode = kCreationModeDefault;
  s.rotation = analysis::kRotationNone;
  VersionTexts_Fill(s.versionText, nullptr, nullptr);
  MakeBlankImage(s);
  Engine_PrimeFilterBank(s);
  s.initialised = 1;
  return QORVI_OK;
}

int Session_End() {
  SdkState& s = Sdk_State();
  if (!s.initialised) return QORVI_NOT_INITIALISED;
  AutoDetection_CheckExit();
  Acquisition_Port().unloadScanDll();
  FreeContexts(s);
  ResetTemplates(s);
  authenticator::Aes_ReleaseLibrary();
  s.initialised = 0;
  return QORVI_OK;
}

}  // namespace tg::sdk
