/* libGAMC0410_4F.so of the simulated build: the rolled-image mosaic. Built
 * with SIM_WITHOUT_FINGER_QUALITY it lacks MOSAIC_FingerQuality, as an
 * incomplete library would. */
#include "sim_slap_calls.h"

#ifdef SIM_WITHOUT_FINGER_QUALITY
#undef SIM_MOSAIC_QUALITY
#define SIM_MOSAIC_QUALITY(X)
#endif

#define SIM_SLAP_FORWARD(name, parameters, arguments) \
  __attribute__((visibility("default"))) int name parameters { return SimSlapDevice_##name arguments; }
SIM_MOSAIC_CALLS(SIM_SLAP_FORWARD)

__attribute__((constructor)) static void Loaded(void) { SimSlapDevice_Loaded(1); }
__attribute__((destructor)) static void Unloaded(void) { SimSlapDevice_Loaded(-1); }
