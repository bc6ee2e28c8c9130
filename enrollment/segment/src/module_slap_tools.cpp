// The library's own slap tools, installed when its module's objects are first
// made, with the NFIQ score taken from the image tools.
#include <cstdint>
#include <new>

#include "QorviImageTools.h"
#include "tg/enrollment/enrollment_slap_tools.hpp"
#include "tg/enrollment/module_tools.hpp"

namespace tg::enrollment {
namespace {

int ImageToolsNfiq(const uint8_t* pixels, int width, int height) {
  int score = 0;
  const int status =
      Qorvi_ImageTool_NFIQ_Evaluate(const_cast<uint8_t*>(pixels), unsigned(width), unsigned(height), &score);
  return status == QORVI_IT_OK ? score : 0;
}

}  // namespace

// Throws std::bad_alloc when the tools cannot be made, so that the module's
// objects are made again at the next call rather than kept without them.
void Afis_InstallSlapTools() {
  if (!InstallEnrollmentSlapTools(ImageToolsNfiq)) throw std::bad_alloc();
}

}  // namespace tg::enrollment
