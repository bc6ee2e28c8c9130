/*
 * Names, loads and stores the enciphered record files of scanner configurations. Load fills the
 * working image from the in-memory cache or from the file; Decode and Encode convert between that
 * image and a DeviceConfig under the store's key; and Store writes the image back only when it
 * differs from what Load finds. The cache is updated only after a whole read or a committed write,
 * so it mirrors the disk.
 */
#include "records/record_store.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>

#include "tg/platform/data_folder.hpp"
#include "tg/platform/replacement_file.hpp"
#include "vanty.h"

namespace tg::legacy {

// Code kPortNone wins over the driver, so even a list slot with code -1 gets the default name; a
// blob id of 12345 becomes "0000012345_VANTY_BLOB".
std::string Config_Name(int code, int driver, uint32_t blobId, int linkedId) {
  char text[64];
  if (code == kPortNone) {
    std::snprintf(text, sizeof text, "%s", kDefaultRecordName);
  } else if (driver == kDriverConfigId) {
    std::snprintf(text, sizeof text, "%010u_%s", blobId, kDefaultRecordName);
  } else if (driver == kDriverListSlot) {
    const int id = linkedId >= 0 ? linkedId : code + kDeviceIdBase;
    std::snprintf(text, sizeof text, "%03u_%s", unsigned(id), kDefaultRecordName);
  } else {
    std::snprintf(text, sizeof text, "%03u_%s", unsigned(code), kDefaultRecordName);
  }
  return text;
}

std::string RecordStore::PathOf(const std::string& name) {
  const std::string folder = platform::DataFolder_Get();
  // An empty result means there is no usable path; Load and Store turn it into their own failure
  // codes.
  if (folder.empty()) return {};
  std::string path = folder + "/" + name;
  if (path.size() > kRecordPathMax) return {};
  return path;
}

const RecordImage* RecordStore::Cached(const std::string& name) const {
  for (const auto& [cachedName, image] : cache_) {
    if (cachedName == name) return &image;
  }
  return nullptr;
}

void RecordStore::Cache(const std::string& name, const RecordImage& image) {
  for (auto& [cachedName, cached] : cache_) {
    if (cachedName == name) {
      cached = image;
      return;
    }
  }
  // Once 20 names are held, new names are not cached, yet names already held are still refreshed
  // above.
  if (cache_.size() < kRecordCacheEntries) cache_.emplace_back(name, image);
}

int RecordStore::Load() {
  if (const RecordImage* cached = Cached(name_)) {
    working_ = *cached;
    return 0;
  }
  const std::string path = PathOf(name_);
  if (path.empty()) return kRecordMissing;
  // O_NOFOLLOW makes the open fail when the record path is a symbolic link.
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
  if (fd < 0) return kRecordMissing;
  // Exactly one record: a file of another length is not one of ours.
  struct stat st {};
  RecordImage image{};
  // The order matters: read runs only on a regular file of exactly 128 bytes, and a short read
  // also counts as missing.
  const bool whole = fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size == kRecordSize &&
                     read(fd, image.data(), image.size()) == kRecordSize;
  close(fd);
  if (!whole) return kRecordMissing;
  working_ = image;
  Cache(name_, image);
  return 0;
}

int RecordStore::Decode(DeviceConfig& config) const {
  RecordImage plain{};
  Cipher_Twofish6Decrypt(key_, working_.data(), plain.data(), plain.size());
  return Record_Read(plain, config);
}

void RecordStore::Encode(const DeviceConfig& config) {
  const RecordImage plain = Record_Build(config);
  Cipher_Twofish6Encrypt(key_, plain.data(), working_.data(), plain.size());
}

int RecordStore::Store() {
  const RecordImage image = working_;
  // A successful Load replaces working_ with the stored image, so the image to write is kept
  // first; equal images skip the write.
  if (Load() == 0 && working_ == image) return 0;
  // Restores the image to write, since a successful Load above overwrote it.
  working_ = image;
  const std::string path = PathOf(name_);
  if (path.empty()) return kRecordWriteFailed;
  platform::ReplacementFile file(path);
  if (!file.Write(image.data(), image.size()) || !file.Commit()) return kRecordWriteFailed;
  Cache(name_, image);
  return 0;
}

bool RecordStore::Exists(const std::string& name) {
  const std::string path = PathOf(name);
  struct stat st {};
  // lstat, so a dangling symbolic link or an unreadable file still counts as present.
  return !path.empty() && lstat(path.c_str(), &st) == 0;
}

int RecordStore::MatchesDefault(const std::string& name, bool* equal) {
  name_ = name;
  int status = Load();
  if (status != 0) return status;
  // On success working_ ends up holding the default record's image, not the named one.
  const RecordImage scanner = working_;
  name_ = kDefaultRecordName;
  status = Load();
  name_ = name;
  if (status != 0) return status;
  *equal = scanner == working_;
  return 0;
}

}  // namespace tg::legacy
