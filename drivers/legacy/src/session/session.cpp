#include <algorithm>
#include <cstring>
#include <vector>

#include "session/session.hpp"
#include "vanty.h"

namespace tg::legacy {

namespace {

constexpr int kRecoveryOpens = 4;

bool scannerStatus(int status) { return status >= kStatusNotUnderstood && status <= kScannerStatusLastRetried; }

}  // namespace

Session::Session(LinkEnvironment environment) : link_(std::move(environment)), protocol_(link_) {}

Session::~Session() { Worker_Stop(); }

void Session::SetLink(uint16_t port, int driver, int variant, int byteOrder) {
  protocol_.SetLink(port, driver, variant, byteOrder);
  if (Link::IsSerial(port, driver) && hooks_.sensorConfiguration)
    hooks_.sensorConfiguration(kParamLinkMode, kParamWrite, kLinkModeSerial);
}

int Session::run(int kind, DriverRequest& r) {
  Protocol& p = protocol_;
  int s;
  switch (kind) {
    case kRequestVersion:
      s = Proto_SendVersion(p);
      return s != 0 ? s : Proto_ReadVersion(p, &r.value, &r.value2);
    case kRequestParameter:
      s = Proto_SendParameter(p, r.id, r.op, r.value);
      return s != 0 ? s : Proto_ReadParameter(p, &r.value);
    case kRequestCodeTransfer:
      return runCodeTransfer(r);
    case kRequestCapture:
      s = Proto_SendCapture(p);
      if (s != 0) return s;
      clock().sleepMs(static_cast<uint32_t>(std::max(r.param, 0)));
      return Proto_ReadCapture(p);
    case kRequestPresence:
      s = Proto_SendPresence(p);
      if (s != 0) return s;
      clock().sleepMs(static_cast<uint32_t>(std::max(r.param, 0)));
      return Proto_ReadPresence(p, &r.id);
    case kRequestTransfer:
      return runTransfer(r);
    case kRequestContrastMap:
      if (!r.data || r.param2 <= 0) return VANTY_ERR_ARGUMENT;
      s = Proto_SendContrastMap(p, r.id);
      if (s != 0) return s;
      clock().sleepMs(static_cast<uint32_t>(std::max(r.param, 0)));
      return Proto_ReadContrastMap(p, static_cast<uint8_t*>(r.data), static_cast<size_t>(r.param2));
    case kRequestScannerInfo:
      if (!r.data) return VANTY_ERR_ARGUMENT;
      s = Proto_SendScannerInfo(p);
      return s != 0 ? s : Proto_ReadScannerInfo(p, static_cast<uint8_t*>(r.data));
    default:
      return VANTY_ERR_ARGUMENT;
  }
}

// Chunks of `value` bytes from address `param`, `param2` bytes in all. A read
// counts what every reply carries; a write reports the length field of its
// last reply. Status 40 ends the transfer after its chunk's data are taken;
// any other failure ends it at once with nothing reported moved. The count
// goes back in param2.
int Session::runCodeTransfer(DriverRequest& r) {
  uint8_t* data = static_cast<uint8_t*>(r.data);
  uint32_t length = static_cast<uint32_t>(std::max(r.param2, 0));
  r.param2 = 0;
  if (r.value == 0 || (length > 0 && !data)) return VANTY_ERR_ARGUMENT;
  const bool writing = r.id == 2;
  uint32_t moved = 0;
  for (uint32_t done = 0; done < length;) {
    uint32_t chunk = std::min<uint32_t>(r.value, length - done);
    int s = Proto_SendCodeTransfer(protocol_, r.id, r.op, static_cast<uint32_t>(r.param) + done, chunk, data + done);
    if (s != 0) return s;
    size_t got = 0;
    s = Proto_ReadCodeTransfer(protocol_, r.id, chunk, data + done, chunk, &got);
    if (s != 0 && s != kStatusAcceptedWithData) return s;
    moved = writing ? static_cast<uint32_t>(got) : moved + static_cast<uint32_t>(got);
    done += chunk;
    if (s == kStatusAcceptedWithData) {
      r.param2 = static_cast<int32_t>(moved);
      return s;
    }
  }
  r.param2 = static_cast<int32_t>(moved);
  return 0;
}

int Session::runTransfer(DriverRequest& r) {
  size_t size = Proto_ImageSize(r.id, sensor_.width, sensor_.height, sensor_.elementType);
  if (size == 0 || !r.data || !r.buffer) return VANTY_ERR_ARGUMENT;
  size_t padded = Proto_Padded(size);
  if (r.param2 > 0 && static_cast<size_t>(r.param2) < padded) return VANTY_ERR_ARGUMENT;
  int s = Proto_SendTransfer(protocol_, static_cast<const uint8_t*>(r.data));
  if (s != 0) return s;
  clock().sleepMs(static_cast<uint32_t>(std::max(r.param, 0)));
  uint8_t extra = 0;
  s = Proto_ReadImage(protocol_, padded, r.buffer, &extra);
  if (s == 0 || s == VANTY_ERR_FRAME_SUM) cipher_->decipher(r.buffer, padded);
  r.op = extra;
  return s;
}

int Session::Version(uint16_t* first, uint16_t* second) {
  DriverRequest r;
  int s = Worker_Submit(kRequestVersion, &r);
  *first = r.value;
  *second = r.value2;
  return s;
}

int Session::Parameter(uint8_t id, uint8_t operation, uint16_t* value) {
  DriverRequest r;
  r.id = id;
  r.op = operation;
  r.value = *value;
  int s = Worker_Submit(kRequestParameter, &r);
  if (s == 0) *value = r.value;
  return s;
}

int Session::ScannerInfo(uint8_t info[kScannerInfoSize]) {
  DriverRequest r;
  r.data = info;
  return Worker_Submit(kRequestScannerInfo, &r);
}

int Session::ContrastMap(uint8_t block, uint8_t* map, size_t mapSize, uint32_t pauseMs) {
  DriverRequest r;
  r.id = block;
  r.data = map;
  r.param = static_cast<int32_t>(pauseMs);
  r.param2 = static_cast<int32_t>(mapSize);
  return Worker_Submit(kRequestContrastMap, &r);
}

int Session::TransferImage(const uint8_t nonce[16], int imageType, uint8_t* image, size_t capacity, uint32_t pauseMs) {
  DriverRequest r;
  r.id = static_cast<uint8_t>(imageType);
  r.data = const_cast<uint8_t*>(nonce);
  r.buffer = image;
  r.param = static_cast<int32_t>(pauseMs);
  r.param2 = static_cast<int32_t>(std::min<size_t>(capacity, INT32_MAX));
  if (capacity == 0) return VANTY_ERR_ARGUMENT;
  return Worker_Submit(kRequestTransfer, &r);
}

int Session::CodeTransfer(uint8_t direction, uint8_t kind, uint32_t address, uint8_t* data, uint32_t length,
                          uint16_t chunk, uint32_t* moved) {
  DriverRequest r;
  r.id = direction;
  r.op = kind;
  r.param = static_cast<int32_t>(address);
  r.param2 = static_cast<int32_t>(length);
  r.value = chunk;
  r.data = data;
  int s = Worker_Submit(kRequestCodeTransfer, &r);
  *moved = s == kStatusLowLevel ? 0 : static_cast<uint32_t>(r.param2);
  return s;
}

int Session::Exchange(uint16_t requestOpcode, const uint8_t* operands, size_t n, uint16_t replyOpcode,
                      uint8_t* replyData, size_t replyDataLength, bool accept40) {
  uint8_t* q = protocol_.request(2 + n);
  protocol_.put16(q, requestOpcode);
  if (n) std::memcpy(q + 2, operands, n);
  int s = protocol_.SendFrame(2 + n);
  if (s != 0) return s;
  size_t length = 0;
  s = protocol_.ReceiveFrame(3 + replyDataLength, &length);
  if (s != 0) return s;
  s = protocol_.CheckReply(replyOpcode, 1 + replyDataLength, length);
  bool withData = s == 0 || (accept40 && s == kStatusAcceptedWithData && length == 3 + replyDataLength &&
                             protocol_.get16(protocol_.reply()) == replyOpcode);
  if (withData && replyDataLength) std::memcpy(replyData, protocol_.reply() + 3, replyDataLength);
  return s;
}

void Session::Pace_Frames(int framesPerSecond) {
  if (framesPerSecond <= 0) return;
  int64_t t = 1000 / framesPerSecond - 10;
  int64_t e = paced_ ? static_cast<int64_t>(clock().nowMs() - lastPaceMs_) : 0;
  int64_t sleep = e >= t && e > 0 ? 20 : e > 0 ? t - e : t;
  if (sleep > 0) clock().sleepMs(static_cast<uint32_t>(sleep));
  lastPaceMs_ = clock().nowMs();
  paced_ = true;
}

int Session::Pace_FrameRate(int family) const {
  int rate;
  switch (family) {
    case kFamilyOstrin:
      rate = 7;
      break;
    case kFamilyOstrin1000:
      rate = 4;
      break;
    case kFamilyVeyraC:
    case kFamilyOstrinPro:
      rate = 10;
      break;
    case kFamilyVeyraCPiv:
      rate = 6;
      break;
    default:
      return 0;
  }
  return std::max(rate - reconnectCount_, 2);
}

int Session::Capture_WithDelay() {
  lastTransferredType = 0;
  int variant = protocol_.variant();
  DriverRequest r;
  r.param = variant == 1 ? 45 : variant == 3 || variant == 5 ? 40 * captureMultiplier_ : 0;
  return Worker_Submit(kRequestCapture, &r);
}

int Session::Channel_Recover() {
  if (recovering_) return kStatusLowLevel;
  recovering_ = true;
  deepRecovery_ = false;
  auto call = [](const std::function<int()>& f) { return f ? f() : kStatusLowLevel; };
  call(hooks_.closeChannel);
  int r = call(hooks_.openChannel);
  if (r == 0) {
    recovering_ = false;
    return 0;
  }
  deepRecovery_ = true;
  call(hooks_.end);
  r = call(hooks_.init);
  if (r != 0) {
    recovering_ = false;
    deepRecovery_ = false;
    return r;
  }
  for (int i = 0; i < kRecoveryOpens; ++i) {
    clock().sleepMs(static_cast<uint32_t>(linkTimeoutMs() + 10));
    r = call(hooks_.openChannel);
    if (r == 0) break;
  }
  recovering_ = false;
  deepRecovery_ = false;
  if (r != 0) return r;
  return hooks_.sensorConfiguration ? hooks_.sensorConfiguration(kParamLights, kParamWrite, kLightsIllumination)
                                    : kStatusLowLevel;
}

int Session::linkTimeoutMs() {
  int ms = static_cast<int>(kDefaultLinkTimeoutMs);
  link_.GetTimeout(protocol_.port(), protocol_.driver(), &ms);
  return ms;
}

void Session::Channel_Reconnected() {
  ++reconnectCount_;
  if (link_.ftdiInUse() && hooks_.sensorConfiguration)
    hooks_.sensorConfiguration(kParamLinkMode, kParamWrite, kLinkModeBridge);
}

int Session::Transfer_Retry(const std::function<int()>& transfer, int imageType) {
  clock().sleepMs(10);
  if (imageType > VANTY_IMAGE_FULL) ++reconnectCount_;
  int r = transfer();
  for (int i = 0; r != 0 && i < 2; ++i) {
    int recovered = Channel_Recover();
    if (recovered != 0) return recovered;
    Channel_Reconnected();
    r = transfer();
  }
  return r;
}

int Session::Capture_Retry() {
  int r = Channel_Recover();
  return r == 0 ? Capture_WithDelay() : r;
}

bool Session::RetriesTransfer(int status) { return status == VANTY_ERR_PRESENCE || RetriesCapture(status); }

bool Session::RetriesCapture(int status) {
  return scannerStatus(status) || status == VANTY_ERR_FRAME_SUM || status == VANTY_ERR_TRANSFER ||
         status == VANTY_ERR_NOT_LINKED || status == VANTY_ERR_NO_DATA || status == VANTY_ERR_CANNOT_OPEN ||
         status == VANTY_ERR_NO_SCANNER;
}

}  // namespace tg::legacy
