// The simulated legacy scanner: the device side of the framed opcode
// protocol. Bytes the host writes go in through receive(); reply frames
// queue up for the host to take. Its opcode handlers live in one table
// (legacy_handlers.cpp). It links none of the driver's code and keeps its own
// wire helpers, so the driver's framing is checked against an independent
// device. Transport adapters (fake FTDI bridge, pseudo-terminal, socket
// folder) put it behind each of the driver's links.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "tg/sim/legacy_security.hpp"

namespace tg::sim::legacy {

struct LegacyProfile {
  int variant = 1;    // protocol variant 1..6
  int byteOrder = 2;  // 1: big-endian fields on the wire, 2: little-endian
  int family = 3;
  int elementType = 0;
  int width = 256;  // sensor width and height in pixels
  int height = 320;
  int secondWidth = 128;
  int secondHeight = 160;
  uint16_t optics[6] = {};  // focal length, camera angle, prism index, platen offset (x 1000), two more
  uint16_t version1 = 0x0203, version2 = 0x0405;
  uint16_t hardware = 7;
  uint32_t bootVersion = 0x01020304, firmwareVersion = 0x05060708;
  uint8_t day = 12, month = 6;
  uint16_t year = 2009;
  uint8_t serial[16] = {'S', 'N', '0', '0', '0', '4', '2', '1', '7', 0, 0, 0, 0, 0, 0, 0};
  uint8_t modeOffer = 0x01;
  uint16_t cipherOffer = 0x0001, keyOffer = 0x0001;
  uint32_t arraySize = 4;
  bool imageExtraByte = false;      // image replies as 2207 with one byte before the image
  bool invalidNegotiation = false;  // answers the negotiation with two cipher bits
  uint64_t fingerSeed = 7;
  // Exposure (parameter 25) and gain (parameter 28) at which the frames have
  // their nominal brightness; brightness scales with exposure x gain. The two
  // parameters read these until written.
  uint16_t referenceExposure = 100, referenceGain = 32;
  // Offsets of the four read-out phases (top-left, top-right, bottom-left,
  // bottom-right of every 2 x 2 cell) until sensing-element registers 5 to 8
  // are written (signed bytes).
  int8_t phaseOffsets[4] = {};
};

enum class Fault {
  kStatus,         // the reply carries this status byte (its opcode still the request's + 1)
  kWrongOpcode,    // the reply carries another opcode
  kSilence,        // no reply at all
  kShortReply,     // only the first `bytes` bytes of the reply frame
  kDisconnect,     // the scanner goes away instead of replying
  kBadSum,         // the reply's byte sum is off by one
  kBadComplement,  // the reply's complement field is wrong
};

struct FaultSpec {
  Fault kind = Fault::kStatus;
  uint16_t onlyOpcode = 0;  // the request opcode it hits; 0 any
  int count = 1;            // replies it hits; -1 every one
  int status = 0;           // for kStatus
  size_t bytes = 0;         // for kShortReply
};

class LegacyScanner {
 public:
  explicit LegacyScanner(LegacyProfile profile = {});

  const LegacyProfile& Profile() const { return profile_; }
  // Requests on a serial link are never chunked; on USB variants 3 and 5 are.
  void SetSerialLink(bool serial) { serialLink_ = serial; }

  // Host to device; reply frames go to the output queue. Memory the scanner
  // cannot have while it takes in or answers a request fails that request:
  // what it had received is dropped, nothing is answered, and the transport
  // fails the host's transfer (TakeFailedTransfer); the next request is
  // served as ever.
  void Receive(const uint8_t* data, size_t n);
  // Whether a request failed inside the scanner since the last call; the
  // transports report it to the host as a failed transfer.
  bool TakeFailedTransfer();
  size_t Pending() const;
  size_t Take(uint8_t* buffer, size_t n);
  bool Disconnected() const;
  // Plugs the scanner back in (after a disconnect fault), dropping any
  // half-received request and queued output.
  void Reconnect();

