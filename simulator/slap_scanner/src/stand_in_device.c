/* libFpDrv_4F.so of the simulated build: device, lamps, attributes, user
 * memory and whole images. */
#include "sim_slap_calls.h"

#define SIM_SLAP_FORWARD(name, parameters, arguments) \
  __attribute__((visibility("default"))) int name parameters { return SimSlapDevice_##name arguments; }
SIM_DEVICE_CALLS(SIM_SLAP_FORWARD)

__attribute__((constructor)) static void Loaded(void) { SimSlapDevice_Loaded(1); }
__attribute__((destructor)) static void Unloaded(void) { SimSlapDevice_Loaded(-1); }
