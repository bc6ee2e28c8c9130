// The configuration record files of the legacy driver: one 128-byte file
// per scanner, the record enciphered with Twofish (6 rounds) under the
// driver's default key, in the suite's data folder (0700); each file is 0600
// and replaced whole through a temporary file.
//
// The store keeps a working image and the current name, and caches the
// images of the first 20 names it reads or writes (never evicted: later names
// are read from disk every time). The cache holds what is on disk: a failed
// write leaves it as it was.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "records/device_config.hpp"

namespace tg::legacy {

inline constexpr const char* kDefaultRecordName = "VANTY_BLOB";
inline constexpr int kRecordCacheEntries = 20;
inline constexpr size_t kRecordPathMax = 500;

// The file name of a scanner's record: "VANTY_BLOB" for code -1; for driver 3
// the configuration id as ten digits; for driver 5 the slot's linked device
// id (linkedId, or 900 + slot when it is negative) as three digits; for any
// other driver the port code as three digits; each followed by "_VANTY_BLOB".
std::string Config_Name(int code, int driver, uint32_t blobId, int linkedId);

class RecordStore {
 public:
  // The key used for every record; set again by the session's defaults.
  void SetKey(const CipherKey& key) { key_ = key; }

  void SetName(std::string name) { name_ = std::move(name); }
  const std::string& Name() const { return name_; }

  // The enciphered image of the current name into the working image, from
  // the cache or the file (then cached): 0 or 10001.
  int Load();

  // Deciphers the working image into config: 0, or 10002 with config unchanged.
  int Decode(DeviceConfig& config) const;

  // Builds and enciphers config's record into the working image.
  void Encode(const DeviceConfig& config);

  // Writes the working image under the current name unless the stored image
  // is the same: 0 or 10003.
  int Store();

  // Whether the record stored under name equals the one stored as
  // "VANTY_BLOB"; the current name is name afterwards. 0 or a load failure.
  int MatchesDefault(const std::string& name, bool* equal);

  const RecordImage& Working() const { return working_; }

  // Whether a file (readable or not) lies under name.
  static bool Exists(const std::string& name);

  // The file of a name in the data folder; empty when there is none or the
  // path is too long.
  static std::string PathOf(const std::string& name);

 private:
  const RecordImage* Cached(const std::string& name) const;
  void Cache(const std::string& name, const RecordImage& image);

  CipherKey key_{};
  std::string name_ = kDefaultRecordName;
  RecordImage working_{};
  std::vector<std::pair<std::string, RecordImage>> cache_;
};

}  // namespace tg::legacy
