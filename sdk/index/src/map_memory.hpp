// Memory a map of user ids holds, for the figures of the index's memory.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <set>
#include <unordered_map>
#include <utility>

namespace tg::index {

// A node holds the pair and the next pointer (integer keys keep no hash),
// and the map one bucket pointer per bucket.
inline size_t MapMemoryBytes(const std::unordered_map<int32_t, uint32_t>& map) {
  return map.size() * (sizeof(std::pair<const int32_t, uint32_t>) + sizeof(void*)) + map.bucket_count() * sizeof(void*);
}

// A tree node holds the value, three pointers and its colour.
template <typename Tree>
size_t TreeMemoryBytes(const Tree& tree) {
  return tree.size() * (sizeof(typename Tree::value_type) + 4 * sizeof(void*));
}

}  // namespace tg::index
