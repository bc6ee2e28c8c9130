#include "tg/templates/template_cipher.hpp"

#include <algorithm>
#include <cstring>
#include <string>

#include "tg/common/hex.hpp"
#include "tg/platform/settings.hpp"

namespace tg::templates {
namespace {

// The schedule of the key last used in each direction, kept for the next
// run: building one takes 521 block encipherings, while the templates of a
// session (an index search loads one per user) all use the same key.
const BlowfishState& Schedule(const CipherKey& key, CipherDirection direction) {
  struct Kept {
    bool built = false;
    CipherKey key{};
    BlowfishState state{};
  };
  static thread_local Kept kept[2];
  Kept& k = kept[direction == CipherDirection::kEncipher ? 0 : 1];
  if (!k.built || k.key != key) {
    Blowfish_Schedule(k.state, key, direction);
    k.key = key;
    k.built = true;
  }
  return k.state;
}

void RunBlocks(const BlowfishState& schedule, std::span<uint8_t> content) {
  for (size_t i = 0; i + kBlowfishBlockBytes <= content.size(); i += kBlowfishBlockBytes) {
    Blowfish_Block(schedule, content.data() + i);
  }
}

}  // namespace

std::optional<CipherKey> CipherConstant_Parse(std::string_view text) {
  CipherKey key{};
  if (!Hex_ParseBytes(text, key)) return std::nullopt;
  return key;
}

int TemplateCipher_Init(TemplateCipher& cipher) {
  cipher.sessionKey.fill(0);
  cipher.constant = kDefaultCipherConstant;
  const std::optional<std::string> text = platform::Settings_Get(kCipherConstantSetting);
  if (!text) return 0;
  const std::optional<CipherKey> parsed = CipherConstant_Parse(*text);
  if (!parsed) return 1;
  cipher.constant = *parsed;
  return 0;
}

void TemplateCipher_SetSessionKey(TemplateCipher& cipher, int enable, const uint8_t* key) {
  cipher.sessionKey.fill(0);
  if (enable && key) std::memcpy(cipher.sessionKey.data(), key, kCipherKeyBytes);
}

bool TemplateCipher_Active(const TemplateCipher& cipher) {
  return std::any_of(cipher.sessionKey.begin(), cipher.sessionKey.end(), [](uint8_t b) { return b != 0; });
}

CipherKey TemplateCipher_Key(const TemplateCipher& cipher) {
  CipherKey key{};
  for (size_t i = 0; i < kCipherKeyBytes; ++i) key[i] = uint8_t(cipher.sessionKey[i] ^ cipher.constant[i]);
  return key;
}

size_t TemplateCipher_EncipheredLength(const TemplateCipher& cipher, size_t n) {
  if (!TemplateCipher_Active(cipher)) return n;
  return (n + kBlowfishBlockBytes - 1) / kBlowfishBlockBytes * kBlowfishBlockBytes;
}

int TemplateCipher_Encipher(const TemplateCipher& cipher, std::span<uint8_t> buffer, size_t& length) {
  if (!TemplateCipher_Active(cipher)) return 0;
  const size_t padded = TemplateCipher_EncipheredLength(cipher, length);
  if (length > buffer.size() || padded > buffer.size()) return 1;
  std::fill(buffer.begin() + std::ptrdiff_t(length), buffer.begin() + std::ptrdiff_t(padded), uint8_t(0));
  RunBlocks(Schedule(TemplateCipher_Key(cipher), CipherDirection::kEncipher), buffer.first(padded));
  length = padded;
  return 0;
}

bool TemplateCipher_Decipher(const TemplateCipher& cipher, std::span<uint8_t> content) {
  if (!TemplateCipher_Active(cipher) || content.size() % kBlowfishBlockBytes != 0) return false;
  RunBlocks(Schedule(TemplateCipher_Key(cipher), CipherDirection::kDecipher), content);
  return true;
}

}  // namespace tg::templates
