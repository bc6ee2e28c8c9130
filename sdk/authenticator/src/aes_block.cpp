#include "tg/authenticator/aes_block.hpp"

#include <openssl/crypto.h>
#include <openssl/evp.h>

#include <algorithm>
#include <iterator>
#include <mutex>

namespace tg::authenticator {
namespace {

// libcrypto sets its default library context up at its first use, and when
// memory runs out on the way that context is left broken: the next call
// into it crashes. The cipher works in a library context of its own, made
// with the three AES implementations in one go; when that fails, nothing
// of it is kept, and the next use tries again.
struct Library {
  std::mutex lock;
  OSSL_LIB_CTX* context = nullptr;
  EVP_CIPHER* ciphers[3] = {};  // 128, 192 and 256 bits
};

Library& TheLibrary() {
  static Library library;
  return library;
}

constexpr const char* kCipherNames[3] = {"AES-128-ECB", "AES-192-ECB", "AES-256-ECB"};

const EVP_CIPHER* CipherFor(size_t bytes) {
  const Library& l = TheLibrary();
  switch (bytes) {
    case 16:
      return l.ciphers[0];
    case 24:
      return l.ciphers[1];
    case 32:
      return l.ciphers[2];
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

bool Aes_PrepareLibrary() {
  Library& l = TheLibrary();
  std::lock_guard<std::mutex> hold(l.lock);
  if (l.context) return true;
  OSSL_LIB_CTX* context = OSSL_LIB_CTX_new();
  if (!context) return false;
  EVP_CIPHER* ciphers[3] = {};
  bool ready = true;
  for (int i = 0; i < 3 && ready; ++i) ready = (ciphers[i] = EVP_CIPHER_fetch(context, kCipherNames[i], nullptr));
  // The first key set-up does some more of libcrypto's set-up: a trial one
  // in both directions does it now.
  EVP_CIPHER_CTX* trial = ready ? EVP_CIPHER_CTX_new() : nullptr;
  constexpr uint8_t kTrialKey[32] = {};
  for (const int encrypt : {1, 0})
    ready = ready && trial && EVP_CipherInit_ex2(trial, ciphers[2], kTrialKey, nullptr, encrypt, nullptr) == 1;
  EVP_CIPHER_CTX_free(trial);
  if (!ready) {
    for (EVP_CIPHER* c : ciphers) EVP_CIPHER_free(c);
    OSSL_LIB_CTX_free(context);
    return false;
  }
  std::copy(std::begin(ciphers), std::end(ciphers), l.ciphers);
  l.context = context;
  return true;
}

void Aes_ReleaseLibrary() {
  Library& l = TheLibrary();
  std::lock_guard<std::mutex> hold(l.lock);
  for (EVP_CIPHER*& c : l.ciphers) {
    EVP_CIPHER_free(c);
    c = nullptr;
  }
  OSSL_LIB_CTX_free(l.context);
  l.context = nullptr;
}

AesBlock::AesBlock() : encrypt_(EVP_CIPHER_CTX_new()), decrypt_(EVP_CIPHER_CTX_new()) {}

AesBlock::~AesBlock() {
  // Freeing a context wipes its key schedule.
  EVP_CIPHER_CTX_free(Ctx(encrypt_));
  EVP_CIPHER_CTX_free(Ctx(decrypt_));
}

bool AesBlock::SetKey(const uint8_t* key, size_t bytes) {
  keyed_ = false;
  if (!key || !encrypt_ || !decrypt_ || !Aes_PrepareLibrary()) return false;
  const EVP_CIPHER* cipher = CipherFor(bytes);
  if (!cipher) return false;
  constexpr int kEncrypt = 1, kDecrypt = 0;
  // Single blocks in ECB mode without padding: the chaining is ours.
  if (EVP_CipherInit_ex2(Ctx(encrypt_), cipher, key, nullptr, kEncrypt, nullptr) != 1 ||
      EVP_CipherInit_ex2(Ctx(decrypt_), cipher, key, nullptr, kDecrypt, nullptr) != 1 ||
      EVP_CIPHER_CTX_set_padding(Ctx(encrypt_), 0) != 1 || EVP_CIPHER_CTX_set_padding(Ctx(decrypt_), 0) != 1) {
    return false;
  }
  keyed_ = true;
  return true;
}

bool AesBlock::Encrypt(const uint8_t* in, uint8_t* out) const { return keyed_ && Run(encrypt_, in, out); }

bool AesBlock::Decrypt(const uint8_t* in, uint8_t* out) const { return keyed_ && Run(decrypt_, in, out); }

}  // namespace tg::authenticator
