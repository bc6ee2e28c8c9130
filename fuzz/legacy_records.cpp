// Record files of the legacy driver as they come from disk: the bytes as a
// file read and decoded, and (with the byte sum set right) as a plain record
// whose fields are read.
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "records/record_store.hpp"
#include "tg/common/byte_reader.hpp"
#include "tg/platform/data_folder.hpp"

namespace {

const tg::legacy::CipherKey kKey = {'f', 'u', 'z', 'z'};

// One folder per process, removed at exit; kept for the whole run.
const std::string& Folder() {
  static const std::string* folder = [] {
    auto* f = new std::string(
        (std::filesystem::temp_directory_path() / ("fuzz_legacy_records_" + std::to_string(getpid()))).string());
    std::atexit([] { std::filesystem::remove_all(*folder); });
    return f;
  }();
  return *folder;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace tg::legacy;
  const std::string folder = Folder();
  tg::platform::DataFolder_Override(folder);
  // A fresh store each time: the cache would otherwise answer every later load.
  RecordStore store;
  store.SetKey(kKey);
  store.SetName("000_VANTY_BLOB");
  {
    std::ofstream(folder + "/000_VANTY_BLOB", std::ios::binary | std::ios::trunc)
        .write(reinterpret_cast<const char*>(data), std::streamsize(size));
  }
  DeviceConfig config;
  if (store.Load() == 0) {
    store.Decode(config);
    store.Encode(config);
  }

  if (size >= kRecordSize) {
    RecordImage plain{};
    std::copy(data, data + kRecordSize, plain.begin());
    uint32_t sum = 0;
    for (int i = 0; i < 124; ++i) sum += plain[i];
    tg::PutU32le(plain.data() + 124, sum);
    DeviceConfig read;
    if (Record_Read(plain, read) != 0) std::abort();
    // What is read writes back to a record that reads the same.
    DeviceConfig again;
    if (Record_Read(Record_Build(read), again) != 0 || Record_Build(again) != Record_Build(read)) std::abort();
  }
  return 0;
}
