// Compares a print's ground truth with what an independent detector and
// simple grey-level probes find in its image.
#pragma once

#include <string>

#include "tg/sim/print_render.hpp"

namespace tg::sim::check {

struct Agreement {
  int truth = 0;        // truth minutiae judged (clear of the edge and of cores and deltas)
  int found = 0;        // of those, with a detection of the same type near them
  int detected = 0;     // detections judged (clear of cores and deltas)
  int explained = 0;    // of those, with a truth minutia near them
  int probed = 0;       // truth minutiae probed along their direction
  int probesAgree = 0;  // whose grey levels fit their type and direction
  std::string misses;   // positions of the disagreements, for failure messages

  double Recall() const { return truth ? double(found) / truth : 0.0; }
  double Precision() const { return detected ? double(explained) / detected : 0.0; }
  double ProbeShare() const { return probed ? double(probesAgree) / probed : 0.0; }
};

// periodPx: ridge period in pixels. A detection counts within 0.7 periods of a
// truth minutia; minutiae within 1.6 mm of a core or delta are left out, as
// are truth minutiae within two periods of the edge.
Agreement Compare(const Print& print, double periodPx);

}  // namespace tg::sim::check
