// The commands of the match-on-board application a scanner hosts, by the
// number the application reads: the SDK sends them through the driver, and
// the legacy driver enciphers their input or output and waits longer for
// their reply by that number.
#pragma once

#include <cstdint>

namespace tg {

enum MobCommand : uint16_t {
  kMobCoreVersion = 1,
  kMobSetOperatingMode = 2,
  kMobSetSessionKey = 3,
  kMobCreateModel = 4,
  kMobGetMaxModelSize = 5,
  kMobLoadFingerprintFromFile = 6,
  kMobLoadFingerprintFromModelOnFile = 7,
  kMobLoadModelFromFile = 8,
  kMobLoadFingerprintFromHost = 9,
  kMobLoadModelFromHost = 10,
  kMobLoadFingerprintFromModelOnHost = 11,
  kMobSaveFingerprintFullImageToFile = 12,
  kMobSaveFingerprintToFile = 13,
  kMobSaveModelToFile = 14,
  kMobSaveFingerprintToHost = 15,
  kMobSaveFingerprintFullImageToHost = 16,
  kMobSaveModelToHost = 17,
  kMobMatching = 18,
  kMobStorageSendInfoToHost = 19,
  kMobStorageInitialize = 20,
  kMobStorageLoadFileToHost = 21,
  kMobStorageSaveFileFromHost = 22,
  kMobStorageDeleteFile = 23,
  kMobEnrollmentStart = 25,
  kMobEnrollmentModify = 26,
  kMobEnrollmentEnd = 27,
};

}  // namespace tg
