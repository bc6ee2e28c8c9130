// The authenticator file loader on arbitrary bytes under a fixed key: the
// codec decodes them, then the SDK loads them as a file over a database
// that already holds a name. A load must answer with a status, never crash,
// and leave the database as it was unless it succeeds.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "qorvi.h"
#include "tg/authenticator/database_file.hpp"
#include "tg/sdk/authenticator/authenticator_calls.hpp"
#include "tg/sdk/authenticator/authenticator_session.hpp"

namespace {

void Check(bool condition) {
  if (!condition) std::abort();
}

// The key the corpus was written with: 1, 2, ..., 32.
const uint8_t* FuzzKey() {
  static uint8_t key[32];
  for (int i = 0; i < 32; ++i) key[i] = uint8_t(i + 1);
  return key;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace tg;
  authenticator::AesBlock aes;
  Check(aes.SetKey(FuzzKey(), 32));
  authenticator::Database decoded;
  authenticator::AuthFile_Decode(data, size, aes, decoded);

  static const std::string path = "/tmp/tg_fuzz_authenticator_" + std::to_string(getpid()) + ".adb";
  FILE* f = std::fopen(path.c_str(), "wb");
  Check(f != nullptr);
  Check(size == 0 || std::fwrite(data, 1, size, f) == size);
  std::fclose(f);

  sdk::AuthenticatorSession& x = sdk::Authenticator_Session();
  x.db = authenticator::Database{};
  x.db.names.push_back({77, "kept"});
  x.db.dirty = true;
  int count = -1;
  const int rc = Qorvi_Authenticator_LoadFromFile(FuzzKey(), path.c_str(), &count);
  if (rc == QORVI_OK) {
    Check(count == int(x.db.entries.size()));
  } else {
    Check(rc == QORVI_INVALID_RECORD);
    Check(count == -1 && x.db.names.size() == 1 && x.db.names[0].appId == 77 && x.db.dirty);
  }
  std::remove(path.c_str());
  return 0;
}
