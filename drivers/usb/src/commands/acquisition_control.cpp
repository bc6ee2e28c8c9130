#include "tg/usb/acquisition_control.hpp"

#include <algorithm>
#include <array>
#include <cstring>
#include <new>
#include <vector>

#include "commands/command_exchange.hpp"
#include "tg/common/byte_reader.hpp"
#include "tg/usb/command_ids.hpp"
#include "tg/usb/logger.hpp"
#include "tg/usb/protocol.hpp"
#include "tg/usb/session.hpp"

namespace tg::usb {
namespace {

using AcqBlock = std::array<uint8_t, kAcquisitionControlSize>;

AcqBlock BuildRequest(uint32_t flags, const ProofBlock* proof) {
  AcqBlock request{};
  PutU32le(request.data(), proof ? flags | kAcqFlagProof : flags);
  if (proof) std::copy(proof->begin(), proof->end(), request.begin() + kAcqProofOffset);
  return request;
}

AcquisitionReply ParseReply(const AcqBlock& block, ProofBlock& answer) {
  AcquisitionReply out;
  ByteReader r(block.data(), block.size());
  r.U32le(out.flags);
  uint8_t presence = 0;
  r.U8(presence);
  r.Bytes(answer.data(), answer.size());
  uint8_t format = 0;
  uint32_t width = 0, height = 0, size = 0;
  r.U8(format);
  r.U32le(width);
  r.U32le(height);
  r.U32le(size);
  if (out.flags & kAcqReplyPresence) out.presence = presence;
  if (out.flags & kAcqReplyImage) out.image = {format, width, height, 0};
  if (out.flags & kAcqReplySize) out.image.size = size;
  return out;
}

// An image can only be read when its size is known and fits one exchange; a
// stream frame also needs its format and dimensions for the host's caches.
int CheckAnnouncement(uint32_t requestFlags, const AcquisitionReply& reply) {
  if (!(requestFlags & (kAcqFlagSingleTransfer | kAcqFlagStreamTransfer))) return ZELKUSB_OK;
  const uint32_t needed = kAcqReplySize | ((requestFlags & kAcqFlagStreamTransfer) ? kAcqReplyImage : 0);
  if ((reply.flags & needed) != needed) {
    ZELK_LOG(kError, "Received image announcement without its size or format, flags = 0x%08X", reply.flags);
    return ZELKUSB_ERR_LAYER2;
  }
  if (reply.image.size > kMaxTransferSize) {
    ZELK_LOG(kError, "Received image announcement of %u bytes, exceeds maximum value %u", reply.image.size,
             kMaxTransferSize);
    return ZELKUSB_ERR_LAYER2;
  }
  return ZELKUSB_OK;
}

void Remember(uint32_t flags, const AcquisitionReply& reply) {
  AcquisitionMemo memo = Caches().Memo();
  memo.lastFlags = flags;
  if (flags & kAcqFlagStreamTransfer) memo.stream = reply.image;
  Caches().SetMemo(memo);
}

}  // namespace

int AcquisitionControl(UsbLink* link, uint32_t flags, const Challenge* challenge, AcquisitionReply& out) {
  out = {};
  if (const AcquisitionMemo memo = Caches().Memo();
      flags == kAcqFlagStreamTransfer && memo.lastFlags == kAcqFlagStreamTransfer) {
    out.image = memo.stream;
    return ZELKUSB_OK;
  }
  ProofBlock mask{}, proof{};
  if (challenge) {
    if (const int r = Command_ProofMask(mask); r != ZELKUSB_OK) return r;
    proof = ComputeChallengeProof(*challenge, mask);
  }
  const AcqBlock request = BuildRequest(flags, challenge ? &proof : nullptr);
  AcqBlock response{};
  if (const int r = Command_RunExact(link, kCmdAcquisitionControl, request, response); r != ZELKUSB_OK) return r;
  ProofBlock answer{};
  const AcquisitionReply reply = ParseReply(response, answer);
  // The scanner proves itself by answering proof(P) to the host's P. An
  // answer that leaves the proof out is refused as well as a wrong one:
  // otherwise anything on the other end could skip the check.
  if (challenge && (!(reply.flags & kAcqReplyProof) || answer != ComputeChallengeProof(proof, mask))) {
    ZELK_LOG(kError, "Received missing or wrong scanner proof");
    return ZELKUSB_ERR_LAYER2;
  }
  if (const int r = CheckAnnouncement(flags, reply); r != ZELKUSB_OK) return r;
  Remember(flags, reply);
  out = reply;
  return ZELKUSB_OK;
}

int ReadImageData(UsbLink* link, uint32_t size, uint8_t* buffer, uint32_t capacity) {
  if (size > kMaxTransferSize) return ZELKUSB_ERR_LAYER2;
  const bool direct = buffer && capacity >= size;
  std::vector<uint8_t> temporary;
  if (!direct) {
    try {
      temporary.resize(size);
    } catch (const std::bad_alloc&) {
      return ZELKUSB_ERR_NO_MEMORY;
    }
  }
  uint8_t* into = direct ? buffer : temporary.data();
  uint32_t length = 0;
  if (const int r = ExecuteCommand(link, kCmdReadImage, nullptr, 0, false, into, size, &length); r != ZELKUSB_OK)
    return r;
  if (length < size) {
    ZELK_LOG(kError, "Received image of %u bytes, expected %u", length, size);
    return ZELKUSB_ERR_LAYER2;
  }
  if (!direct && buffer && size > 0) std::memcpy(buffer, temporary.data(), std::min(capacity, size));
  return ZELKUSB_OK;
}

int Acquisition_Standby(UsbLink* link) {
  Caches().SetCurrentImageFormat(kNoImageFormat);
  AcquisitionReply reply;
  return AcquisitionControl(link, kAcqFlagStandby, nullptr, reply);
}

}  // namespace tg::usb
