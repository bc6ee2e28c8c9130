// The data-link exports of the legacy driver.
#include "session/process_session.hpp"
#include "vanty.h"

extern "C" VANTY_API int VANTY_SetDLTestCase(int testCase) {
  tg::legacy::Session_Process().protocol().SetTestCase(testCase);
  return VANTY_OK;
}
