// The network against outputs worked out apart from this code (in double
// precision, from the same published tables): a fault in the order of the
// features, the layout of the weights or the activation shows as a wrong
// output.
#include <gtest/gtest.h>

#include "tg/nfiq1/nfiq1.hpp"

namespace tg::nfiq1 {
namespace {

Features Make(float foreground, float minutiae, std::array<float, kReliabilityLevels> reliable,
              std::array<float, kQualityZones> zones) {
  Features f;
  f.foregroundBlocks = foreground;
  f.minutiae = minutiae;
  f.reliable = reliable;
  f.zoneShare = zones;
  return f;
}

TEST(Nfiq1Network, OutputsAndClasses) {
  struct Case {
    const char* name;
    Features features;
    std::array<float, kClassCount> outputs;
    int nfiqClass;
  } cases[] = {
      {"the normalisation means",
       Make(2881.918457f, 119.406013f, {42.890446f, 42.011002f, 33.318542f, 18.573952f, 5.602001f},
            {0.122406f, 0.206616f, 0.223217f, 0.447761f}),
       {0.2180f, 0.3753f, 0.3231f, 0.0352f, 0.0100f},
       2},
      {"a clean synthetic print",
       Make(2928, 66, {66, 63, 57, 51, 1}, {0, 0, 0, 1}),
       {0.8509f, 0.0013f, 0.0515f, 0.0103f, 0.0029f},
       1},
      {"a large poor print",
       Make(20437, 352, {3, 1, 0, 0, 0}, {0.26f, 0.40f, 0.02f, 0.33f}),
       {0.2188f, 0.5114f, 0.5339f, 0.3830f, 0.3158f},
       3},
      {"nothing at all", Make(0, 0, {0, 0, 0, 0, 0}, {0, 0, 0, 0}), {0.0004f, 0.4931f, 0.4889f, 0.2099f, 0.1611f}, 2},
  };
  for (const Case& c : cases) {
    const Classification got = Nfiq1_Classify(c.features);
    for (int o = 0; o < kClassCount; ++o) EXPECT_NEAR(got.outputs[o], c.outputs[o], 2e-4) << c.name << ", output " << o;
    EXPECT_EQ(got.nfiqClass, c.nfiqClass) << c.name;
  }
}

TEST(Nfiq1Network, VectorOrder) {
  const Features f = Make(1, 2, {3, 4, 5, 6, 7}, {8, 9, 10, 11});
  const std::array<float, kFeatureCount> expected = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11};
  EXPECT_EQ(Nfiq1_Vector(f), expected);
}

}  // namespace
}  // namespace tg::nfiq1