  void InjectFault(const FaultSpec& fault);
  void ClearFaults();
  void SetFingerOn(bool on);
  // The finger comes on with the n-th capture from now (0: never by itself).
  void SetFingerOnAtCapture(int n);
  // The rolling finger. A finger rolled from one side of the nail to the
  // other lays down a print much wider than it shows pressed flat, and
  // nearly square-edged: the rolled print spans 0.8 of the platen's width (at
  // most the 40 mm a finger takes) and its height. Over `frames` captures (request 2000) the finger's contact, a
  // band half as wide as the rolled print, rolls across it: centred on the
  // print's left edge at the first capture and moving in equal steps to its
  // right edge at capture `frames` (it stays there). Frames show the print
  // only inside the band. rollCentre() is the band's centre column (-1 when
  // not rolling); rolledPrintEdges() the columns of the print's edges.
  void StartRoll(int frames);
  void StopRoll();
  int RollCentre() const;
  void RolledPrintEdges(int* left, int* right) const;
  // The whole rolled print at once, lying flat as a roll lays it down: what a
  // rolled capture should compose (shown while on and not rolling).
  void ShowRolledPrint(bool on);

  // What the scanner saw: request opcodes in order, their payloads, and the
  // chunk and frame errors it dropped.
  std::vector<uint16_t> Requests() const;
  std::vector<std::vector<uint8_t>> RequestPayloads() const;
  int BadFrames() const;

  // Scanner parameter store (3002/3003) and registers (3100/3101).
  uint16_t Parameter(uint8_t id) const;
  void SetParameter(uint8_t id, uint16_t value);
  // Stores the empty platen as the scanner's background, as a scanner leaves
  // the factory (and as parameter 82 written 0x8000 does, finger or not).
  void StoreBackground();
  // Memory written by code transfers (3600), by kind.
  std::vector<uint8_t> Memory(uint8_t kind) const;
  std::vector<uint8_t> DeviceKey() const;
  // The link security (negotiated values, the device key it keeps); the
  // default key is the driver's setting.
  tg::sim::LegacySecurity& Security() { return security_; }
  std::vector<uint8_t> Firmware() const;

  // Images of the scanner: the current full frame, and one of a type.
  std::vector<uint8_t> Frame();
  std::vector<uint8_t> Image(int imageType);

  // Handler state and helpers, for the opcode table.
  struct Reply {
    uint16_t opcode = 0;
    uint8_t status = 0;
    std::vector<uint8_t> data;
    bool raw = false;   // payload is `data` alone, without opcode or status
    bool none = false;  // no reply at all
  };
  using Handler = std::function<void(LegacyScanner&, const uint8_t* operands, size_t n, Reply&)>;
  uint16_t Get16(const uint8_t* p) const;
  uint32_t Get32(const uint8_t* p) const;
  void Put16(std::vector<uint8_t>& out, uint16_t v) const;
  void Put32(std::vector<uint8_t>& out, uint32_t v) const;

 private:
  friend struct LegacyHandlers;
  friend struct LegacyDepth;
  void HandleRequest(const std::vector<uint8_t>& payload);
  void Emit(const Reply& reply, uint16_t requestOpcode);
  bool TakeFault(uint16_t opcode, Fault kind, FaultSpec* hit);
  void Parse();
  int RollCentreLocked() const;

  mutable std::mutex mutex_;
  LegacyProfile profile_;
  bool serialLink_ = false;
  std::vector<uint8_t> in_;
  std::vector<uint8_t> chunked_;  // payload bytes of a chunked request so far
  uint32_t chunkedTotal_ = 0;
  std::deque<uint8_t> out_;
  bool disconnected_ = false;
  bool failedTransfer_ = false;
  std::vector<FaultSpec> faults_;
  bool fingerOn_ = false;
  int fingerAtCapture_ = 0;
  std::vector<uint16_t> requests_;
  std::vector<std::vector<uint8_t>> payloads_;
  int badFrames_ = 0;
  std::map<uint8_t, uint16_t> parameters_;
  std::map<uint8_t, uint8_t> registers_;
  std::map<uint8_t, std::vector<uint8_t>> memory_;
  std::vector<uint8_t> configStore_;
  std::vector<uint8_t> deviceKey_;
  tg::sim::LegacySecurity security_;
  std::vector<uint8_t> firmware_;
  std::vector<uint8_t> fingerFrame_;
  std::vector<uint8_t> rolledFrame_;  // the rolled print
  std::vector<uint8_t> emptyFrame_;
  int rollFrames_ = 0;  // 0: not rolling
  int rollStep_ = -1;   // captures since the start, less one
  bool rolledPrintOn_ = false;
  std::vector<uint8_t> backgroundBlocks_;  // block means of the stored empty frame
  uint8_t backgroundState_ = 0;            // its mean; 0 nothing stored
};

// The parameter ids the simulated scanner knows; others answer status 8.
bool Sim_KnowsParameter(uint8_t id);

}  // namespace tg::sim::legacy
