// The AES block cipher (FIPS 197) with a 128-, 192- or 256-bit key, one
// 16-byte block at a time, through libcrypto. Block chaining is the
// caller's (see chained_cipher.hpp). The key schedule is wiped when the
// object goes.
#pragma once

#include <cstddef>
#include <cstdint>

namespace tg::authenticator {

inline constexpr size_t kAesBlockBytes = 16;

// Makes libcrypto ready for the cipher: a library context of the cipher's
// own with the AES implementations, kept until Aes_ReleaseLibrary. False
// when memory runs out on the way (nothing is kept then; a later call tries
// again). Every key set-up makes sure of it first.
bool Aes_PrepareLibrary();

// Gives the library context back (a later key set-up makes it again). No
// cipher may be in use.
void Aes_ReleaseLibrary();

class AesBlock {
 public:
  AesBlock();
  ~AesBlock();
  AesBlock(const AesBlock&) = delete;
  AesBlock& operator=(const AesBlock&) = delete;

  // Sets up both directions for a key of 16, 24 or 32 bytes; false for any
  // other size (the cipher then has no key) or when libcrypto fails.
  bool SetKey(const uint8_t* key, size_t bytes);
  bool HasKey() const { return keyed_; }

  // One block; in and out may be the same. False without a key.
  bool Encrypt(const uint8_t* in, uint8_t* out) const;
  bool Decrypt(const uint8_t* in, uint8_t* out) const;

 private:
  void* encrypt_ = nullptr;  // EVP_CIPHER_CTX
  void* decrypt_ = nullptr;
  bool keyed_ = false;
};

}  // namespace tg::authenticator
