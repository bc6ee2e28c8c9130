// The library's own slap tools, installed when its module's objects are first
// made, with the NFIQ score taken from the image tools.
#include <cstdint>
#include <new>

#include "QorviImageTools.h"
#include "qorvi.h"
#include "tg/enrollment/enrollment_slap_tools.hpp"
#include "tg/enrollment/module_tools.hpp"

namespace tg::enrollment {
namespace {

// The image tools' answer in the library's statuses: memory that ran out
// inside the rating is QORVI_NO_MEMORY, any other failure (the NFIQ 2
// module's computation, an image refused) QORVI_PROCESSING_FAILED.
int ImageToolsNfiq(const uint8_t* pixels, int width, int height, int* score) {
  int rated = 0;
  switch (Qorvi_ImageTool_NFIQ_Evaluate(const_cast<uint8_t*>(pixels), unsigned(width), unsigned(height), &rated)) {
    case QORVI_IT_OK:
      *score = rated;
      return QORVI_OK;
    case QORVI_IT_FAILED:
      return QORVI_NO_MEMORY;
    default:
      return QORVI_PROCESSING_FAILED;
  }
}

}  // namespace

// Throws std::bad_alloc when the tools cannot be made, so that the module's
// objects are made again at the next call rather than kept without them.
void Afis_InstallSlapTools() {
  if (!InstallEnrollmentSlapTools(ImageToolsNfiq)) throw std::bad_alloc();
}

}  // namespace tg::enrollment
