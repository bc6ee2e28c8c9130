#include "tg/acquisition/driver_table.hpp"

#include "qorviscan.h"

namespace tg::acquisition {
namespace {

constexpr DriverEntryName kNames[] = {
#define TG_DRIVER_NAME(name, group) {"VANTY_" #name, EntryGroup::group},
    TG_VANTY_ENTRIES(TG_DRIVER_NAME)
#undef TG_DRIVER_NAME
};
static_assert(sizeof(kNames) / sizeof(kNames[0]) == kDriverEntryCount);

constexpr int kRolledEntries = 3;

// The status a missing name of group gives (0: it may be missing).
int MissingStatus(EntryGroup group) {
  switch (group) {
    case EntryGroup::Core:
      return QORVISCAN_DRIVER_INCOMPLETE;
    case EntryGroup::DeviceList:
      return QORVISCAN_CHANNEL_FAILED;
    case EntryGroup::Rolled:
    case EntryGroup::Optional:
      return QORVISCAN_OK;
  }
  return QORVISCAN_OK;
}

}  // namespace

const DriverEntryName* DriverTable_Names() { return kNames; }

int DriverTable_Resolve(DriverLibrary& library, DriverTable& table) {
  DriverTable resolved;
  int rolledFound = 0;
  // Function addresses travel through void* as dlsym hands them out.
#define TG_DRIVER_RESOLVE(name, group)                                                                         \
  {                                                                                                            \
    void* address = library.Symbol("VANTY_" #name);                                                            \
    if (!address && MissingStatus(EntryGroup::group) != QORVISCAN_OK) return MissingStatus(EntryGroup::group); \
    if (address && EntryGroup::group == EntryGroup::Rolled) ++rolledFound;                                     \
    resolved.name = reinterpret_cast<decltype(resolved.name)>(address);                                        \
  }
  TG_VANTY_ENTRIES(TG_DRIVER_RESOLVE)
#undef TG_DRIVER_RESOLVE
  // Every name after the rolled trio is optional, so the trio's check at the
  // end gives the same status as a check right after it.
  if (rolledFound != 0 && rolledFound != kRolledEntries) return QORVISCAN_DRIVER_INCOMPLETE;
  table = resolved;
  return QORVISCAN_OK;
}

}  // namespace tg::acquisition
