/*
 * Tests the database file format and the in-memory database: exact sizes from the layout, a full
 * round trip, and refusal of a wrong key, of every truncation and of hand-built inconsistent
 * files. Also covers the trailer's skipping rules, the chunk size limit, slot renumbering on
 * removal and threshold fallback. FileBuilder writes files straight from the layout so that broken
 * tables and trailers can be made. Sample builds a database whose table order differs from its
 * slot order.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "tg/authenticator/chained_cipher.hpp"
#include "tg/authenticator/database_file.hpp"
#include "tg/common/crc16.hpp"

namespace tg::authenticator {
namespace {

using Bytes = std::vector<uint8_t>;

Bytes Key(uint8_t seed) {
  Bytes key(32);
  // Bytes are seed, seed+7 and so on, modulo 256; for seed 1 none of the 32 bytes is zero.
  for (size_t i = 0; i < key.size(); ++i) key[i] = uint8_t(seed + 7 * i);
  return key;
}

// A file written here from its layout, not by the encoder, so that any
// table and trailer can be made.
struct FileBuilder {
  AesBlock aes;
  Bytes bytes;
  explicit FileBuilder(const Bytes& key) { aes.SetKey(key.data(), key.size()); }
  // Mirrors AppendRun: one fresh chain per run, then the CRC of the clear bytes, low byte first.
  void Run(const Bytes& clear, bool withCrc) {
    Bytes out(Chain_EncipheredBytes(clear.size()));
    Chain_Encipher(aes, clear.data(), clear.size(), out.data());
    bytes.insert(bytes.end(), out.begin(), out.end());
    if (withCrc) {
      const uint16_t crc = Crc16_CcittFalse(clear.data(), clear.size());
      bytes.push_back(uint8_t(crc));
      bytes.push_back(uint8_t(crc >> 8));
    }
  }
  static void Put32(Bytes& b, uint32_t v) {
    for (int i = 0; i < 4; ++i) b.push_back(uint8_t(v >> (8 * i)));
  }
  // Thirteen header bytes, holding magic, count, sort mode and the two thresholds, fit in one
  // enciphered block.
  void Header(uint32_t count, uint32_t sortMode, uint8_t lower = 0, uint8_t higher = 0, const char* magic = "ADB") {
    Bytes h(magic, magic + 3);
    Put32(h, count);
    Put32(h, sortMode);
    h.push_back(lower);
    h.push_back(higher);
    Run(h, false);
  }
  void Table(const std::vector<UserEntry>& entries) {
    Bytes t(entries.size() * kEntryBytes);
    for (size_t i = 0; i < entries.size(); ++i) Entry_Encode(entries[i], t.data() + i * kEntryBytes);
    Run(t, true);
  }
  // lengthByte is written both in clear and inside the record whatever the name's size, and
  // terminator replaces the zero, so records that disagree can be built.
  void Name(int32_t appId, const std::string& name, uint8_t lengthByte, uint8_t terminator = 0) {
    bytes.push_back(lengthByte);
    Bytes r{lengthByte};
    Put32(r, uint32_t(appId));
    r.insert(r.end(), name.begin(), name.end());
    r.push_back(terminator);
    Run(r, false);
  }
};

UserEntry Entry(int32_t user, int32_t app, uint32_t slot, uint16_t pruned, uint16_t full, uint16_t secret) {
  UserEntry e;
  e.userId = user;
  e.appId = app;
  e.grabValue = 80;
  e.qualityKey = 150;
  e.ridgeKey = 33;
  e.slot = slot;
  e.prunedLength = pruned;
  e.fullLength = full;
  e.secretLength = secret;
  e.learning = kLearningStart;
  return e;
}

// A database of users whose templates and secrets are patterned bytes.
Database Sample(int users, size_t secretBytes = 5) {
  Database db;
  for (int i = 0; i < users; ++i) {
    UserSlot s;
    // User i gets 40+i pruned bytes of 0x10+i, 90+3i full bytes of 0x80+i and secretBytes bytes of
    // 0xA0+i; user ids start at 100 and applications alternate between 7 and 8.
    s.pruned.assign(size_t(40 + i), uint8_t(0x10 + i));
    s.full.assign(size_t(90 + 3 * i), uint8_t(0x80 + i));
    s.secret.assign(secretBytes, uint8_t(0xA0 + i));
    db.entries.push_back(Entry(100 + i, 7 + i % 2, uint32_t(i), uint16_t(s.pruned.size()), uint16_t(s.full.size()),
                               uint16_t(secretBytes)));
    db.slots.push_back(std::move(s));
  }
  // The table order need not be the slot order.
  if (users > 2) std::swap(db.entries[0], db.entries[2]);
  // appId 8 comes first; the 10 and 17 characters make records of one and two blocks.
  db.names = {{8, "second app"}, {7, "first application"}};
  db.sortMode = kSortByQualityKey;
  db.lowerThreshold = 30;
  db.higherThreshold = 62;
  return db;
}

SecretBytes Encode(const Database& db, const Bytes& key) {
  AesBlock aes;
  EXPECT_TRUE(aes.SetKey(key.data(), key.size()));
  SecretBytes out;
  // EXPECT rather than ASSERT, since gtest's ASSERT cannot be used in a function returning a
  // value.
  EXPECT_EQ(AuthFile_Encode(db, aes, out), kFileOk);
  return out;
}

int Decode(const uint8_t* data, size_t n, const Bytes& key, Database& out) {
  AesBlock aes;
  // A refused key leaves the AesBlock unkeyed, so decoding then fails at the header.
  aes.SetKey(key.data(), key.size());
  return AuthFile_Decode(data, n, aes, out);
}
int Decode(const Bytes& data, const Bytes& key, Database& out) { return Decode(data.data(), data.size(), key, out); }

TEST(AuthenticatorFile, KeysNeedANonZeroByteInEachEightByteGroup) {
  for (size_t group = 0; group < 4; ++group) {
    Bytes key = Key(1);
    // Zeroing one group fails the key; one nonzero byte at the group's end makes it acceptable
    // again.
    std::fill(key.begin() + ptrdiff_t(8 * group), key.begin() + ptrdiff_t(8 * group + 8), 0);
    EXPECT_FALSE(FileKey_Acceptable(key.data())) << "group " << group;
    key[8 * group + 7] = 1;
    EXPECT_TRUE(FileKey_Acceptable(key.data())) << "group " << group;
  }
  EXPECT_FALSE(FileKey_Acceptable(nullptr));
}

TEST(AuthenticatorFile, SizesFollowTheLayout) {
  // One user: header block, two table blocks and the CRC before the chunk
  // (17 bytes: two blocks and its CRC); a name of 10 characters: its length
  // byte and one block.
  Database db;
  UserSlot s;
  s.pruned.assign(5, 1);
  s.full.assign(10, 2);
  s.secret.assign(2, 3);
  db.entries.push_back(Entry(1, 2, 0, 5, 10, 2));
  db.slots.push_back(std::move(s));
  const SecretBytes noName = Encode(db, Key(3));
  // The header takes 16 bytes. The 24-byte table takes 32 plus a 2-byte CRC. The chunk of
  // 5+10+2=17 bytes takes 32 plus a 2-byte CRC.
  EXPECT_EQ(noName.size(), 16u + 32 + 2 + 32 + 2);
  db.names.push_back({2, "ten chars!"});
  const SecretBytes withName = Encode(db, Key(3));
  // A 10-character name makes a 16-byte record, exactly one block, behind its clear length byte.
  ASSERT_EQ(withName.size(), noName.size() + 1 + 16);
  EXPECT_EQ(withName[noName.size()], 10) << "the length byte is in clear";

  Database empty;
  // An empty table enciphers to no blocks, but its CRC is still written.
  EXPECT_EQ(Encode(empty, Key(3)).size(), 16u + 2) << "the empty table's CRC stays";
}

TEST(AuthenticatorFile, ReadsBackWhatItWrote) {
  const Database db = Sample(4);
  const SecretBytes file = Encode(db, Key(9));
  Database back;
  ASSERT_EQ(Decode(file.data(), file.size(), Key(9), back), kFileOk);
  ASSERT_EQ(back.entries.size(), 4u);
  for (size_t i = 0; i < 4; ++i) {
    // Entries compare in table order, which Sample made differ from slot order; slots compare by
    // index.
    const UserEntry &a = db.entries[i], &b = back.entries[i];
    EXPECT_EQ(b.userId, a.userId) << i;
    EXPECT_EQ(b.appId, a.appId) << i;
    EXPECT_EQ(b.slot, a.slot) << i;
    EXPECT_EQ(b.grabValue, a.grabValue) << i;
    EXPECT_EQ(b.qualityKey, a.qualityKey) << i;
    EXPECT_EQ(b.ridgeKey, a.ridgeKey) << i;
    EXPECT_EQ(b.learning, a.learning) << i;
    EXPECT_EQ(back.slots[i].pruned, db.slots[i].pruned) << i;
    EXPECT_EQ(back.slots[i].full, db.slots[i].full) << i;
    EXPECT_EQ(back.slots[i].secret, db.slots[i].secret) << i;
  }
  ASSERT_EQ(back.names.size(), 2u);
  // Names come back in file order, not sorted by appId.
  EXPECT_EQ(back.names[0].name, "second app");
  EXPECT_EQ(back.names[1].appId, 7);
  EXPECT_EQ(back.sortMode, kSortByQualityKey);
  EXPECT_EQ(back.lowerThreshold, 30);
  EXPECT_EQ(back.higherThreshold, 62);
  EXPECT_FALSE(back.dirty);
}

TEST(AuthenticatorFile, AWrongKeyReadsAsABadHeader) {
  const SecretBytes file = Encode(Sample(2), Key(9));
  Database back;
  // The wrong key deciphers the header to bytes that fail the magic check.
  EXPECT_EQ(Decode(file.data(), file.size(), Key(10), back), kFileInvalid);
}

TEST(AuthenticatorFile, EveryTruncationIsRefusedExceptBetweenNames) {
  const SecretBytes file = Encode(Sample(3), Key(4));
  // The trailer: "second app" (1 + 16 bytes), then "first application" (1 + 32).
  const size_t beforeNames = file.size() - (1 + 16) - (1 + 32);
  // Decoding succeeds only when the cut falls at the trailer's start or right after a whole
  // record; a length byte without its record, or any earlier cut, is refused.
  const size_t afterFirstName = beforeNames + 1 + 16;
  for (size_t n = 0; n < file.size(); ++n) {
    Database back;
    const int rc = Decode(file.data(), n, Key(4), back);
    if (n == beforeNames || n == afterFirstName) {
      EXPECT_EQ(rc, kFileOk) << n;
      EXPECT_EQ(back.names.size(), n == beforeNames ? 0u : 1u);
    } else {
      EXPECT_EQ(rc, kFileInvalid) << n << " of " << file.size() << " bytes";
    }
  }
}

TEST(AuthenticatorFile, RefusesInconsistentTablesAndTrailers) {
  const Bytes key = Key(5);
  struct Case {
    const char* what;
    std::function<void(FileBuilder&)> build;
  };
  // Each chunk is 6 bytes, matching entries whose three lengths are 2 each.
  auto chunks = [](FileBuilder& f, int n) {
    for (int i = 0; i < n; ++i) f.Run(Bytes(6, uint8_t(i)), true);
  };
  const Case cases[] = {
      {"bad magic",
       [](FileBuilder& f) {
         f.Header(0, 0, 0, 0, "ADC");
         f.Table({});
       }},
      {"sort mode 3",
       [](FileBuilder& f) {
         f.Header(0, 3);
         f.Table({});
       }},
      {"more users than bytes",
       [](FileBuilder& f) {
         // Only the empty table's two CRC bytes follow the header, so the count bound refuses
         // 0x10000000 users before anything is allocated.
         f.Header(0x10000000, 0);
         f.Table({});
       }},
      {"duplicate slot",
       [&](FileBuilder& f) {
         f.Header(2, 0);
         f.Table({Entry(1, 1, 0, 2, 2, 2), Entry(2, 1, 0, 2, 2, 2)});
         chunks(f, 2);
       }},
      {"slot out of range",
       [&](FileBuilder& f) {
         f.Header(2, 0);
         f.Table({Entry(1, 1, 0, 2, 2, 2), Entry(2, 1, 2, 2, 2, 2)});
         chunks(f, 2);
       }},
      {"chunk over 4000 bytes",
       [&](FileBuilder& f) {
         f.Header(1, 0);
         // 100 + 900 + 3001 = 4001 bytes, one over the limit; this is refused while reading the
         // table, before the chunk is read.
         f.Table({Entry(1, 1, 0, 100, 900, 3001)});
         f.Run(Bytes(4001, 1), true);
       }},
      {"chunk CRC",
       [&](FileBuilder& f) {
         f.Header(1, 0);
         f.Table({Entry(1, 1, 0, 2, 2, 2)});
         chunks(f, 1);
         // The last byte is the chunk CRC's high byte.
         f.bytes.back() ^= 1;
       }},
      {"table CRC",
       [&](FileBuilder& f) {
         f.Header(1, 0);
         f.Table({Entry(1, 1, 0, 2, 2, 2)});
         // Corrupts the table CRC's high byte before the chunks are appended.
         f.bytes.back() ^= 0x80;
         chunks(f, 1);
       }},
      {"name length disagrees",
       [](FileBuilder& f) {
         f.Header(0, 0);
         f.Table({});
         f.Name(1, "abc", 3);
         // The 3-character record is 9 bytes in one block, so 17 bytes from the end is its clear
         // length byte. The 4 leads the reader to a 10-byte record whose first byte still says 3.
         f.bytes[f.bytes.size() - 17] = 4;
       }},
      {"name not terminated",
       [](FileBuilder& f) {
         f.Header(0, 0);
         f.Table({});
         // The record ends in 'x' instead of zero.
         f.Name(1, "abc", 3, 'x');
       }},
      {"name shorter than its length",
       [](FileBuilder& f) {
         f.Header(0, 0);
         f.Table({});
         // An embedded zero makes the name shorter than its length byte says.
         f.Name(1, std::string("a\0c", 3), 3);
       }},
      {"trailer record cut",
       [](FileBuilder& f) {
         f.Header(0, 0);
         f.Table({});
         f.Name(1, "abc", 3);
         // Dropping the last enciphered byte leaves too few bytes for the record's block.
         f.bytes.pop_back();
       }},
  };
  for (const Case& c : cases) {
    FileBuilder f(key);
    c.build(f);
    Database back;
    EXPECT_EQ(Decode(f.bytes, key, back), kFileInvalid) << c.what;
  }
}

TEST(AuthenticatorFile, TrailerSkipsLongLengthBytesAndSecondNames) {
  const Bytes key = Key(6);
  FileBuilder f(key);
  f.Header(0, kSortByRidgeKey);
  f.Table({});
  // 200 is at or over the name limit, so only this byte is skipped and the next byte is read as a
  // length.
  f.bytes.push_back(200);  // skipped
  f.Name(3, "newest", 6);
  f.bytes.push_back(255);
  // The 255 before it is skipped alone. This second name for appId 3 is then dropped, because the
  // first name read is kept.
  f.Name(3, "older name of 3", 15);
  // A zero-length name is a 6-byte record and is accepted.
  f.Name(4, "", 0);
  Database back;
  ASSERT_EQ(Decode(f.bytes, key, back), kFileOk);
  ASSERT_EQ(back.names.size(), 2u);
  EXPECT_EQ(back.names[0].name, "newest");
  EXPECT_EQ(back.names[1].appId, 4);
  EXPECT_EQ(back.names[1].name, "");
  EXPECT_EQ(back.sortMode, kSortByRidgeKey);
}

TEST(AuthenticatorFile, EncodingRefusesChunksTheFileCannotHold) {
  // A secret of 3871 bytes, with the 40 pruned and 90 full bytes, makes a 4001-byte chunk.
  Database db = Sample(1, 4000 - 40 - 90 + 1);
  AesBlock aes;
  const Bytes key = Key(2);
  ASSERT_TRUE(aes.SetKey(key.data(), key.size()));
  SecretBytes out;
  EXPECT_EQ(AuthFile_Encode(db, aes, out), kFileInvalid);
  // Both the vector and the stored length must shrink, since encoding compares them.
  db.slots[0].secret.pop_back();
  db.entries[0].secretLength--;
  EXPECT_EQ(AuthFile_Encode(db, aes, out), kFileOk) << "exactly 4000 bytes fit";
}

TEST(Database, RemovingAUserKeepsSlotsDenseAndTheTableOrder) {
  Database db = Sample(4);  // table slots 2, 1, 0, 3
  db.RemoveEntry(1);        // slot 1
  ASSERT_EQ(db.entries.size(), 3u);
  ASSERT_EQ(db.slots.size(), 3u);
  // User 102 held slot 2, so removing slot 1 moves it to 1; user 100 keeps slot 0 and user 103
  // drops from 3 to 2.
  EXPECT_EQ(db.entries[0].userId, 102);
  EXPECT_EQ(db.entries[0].slot, 1u);
  EXPECT_EQ(db.entries[1].slot, 0u);
  EXPECT_EQ(db.entries[2].slot, 2u);
  EXPECT_EQ(db.slots[1].pruned[0], 0x12) << "slot 2 moved down";
}

TEST(Database, ThresholdModesFallBackToTheDefault) {
  // 44 is the default, returned here and wherever the chosen value is zero.
  EXPECT_EQ(Threshold_Acceptance(ThresholdMode::kDefault, 30, 62), 44);
  EXPECT_EQ(Threshold_Acceptance(ThresholdMode::kLower, 30, 62), 30);
  EXPECT_EQ(Threshold_Acceptance(ThresholdMode::kHigher, 30, 62), 62);
  EXPECT_EQ(Threshold_Acceptance(ThresholdMode::kHigher, 30, 0), 44);
  EXPECT_EQ(Threshold_Acceptance(ThresholdMode::kLower, 0, 62), 44);
}

}  // namespace
}  // namespace tg::authenticator
