// The removal of false minutiae in the order of NIST's minutiae detector
// (after NIST's MINDTCT, NBIS release 5.0).
#include <algorithm>

#include "minutiae.hpp"

namespace tg::nfiq1 {

void Minutiae_RemoveFalse(BinaryImage& b, const BlockMaps& maps, MinutiaList& minutiae) {
  // By rows, then columns: the pair tests look forward in this order.
  const int width = b.width;
  std::stable_sort(minutiae.begin(), minutiae.end(),
                   [width](const Minutia& p, const Minutia& q) { return p.y * width + p.x < q.y * width + q.x; });
  Minutiae_RemoveIslandsAndLakes(b, minutiae);
  Minutiae_RemoveHoles(b, minutiae);
  Minutiae_RemovePointingToInvalidBlocks(maps, minutiae);
  Minutiae_RemoveNearInvalidBlocks(maps, minutiae);
  Minutiae_RemoveOrAdjustSideMinutiae(b, maps, minutiae);
  Minutiae_RemoveHooks(b, minutiae);
  Minutiae_RemoveOverlaps(b, minutiae);
  Minutiae_RemoveMalformations(b, maps, minutiae);
  Minutiae_RemovePores(b, maps, minutiae);
}

}  // namespace tg::nfiq1
