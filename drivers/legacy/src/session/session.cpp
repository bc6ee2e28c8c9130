#include <algorithm>
#include <cstring>
#include <vector>

#include "session/session.hpp"
#include "vanty.h"

namespace tg::legacy {

namespace {

constexpr int kRecoveryOpens = 4;

bool ScannerStatus(int status) { return status >= kStatusNotUnderstood && status <= kScannerStatusLastRetried; }

}  // namespace

DriverCall::DriverCall(Session& session) : session_(session) {
  if (session_.calls_++ == 0) session_.noMemory_ = false;
  session_.Link().BeginCall();
}

DriverCall::~DriverCall() {
  session_.Link().EndCall();
  --session_.calls_;
}

bool DriverCall::MetNoMemory() const { return session_.MetNoMemory(); }

Session::Session(LinkEnvironment environment) : link_(std::move(environment)), protocol_(link_) {}

Session::~Session() { Worker_Stop(); }

void Session::SetLink(uint16_t port, int driver, int variant, int byteOrder) {
  protocol_.SetLink(port, driver, variant, byteOrder);
  if (Link::IsSerial(port, driver) && hooks_.sensorConfiguration)
    hooks_.sensorConfiguration(kParamLinkMode, kParamWrite, kLinkModeSerial);
}

int Session::Run(VersionRequest& r) {
  if (int s = Proto_SendVersion(protocol_)) return s;
  return Proto_ReadVersion(protocol_, &r.first, &r.second);
}

int Session::Run(ParameterRequest& r) {
  if (int s = Proto_SendParameter(protocol_, r.id, r.operation, r.value)) return s;
  return Proto_ReadParameter(protocol_, &r.value);
}

// A read counts what every reply carries; a write reports the length field
// of its last reply. Status 40 ends the transfer after its chunk's data are
// taken; any other failure ends it at once with nothing reported moved.
int Session::Run(CodeTransferRequest& r) {
  r.moved = 0;
  if (r.chunk == 0 || (r.length > 0 && !r.data)) return VANTY_ERR_ARGUMENT;
  const bool writing = r.direction == kCodeWrite;
  uint32_t moved = 0;
  for (uint32_t done = 0; done < r.length;) {
    const uint32_t chunk = std::min<uint32_t>(r.chunk, r.length - done);
    if (int s = Proto_SendCodeTransfer(protocol_, r.direction, r.kind, r.address + done, chunk, r.data + done)) {
      return s;
    }
    size_t got = 0;
    const int s = Proto_ReadCodeTransfer(protocol_, r.direction, chunk, r.data + done, chunk, &got);
    if (s != 0 && s != kStatusAcceptedWithData) return s;
    moved = writing ? static_cast<uint32_t>(got) : moved + static_cast<uint32_t>(got);
    done += chunk;
    if (s == kStatusAcceptedWithData) {
      r.moved = moved;
      return s;
    }
  }
  r.moved = moved;
  return 0;
}

int Session::Run(CaptureRequest& r) {
  if (int s = Proto_SendCapture(protocol_)) return s;
  Clock().SleepMs(r.pauseMs);
  return Proto_ReadCapture(protocol_);
}

int Session::Run(PresenceRequest& r) {
  if (int s = Proto_SendPresence(protocol_)) return s;
  Clock().SleepMs(r.pauseMs);
  return Proto_ReadPresence(protocol_, &r.presence);
}

int Session::Run(TransferRequest& r) {
  const size_t size = Proto_ImageSize(r.imageType, sensor_.width, sensor_.height, sensor_.elementType);
  if (size == 0 || !r.nonce || !r.image) return VANTY_ERR_ARGUMENT;
  const size_t padded = Proto_Padded(size);
  if (r.capacity < padded) return VANTY_ERR_ARGUMENT;
  if (int s = Proto_SendTransfer(protocol_, r.nonce)) return s;
  Clock().SleepMs(r.pauseMs);
  const int s = Proto_ReadImage(protocol_, padded, r.image, &r.extra);
  if (s == 0 || s == VANTY_ERR_FRAME_SUM) cipher_->Decipher(r.image, padded);
  return s;
}

int Session::Run(ContrastMapRequest& r) {
  if (!r.map || r.mapSize == 0) return VANTY_ERR_ARGUMENT;
  if (int s = Proto_SendContrastMap(protocol_, r.block)) return s;
  Clock().SleepMs(r.pauseMs);
  return Proto_ReadContrastMap(protocol_, r.map, r.mapSize);
}

int Session::Run(ScannerInfoRequest& r) {
  if (!r.info) return VANTY_ERR_ARGUMENT;
  if (int s = Proto_SendScannerInfo(protocol_)) return s;
  return Proto_ReadScannerInfo(protocol_, r.info);
}

int Session::Version(uint16_t* first, uint16_t* second) {
  DriverRequest request = VersionRequest{};
  const int s = Worker_Submit(request);
  const VersionRequest& r = std::get<VersionRequest>(request);
  *first = r.first;
  *second = r.second;
  return s;
}

int Session::Parameter(uint8_t id, uint8_t operation, uint16_t* value) {
  DriverRequest request = ParameterRequest{id, operation, *value};
  const int s = Worker_Submit(request);
  if (s == 0) *value = std::get<ParameterRequest>(request).value;
  return s;
}

int Session::ScannerInfo(uint8_t info[kScannerInfoSize]) {
  DriverRequest request = ScannerInfoRequest{info};
  return Worker_Submit(request);
}

int Session::ContrastMap(uint8_t block, uint8_t* map, size_t mapSize, uint32_t pauseMs) {
  DriverRequest request = ContrastMapRequest{block, map, mapSize, pauseMs};
  return Worker_Submit(request);
}

int Session::TransferImage(const uint8_t nonce[16], int imageType, uint8_t* image, size_t capacity, uint32_t pauseMs) {
  if (capacity == 0) return VANTY_ERR_ARGUMENT;
  DriverRequest request = TransferRequest{nonce, imageType, image, capacity, pauseMs};
  return Worker_Submit(request);
}

int Session::CodeTransfer(uint8_t direction, uint8_t kind, uint32_t address, uint8_t* data, uint32_t length,
                          uint16_t chunk, uint32_t* moved) {
  DriverRequest request = CodeTransferRequest{direction, kind, address, data, length, chunk};
  const int s = Worker_Submit(request);
  *moved = s == kStatusLowLevel ? 0 : std::get<CodeTransferRequest>(request).moved;
  return s;
}

int Session::Exchange(uint16_t requestOpcode, const uint8_t* operands, size_t n, uint16_t replyOpcode,
                      uint8_t* replyData, size_t replyDataLength, bool accept40) {
  uint8_t* q = protocol_.Request(2 + n);
  protocol_.Put16(q, requestOpcode);
  if (n) std::memcpy(q + 2, operands, n);
  int s = protocol_.SendFrame(2 + n);
  if (s != 0) return s;
  size_t length = 0;
  s = protocol_.ReceiveFrame(3 + replyDataLength, &length);
  if (s != 0) return s;
  s = protocol_.CheckReply(replyOpcode, 1 + replyDataLength, length);
  bool withData = s == 0 || (accept40 && s == kStatusAcceptedWithData && length == 3 + replyDataLength &&
                             protocol_.Get16(protocol_.Reply()) == replyOpcode);
  if (withData && replyDataLength) std::memcpy(replyData, protocol_.Reply() + 3, replyDataLength);
  return s;
}

void Session::Pace_Frames(int framesPerSecond) {
  if (framesPerSecond <= 0) return;
  int64_t t = 1000 / framesPerSecond - 10;
  int64_t e = paced_ ? static_cast<int64_t>(Clock().NowMs() - lastPaceMs_) : 0;
  int64_t sleep = e >= t && e > 0 ? 20 : e > 0 ? t - e : t;
  if (sleep > 0) Clock().SleepMs(static_cast<uint32_t>(sleep));
  lastPaceMs_ = Clock().NowMs();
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
  int variant = protocol_.Variant();
  const int pause = variant == kVariantPaced ? 45 : Variant_Chunked(variant) ? 40 * captureMultiplier_ : 0;
  DriverRequest request = CaptureRequest{static_cast<uint32_t>(std::max(pause, 0))};
  return Worker_Submit(request);
}

int Session::Channel_Recover() {
  if (recovering_) return kStatusLowLevel;
  recovering_ = true;
  deepRecovery_ = false;
  auto call = [](const std::function<int()>& f) { return f ? f() : kStatusLowLevel; };
  call(hooks_.closeChannel);
  int r = call(hooks_.openChannel);
  if (r == 0 || link_.CallOverdue()) {
    recovering_ = false;
    return r;
  }
  deepRecovery_ = true;
  call(hooks_.end);
  r = call(hooks_.init);
  if (r != 0) {
    recovering_ = false;
    deepRecovery_ = false;
    return r;
  }
  for (int i = 0; i < kRecoveryOpens && !link_.CallOverdue(); ++i) {
    Clock().SleepMs(static_cast<uint32_t>(LinkTimeoutMs() + 10));
    r = call(hooks_.openChannel);
    if (r == 0) break;
  }
  recovering_ = false;
  deepRecovery_ = false;
  if (r != 0) return r;
  return hooks_.sensorConfiguration ? hooks_.sensorConfiguration(kParamLights, kParamWrite, kLightsIllumination)
                                    : kStatusLowLevel;
}

int Session::LinkTimeoutMs() {
  int ms = static_cast<int>(kDefaultLinkTimeoutMs);
  link_.GetTimeout(protocol_.Port(), protocol_.Driver(), &ms);
  return ms;
}

void Session::Channel_Reconnected() {
  ++reconnectCount_;
  if (link_.FtdiInUse() && hooks_.sensorConfiguration)
    hooks_.sensorConfiguration(kParamLinkMode, kParamWrite, kLinkModeBridge);
}

int Session::Transfer_Retry(const std::function<int()>& transfer, int imageType) {
  Clock().SleepMs(10);
  if (imageType > VANTY_IMAGE_FULL) ++reconnectCount_;
  int r = transfer();
  for (int i = 0; r != 0 && i < 2 && !link_.CallOverdue(); ++i) {
    int recovered = Channel_Recover();
    if (recovered != 0) return recovered;
    Channel_Reconnected();
    r = transfer();
  }
  return r;
}

int Session::Capture_Retry(int failed) {
  if (link_.CallOverdue()) return failed;
  int r = Channel_Recover();
  return r == 0 ? Capture_WithDelay() : r;
}

bool Session::RetriesTransfer(int status) { return status == VANTY_ERR_PRESENCE || RetriesCapture(status); }

bool Session::RetriesCapture(int status) {
  return ScannerStatus(status) || status == VANTY_ERR_FRAME_SUM || status == VANTY_ERR_TRANSFER ||
         status == VANTY_ERR_NOT_LINKED || status == VANTY_ERR_NO_DATA || status == VANTY_ERR_CANNOT_OPEN ||
         status == VANTY_ERR_NO_SCANNER;
}

}  // namespace tg::legacy
