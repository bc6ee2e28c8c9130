#include "tg/analysis/enhance_prepare.hpp"

#include "tg/analysis/analyse.hpp"
#include "tg/analysis/enhance_ridges.hpp"
#include "tg/analysis/prefilter.hpp"

namespace tg::analysis {

int Ext_Prepare(EnhanceState& state, FingerWorkContext& context, FingerWorkContext& workCopy, AnalysisParams& params,
                int mode) {
  if (context.image == nullptr || workCopy.image == nullptr || !Enhance_SizeFits(context.width, context.height)) {
    return kPrepareAnalysisFailed;
  }
  Img_Prefilter(state, context, workCopy.image, mode);
  const MapSwitches all{true, true, true};
  if (Img_Analyse(context, params, mode, all, *state.analysis, &workCopy, &state) != kAnalyseOk) {
    return kPrepareAnalysisFailed;
  }
  Img_EnhancePasses(state, context, workCopy.image, params, mode);
  return kPrepareOk;
}

}  // namespace tg::analysis
