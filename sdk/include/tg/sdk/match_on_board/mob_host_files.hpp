// The match-on-board commands: each export packs its arguments for
// QORVISCAN_MOB inside an InitScanner / ReleaseScanner bracket and unpacks
// the reply; host files carry images and models in and out. The acquisition
// library of this system answers every command 124 (not supported).
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace tg::sdk {

inline constexpr size_t kMobTransferBytes = 4 + 1824 * 1708;
inline constexpr size_t kMobNameField = 28;
inline constexpr size_t kMobMaxModel = 15000;
inline constexpr size_t kMobMaxStorageFile = 2720640;
inline constexpr size_t kMobEnrolmentReply = 44;
inline constexpr size_t kMobEnrolmentRecord = 36;

// Command numbers (MobCommand).
enum MobCommand : int {
  kMobCoreVersion = 1,
  kMobSetOperatingMode,
  kMobSetSessionKey,
  kMobCreateModel,
  kMobGetMaxModelSize,
  kMobLoadFingerprintFromFile,
  kMobLoadFingerprintFromModelOnFile,
  kMobLoadModelFromFile,
  kMobLoadFingerprintFromHost,
  kMobLoadModelFromHost,
  kMobLoadFingerprintFromModelOnHost,
  kMobSaveFingerprintFullImageToFile,
  kMobSaveFingerprintToFile,
  kMobSaveModelToFile,
  kMobSaveFingerprintToHost,
  kMobSaveFingerprintFullImageToHost,
  kMobSaveModelToHost,
  kMobMatching,
  kMobStorageSendInfoToHost,
  kMobStorageInitialize,
  kMobStorageLoadFileToHost,
  kMobStorageSaveFileFromHost,
  kMobStorageDeleteFile,
  kMobEnrollmentStart = 25,
  kMobEnrollmentModify,
  kMobEnrollmentEnd,
};

// Host files. ReadHostImageFile: a ".bmp" or ".tif" file (any case) of at
// most 1824 x 1708 pixels, rows top first into pixels; 4 when it cannot be
// opened, 5 for another extension or a file that does not read as an
// 8-bit grey image of a size the SDK holds.
int Mob_ReadHostImageFile(const char* path, std::vector<uint8_t>& pixels, int& width, int& height);
// An uncompressed 8-bit TIFF with a 512-byte header block; 1 on failure.
int Mob_WriteHostTiffFile(const char* path, const uint8_t* pixels, int width, int height);
// The whole file into out: 1 cannot open, 2 cannot be read (or empty), 3
// longer than limit.
int Mob_ReadHostFile(const char* path, std::vector<uint8_t>& out, size_t limit);
// 1 when it cannot be written.
int Mob_WriteHostFile(const char* path, const uint8_t* data, size_t length);

}  // namespace tg::sdk
