// The library's own deliverable: the driver over the system's parts.
#include "exports/deliverable.hpp"

namespace tg::legacy {

LegacyDeliverable& Driver() {
  static LegacyDeliverable* deliverable = Deliverable_Assemble(Deliverable_SystemParts());
  return *deliverable;
}

}  // namespace tg::legacy
