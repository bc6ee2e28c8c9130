/*
 * Carries out the imaging calls on an ImagingCalls record that holds the driver, the image-step
 * state, a raw frame buffer with its held type, and parameter and balance state. Public calls
 * first Sync the record to the open scanner, which resets it when geometry, family, element type
 * or variant change. Frames reach callers by an enciphered transfer into the raw buffer and then
 * orientation into the caller's buffer. The held type lets later calls orient again without device
 * traffic, and variant-2 Veyra-A scanners take a grab path instead. Two adapters give the exposure
 * and imaging modules device access through Session::DeviceStep, and ImagingCalls_Hooks exposes
 * several operations as callbacks.
 */
#include "interface/imaging_calls.hpp"

#include <algorithm>
#include <functional>

#include "firmware/code_transfer.hpp"
#include "interface/param_calls.hpp"
#include "protocol/opcodes.hpp"
#include "tg/legacy/measure.hpp"
#include "tg/legacy/orient.hpp"

namespace tg::legacy {
namespace {

// The reset kinds that end the session without a reply on variants 3 and 5,
// the one that forgets the keys, and the one that pauses on variant 1.
constexpr uint8_t kResetQuiet = 200, kResetQuietToo = 201, kResetKeys = 100, kResetSlow = 9;

// With compensation on and no background yet, the scanner's stored one.
int EnsureBackground(ImagingCalls& c);

// The background a capture or grab needs. A scanner that could not be asked
// for it because a failed transfer closed the link is met anew, as a
// capture that fails on a closed link meets it: the channel is recovered
// and the background asked for again.
int EnsureBackgroundToCapture(ImagingCalls& c) {
  // Returns at once on success, or while a USB or serial link is still open or a call is overdue;
  // only a closed link is recovered. The background is then asked for once more, and a failed
  // recovery returns its own status.
  const int status = EnsureBackground(c);
  Session& s = c.d.Session();
  const Link& link = s.Link();
  if (status == 0 || link.UsbOpen() || link.SerialOpen() || link.CallOverdue()) return status;
  if (int r = s.Channel_Recover()) return r;
  return EnsureBackground(c);
}

// No frame is held any more: the raw buffer is about to be overwritten, or
// the scanner changed.
void ForgetRawFrame(ImagingCalls& c) {
  c.rawHeld = false;
  // Type 0 means no frame: GrabType, the rolled transfer and the capture calls test for or set it.
  c.rawType = 0;
}

// The scanner the image steps work for, from the open channel; a new
// scanner resets the image state.
void Sync(ImagingCalls& c) {
  const SensorSize& sensor = c.d.Sensor();
  const int w = sensor.width, h = sensor.height, w2 = sensor.secondWidth, h2 = sensor.secondHeight;
  ScannerImageInfo info;
  info.elementType = c.d.ElementType();
  info.family = c.d.Session().Sensor().family;
  info.protocolVariant = c.d.Session().Protocol().Variant();
  info.sensorWidth = w;
  info.sensorHeight = h;
  info.previewWidth = w2;
  info.previewHeight = h2;
  const ScannerImageInfo& now = c.state.steps.scanner;
  // Any difference in these seven fields counts as a new scanner.
  if (now.elementType == info.elementType && now.family == info.family && now.sensorWidth == w &&
      now.sensorHeight == h && now.previewWidth == w2 && now.previewHeight == h2 &&
      now.protocolVariant == info.protocolVariant)
    return;
  // The whole state goes back to defaults, so a background, roll data or settings from the earlier
  // scanner never carry over; the three levels are then seeded from the driver config.
  c.state = ImagingState();
  c.state.steps.scanner = info;
  const DeviceConfig& config = c.d.Config();
  c.state.steps.whiteLevel = config.whiteLevel;
  c.state.steps.contrastLevel = config.contrastLevel;
  c.state.steps.exposureTarget = config.exposureTarget;
  c.phase = PhaseRecord();
  ForgetRawFrame(c);
}

int SaveSettingsOf(ImagingCalls& c) {
  // Writes the step settings back into the config, compensation as 1 or 0, then stores them
  // through the selected configuration and returns that save's status.
  DeviceConfig& config = c.d.Config();
  const ImageStepsState& st = c.state.steps;
  config.whiteLevel = st.whiteLevel;
  config.contrastLevel = st.contrastLevel;
  config.exposureTarget = st.exposureTarget;
  config.backgroundOn = st.compensationOn ? 1 : 0;
  return c.d.Selection().Config_SaveSettings();
}

size_t FrameBytes(const ImagingCalls& c, int type) {
  // Negative sizes clamp to 0, so the product is 0 whenever either size is at most 0, e.g. w = -1
  // and h = 480 give 0 bytes.
  int w = 0, h = 0;
  Image_FrameSize(c.state.steps.scanner, type, &w, &h);
  return size_t(std::max(w, 0)) * size_t(std::max(h, 0));
}

// The frame just transferred into the raw buffer oriented into out (bytes
// long) and kept as the last raw frame of its type.
int OrientTransferred(ImagingCalls& c, uint8_t* out, size_t bytes, int type) {
  StepOptions options;
  options.rollMode = c.state.rollMode;
  // If orientation fails the frame stays forgotten, since the transfer cleared rawHeld beforehand;
  // only success marks it held and records the type on the session.
  if (int o = Image_Orient(c.state.steps, c.raw.data(), c.raw.size(), out, bytes, type, &c.phase, options)) return o;
  c.rawHeld = true;
  c.rawType = type;
  c.d.Session().lastTransferredType = type;
  return 0;
}

// The enciphered transfer of one frame into the raw buffer, then its
// orientation into out and, in roll mode, its merge into the composite.
int EncipheredTransfer(ImagingCalls& c, const uint8_t nonce[16], uint8_t* out, int type) {
  Session& s = c.d.Session();
  const DeviceConfig& config = c.d.Config();
  const size_t bytes = FrameBytes(c, type);
  const SensorGeometry& sensor = s.Sensor();
  const size_t wire = Proto_ImageSize(type, sensor.width, sensor.height, sensor.elementType);
  // A type the sensor cannot give is refused before the held frame is touched.
  if (bytes == 0 || wire == 0) return VANTY_ERR_ARGUMENT;
  ForgetRawFrame(c);
  // The buffer fits the larger of the oriented frame and the wire image, padded and with 16 spare
  // bytes; the old frame is forgotten first because this overwrites it.
  c.raw.assign(Proto_Padded(std::max(bytes, wire)) + 16, 0);
  // The cipher takes the nonce and is installed on the session before the transfer, which then
  // uses it.
  c.d.Channel().PayloadCipher().Prepare(nonce, config);
  s.SetCipher(&c.d.Channel().PayloadCipher());
  // The pause passed to the transfer depends on protection, cipher mode, variant and type.
  const int pause = Transfer_PauseMs(config.protection, config.cipherMode, s.Protocol().Variant(), type);
  const int status = s.TransferImage(nonce, type, c.raw.data(), c.raw.size(), uint32_t(pause));
  if (status != 0) return status;
  if (int o = OrientTransferred(c, out, bytes, type)) return o;
  // In roll mode each oriented frame is also merged into the roll composite at its frame size.
  if (c.state.rollMode) {
    int w = 0, h = 0;
    Image_FrameSize(c.state.steps.scanner, type, &w, &h);
    Roll_MergeFrame(c.state.roll, out, w, h);
  }
  return 0;
}

// The last raw frame oriented again (roll flags as given).
int OrientAgain(ImagingCalls& c, uint8_t* out, int type, const StepOptions& options) {
  // No device traffic: it reads whatever the raw buffer holds, so callers first check rawHeld or
  // that rawType matches type.
  return Image_Orient(c.state.steps, c.raw.data(), c.raw.size(), out, FrameBytes(c, type), type, &c.phase, options);
}

// Protocol variant 2 with the Veyra-A family: the scanner captures with the grab.
bool GrabScanner(ImagingCalls& c) {
  return c.d.Session().Protocol().Variant() == kVariantGrab && c.state.steps.scanner.family == kFamilyVeyraA;
}

// The nonce of the plain grab request, the same for every grab.
constexpr uint8_t kGrabNonce[16] = {0x47, 0x72, 0x61, 0x62, 0x2d, 0x6e, 0x6f, 0x6e,
                                    0x63, 0x65, 0x2d, 0x76, 0x61, 0x72, 0x2d, 0x32};

// The variant-2 grab: the size announced to the bridge, the plain image into
// the raw buffer, oriented into out.
int Grab(ImagingCalls& c, uint8_t* out, int type) {
  Session& s = c.d.Session();
  const DeviceConfig& config = c.d.Config();
  // A grab needs a negotiated key, and under device-key protection a device secret too.
  if (!config.negotiated) return VANTY_ERR_NOT_NEGOTIATED;
  if (config.protection == kProtectionDeviceKey && !config.secretSet) return VANTY_ERR_NO_DEVICE_KEY;
  const size_t bytes = FrameBytes(c, type);
  if (bytes == 0) return VANTY_ERR_ARGUMENT;
  const GrabSize size = Grab_TransferSize(type, c.d.ElementType(), c.d.Sensor());
  ForgetRawFrame(c);
  c.raw.assign(Proto_Padded(bytes) + 16, 0);
  // The announced size is set on the link for the grab and put back to 0 afterwards whatever the
  // status, so later transfers run without it.
  s.Link().SetTransferSize(uint32_t(size.announced));
  size_t n = 0;
  int status = Proto_SendGrab(s.Protocol(), kGrabNonce);
  // A negative minimum payload from Grab_TransferSize is passed as 0.
  if (status == 0)
    status =
        Proto_ReadGrab(s.Protocol(), bytes, size_t(std::max(size.minimumPayload, 0)), c.raw.data(), c.raw.size(), &n);
  s.Link().SetTransferSize(0);
  if (status != 0) return status;
  return OrientTransferred(c, out, bytes, type);
}

// The image type a grab scanner's presence and contrast map grab: the last
// transferred one, else the scanner's image mode (parameter 30).
int GrabType(ImagingCalls& c) {
  // A held type wins; failing that, a read error or a mode outside FULL..QUARTER falls back to
  // VANTY_IMAGE_FULL.
  if (c.rawType != 0) return c.rawType;
  uint16_t mode = 0;
  if (Call_SensorConfiguration(c.d, c.paramState, kParamImageMode, kParamRead, 0, &mode) != 0 ||
      mode < VANTY_IMAGE_FULL || mode > VANTY_IMAGE_QUARTER)
    return VANTY_IMAGE_FULL;
  return mode;
}

// A grab with compensation suspended, then the block-contrast map of the
// frame and its presence.
int GrabContrast(ImagingCalls& c, int block, std::vector<uint8_t>& map, int* presence) {
  const int type = GrabType(c);
  std::vector<uint8_t> frame(FrameBytes(c, type));
  if (frame.empty()) return VANTY_ERR_ARGUMENT;
  int status;
  {
    // The suspension is scoped to the grab alone; the map is measured after the scope closes.
    const CompensationSuspended off(c.state.steps);
    status = Grab(c, frame.data(), type);
  }
  if (status != 0) return status;
  int w = 0, h = 0;
  Image_FrameSize(c.state.steps.scanner, type, &w, &h);
  return Measure_ContrastMap(frame.data(), w, h, block, map, presence);
}

}  // namespace

int Call_GrabAndTransferImage(ImagingCalls& c, const uint8_t nonce[16], uint8_t* out, int type) {
  if (!c.d.Started()) return VANTY_ERR_NO_SESSION;
  if (nonce == nullptr || out == nullptr) return VANTY_ERR_ARGUMENT;
  Sync(c);
  if (int b = EnsureBackgroundToCapture(c)) return b;
  // rawType is cleared after the background step, so no type held from before this capture is
  // used.
  c.rawType = 0;
  // Scanners other than variant 2 capture and then transfer with the caller's nonce; variant 2
  // goes straight to Grab.
  if (c.d.Session().Protocol().Variant() != kVariantGrab) {
    if (int s = Call_CaptureImage(c)) return s;
    return Call_TransferImage(c, nonce, out, type);
  }
  return Grab(c, out, type);
}

int Call_CaptureImage(ImagingCalls& c) {
  if (!c.d.Started()) return VANTY_ERR_NO_SESSION;
  Sync(c);
  Session& s = c.d.Session();
  c.rawType = 0;
  if (int b = EnsureBackgroundToCapture(c)) return b;
  // A grab scanner captures as part of the grab, so this step succeeds without device traffic once
  // the background is in place.
  if (GrabScanner(c)) return 0;
  const int status = s.Capture_WithDelay();
  // A failed capture is retried only for the statuses Session::RetriesCapture accepts.
  if (status != 0 && Session::RetriesCapture(status)) return s.Capture_Retry(status);
  return status;
}

int Call_TransferImage(ImagingCalls& c, const uint8_t nonce[16], uint8_t* out, int type) {
  if (!c.d.Started()) return VANTY_ERR_NO_SESSION;
  if (nonce == nullptr || out == nullptr) return VANTY_ERR_ARGUMENT;
  Sync(c);
  // No sensor size after Sync means no scanner, reported as VANTY_ERR_NO_SESSION.
  if (c.state.steps.scanner.sensorWidth == 0 || c.state.steps.scanner.sensorHeight == 0) return VANTY_ERR_NO_SESSION;
  Session& s = c.d.Session();
  const int rate = s.Pace_FrameRate(c.state.steps.scanner.family);
  // Full images, and families with no frame rate, wait a fixed 20 ms; other types are paced at the
  // family's rate.
  if (type == VANTY_IMAGE_FULL || rate == 0) {
    s.Clock().SleepMs(20);
  } else {
    s.Pace_Frames(rate);
  }
  if (GrabScanner(c)) {
    // On a grab scanner every type but REDUCED goes through the whole grab path; REDUCED is
    // captured here and then transferred enciphered below.
    if (type != VANTY_IMAGE_REDUCED) return Call_GrabAndTransferImage(c, nonce, out, type);
    if (int st = s.Capture_WithDelay()) return st;
  }
  int status = EncipheredTransfer(c, nonce, out, type);
  // A retryable failure reruns the same transfer through Transfer_Retry with the same nonce and
  // buffer.
  if (status != 0 && Session::RetriesTransfer(status))
    status = s.Transfer_Retry([&] { return EncipheredTransfer(c, nonce, out, type); }, type);
  int w = 0, h = 0;
  Image_FrameSize(c.state.steps.scanner, type, &w, &h);
  DriverParamDevice device(c.d);
  ParamContext ctx = Param_ContextOf(c.d, c.paramState, device);
  // Transfer_Finish gets the status even after a failure, along with the frame size of the type.
  return Transfer_Finish(status, ctx, type, out, w, h);
}

int Call_TransferImageNormal(ImagingCalls& c, const uint8_t nonce[16], uint8_t* out, int* width, int* height,
                             int type) {
  if (!c.d.Started()) return VANTY_ERR_NO_SESSION;
  if (width == nullptr || height == nullptr) return VANTY_ERR_ARGUMENT;
  Sync(c);
  int w = 0, h = 0;
  Image_FrameSize(c.state.steps.scanner, type, &w, &h);
  if (w <= 0 || h <= 0) return VANTY_ERR_ARGUMENT;
  // With out null nothing is transferred: Warp_Correct is called with a null source and only
  // reports the corrected width and height.
  if (out != nullptr) {
    c.input.assign(size_t(w) * size_t(h), 0);
    int status;
    // A held raw frame of the same type is oriented again rather than transferred.
    if (type == c.rawType && c.rawHeld) {
      status = OrientAgain(c, c.input.data(), type, StepOptions{c.state.rollMode, false, false});
    } else {
      status = Call_TransferImage(c, nonce, c.input.data(), type);
    }
    if (status != 0) return status;
  }
  // In roll mode the corrected image comes from the roll composite, not the frame just oriented.
  const uint8_t* source = c.state.rollMode ? c.state.roll.composite.data() : c.input.data();
  const OpticsState& optics = c.d.Channel().OpticsState();
  if (Warp_Correct(optics, out ? source : nullptr, out, w, h, width, height, 0, Optics_CurrentDpi(optics)) != 0)
    return VANTY_ERR_CORRECTION;
  if (out == nullptr) return 0;
  // QUARTER images get their dark pixels filled after correction, and in roll mode the roll record
  // is marked with the corrected image.
  if (type == VANTY_IMAGE_QUARTER) Image_FillDarkPixels(out, *width, *height);
  if (c.state.rollMode) Roll_MarkCorrected(c.state.roll, optics, w, h, out);
  return 0;
}

int Call_FingerPresence(ImagingCalls& c, uint8_t* presence) {
  if (!c.d.Started()) return VANTY_ERR_NO_SESSION;
  if (presence == nullptr) return VANTY_ERR_ARGUMENT;
  Sync(c);
  // Grab scanners get presence from a grab's contrast map with block size 20, clamped to 0..255.
  if (GrabScanner(c)) {
    std::vector<uint8_t> map;
    int p = 0;
    if (int st = GrabContrast(c, 20, map, &p)) return st;
    *presence = uint8_t(std::clamp(p, 0, 255));
    return 0;
  }
  DriverParamDevice device(c.d);
  uint8_t p = 0;
  // Other scanners answer through the parameter device, and the reading is scaled per family.
  const int status = device.FingerPresence(&p);
  if (status != 0) return status;
  *presence = uint8_t(Imaging_ScalePresence(c.state.steps.scanner.family, p));
  return 0;
}

namespace {

// The exposure control's view of the channel; each operation answers a
// status, memory that runs out inside it too (Session::DeviceStep).
class ExposureOfDriver final : public ExposureScanner {
 public:
  explicit ExposureOfDriver(ImagingCalls& c) : c_(c) {}
  // Points the context at this adapter, the session clock and the record's balance; ctx.frame
  // points into this object, so the context must not outlive the adapter.
  ExposureContext Context() {
    ExposureContext ctx;
    ctx.scanner = this;
    ctx.clock = &c_.d.Session().Clock();
    ctx.balance = &c_.balance;
    ctx.elementType = c_.state.steps.scanner.elementType;
    ctx.protocolVariant = c_.state.steps.scanner.protocolVariant;
    ctx.negotiatedSecond = c_.d.Config().cipherMode;
    ctx.frame = &frame_;
    return ctx;
  }
  int ReadParam(int id, int* value) override {
    return Step([&] {
      uint16_t v = 0;
      const int s = Call_SensorConfiguration(c_.d, c_.paramState, uint8_t(id), kParamRead, 0, &v);
      *value = v;
      return s;
    });
  }
  int WriteParam(int id, int value) override {
    return Step([&] {
      uint16_t r = 0;
      return Call_SensorConfiguration(c_.d, c_.paramState, uint8_t(id), kParamWrite, uint16_t(value), &r);
    });
  }
  int ReadElementRegister(int reg, int* value) override {
    return Step([&] {
      uint8_t first = 0, second = 0;
      // The two bytes make the value, first low and second high, e.g. first 0x34 and second 0x12
      // give 0x1234.
      const int s = Call_SensingElementConfiguration(c_.d, uint8_t(reg), kParamRead, 0, 0, &first, &second);
      *value = first | second << 8;
      return s;
    });
  }
  int WriteElementRegister(int reg, int value) override {
    return Step([&] {
      uint8_t first = 0, second = 0;
      // Splits the value the same way: low byte first, high byte second.
      return Call_SensingElementConfiguration(c_.d, uint8_t(reg), kParamWrite, uint8_t(value), uint8_t(value >> 8),
                                              &first, &second);
    });
  }
  int SensorVersion(int* version) override {
    return Step([&] {
      uint16_t first = 0, second = 0;
      // Only the second of the two version values is reported.
      const int s = c_.d.Session().Version(&first, &second);
      *version = second;
      return s;
    });
  }
  // Read from the step state, with no device traffic.
  int ExposureTarget(int* target) override {
    *target = c_.state.steps.exposureTarget;
    return 0;
  }
  int CaptureFrame(int mode, std::vector<uint8_t>& frame, int* lineLength, int* lineCount) override {
    return Step([&] {
      if (int s = c_.d.Session().Capture_WithDelay()) return s;
      // Any mode other than kImageModeFull transfers a REDUCED frame.
      const int type = mode == kImageModeFull ? VANTY_IMAGE_FULL : VANTY_IMAGE_REDUCED;
      Image_FrameSize(c_.state.steps.scanner, type, lineLength, lineCount);
      frame.assign(FrameBytes(c_, type), 0);
      uint8_t nonce[16] = {};
      // Each captured frame uses a fresh random nonce, and compensation stays suspended until the
      // transfer ends.
      c_.d.RandomString(nonce, 16);
      const CompensationSuspended off(c_.state.steps);
      return EncipheredTransfer(c_, nonce, frame.data(), type);
    });
  }

