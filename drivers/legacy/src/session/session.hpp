// The legacy driver's session core: the link, the frame protocol on it, the
// request thread that runs the time-critical exchanges, preview pacing,
// capture delays and the recovery ladder. The driver interface (session and
// configuration, capture and transfer, parameters, firmware) is built on it:
//
//   Session s(environment);            // link backends and clock
//   s.Worker_Start();                  // at the first VANTY_Init
//   s.SetLink(port, driver, variant, byteOrder);   // at each channel open
//   s.setSensor(width, height, elementType, family);
//   uint16_t v; s.Parameter(kParamLinkMode, kParamRead, &v);  // through the thread
//   s.Exchange(...) / Proto_Send*+Proto_Read* on s.protocol()
//                                      // on the caller's thread; hold
//                                      // Worker_Lock() where the exchange
//                                      // must not overlap a request
//   s.setCipher(&twofish);             // after negotiation (identity before)
//   s.setChannelHooks({...});          // VANTY_Close/OpenChannel, End, Init
//   s.Worker_Stop();                   // at VANTY_End; joins the thread
//
// Deadlines: every read and write of the link ends within the link time-out
// (Link::SetTimeout) or a bounded multiple of it; nothing waits for ever on
// the scanner. Results are VantyStatus codes.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <new>
#include <thread>
#include <variant>

#include "link/link.hpp"
#include "protocol/opcodes.hpp"
#include "protocol/payload_cipher.hpp"
#include "protocol/protocol.hpp"

namespace tg::legacy {

// The requests the request thread runs, one type per kind. The submitter
// fills one on its own stack and reads what the thread wrote back into it.

// 3000/3001: the two version words.
struct VersionRequest {
  uint16_t first = 0;  // out
  uint16_t second = 0;
};

// 3002/3003: one scanner parameter read (operation 1) or written (2); the
// reply value comes back in value.
struct ParameterRequest {
  uint8_t id = 0;
  uint8_t operation = 0;
  uint16_t value = 0;
};

// 3600/3601 per chunk: a code or data transfer of length bytes from address,
// in chunks of chunk bytes (direction kCodeWrite writes, any other reads).
struct CodeTransferRequest {
  uint8_t direction = 0;
  uint8_t kind = 0;
  uint32_t address = 0;
  uint8_t* data = nullptr;
  uint32_t length = 0;
  uint16_t chunk = 0;
  uint32_t moved = 0;  // out: a read's bytes taken, a write's last reported length
};

// 2000, a pause, 2001.
struct CaptureRequest {
  uint32_t pauseMs = 0;
};

// 2100, a pause, 2101.
struct PresenceRequest {
  uint32_t pauseMs = 0;
  uint8_t presence = 0;  // out
};

// 2200 with the nonce, a pause, the image reply deciphered into image
// (capacity at least the padded size of the type).
struct TransferRequest {
  const uint8_t* nonce = nullptr;
  int imageType = 0;
  uint8_t* image = nullptr;
  size_t capacity = 0;
  uint32_t pauseMs = 0;
  uint8_t extra = 0;  // out: the byte a 2207 reply carries before the image
};

// 2202 with the block size, a pause, 2203 into map.
struct ContrastMapRequest {
  uint8_t block = 0;
  uint8_t* map = nullptr;
  size_t mapSize = 0;
  uint32_t pauseMs = 0;
};

// 3006/3007: the scanner information into info.
struct ScannerInfoRequest {
  uint8_t* info = nullptr;
};

using DriverRequest = std::variant<VersionRequest, ParameterRequest, CodeTransferRequest, CaptureRequest,
                                   PresenceRequest, TransferRequest, ContrastMapRequest, ScannerInfoRequest>;

// The driver-interface calls the recovery ladder makes. Unset ones fail
// with -1.
struct ChannelHooks {
  std::function<int()> closeChannel;
  std::function<int()> openChannel;
  std::function<int()> end;
  std::function<int()> init;
  // VANTY_SensorConfiguration(id, operation, value).
  std::function<int(uint8_t id, uint8_t operation, uint16_t value)> sensorConfiguration;
};

// Sensor geometry of the open channel, from the scanner information.
struct SensorGeometry {
  int width = 0;
  int height = 0;
  int elementType = 0;
  int family = 0;
};

inline constexpr int kWorkerStopped = 0, kWorkerStarting = 1, kWorkerRunning = 2, kWorkerStopping = 3;

class Session;

// One call of the driver interface on a session, from its start to its
// return: the exports open one around every call, so that a scanner that
// stops answering holds a call at most about kCallWaitBoundMs and one link
// time-out (Link::BeginCall says how), and so that a call in which memory
// ran out answers that failure (MetNoMemory), whatever its steps made of
// the step that failed.
class DriverCall {
 public:
  explicit DriverCall(Session& session);
  ~DriverCall();
  DriverCall(const DriverCall&) = delete;
  DriverCall& operator=(const DriverCall&) = delete;
  // Memory ran out somewhere in the call so far (Session::NoteNoMemory).
  bool MetNoMemory() const;

 private:
  Session& session_;
};

class Session {
 public:
  explicit Session(LinkEnvironment environment);
  // Stops the request thread (joining it) before anything it uses goes.
  ~Session();
  Session(const Session&) = delete;
  Session& operator=(const Session&) = delete;

  legacy::Link& Link() { return link_; }
  legacy::Protocol& Protocol() { return protocol_; }
  platform::Clock& Clock() { return link_.Clock(); }

  // The cipher of enciphered payloads; nullptr restores the identity. The
  // object must outlive its use.
  void SetCipher(PayloadCipher* cipher) { cipher_ = cipher ? cipher : &identity_; }
  PayloadCipher& Cipher() { return *cipher_; }

