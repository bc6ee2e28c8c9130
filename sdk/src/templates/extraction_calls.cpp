// A single template from the current image, and the two read-outs of the
// last extraction: its minutiae count and its block map.
#include "tg/sdk/templates/extraction_calls.hpp"

#include "tg/extraction/block_map_export.hpp"
#include "tg/sdk/frame/engine_steps.hpp"
#include "tg/sdk/frame/sdk_state.hpp"

namespace tg::sdk {

// These three work without the session check of the other calls; without a
// session their contexts are not there, so they answer "no image" then.
int SingleTemplate_CreateFromImage() {
  SdkState& s = Sdk_State();
  analysis::FingerWorkContext& c = s.current;
  if (!s.initialised || !c.imageValid) return QORVI_NO_IMAGE;
  const int rc = Engine_ExtractCurrent(s);
  if (rc == kExtractConversionFailed || rc == kExtractFailed) {
    c.fromTemplate = 0;
    return QORVI_PROCESSING_FAILED;
  }
  c.imageValid = 0;
  c.fromAcquisition = 0;
  c.fromTemplate = c.minutiaeValid ? 1 : 0;
  return rc == kExtractTooFew ? QORVI_TOO_FEW_MINUTIAE : QORVI_OK;
}

int Extraction_GetMinutiaeNumber(int* count) {
  const SdkState& s = Sdk_State();
  if (!count) return QORVI_INVALID_PARAMETER;
  if (!s.initialised || !s.current.minutiaeValid) return QORVI_NO_IMAGE;
  *count = s.current.minutiaeCount;
  return QORVI_OK;
}

int Extraction_GetIdxInfo(uint8_t* out) {
  const SdkState& s = Sdk_State();
  if (!out) return QORVI_INVALID_PARAMETER;
  if (!s.initialised || !s.current.minutiaeValid) return QORVI_NO_IMAGE;
  // The caller's area holds the map by contract (at most kMaxBlockMapBytes).
  const size_t written = extraction::Ext_BlockMapExport(s.current, out, extraction::kMaxBlockMapBytes);
  return written > 0 ? QORVI_OK : QORVI_NO_IMAGE;
}

}  // namespace tg::sdk
