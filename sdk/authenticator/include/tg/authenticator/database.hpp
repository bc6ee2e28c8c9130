// The authenticator's user database in memory: per (user id, application
// id) a table entry, and per storage slot the user's full and pruned
// templates, the compact template made from the pruned one, and the secret
// the application keeps with the user; the application names; the order of
// the table and the thresholds.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "tg/authenticator/secret_bytes.hpp"
#include "tg/matcher/compact_template.hpp"

namespace tg::authenticator {

inline constexpr size_t kEntryBytes = 24;
// A slot's pruned template, full template and secret together.
inline constexpr size_t kMaxChunkBytes = 4000;
// Names are shorter than this (the file keeps no longer ones).
inline constexpr size_t kNameLimit = 200;

// Table orders.
inline constexpr int kSortNone = 0;
inline constexpr int kSortByRidgeKey = 1;
inline constexpr int kSortByQualityKey = 2;

inline constexpr int kDefaultThreshold = 44;
inline constexpr uint8_t kLearningStart = 30;
inline constexpr uint8_t kLearningStep = 10;

struct UserEntry {
  int32_t userId = 0;
  int32_t appId = 0;
  uint8_t grabValue = 0;   // the enrolment grab's quality rounded up to a multiple of 10
  uint8_t qualityKey = 0;  // the full template's quality x 255 / 100
  uint8_t ridgeKey = 0;    // the context's mean ridge measure when it was made
  uint32_t slot = 0;
  uint16_t fullLength = 0;
  uint16_t prunedLength = 0;
  uint16_t secretLength = 0;
  uint8_t learning = 0;  // learning counter, kLearningStart at enrolment
};

// The 24-byte little-endian form of an entry, as the file holds it.
void Entry_Encode(const UserEntry& e, uint8_t* out);
UserEntry Entry_Decode(const uint8_t* in);

struct UserSlot {
  std::vector<uint8_t> full;    // record with extended data (enciphered under a session key)
  std::vector<uint8_t> pruned;  // at most 20 minutiae, without extended data
  SecretBytes secret;
  matcher::CompactMatchTemplate compact{};
};

struct AppName {
  int32_t appId = 0;
  std::string name;
};

// How the acceptance threshold is chosen (Qorvi_Authenticator_SetHigherThreshold).
enum class ThresholdMode { kDefault, kLower, kHigher };

struct Database {
  std::vector<UserEntry> entries;  // in table order
  std::vector<UserSlot> slots;     // by slot number, dense
  std::vector<AppName> names;      // newest first
  size_t capacity = 0;
  int sortMode = kSortNone;
  uint8_t lowerThreshold = 0;  // derived thresholds, 0 = not derived
  uint8_t higherThreshold = 0;
  bool dirty = false;

  // The entry of the pair, or -1.
  int Find(int32_t userId, int32_t appId) const;
  // The application's name, or null.
  const std::string* NameOf(int32_t appId) const;
  // The chunk of the entry's slot: pruned + full template + secret bytes.
  size_t ChunkBytes(const UserEntry& e) const { return size_t(e.prunedLength) + e.fullLength + e.secretLength; }
  // Removes entry i and its slot; later slots move down and the table's
  // references follow them. The secret is wiped.
  void RemoveEntry(size_t i);
  // Grows the capacity for one more user: by 10 below 100 users, by 100
  // below 1000, by 1000 above (10 at first).
  void MakeRoom();
};

// The acceptance threshold that a mode gives with the derived thresholds.
int Threshold_Acceptance(ThresholdMode mode, uint8_t lower, uint8_t higher);

}  // namespace tg::authenticator
