// The data-link exports of the legacy driver.
#include "exports/deliverable.hpp"
#include "vanty.h"

extern "C" VANTY_API int VANTY_SetDLTestCase(int testCase) {
  tg::legacy::Driver().session->Protocol().SetTestCase(testCase);
  return VANTY_OK;
}
