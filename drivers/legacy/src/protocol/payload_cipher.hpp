// Where the link cipher plugs into the exchanges: the readers of image
// replies and other enciphered payloads decipher through a PayloadCipher,
// whole 16-byte blocks numbered from 0 at the start of the payload. The
// session holds the one in force: the identity (plain payloads) until a
// cipher is negotiated.
#pragma once

#include <cstddef>
#include <cstdint>

namespace tg::legacy {

inline constexpr size_t kCipherBlock = 16;

class PayloadCipher {
 public:
  virtual ~PayloadCipher() = default;
  // n is a multiple of kCipherBlock; the bytes are changed in place.
  virtual void Encipher(uint8_t* data, size_t n) = 0;
  virtual void Decipher(uint8_t* data, size_t n) = 0;
};

class IdentityCipher final : public PayloadCipher {
 public:
  void Encipher(uint8_t*, size_t) override {}
  void Decipher(uint8_t*, size_t) override {}
};

}  // namespace tg::legacy
