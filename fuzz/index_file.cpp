// The identification index's file loader on arbitrary bytes: the store is
// parsed and every record read, then the same bytes are loaded as an index
// file through the SDK over an index that already holds a user. A load
// must answer with a status, never crash, and leave the index and the file
// as they were unless it succeeds.
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "qorvi.h"
#include "tg/index/index_store.hpp"
#include "tg/sdk/frame/sdk_state.hpp"

namespace {

void Check(bool condition) {
  if (!condition) std::abort();
}

void Put16(std::vector<uint8_t>& b, int v) {
  b.push_back(uint8_t(v >> 8));
  b.push_back(uint8_t(v));
}

// A one-view record of 24 minutiae, loaded as the multi-template.
std::vector<uint8_t> FixedRecord() {
  std::vector<uint8_t> b = {'F', 'M', 'R', 0, ' ', '2', '0', 0, 0, 0, 0, 0, 0, 0};
  Put16(b, 400);
  Put16(b, 560);
  Put16(b, 197);
  Put16(b, 197);
  b.push_back(1);
  b.push_back(0);
  b.insert(b.end(), {0, 0, 70, 24});
  for (int i = 0; i < 24; ++i) {
    Put16(b, (1 << 14) | (40 + (i * 53) % 320));
    Put16(b, 40 + (i * 97) % 480);
    b.push_back(uint8_t(i * 37));
    b.push_back(60);
  }
  Put16(b, 0);
  b[11] = uint8_t(b.size());
  b[10] = uint8_t(b.size() >> 8);
  return b;
}

struct Setup {
  std::string path;
  Setup() {
    char folder[] = "/tmp/tg_fuzz_index_XXXXXX";
    Check(mkdtemp(folder) != nullptr);
    path = std::string(folder) + "/index.bin";
    Check(Qorvi_Init() == QORVI_OK);
    Check(Qorvi_Index_Init(8, 1, 0) == QORVI_OK);
    const std::vector<uint8_t> record = FixedRecord();
    Check(Qorvih_MM_LoadFromMemory(record.data(), int(record.size()), QORVI_FORMAT_RECORD) == QORVI_OK);
    Check(Qorvi_Index_AddMM(1, 0) == QORVI_OK);
    std::atexit([] { Qorvi_Index_Release(); });
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static Setup setup;

  std::unique_ptr<tg::index::Store> store;
  if (tg::index::Store::FromBytes(std::vector<uint8_t>(data, data + size), store) == tg::index::kStoreOk) {
    tg::index::StoredRecord record;
    for (uint32_t i = 0; i < store->UsedSlots(); ++i) {
      const int rc = store->Read(i, record);
      Check(rc == tg::index::kStoreOk || rc == tg::index::kStoreBadRecord);
      Check(record.data.size() <= tg::index::kMaxReadRecordBytes);
    }
  }

  FILE* f = std::fopen(setup.path.c_str(), "wb");
  Check(f != nullptr);
  Check(size == 0 || std::fwrite(data, 1, size, f) == size);
  std::fclose(f);
  tg::sdk::IndexSession& index = tg::sdk::Sdk_State().index;
  const size_t entriesBefore = index.entries->EntryCount();
  const bool hadUserOne = index.entries->HasUser(1);
  int users = -1;
  const int rc = Qorvi_Index_LoadFromFile(setup.path.c_str(), &users);
  if (rc == QORVI_OK) {
    Check(users >= 0 && users <= 8);
    // Back to the fixed index for the next input.
    Check(Qorvi_Index_Init(8, 1, 0) == QORVI_OK);
    const std::vector<uint8_t> record = FixedRecord();
    Check(Qorvih_MM_LoadFromMemory(record.data(), int(record.size()), QORVI_FORMAT_RECORD) == QORVI_OK);
    Check(Qorvi_Index_AddMM(1, 0) == QORVI_OK);
  } else {
    Check(users == -1);
    Check(index.entries->EntryCount() == entriesBefore && index.entries->HasUser(1) == hadUserOne);
    FILE* back = std::fopen(setup.path.c_str(), "rb");
    Check(back != nullptr);
    std::vector<uint8_t> after(size + 1);
    Check(std::fread(after.data(), 1, after.size(), back) == size);
    std::fclose(back);
    Check(size == 0 || std::equal(data, data + size, after.begin()));
  }
  return 0;
}
