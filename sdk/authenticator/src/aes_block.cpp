#include "tg/authenticator/aes_block.hpp"

#include <openssl/evp.h>

namespace tg::authenticator {
namespace {

const EVP_CIPHER* CipherFor(size_t bytes) {
  switch (bytes) {
    case 16:
      return EVP_aes_128_ecb();
    case 24:
      return EVP_aes_192_ecb();
    case 32:
      return EVP_aes_256_ecb();
    default:
      return nullptr;
  }
}

EVP_CIPHER_CTX* Ctx(void* p) { return static_cast<EVP_CIPHER_CTX*>(p); }

bool Run(void* ctx, const uint8_t* in, uint8_t* out) {
  int n = 0;
  return ctx && EVP_CipherUpdate(Ctx(ctx), out, &n, in, int(kAesBlockBytes)) == 1 && n == int(kAesBlockBytes);
}

}  // namespace

AesBlock::AesBlock() : encrypt_(EVP_CIPHER_CTX_new()), decrypt_(EVP_CIPHER_CTX_new()) {}

AesBlock::~AesBlock() {
  // Freeing a context wipes its key schedule.
  EVP_CIPHER_CTX_free(Ctx(encrypt_));
  EVP_CIPHER_CTX_free(Ctx(decrypt_));
}

bool AesBlock::SetKey(const uint8_t* key, size_t bytes) {
  keyed_ = false;
  const EVP_CIPHER* cipher = CipherFor(bytes);
  if (!cipher || !key || !encrypt_ || !decrypt_) return false;
  constexpr int kEncrypt = 1, kDecrypt = 0;
  // Single blocks in ECB mode without padding: the chaining is ours.
  if (EVP_CipherInit_ex(Ctx(encrypt_), cipher, nullptr, key, nullptr, kEncrypt) != 1 ||
      EVP_CipherInit_ex(Ctx(decrypt_), cipher, nullptr, key, nullptr, kDecrypt) != 1 ||
      EVP_CIPHER_CTX_set_padding(Ctx(encrypt_), 0) != 1 || EVP_CIPHER_CTX_set_padding(Ctx(decrypt_), 0) != 1) {
    return false;
  }
  keyed_ = true;
  return true;
}

bool AesBlock::Encrypt(const uint8_t* in, uint8_t* out) const { return keyed_ && Run(encrypt_, in, out); }

bool AesBlock::Decrypt(const uint8_t* in, uint8_t* out) const { return keyed_ && Run(decrypt_, in, out); }

}  // namespace tg::authenticator
