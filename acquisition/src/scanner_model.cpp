#include "tg/acquisition/scanner_model.hpp"

#include "tg/acquisition/scanner_channel.hpp"
#include "tg/common/byte_reader.hpp"

namespace tg::acquisition {
namespace {

constexpr uint8_t kLargeModels[] = {8, 10};
constexpr uint8_t kLegacyModels[] = {0, 1, 2, 5, 6, 7, 9};
constexpr uint8_t kLinkTrustedModels[] = {3, 4, 6, 7, 8, 10};
constexpr uint8_t kFirstNewModel = 8;  // with 3 and 4: compensation always on

template <size_t N>
bool Contains(const uint8_t (&list)[N], uint8_t code) {
  for (uint8_t c : list) {
    if (c == code) return true;
  }
  return false;
}

// The model code, or false when the scanner information cannot be read.
bool ReadModelCode(LibraryState& lib, uint8_t& model) {
  uint8_t info[kScannerInfoBytes] = {};
  if (lib.driver.GetScannerInfo(reinterpret_cast<VantyScannerInfo*>(info)) != 0) return false;
  ByteReader reader(info, sizeof info);
  return reader.Seek(kScannerInfoModelOffset) && reader.U8(model);
}

// Applies the model rules; without scanner information the flags stay clear
// and the link check is needed, and a failed read counts as a legacy model.
bool ApplyModel(LibraryState& lib) {
  ChannelState& ch = lib.channel;
  ch.legacyModel = ch.largeSensor = false;
  ch.modelCode = kModelUnread;
  if (!lib.driver.GetScannerInfo) return true;
  uint8_t model = 0;
  if (!ReadModelCode(lib, model)) {
    ch.legacyModel = true;
    return true;
  }
  ch.modelCode = model;
  const ModelRules rules = Model_Rules(model);
  ch.legacyModel = rules.legacy;
  ch.largeSensor = rules.large;
  return rules.needLinkCheck;
}

bool FrameFits(int width, int height) {
  return width > 0 && height > 0 && width <= UINT16_MAX && height <= UINT16_MAX &&
         size_t(width) * size_t(height) <= kContextImageCapacity;
}

int OutputResolution(LibraryState& lib) {
  const ChannelState& ch = lib.channel;
  if (!ch.legacyModel || ch.outputDpi <= 0 || !lib.driver.SetOutputDPI) return -1;
  lib.driver.SetOutputDPI(ch.outputDpi);
  int dpi = -1;
  if (!lib.driver.GetOutputDPI || lib.driver.GetOutputDPI(&dpi) != 0) return -1;
  return dpi;
}

void SwitchCompensation(LibraryState& lib, bool on, bool& failed) {
  failed = Driver_Call(lib.driver.SetBackgroundCompensation, on ? 1 : 0) != 0;
}

// Takes the background when one frame shows an empty platen.
void TakeCleanBackground(LibraryState& lib) {
  uint8_t presence = kByteMax;
  if (Driver_Call(lib.driver.CaptureImage) != 0) return;
  if (Driver_Call(lib.driver.FingerPresence, &presence) != 0) return;
  if (presence <= kCleanMaxPresence) Driver_Call(lib.driver.SetCleanImage);
}

}  // namespace

ModelRules Model_Rules(uint8_t model) {
  return {Contains(kLegacyModels, model), Contains(kLargeModels, model), !Contains(kLinkTrustedModels, model)};
}

bool CheckHostLink(LibraryState& lib) {
  uint8_t config[kHostConfigBytes] = {};
  const int status = Driver_Call(lib.driver.GetHostConfigData, reinterpret_cast<VantyHostConfig*>(config));
  if (status != 0) {
    RecordDriverError(lib, status);
    return false;
  }
  ByteReader reader(config, sizeof config);
  uint32_t negotiated = 0;
  if (!reader.Seek(kHostNegotiatedOffset) || !reader.U32le(negotiated) || negotiated == 0) return false;
  uint8_t serial[kSerialBytes] = {};
  const int serialStatus = Driver_Call(lib.driver.SerialNumberRequest, serial);
  RecordDriverError(lib, serialStatus);
  return serialStatus == 0;
}

int ReadScannerInfo(LibraryState& lib, ScannerFrame& frame) {
  frame = {};
  if (ApplyModel(lib) && !CheckHostLink(lib)) return QORVISCAN_CHANNEL_FAILED;
  int type = 0, width = 0, height = 0, second = 0, third = 0;
  const int status = Driver_Call(lib.driver.GetSensingElementType, &type, &width, &height, &second, &third);
  if (status != 0) {
    RecordDriverError(lib, status);
    return QORVISCAN_START_FAILED;
  }
  if (!FrameFits(width, height)) return QORVISCAN_START_FAILED;
  frame.width = width;
  frame.height = height;
  frame.outputDpi = OutputResolution(lib);
  return QORVISCAN_OK;
}

void ApplyBackgroundRule(LibraryState& lib, bool fromCleanButton) {
  ChannelState& ch = lib.channel;
  if (fromCleanButton && ch.previewMode != QORVISCAN_PREVIEW_FULL) return;
  bool newModel = ch.modelCode == 3 || ch.modelCode == 4 || ch.modelCode >= kFirstNewModel;
  int on = 0;
  if (Driver_Call(lib.driver.GetBackgroundCompensation, &on) != 0) {
    on = 0;
    newModel = false;
  }
  bool failed = false;
  if (newModel) {
    if (!on) SwitchCompensation(lib, true, failed);
  } else if (ch.cleanArmed) {
    const bool wanted = ch.cleanRequested || ch.cleanButton;
    if (wanted != (on != 0)) SwitchCompensation(lib, wanted, failed);
  }
  if (failed) {
    Driver_Call(lib.driver.SetBackgroundCompensation, 0);
    ch.cleanArmed = ch.cleanRequested = ch.cleanButton = false;
    return;
  }
  if (ch.cleanRequested || fromCleanButton) TakeCleanBackground(lib);
}

}  // namespace tg::acquisition
