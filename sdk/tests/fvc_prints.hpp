// The FVC prints of the shared test data (fvc-nfiq1/: four sets of 10
// fingers x 8 impressions, 500 ppi, 8-bit grey PNG named
// "<101 + finger>_<impression>.png") and the templates the SDK makes of
// them. No test framework needed.
#pragma once

#include <string>

#include "template_test_support.hpp"

namespace tg::sdk::test {

inline constexpr int kFvcSets = 4;
inline constexpr int kFvcFingers = 10;
inline constexpr int kFvcImpressions = 8;

struct FvcPrint {
  int set = 0;         // 0-3
  int finger = 0;      // 0-9
  int impression = 1;  // 1-8
};

// "fvc2002-DB1_B/101_1" and the like.
std::string FvcName(const FvcPrint& print);

// True when the test data holds the prints.
bool FvcAvailable();

// The print as a grey image; false when it cannot be read.
bool FvcRead(const FvcPrint& print, GreyImage& image);

// The NFIQ 1 class NIST's own NFIQ 1 gives the print (classes.csv of the
// test data), 0 when the list does not hold it.
int FvcNistClass(const FvcPrint& print);

// The single template the SDK makes of the print (Qorvi_SM_CreateFromFing,
// also when it finds few minutiae) as a clear record with its extended
// data; empty when the print cannot be read or no template is made. Needs a
// session; changes the current image and single template.
Bytes FvcTemplate(const FvcPrint& print);

}  // namespace tg::sdk::test