  void SetChannelHooks(ChannelHooks hooks) { hooks_ = std::move(hooks); }
  // Link settings of the open channel; on a serial link scanner parameter 63
  // is then set to 3 (through the sensorConfiguration hook).
  void SetLink(uint16_t port, int driver, int variant, int byteOrder);
  void SetSensor(const SensorGeometry& geometry) { sensor_ = geometry; }
  const SensorGeometry& Sensor() const { return sensor_; }

  // The request thread.
  int Worker_Start();
  void Worker_Stop();
  // Runs the request on the thread: its result, or kStatusLowLevel when the
  // thread is not running or stops first.
  int Worker_Submit(DriverRequest& request);
  // The request lock on the caller's thread; -1 and nothing done while the
  // thread is not running (Unlock still releases a lock this thread holds).
  int Worker_Lock();
  int Worker_Unlock();
  int WorkerState() const { return state_.load(); }

  // Submitting shortcuts for the kinds.
  int Version(uint16_t* first, uint16_t* second);
  int Parameter(uint8_t id, uint8_t operation, uint16_t* value);
  int ScannerInfo(uint8_t info[kScannerInfoSize]);
  int ContrastMap(uint8_t block, uint8_t* map, size_t mapSize, uint32_t pauseMs);
  // Image of a type into `image` (capacity at least the padded size),
  // deciphered; pauseMs between request and reply.
  int TransferImage(const uint8_t nonce[16], int imageType, uint8_t* image, size_t capacity, uint32_t pauseMs);
  // Code or data transfer in chunks of `chunk` bytes (direction 2 writes):
  // 0, 40 (ends the transfer after its chunk) or a failure with *moved 0.
  // *moved: a read's bytes taken, a write's last reported length.
  int CodeTransfer(uint8_t direction, uint8_t kind, uint32_t address, uint8_t* data, uint32_t length, uint16_t chunk,
                   uint32_t* moved);

  // One exchange on the caller's thread (no lock taken): sends the opcode and
  // operands, receives a reply of `replyData` bytes after opcode and status,
  // checks it and copies the data out. Status 40 is returned with the data
  // when accept40.
  int Exchange(uint16_t requestOpcode, const uint8_t* operands, size_t n, uint16_t replyOpcode, uint8_t* replyData,
               size_t replyDataLength, bool accept40 = false);

  // Pacing and delays.
  void Pace_Frames(int framesPerSecond);
  int Pace_FrameRate(int family) const;
  int Capture_WithDelay();
  void SetCaptureMultiplier(int multiplier) { captureMultiplier_ = multiplier; }
  // Cleared by every capture, so the next corrected image is transferred anew.
  int lastTransferredType = 0;

  // Recovery. No step of it, and no retry, starts once the driver call has
  // run its bound (Link::BeginCall); the last failure is then the result.
  int Channel_Recover();
  // Retries a failed transfer (`transfer` repeats it) of an image type.
  int Transfer_Retry(const std::function<int()>& transfer, int imageType);
  // Retries a capture that failed with `failed`: recovery, then one capture.
  int Capture_Retry(int failed);
  void Channel_Reconnected();
  // Whether a failed transfer (or capture) is retried.
  static bool RetriesTransfer(int status);
  static bool RetriesCapture(int status);
  int ReconnectCount() const { return reconnectCount_; }

  // Memory ran out in a step the call went on after (a request of the
  // request thread, a device operation of the image steps): the call
  // answers kStatusLowLevel at its end (DriverCall).
  void NoteNoMemory() { noMemory_ = true; }
  bool MetNoMemory() const { return noMemory_; }
  // A device operation of multi-step work (the image and exposure steps)
  // on the caller's thread: memory that runs out inside it answers
  // kStatusLowLevel, noted for the call, so that the steps go on as after
  // any failed exchange and leave the scanner as they found it.
  template <typename Operation>
  int DeviceStep(Operation&& operation) {
    try {
      return operation();
    } catch (const std::bad_alloc&) {
      NoteNoMemory();
      return kStatusLowLevel;
    }
  }
  bool Recovering() const { return recovering_; }
  bool DeepRecovery() const { return deepRecovery_; }

 private:
  void ThreadLoop();
  int Run(VersionRequest& r);
  int Run(ParameterRequest& r);
  int Run(CodeTransferRequest& r);
  int Run(CaptureRequest& r);
  int Run(PresenceRequest& r);
  int Run(TransferRequest& r);
  int Run(ContrastMapRequest& r);
  int Run(ScannerInfoRequest& r);
  int LinkTimeoutMs();

  legacy::Link link_;
  legacy::Protocol protocol_;
  IdentityCipher identity_;
  PayloadCipher* cipher_ = &identity_;
  ChannelHooks hooks_;
  SensorGeometry sensor_;

  // Request thread and hand-over.
  std::atomic<int> state_{kWorkerStopped};
  std::thread thread_;
  std::recursive_mutex requestLock_;
  std::mutex slotMutex_;
  std::condition_variable slotChanged_;
  DriverRequest* posted_ = nullptr;
  int postedResult_ = 0;
  bool done_ = false;
  bool stop_ = false;
  std::atomic<std::thread::id> lockOwner_{};
  int lockDepth_ = 0;

  // Session counters.
  int reconnectCount_ = 0;
  uint64_t lastPaceMs_ = 0;
  bool paced_ = false;
  bool recovering_ = false;
  bool deepRecovery_ = false;
  // The driver calls under way (nested ones share the outermost's note).
  friend class DriverCall;
  int calls_ = 0;
  std::atomic<bool> noMemory_{false};
  int captureMultiplier_ = 1;
};

}  // namespace tg::legacy
