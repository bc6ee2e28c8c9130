// The library's own slap tools, installed when the library is loaded, with
// the NFIQ score taken from the image tools.
#include <cstdint>
#include <new>

#include "QorviImageTools.h"
#include "tg/enrollment/enrollment_slap_tools.hpp"

namespace tg::enrollment {
namespace {

int ImageToolsNfiq(const uint8_t* pixels, int width, int height) {
  int score = 0;
  const int status =
      Qorvi_ImageTool_NFIQ_Evaluate(const_cast<uint8_t*>(pixels), unsigned(width), unsigned(height), &score);
  return status == QORVI_IT_OK ? score : 0;
}

bool Install() {
  try {
    return InstallEnrollmentSlapTools(ImageToolsNfiq);
  } catch (const std::bad_alloc&) {
    // The inert tools stay.
    return false;
  }
}

[[maybe_unused]] const bool kInstalled = Install();

}  // namespace
}  // namespace tg::enrollment