 private:
  template <typename Operation>
  int Step(Operation&& operation) {
    return c_.d.Session().DeviceStep(operation);
  }
  ImagingCalls& c_;
  std::vector<uint8_t> frame_;
};

// The image calls' view of the channel for the background and clean image;
// each operation answers a status, memory that runs out inside it too
// (Session::DeviceStep).
class DriverImagingDevice final : public ImagingDevice {
 public:
  explicit DriverImagingDevice(ImagingCalls& c) : c_(c), params_(c.d) {}
  int Exchange(int id, int op, uint16_t value, uint16_t* reply) override {
    return Step([&] { return params_.Exchange(id, op, value, reply); });
  }
  int LinkTimeoutMs() override { return params_.LinkTimeoutMs(); }
  void SetLinkTimeoutMs(int ms) override { params_.SetLinkTimeoutMs(ms); }
  int Capture() override {
    return Step([&] { return params_.Capture(); });
  }
  int FingerPresence(uint8_t* presence) override {
    // Presence goes through Call_FingerPresence, so it syncs again and takes the grab path on grab
    // scanners.
    return Step([&] { return Call_FingerPresence(c_, presence); });
  }
  int TransferImage(int type, std::vector<uint8_t>& frame) override {
    return Step([&] {
      frame.assign(FrameBytes(c_, type), 0);
      uint8_t nonce[16] = {};
      c_.d.RandomString(nonce, 16);
      return EncipheredTransfer(c_, nonce, frame.data(), type);
    });
  }
  int CheckExposure(int* ok) override {
    return Step([&] {
      ExposureOfDriver scanner(c_);
      ExposureContext ctx = scanner.Context();
      return Exposure_Check(ctx, ok);
    });
  }
  int ExposureSetup() override {
    return Step([&] {
      // A new exposure adapter and context per call, handed the callback and user that WithImaging
      // set.
      ExposureOfDriver scanner(c_);
      ExposureContext ctx = scanner.Context();
      return Exposure_Setup(ctx, callback, user);
    });
  }
  // Set by WithImaging before the device is handed over; only ExposureSetup reads them.
  ExposureCallback callback = nullptr;
  int user = 0;
  int SaveSettings() override {
    return Step([&] { return SaveSettingsOf(c_); });
  }

