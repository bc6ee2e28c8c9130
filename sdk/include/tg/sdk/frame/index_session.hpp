// The identification index's share of the SDK state: its entries, its
// record store and the record on its way between the two.
#pragma once

#include <memory>

#include "qorvi.h"
#include "tg/index/identification_index.hpp"
#include "tg/index/index_store.hpp"
#include "tg/platform/clock.hpp"

namespace tg::sdk {

// The index's share of the SDK state.
struct IndexSession {
  std::unique_ptr<index::IdentificationIndex> entries;
  std::unique_ptr<index::Store> store;
  QorviBuffer record{};  // a user's record on its way to or from the store
  index::StoredRecord stored;
  bool storing = true;               // off while a load rebuilds the entries
  platform::Clock* clock = nullptr;  // null: the system clock
};

}  // namespace tg::sdk
