// The data-link exports of the legacy driver.
#include "exports/export_call.hpp"
#include "vanty.h"

extern "C" VANTY_API int VANTY_SetDLTestCase(int testCase) {
  return tg::legacy::Export_Call([&](tg::legacy::LegacyDeliverable& d) {
    d.session->Protocol().SetTestCase(testCase);
    return int(VANTY_OK);
  });
}