 private:
  template <typename Operation>
  int Step(Operation&& operation) {
    return c_.d.Session().DeviceStep(operation);
  }
  ImagingCalls& c_;
  DriverParamDevice params_;
};

}  // namespace

namespace {

// The stored background's blocks (code-transfer kind 12) through the request thread.
StoredBlockReader StoredBlocks(ImagingCalls& c) {
  // The lambda captures c by reference, so it must not outlive the record; the block number goes
  // in the address field.
  return [&c](int block, uint8_t* buffer, uint32_t length, uint32_t* moved) {
    return c.d.Session().CodeTransfer(kCodeRead, kCodeKindBackground, uint32_t(block), buffer, length,
                                      uint16_t(Code_ChunkSize(kCodeKindBackground)), moved);
  };
}

template <typename F>
int WithImaging(ImagingCalls& c, F call, ExposureCallback callback = nullptr, int user = 0) {
  // The device and the context built from it live on this stack frame, so call must not keep them
  // past its return.
  if (!c.d.Started()) return VANTY_ERR_NO_SESSION;
  Sync(c);
  DriverImagingDevice device(c);
  device.callback = callback;
  device.user = user;
  ImagingContext ctx{&device, Param_ContextOf(c.d, c.paramState, device), &c.state, StoredBlocks(c),
                     c.d.Session().Protocol().ByteOrder()};
  return call(ctx);
}

int EnsureBackground(ImagingCalls& c) {
  // Nothing to do while compensation is off or the background is already taken.
  if (!c.state.steps.compensationOn || c.state.steps.backgroundTaken) return 0;
  return WithImaging(c, [](ImagingContext& ctx) {
    // The state filled by Background_Ensure is not used afterwards.
    int state = 0;
    return Background_Ensure(ctx.state->steps, ctx.params, ctx.readStored, &state, ctx.byteOrder);
  });
}

}  // namespace

int Call_StartCaptureImageRolled(ImagingCalls& c) {
  return WithImaging(c, [](ImagingContext& ctx) { return Imaging_StartRolled(ctx); });
}

int Call_StopCaptureImageRolled(ImagingCalls& c) {
  return WithImaging(c, [](ImagingContext& ctx) { return Imaging_StopRolled(ctx); });
}

int Call_SetBackgroundCompensation(ImagingCalls& c, int on) {
  return WithImaging(c, [on](ImagingContext& ctx) { return Imaging_SetCompensation(ctx, on != 0); });
}

int Call_SetCleanImage(ImagingCalls& c) {
  return WithImaging(c, [](ImagingContext& ctx) { return Imaging_SetCleanImage(ctx); });
}

int Call_CheckExposure(ImagingCalls& c, int* ok) {
  if (ok == nullptr) return VANTY_ERR_ARGUMENT;
  return WithImaging(c, [ok](ImagingContext& ctx) { return Imaging_CheckExposure(ctx, ok); });
}

int Call_ExposureSetup(ImagingCalls& c, ExposureCallback callback, int user) {
  return WithImaging(
      c, [](ImagingContext& ctx) { return Imaging_ExposureSetup(ctx); }, callback, user);
}

int Call_TransferImageRolled(ImagingCalls& c, const uint8_t nonce[16], uint8_t* out, int* width, int* height,
                             int* contrast) {
  if (!c.d.Started()) return VANTY_ERR_NO_SESSION;
  if (width == nullptr || height == nullptr || contrast == nullptr) return VANTY_ERR_ARGUMENT;
  Sync(c);
  const int family = c.state.steps.scanner.family;
  // Only the Ostrin families can give a rolled image; others get VANTY_ERR_STATE.
  if (family != kFamilyOstrin && family != kFamilyOstrin1000) return VANTY_ERR_STATE;
  // Without a frame in the raw buffer, a full one is transferred first.
  const int type = c.rawType != 0 ? c.rawType : VANTY_IMAGE_FULL;
  int w = 0, h = 0;
  Image_FrameSize(c.state.steps.scanner, type, &w, &h);
  std::vector<uint8_t> frame(size_t(w) * size_t(h));
  if (c.rawType == 0) {
    if (int s = Call_TransferImage(c, nonce, frame.data(), type)) return s;
  }
  // Orientation is redone in roll mode from the raw buffer whether or not a frame was just
  // transferred, and the contrast is read from the roll record afterwards.
  if (int s = OrientAgain(c, frame.data(), type, StepOptions{true, true, false})) return s;
  *contrast = c.state.roll.contrast;
  return Roll_RolledImage(c.state.roll, c.d.Channel().OpticsState(), frame.data(), w, h, out, width, height);
}

int Call_GetContrastLevel(ImagingCalls& c, int* level) {
  // Read straight from the driver config, without Sync or a session check.
  if (level == nullptr) return VANTY_ERR_ARGUMENT;
  *level = c.d.Config().contrastLevel;
  return 0;
}

namespace {

// The image settings kept in the record, saved through the driver.
int WithSettings(ImagingCalls& c, const std::function<int(ImageSettingsContext&)>& call) {
  Sync(c);
  DriverParamDevice device(c.d);
  ParamContext params = Param_ContextOf(c.d, c.paramState, device);
  // The save callback writes through SaveSettingsOf, so a setter that saves also stores the step
  // settings into the config.
  ImageSettingsContext settings{&params, &c.state.steps, c.state.steps.scanner.family,
                                [&c] { return SaveSettingsOf(c); }};
  return call(settings);
}

}  // namespace

int Call_SetContrastLevel(ImagingCalls& c, int level) {
  return WithSettings(c, [level](ImageSettingsContext& s) { return Settings_SetContrastLevel(s, level); });
}

int Call_GetBackgroundCompensationWhite(ImagingCalls& c, uint8_t* white) {
  if (white == nullptr) return VANTY_ERR_ARGUMENT;
  return WithSettings(c, [white](ImageSettingsContext& s) {
    *white = Settings_WhiteLevel(s);
    return 0;
  });
}

int Call_SetBackgroundCompensationWhite(ImagingCalls& c, uint8_t white) {
  return WithSettings(c, [white](ImageSettingsContext& s) { return Settings_SetWhiteLevel(s, white); });
}

int Call_GetExposureTarget(ImagingCalls& c, uint8_t* target) {
  if (target == nullptr) return VANTY_ERR_ARGUMENT;
  return WithSettings(c, [target](ImageSettingsContext& s) {
    *target = Settings_ExposureTarget(s);
    return 0;
  });
}

int Call_SetExposureTarget(ImagingCalls& c, int target) {
  return WithSettings(c, [target](ImageSettingsContext& s) { return Settings_SetExposureTarget(s, target); });
}

int Call_GetBackgroundCompensation(ImagingCalls& c, int* on) {
  if (on == nullptr) return VANTY_ERR_ARGUMENT;
  Sync(c);
  *on = c.state.steps.compensationOn ? 1 : 0;
  return 0;
}

int Call_GetLastImageNormal(ImagingCalls& c, uint8_t* out, int* width, int* height, int dpi) {
  if (out == nullptr || width == nullptr || height == nullptr) return VANTY_ERR_ARGUMENT;
  Sync(c);
  const ScannerImageInfo& info = c.state.steps.scanner;
  if (info.sensorWidth == 0 || info.sensorHeight == 0) return VANTY_ERR_STATE;
  std::vector<uint8_t> frame;
  const uint8_t* source = c.state.roll.composite.data();
  // Outside roll mode the held raw frame is oriented again as a FULL image, with the last option
  // set only for dpi 1000; roll mode uses the composite as it stands.
  if (!c.state.rollMode) {
    if (!c.rawHeld) return VANTY_ERR_STATE;
    frame.assign(FrameBytes(c, VANTY_IMAGE_FULL), 0);
    if (int s = OrientAgain(c, frame.data(), VANTY_IMAGE_FULL, StepOptions{false, false, dpi == 1000})) return s;
    source = frame.data();
  }
  return Warp_Correct(c.d.Channel().OpticsState(), source, out, info.sensorWidth, info.sensorHeight, width, height, 0,
                      dpi);
}

int Call_ContrastImage(ImagingCalls& c, uint8_t block, uint8_t* map) {
  if (!c.d.Started()) return VANTY_ERR_NO_SESSION;
  if (map == nullptr || block == 0) return VANTY_ERR_ARGUMENT;
  Sync(c);
  const ScannerImageInfo& info = c.state.steps.scanner;
  Session& s = c.d.Session();
  s.Pace_Frames(5);
  if (GrabScanner(c)) {
    std::vector<uint8_t> grabbed;
    int presence = 0;
    if (int st = GrabContrast(c, block, grabbed, &presence)) return st;
    std::copy(grabbed.begin(), grabbed.end(), map);
    return 0;
  }
  const size_t size = Proto_ContrastMapSize(info.sensorWidth, info.sensorHeight, block);
  if (size == 0) return VANTY_ERR_ARGUMENT;
  std::vector<uint8_t> raw(size);
  // The paced variant gets an 80 ms pause for the map; every other variant gets none.
  const uint32_t pause = s.Protocol().Variant() == kVariantPaced ? 80 : 0;
  if (int st = s.ContrastMap(block, raw.data(), size, pause)) return st;
  // The map is rearranged in place for the element type; a negative result is an argument error.
  if (Measure_ArrangeContrastMap(info.elementType, info.sensorWidth, info.sensorHeight, block, raw) < 0)
    return VANTY_ERR_ARGUMENT;
  std::copy(raw.begin(), raw.end(), map);
  return 0;
}

int Call_CaptureImageArray(ImagingCalls& c, uint16_t mode, int* size) {
  if (size == nullptr) return VANTY_ERR_ARGUMENT;
  // The held type is cleared; *size is written even on failure, and a failed send leaves it 0.
  c.rawType = 0;
  Protocol& p = c.d.Session().Protocol();
  uint32_t n = 0;
  int status = Proto_SendCaptureArray(p, mode);
  if (status == 0) status = Proto_ReadCaptureArray(p, &n);
  *size = int(n);
  return status;
}

int Call_TransferImageArray(ImagingCalls& c, uint8_t* out, int n) {
  if (n < 0 || (n > 0 && out == nullptr)) return VANTY_ERR_ARGUMENT;
  Protocol& p = c.d.Session().Protocol();
  // The extra byte of the reply is read and dropped.
  uint8_t extra = 0;
  int status = Proto_SendImageArray(p, uint32_t(n));
  if (status == 0) status = Proto_ReadImageArray(p, out, uint32_t(n), &extra);
  return status;
}

int Call_GetOutputDPI(ImagingCalls& c, int* dpi) {
  if (dpi == nullptr) return VANTY_ERR_ARGUMENT;
  *dpi = Optics_CurrentDpi(c.d.Channel().OpticsState());
  return 0;
}

int Call_SetOutputDPI(ImagingCalls& c, int dpi) {
  // The family comes from the session's sensor, not the synced record.
  return Optics_SetOutputDpi(c.d.Channel().OpticsState(), c.d.Session().Sensor().family, dpi);
}

int Call_GetSensingElementType(ImagingCalls& c, int* type, int* width, int* height, int* halfWidth, int* secondHeight) {
  if (type == nullptr || width == nullptr || height == nullptr || halfWidth == nullptr || secondHeight == nullptr)
    return VANTY_ERR_ARGUMENT;
  const ReportedGeometry r = Sensor_Reported(c.d.Sensor());
  *type = r.elementType;
  *width = r.width;
  *height = r.height;
  *halfWidth = r.halfWidth;
  *secondHeight = r.secondHeight;
  return 0;
}

int Call_SensorReset(ImagingCalls& c, uint8_t kind, uint16_t* out) {
  if (!c.d.Started()) return VANTY_ERR_NO_SESSION;
  Session& s = c.d.Session();
  Protocol& p = s.Protocol();
  uint16_t reply = 0;
  // The channel state is written closed before the reset is sent; a failure in either returns
  // before any local state changes.
  int status = Call_SensorConfiguration(c.d, c.paramState, kParamChannelState, kParamWrite, kChannelClosed, &reply);
  if (status == 0) status = Proto_SendReset(p, kind);
  if (status != 0) return status;
  // Only the slow kind on the paced variant waits 200 ms.
  if (kind == kResetSlow && p.Variant() == kVariantPaced) s.Clock().SleepMs(200);
  // Imaging state, held frame and device list are cleared before the reply is read, so they stay
  // cleared even if reading it fails.
  c.state = ImagingState();
  ForgetRawFrame(c);
  c.d.DeviceList().Reset();
  // The quiet kinds report 0, and on chunked variants they return without reading a reply.
  if (kind == kResetQuiet || kind == kResetQuietToo) {
    if (out) *out = 0;
    if (Variant_Chunked(p.Variant())) return 0;
  }
  uint16_t value = 0;
  status = Proto_ReadReset(p, &value);
  if (status != 0) return status;
  if (out) *out = value;
  // The keys kind clears the five key and protection fields and saves the selected configuration,
  // returning that save's status.
  if (kind == kResetKeys) {
    DeviceConfig& config = c.d.Config();
    config.secretSet = 0;
    config.negotiated = 0;
    config.protection = 0;
    config.cipherMode = 0;
    config.keyDerivation = 0;
    return c.d.Selection().Config_SaveSelected();
  }
  return 0;
}

// Each hook calls calls() when it runs, so the record is looked up at call time rather than when
// the hooks are built.
ImageSettingHooks ImagingCalls_Hooks(std::function<ImagingCalls&()> calls) {
  ImageSettingHooks hooks;
  hooks.setBackgroundCompensation = [calls](int on) { return Call_SetBackgroundCompensation(calls(), on); };
  // Marks compensation on with no background, so the next capture fetches the background through
  // EnsureBackground.
  hooks.compensationWithoutBackground = [calls] {
    ImagingCalls& c = calls();
    Sync(c);
    c.state.steps.compensationOn = true;
    c.state.steps.backgroundTaken = false;
  };
  hooks.sensingElementConfiguration = [calls](uint8_t id, uint8_t operation, uint16_t value) {
    uint8_t first = 0, second = 0;
    // Only the low byte of value is sent; the second byte is 0.
    return Call_SensingElementConfiguration(calls().d, id, operation, uint8_t(value), 0, &first, &second);
  };
  hooks.restoreBalance = [calls] {
    ImagingCalls& c = calls();
    Sync(c);
    ExposureOfDriver scanner(c);
    ExposureContext ctx = scanner.Context();
    return Element_RestoreBalance(ctx);
  };
  hooks.setWhite = [calls](uint8_t white) { return Call_SetBackgroundCompensationWhite(calls(), white); };
  hooks.setContrastLevel = [calls](int level) { return Call_SetContrastLevel(calls(), level); };
  // Resets without Sync, unlike the other hooks that touch the record.
  hooks.resetImaging = [calls] {
    ImagingCalls& c = calls();
    c.state = ImagingState();
    c.phase = PhaseRecord();
    ForgetRawFrame(c);
  };
  // A full frame with a fresh random nonce goes straight through EncipheredTransfer: no pacing,
  // retry or Transfer_Finish as in Call_TransferImage.
  hooks.transferFullImage = [calls](std::vector<uint8_t>& frame) {
    ImagingCalls& c = calls();
    Sync(c);
    frame.assign(FrameBytes(c, VANTY_IMAGE_FULL), 0);
    uint8_t nonce[16] = {};
    c.d.RandomString(nonce, 16);
    return EncipheredTransfer(c, nonce, frame.data(), VANTY_IMAGE_FULL);
  };
  return hooks;
}

}  // namespace tg::legacy
