/*
 * Answers the host's requests to the simulated legacy scanner. HandleRequest reads the opcode from
 * the first two bytes of a payload, logs the request and prepares a reply whose opcode is the
 * request's plus one. LegacyHandlers::Run looks the opcode up in a static table; each handler
 * checks its operand count, reads operands through the scanner's Get16 and Get32, and fills the
 * reply's data, status, opcode or raw and none flags. Handlers share the scanner's parameters_,
 * registers_, memory_, configStore_ and link security, so the negotiation request 1000 decides how
 * images and match-on-board data are enciphered.
 */
#include "legacy_handlers.hpp"

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <map>

#include "legacy_depth.hpp"
#include "tg/common/byte_reader.hpp"

namespace tg::sim::legacy {

namespace {

using Reply = LegacyScanner::Reply;

constexpr uint8_t kStatusUnknownCommand = 2;
constexpr uint8_t kStatusUnknownParameter = 8;
constexpr uint8_t kStatusBadRequest = 12;

// Writes v with the least significant byte first, without regard to the profile's byte order.
void PutHost32(std::vector<uint8_t>& out, uint32_t v) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

// The version block: hardware, boot and firmware versions and the production
// date, alone (3004) and inside the scanner information (3006).
void PutVersions(const LegacyScanner& s, Reply& r) {
  const LegacyProfile& p = s.Profile();
  s.Put16(r.data, p.hardware);
  s.Put32(r.data, p.bootVersion);
  s.Put32(r.data, p.firmwareVersion);
  r.data.push_back(p.day);
  r.data.push_back(p.month);
  s.Put16(r.data, p.year);
}

// Checks the operand count; a short request answers status 12.
bool Needs(size_t n, size_t want, Reply& r) {
  if (n >= want) return true;
  r.status = kStatusBadRequest;
  return false;
}

// Match-on-board sub-commands whose input (output) goes enciphered under the
// session key of the request's nonce.
bool MobEncipheredInput(uint16_t sub) { return sub == 3 || (sub >= 9 && sub <= 11) || sub == 22; }
bool MobEncipheredOutput(uint16_t sub) { return (sub >= 15 && sub <= 19) || sub == 21; }

// An enciphered match-on-board request: its length counts the 16-byte nonce
// in front of the data, enciphered input comes in whole blocks. The echo
// carries the plain data, enciphered in whole blocks for enciphered output.
void EchoMob(LegacyScanner& s, uint16_t sub, const uint8_t* q, size_t n, Reply& r) {
  // The length counts the 16-byte nonce: a length of 40 means 24 data bytes, which arrive padded
  // to 32 when the input is enciphered.
  const uint32_t length = s.Get32(q + 2);
  const size_t plain = length >= 16 ? length - 16 : 0;
  const size_t sent = MobEncipheredInput(sub) ? (plain + 15) / 16 * 16 : plain;
  // A length under 16, or fewer operand bytes than the sub-command, length, nonce and sent data
  // need, is a bad request.
  if (length < 16 || n < 6 + 16 + sent) {
    r.status = kStatusBadRequest;
    return;
  }
  const uint8_t* nonce = q + 6;
  // The data start after the 2-byte sub-command, the 4-byte length and the 16-byte nonce.
  std::vector<uint8_t> data(q + 22, q + 22 + sent);
  if (MobEncipheredInput(sub)) s.Security().DecipherPayload(nonce, data.data(), data.size());
  // Padding is dropped after deciphering, so the echo's length field gives the plain length.
  data.resize(plain);
  PutHost32(r.data, static_cast<uint32_t>(plain));
  // A zero byte sits between the length and the data, the same as in the plain echo.
  r.data.push_back(0);
  if (MobEncipheredOutput(sub)) {
    // Output is zero-padded to whole blocks before enciphering, while the length field still gives
    // the plain length.
    data.resize((plain + 15) / 16 * 16, 0);
    s.Security().EncipherPayload(nonce, data.data(), data.size());
  }
  r.data.insert(r.data.end(), data.begin(), data.end());
}

// Application pass-through (4000-4006): echoes the data with its length.
void EchoApplication(LegacyScanner& s, uint16_t opcode, const uint8_t* q, size_t n, Reply& r) {
  if (!Needs(n, 6, r)) return;
  const uint16_t sub = s.Get16(q);
  // Only opcode 4000 sends its enciphered sub-commands through EchoMob; the other pass-through
  // opcodes echo those sub-commands in plain.
  if (opcode == 4000 && (MobEncipheredInput(sub) || MobEncipheredOutput(sub))) return EchoMob(s, sub, q, n, r);
  uint32_t length = s.Get32(q + 2);
  // The whole declared length must be present after the 6-byte header, otherwise the request
  // answers status 12.
  if (n < 6 + size_t(length)) {
    r.status = kStatusBadRequest;
    return;
  }
  PutHost32(r.data, length);
  r.data.push_back(0);
  r.data.insert(r.data.end(), q + 6, q + 6 + length);
}

}  // namespace

// These are the parameter ids that request 3002 accepts; any other id answers status 8.
bool Sim_KnowsParameter(uint8_t id) {
  return id == 10 || id == 25 || (id >= 28 && id <= 30) || (id >= 33 && id <= 41) || id == 50 || id == 54 || id == 63 ||
         id == 80 || id == 82 || id == 83;
}

void LegacyHandlers::Run(LegacyScanner& s, uint16_t opcode, const uint8_t* q, size_t n, Reply& r) {
  using Fn = void (*)(LegacyScanner&, const uint8_t*, size_t, Reply&);
  // One entry per request opcode the scanner knows; anything else answers
  // status 2 (command unknown).
  static const std::map<uint16_t, Fn> table = {
      // Negotiation, serial and device key through the link security.
      {1000,
       [](LegacyScanner& s, const uint8_t* q, size_t n, Reply& r) {
         // Each offer is masked with what the profile supports before Negotiate chooses. The
         // operands are a mode byte followed by 16-bit cipher and derivation masks.
         if (!Needs(n, 5, r)) return;
         const LegacyProfile& p = s.profile_;
         uint8_t mode = 0;
         uint16_t cipher = 0, derivation = 0;
         s.security_.Negotiate(static_cast<uint8_t>(q[0] & p.modeOffer), s.Get16(q + 1) & p.cipherOffer,
                               s.Get16(q + 3) & p.keyOffer, &mode, &cipher, &derivation);
         r.data.push_back(mode);
         s.Put16(r.data, cipher);
         s.Put16(r.data, derivation);
       }},
      {1004,
       [](LegacyScanner& s, const uint8_t*, size_t, Reply& r) {
         // The serial reply is 32 bytes, filled in place by the link security.
         r.data.resize(32);
         s.security_.SerialReply(r.data.data());
       }},
      {1006,
       [](LegacyScanner& s, const uint8_t* q, size_t n, Reply& r) {
         if (!Needs(n, 16, r)) return;
         // The wrapped bytes are also kept on the scanner, alongside the unwrapped key that the
         // security holds.
         s.deviceKey_.assign(q, q + 16);
         s.security_.ReceiveDeviceKey(q);
       }},
      {2000, [](LegacyScanner& s, const uint8_t*, size_t, Reply&) { LegacyDepth::OnCapture(s); }},
      {2003,
       [](LegacyScanner& s, const uint8_t*, size_t n, Reply& r) {
         // The two operand bytes are required but not read; the reply is the profile's array size.
         if (Needs(n, 2, r)) s.Put32(r.data, s.profile_.arraySize);
       }},
      {2100, [](LegacyScanner& s, const uint8_t*, size_t, Reply& r) { r.data.push_back(s.fingerOn_ ? 1 : 0); }},
      // The image of the type parameter 30 selects (1 when unset), padded to
      // whole cipher blocks.
      {2200,
       [](LegacyScanner& s, const uint8_t* q, size_t n, Reply& r) {
         // The 16 operand bytes are the nonce that the session key for the image is derived from.
         if (!Needs(n, 16, r)) return;
         auto mode = s.parameters_.find(30);
         // A selected image type of 0, or no selection at all, means type 1.
         std::vector<uint8_t> img = Image(s, mode == s.parameters_.end() || mode->second == 0 ? 1 : mode->second);
         // The image is zero-padded to a multiple of 16, because EncipherPayload skips a trailing
         // partial block.
         img.resize((img.size() + 15) / 16 * 16, 0);
         s.security_.EncipherPayload(q, img.data(), img.size());
         if (s.profile_.imageExtraByte) {
           // Profiles with imageExtraByte answer with opcode 2207 instead of 2201, and add one
           // byte in front of the image.
           r.opcode = 2207;
           r.data.push_back(0x5a);
         }
         r.data.insert(r.data.end(), img.begin(), img.end());
       }},
      // Block contrast: the grey range around each block centre.
      {2202,
       [](LegacyScanner& s, const uint8_t* q, size_t n, Reply& r) {
         // A block size of 0 would never advance the loops, so it is rejected with status 12, like
         // a missing operand.
         if (!Needs(n, 1, r) || q[0] == 0) {
           r.status = kStatusBadRequest;
           return;
         }
         const int w = s.profile_.width, h = s.profile_.height, b = q[0];
         std::vector<uint8_t> f = Frame(s);
         // Block centres run from 12 to size - 12 in steps of b, so the 8x8 window from -4 to +3
         // stays inside the frame. A 100-wide frame with b = 16 gives centres 12, 28, 44, 60 and
         // 76, which matches (100 - 24) / 16 + 1 = 5 columns in ContrastMapOrder.
         for (int y = 12; y <= h - 12; y += b)
           for (int x = 12; x <= w - 12; x += b) {
             uint8_t lo = 255, hi = 0;
             for (int dy = -4; dy < 4; ++dy)
               for (int dx = -4; dx < 4; ++dx) {
                 uint8_t v = f[static_cast<size_t>(y + dy) * w + (x + dx)];
                 lo = std::min(lo, v);
                 hi = std::max(hi, v);
               }
             // A block's contrast is its window's maximum minus its minimum.
             r.data.push_back(static_cast<uint8_t>(hi - lo));
           }
         // The map is built row by row and then reordered for the element type.
         LegacyDepth::ContrastMapOrder(s, b, r.data);
       }},
      // The plain grab: the raw image of the type parameter 30 selects (1 when
      // unset) with no header at all.
      {2204,
       [](LegacyScanner& s, const uint8_t*, size_t n, Reply& r) {
         if (!Needs(n, 16, r)) return;
         auto mode = s.parameters_.find(30);
         // raw sends the bare image with no header. Nothing is enciphered, although the 16 operand
         // bytes are still required.
         r.raw = true;
         r.data = Image(s, mode == s.parameters_.end() || mode->second == 0 ? 1 : mode->second);
       }},
      {2206,
       [](LegacyScanner& s, const uint8_t* q, size_t n, Reply& r) {
         if (!Needs(n, 8, r)) return;
         // The pixel count is a little-endian 32-bit operand, capped at one full frame; the reply
         // data start with a byte of 1.
         uint32_t count = std::min<uint32_t>(GetU32le(q), static_cast<uint32_t>(s.profile_.width * s.profile_.height));
         std::vector<uint8_t> f = Frame(s);
         r.data.push_back(1);
         r.data.insert(r.data.end(), f.begin(), f.begin() + count);
       }},
      {3000,
       [](LegacyScanner& s, const uint8_t*, size_t, Reply& r) {
         s.Put16(r.data, s.profile_.version1);
         s.Put16(r.data, s.profile_.version2);
       }},
      {3002,
       [](LegacyScanner& s, const uint8_t* q, size_t n, Reply& r) {
         if (!Needs(n, 4, r)) return;
         if (!Sim_KnowsParameter(q[0])) {
           r.status = kStatusUnknownParameter;
           return;
         }
         if (LegacyDepth::Parameter(s, q[0], q[1] == 2, s.Get16(q + 2), r)) return;
         // A write (q[1] == 2) stores the value. Either way the reply is the stored value, and an
         // id that was never set reads as 0, because operator[] inserts it.
         if (q[1] == 2) s.parameters_[q[0]] = s.Get16(q + 2);
         s.Put16(r.data, s.parameters_[q[0]]);
       }},
      {3004, [](LegacyScanner& s, const uint8_t*, size_t, Reply& r) { PutVersions(s, r); }},
      // Scanner information: 59 bytes, 46 of them used.
      {3006,
       [](LegacyScanner& s, const uint8_t*, size_t, Reply& r) {
         const LegacyProfile& p = s.profile_;
         r.data.push_back(static_cast<uint8_t>(p.variant));
         r.data.push_back(static_cast<uint8_t>(p.family));
         PutVersions(s, r);
         r.data.push_back(static_cast<uint8_t>(p.elementType));
         s.Put16(r.data, static_cast<uint16_t>(p.height));
         s.Put16(r.data, static_cast<uint16_t>(p.width));
         s.Put16(r.data, static_cast<uint16_t>(p.secondHeight));
         s.Put16(r.data, static_cast<uint16_t>(p.secondWidth));
         for (uint16_t v : p.optics) s.Put16(r.data, v);
         // Fields the profile does not fill are zero bytes up to 59.
         r.data.resize(59, 0);
       }},
      {3100,
       [](LegacyScanner& s, const uint8_t* q, size_t n, Reply& r) {
         if (!Needs(n, 4, r)) return;
         // A write (q[1] == 2) stores byte q[2]. The reply is the register's value (0 if it was
         // never set), followed by q[3].
         if (q[1] == 2) s.registers_[q[0]] = q[2];
         r.data.push_back(s.registers_[q[0]]);
         r.data.push_back(q[3]);
       }},
      {3102,
       [](LegacyScanner& s, const uint8_t* q, size_t n, Reply& r) {
         // The reply is the sum of the 16-bit operands at offsets 0 and 6, truncated to 16 bits.
         if (Needs(n, 8, r)) s.Put16(r.data, static_cast<uint16_t>(s.Get16(q) + s.Get16(q + 6)));
       }},
      // Reset; kinds 200 and 201 restart the scanner on variants 3 and 5
      // before it can answer.
      {3500,
       [](LegacyScanner& s, const uint8_t* q, size_t n, Reply& r) {
         if (!Needs(n, 1, r)) return;
         int v = s.profile_.variant;
         // none marks that no reply goes out for these kinds on variants 3 and 5.
         if ((q[0] == 200 || q[0] == 201) && (v == 3 || v == 5)) r.none = true;
         s.Put16(r.data, 0);
       }},
      // Code or data transfer into the memory of a kind.
      {3600,
       [](LegacyScanner& s, const uint8_t* q, size_t n, Reply& r) {
         if (!Needs(n, 10, r)) return;
         uint8_t direction = q[0], kind = q[1];
         uint32_t address = s.Get32(q + 2), length = s.Get32(q + 6);
         // Reads of kind 12 go to the stored background first, and fall through to memory only
         // when ReadBackground declines.
         if (kind == 12 && direction != 2 && LegacyDepth::ReadBackground(s, address, length, r)) return;
         std::vector<uint8_t>& memory = s.memory_[kind];
         if (direction == 2) {
           // A write needs its whole payload present, and its address and length each at most 16
           // MiB, which bounds the resize below.
           if (n < 10 + size_t{length} || address > (16u << 20) || length > (16u << 20)) {
             r.status = kStatusBadRequest;
             return;
           }
           // Memory grows to cover address + length, and any gap is zero-filled.
           if (memory.size() < size_t{address} + length) memory.resize(size_t{address} + length);
           std::copy(q + 10, q + 10 + length, memory.begin() + address);
           s.Put32(r.data, length);
           return;
         }
         // A read returns only what exists: address 10 with length 8 on 14 bytes of memory gives 4
         // bytes. An address at or past the end gives a count of 0 and no data.
         size_t available = address < memory.size() ? std::min<size_t>(length, memory.size() - address) : 0;
         s.Put32(r.data, static_cast<uint32_t>(available));
         // When nothing is read, from points at begin, so the iterator never goes past the end.
         const auto from = memory.begin() + (available ? address : 0);
         r.data.insert(r.data.end(), from, from + static_cast<std::ptrdiff_t>(available));
       }},
      {3602, [](LegacyScanner&, const uint8_t*, size_t n, Reply& r) { Needs(n, 4, r); }},
      // Serial pass-through: the peer on the far port echoes the data.
      {3604,
       [](LegacyScanner& s, const uint8_t* q, size_t n, Reply& r) {
         if (!Needs(n, 5, r)) return;
         uint32_t length = s.Get32(q);
         // The length is the first four bytes, but the data start at offset 5, so the fifth byte
         // is skipped.
         if (n < 5 + size_t{length}) {
           r.status = kStatusBadRequest;
           return;
         }
         s.Put32(r.data, length);
         r.data.insert(r.data.end(), q + 5, q + 5 + length);
       }},
      {3606,
       [](LegacyScanner& s, const uint8_t* q, size_t n, Reply& r) {
         if (!Needs(n, 6, r)) return;
         uint32_t length = s.Get32(q + 2);
         if (n < 6 + size_t{length}) {
           r.status = kStatusBadRequest;
           return;
         }
         // The firmware data replace whatever was stored before; the first two operand bytes are
         // not used.
         s.firmware_.assign(q + 6, q + 6 + length);
       }},
      {3608, [](LegacyScanner& s, const uint8_t*, size_t, Reply&) { s.configStore_.clear(); }},
      {3610,
       [](LegacyScanner& s, const uint8_t*, size_t, Reply& r) {
         // The length is capped at 0xffff and written low byte first, followed by that many store
         // bytes and two zero bytes.
         uint16_t m = static_cast<uint16_t>(std::min<size_t>(s.configStore_.size(), 0xffff));
         r.data.push_back(static_cast<uint8_t>(m));
         r.data.push_back(static_cast<uint8_t>(m >> 8));
         r.data.insert(r.data.end(), s.configStore_.begin(), s.configStore_.begin() + m);
         r.data.push_back(0);
         r.data.push_back(0);
       }},
      // Setup data go into the configuration store.
      {3612,
       [](LegacyScanner& s, const uint8_t* q, size_t n, Reply& r) {
         // Each request appends exactly the first 6 operand bytes; any further bytes are dropped.
         if (Needs(n, 6, r)) s.configStore_.insert(s.configStore_.end(), q, q + 6);
       }},
      {4000, [](LegacyScanner& s, const uint8_t* q, size_t n, Reply& r) { EchoApplication(s, 4000, q, n, r); }},
      {4002, [](LegacyScanner& s, const uint8_t* q, size_t n, Reply& r) { EchoApplication(s, 4002, q, n, r); }},
      {4004, [](LegacyScanner& s, const uint8_t* q, size_t n, Reply& r) { EchoApplication(s, 4004, q, n, r); }},
      {4006, [](LegacyScanner& s, const uint8_t* q, size_t n, Reply& r) { EchoApplication(s, 4006, q, n, r); }},
  };
  auto it = table.find(opcode);
  if (it == table.end()) {
    r.status = kStatusUnknownCommand;
    return;
  }
  it->second(s, q, n, r);
}

void LegacyScanner::HandleRequest(const std::vector<uint8_t>& payload) {
  // A payload too short to hold an opcode is counted and gets no reply.
  if (payload.size() < 2) {
    ++badFrames_;
    return;
  }
  uint16_t opcode = Get16(payload.data());
  // Every request with an opcode is logged with its full payload, whether the opcode is known or
  // not.
  requests_.push_back(opcode);
  payloads_.push_back(payload);
  Reply reply;
  // Replies default to the request's opcode plus one; a handler may change it, as 2200 does to
  // 2207.
  reply.opcode = static_cast<uint16_t>(opcode + 1);
  LegacyHandlers::Run(*this, opcode, payload.data() + 2, payload.size() - 2, reply);
  Emit(reply, opcode);
}

}  // namespace tg::sim::legacy
