// The data-link exports of the legacy driver.
#include "interface/imaging_calls.hpp"
#include "interface/legacy_driver.hpp"
#include "session/process_session.hpp"
#include "vanty.h"

extern "C" VANTY_API int VANTY_SetDLTestCase(int testCase) {
  tg::legacy::Session_Process().protocol().SetTestCase(testCase);
  return VANTY_OK;
}

namespace {

// The channel open of the process's driver runs the image calls' steps (the
// image calls are reached at each use: the driver is made before them).
const bool kHooksAttached = [] {
  tg::legacy::LegacyDriver_OnInstance([](tg::legacy::LegacyDriver& driver) {
    driver.setImageSettingHooks(tg::legacy::ImagingCalls_Hooks(
        []() -> tg::legacy::ImagingCalls& { return tg::legacy::ImagingCalls_Process(); }));
  });
  return true;
}();

}  // namespace
