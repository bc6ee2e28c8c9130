// The enrolment library's NFIQ score as an application meets it: the
// library rates a caller's image through the image tools, here with the
// stand-in NFIQ 2 module loaded from a folder of its own. A rating the
// image tools cannot finish is the export's answer, and the slot keeps
// what it held.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "QORVI_AFIS.h"
#include "QorviImageTools.h"
#include "qorvi.h"
#include "tg/sim/finger_model.hpp"
#include "tg/sim/impression.hpp"
#include "tg/sim/nfiq_module_folder.hpp"
#include "tg/sim/print_render.hpp"

namespace {

// The rolled right middle finger.
constexpr int kPosition = 12;

tg::GreyImage Finger(uint32_t seed, int width, int height) {
  tg::sim::FingerParams fp;
  fp.seed = seed;
  tg::sim::ImpressionParams imp;
  imp.width = width;
  imp.height = height;
  return tg::sim::Print_Render(tg::sim::Finger_Create(fp), imp).image;
}

struct Slot {
  int status = -1, state = -1, quality = -1, nfiq = -1, width = 0, height = 0;
  std::vector<uint8_t> pixels;
};

Slot Read() {
  Slot s;
  QorviBuffer out{};
  Qorvi_Mem_NewBuffer(&out);
  s.status = Qorvi_AFIS_GetFingerprintImage(kPosition, &s.state, &s.quality, &out);
  Qorvi_AFIS_GetFingerprintQualityNIST(kPosition, &s.nfiq);
  if (const uint8_t* p = Qorvi_Mem_GetImage(&out, nullptr)) {
    s.width = out.width;
    s.height = out.height;
    s.pixels.assign(p, p + size_t(out.width) * size_t(out.height));
  }
  Qorvi_Mem_DeleteBuffer(&out);
  return s;
}

int Set(const tg::GreyImage& image, int quality) {
  QorviBuffer buffer{};
  Qorvi_Mem_NewBuffer(&buffer);
  Qorvi_Mem_CopyImageArrayToBuffer(image.pixels.data(), image.width, image.height, &buffer);
  const int status = Qorvi_AFIS_SetFingerprintImage(kPosition, &buffer, quality);
  Qorvi_Mem_DeleteBuffer(&buffer);
  return status;
}

TEST(EnrollmentLibraryNfiq, ARatingThatFailsIsAnsweredAndTheSlotKept) {
  ASSERT_EQ(Qorvi_Init(), QORVI_OK);
  Qorvi_AFIS_ResetImageBuffers();
  tg::sim::NfiqTempFolder temp;
  const std::string working = temp.Sub("working"), failing = temp.Sub("failing"), rescored = temp.Sub("rescored");
  ASSERT_TRUE(tg::sim::NfiqPlaceModule(working, TG_NFIQ_MODULE, TG_NFIQ_COMPANION, "score 42\n"));
  ASSERT_TRUE(tg::sim::NfiqPlaceModule(failing, TG_NFIQ_MODULE, TG_NFIQ_COMPANION, "nfiq 3\n"));
  ASSERT_TRUE(tg::sim::NfiqPlaceModule(rescored, TG_NFIQ_MODULE, TG_NFIQ_COMPANION, "score 57\n"));
  const tg::GreyImage first = Finger(31, 400, 500), second = Finger(32, 420, 480);

  ASSERT_EQ(Qorvi_ImageTool_NFIQ_SetFolder(working.c_str()), QORVI_IT_OK);
  ASSERT_EQ(Set(first, 60), QORVI_OK);
  const Slot before = Read();
  ASSERT_EQ(before.nfiq, 42);

  // The module fails its computation: the image tools answer 13.
  ASSERT_EQ(Qorvi_ImageTool_NFIQ_SetFolder(failing.c_str()), QORVI_IT_OK);
  struct Case {
    const char* what;
    int status;
  };
  const Case cases[] = {
      {"set, quality given", Set(second, 70)},
      {"set, quality measured", Set(second, 0)},
      {"update to a new size", Qorvi_AFIS_UpdateFingerprintImage(kPosition, 500, 400, -1)},
      {"update, quality given", Qorvi_AFIS_UpdateFingerprintImage(kPosition, 400, 500, 80)},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.status, QORVI_PROCESSING_FAILED) << c.what;
    const Slot now = Read();
    EXPECT_EQ(now.state, 1) << c.what;
    EXPECT_EQ(now.quality, 60) << c.what;
    EXPECT_EQ(now.nfiq, 42) << c.what;
    EXPECT_EQ(now.width, first.width) << c.what;
    EXPECT_EQ(now.height, first.height) << c.what;
    EXPECT_EQ(now.pixels, first.pixels) << c.what;
  }

  // Working again, the module's score is stored with the new image.
  ASSERT_EQ(Qorvi_ImageTool_NFIQ_SetFolder(rescored.c_str()), QORVI_IT_OK);
  ASSERT_EQ(Set(second, 70), QORVI_OK);
  const Slot after = Read();
  EXPECT_EQ(after.nfiq, 57);
  EXPECT_EQ(after.quality, 70);
  EXPECT_EQ(after.pixels, second.pixels);

  // Without the module the library's score is NFIQ 1's again.
  EXPECT_EQ(Qorvi_ImageTool_NFIQ_SetFolder(temp.Sub("none").c_str()), QORVI_IT_UNAVAILABLE);
  Qorvi_AFIS_ResetImageBuffers();
  Qorvi_End();
}

}  // namespace
