/*
 * Enciphers and deciphers byte runs with AES in a chaining where each block is AES of the clear
 * block XOR the previous clear block, the first one XORed with kInitialChainValue instead. Each
 * call starts a new chain. The enciphered side is always whole blocks, while the clear side is
 * exactly n bytes.
 */
#include "tg/authenticator/chained_cipher.hpp"

#include <openssl/crypto.h>

#include <algorithm>
#include <cstring>

namespace tg::authenticator {

bool Chain_Encipher(const AesBlock& aes, const uint8_t* in, size_t n, uint8_t* out) {
  uint8_t chain[kAesBlockBytes], block[kAesBlockBytes];
  std::memcpy(chain, kInitialChainValue, kAesBlockBytes);
  bool ok = aes.HasKey();
  for (size_t at = 0; ok && at < n; at += kAesBlockBytes) {
    const size_t part = std::min(kAesBlockBytes, n - at);
    uint8_t clear[kAesBlockBytes] = {};
    std::memcpy(clear, in + at, part);
    for (size_t i = 0; i < kAesBlockBytes; ++i) block[i] = clear[i] ^ chain[i];
    ok = aes.Encrypt(block, out + at);
    // The chain keeps the zero-padded clear block, not the output, so a change in one block
    // reaches only that block and the next.
    std::memcpy(chain, clear, kAesBlockBytes);
    OPENSSL_cleanse(clear, sizeof clear);
  }
  OPENSSL_cleanse(chain, sizeof chain);
  OPENSSL_cleanse(block, sizeof block);
  return ok;
}

bool Chain_Decipher(const AesBlock& aes, const uint8_t* in, size_t n, uint8_t* out) {
  uint8_t chain[kAesBlockBytes], block[kAesBlockBytes];
  std::memcpy(chain, kInitialChainValue, kAesBlockBytes);
  bool ok = aes.HasKey();
  for (size_t at = 0; ok && at < n; at += kAesBlockBytes) {
    ok = aes.Decrypt(in + at, block);
    // chain held V and the decrypted block is P XOR V, so the XOR leaves P, which is also the next
    // block's V.
    for (size_t i = 0; i < kAesBlockBytes; ++i) chain[i] ^= block[i];  // the clear block
    std::memcpy(out + at, chain, std::min(kAesBlockBytes, n - at));
  }
  OPENSSL_cleanse(chain, sizeof chain);
  OPENSSL_cleanse(block, sizeof block);
  return ok;
}

}  // namespace tg::authenticator
