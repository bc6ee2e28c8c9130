// The block chaining of the authenticator file. A run of n bytes is cut into
// 16-byte blocks, the last one padded with zero bytes; block i is enciphered
// as AES(P_i XOR V_i), where V_1 is kInitialChainValue and V_i for i > 1 is
// the previous clear block P_(i-1). Deciphering gives D(C_i) XOR V_i and
// keeps the first n bytes.
//
// This hides the content from whoever lacks the key, nothing more: equal
// runs encipher alike under one key (the initial value is fixed and public),
// and nothing detects a changed or replaced block.
#pragma once

#include <cstddef>
#include <cstdint>

#include "tg/authenticator/aes_block.hpp"

namespace tg::authenticator {

// V_1 of every run: the same in every file, not a secret.
inline constexpr uint8_t kInitialChainValue[kAesBlockBytes] = {'T', 'G', '-', 'A', 'D', 'B', '-', 'C',
                                                               'H', 'A', 'I', 'N', '-', 'I', 'V', '1'};

// Enciphered size of a run of n bytes.
inline constexpr size_t Chain_EncipheredBytes(size_t n) {
  return (n + kAesBlockBytes - 1) / kAesBlockBytes * kAesBlockBytes;
}

// out receives Chain_EncipheredBytes(n) bytes. False without a key.
bool Chain_Encipher(const AesBlock& aes, const uint8_t* in, size_t n, uint8_t* out);

// in holds Chain_EncipheredBytes(n) bytes; out receives n. False without a key.
bool Chain_Decipher(const AesBlock& aes, const uint8_t* in, size_t n, uint8_t* out);

}  // namespace tg::authenticator
