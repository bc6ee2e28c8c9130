// The authenticator file: the database enciphered under the caller's
// 32-byte key (AES-256 with the chaining of chained_cipher.hpp), in this
// order:
//   header: 13 bytes enciphered as one block: "ADB", u32 user count, u32 sort
//     mode, lower and higher derived threshold (one byte each)
//   table: count x 24-byte entries enciphered, then the u16 CRC-16 of the
//     clear table
//   for each slot 0 .. count - 1: its chunk (pruned template, full template,
//     secret; lengths from the slot's entry, at most 4000 bytes) enciphered,
//     then the u16 CRC-16 of the clear chunk
//   trailer, for each application name (newest first): one clear length
//     byte L, then L + 6 bytes enciphered: L, i32 application id, the name
//     and its terminating zero
// Numbers little-endian; the CRC is CRC-16/CCITT-FALSE. The CRCs catch
// damage only: anyone can recompute them.
#pragma once

#include <cstddef>
#include <cstdint>

#include "tg/authenticator/aes_block.hpp"
#include "tg/authenticator/database.hpp"

namespace tg::authenticator {

inline constexpr size_t kFileKeyBytes = 32;
inline constexpr size_t kHeaderBytes = 13;
inline constexpr char kMagic[3] = {'A', 'D', 'B'};

inline constexpr int kFileOk = 0;
inline constexpr int kFileInvalid = -1;

// A key whose four 8-byte groups each hold a non-zero byte.
bool FileKey_Acceptable(const uint8_t* key);

// The file of db. kFileInvalid when a slot's chunk is over kMaxChunkBytes,
// an entry's lengths disagree with its slot, or the cipher fails (nothing
// useful in out then).
int AuthFile_Encode(const Database& db, const AesBlock& aes, SecretBytes& out);

// Reads a file into out (which must be empty): entries, slots (without
// their compact templates, which need the SDK's template calls), names,
// sort mode and derived thresholds; out.dirty false. kFileInvalid for a
// file that is not exactly such a file: short, header not "ADB" (a wrong
// key looks like this), a sort mode above 2, more users than the file has
// room for, slot numbers that are not 0 .. count - 1 each once, a chunk
// over 4000 bytes, a CRC that disagrees, a trailer record whose first byte
// is not its length or whose name is not terminated where its length says,
// or a trailer record cut short. Length bytes of 200 and more in the
// trailer are skipped; a second name for an application is ignored.
int AuthFile_Decode(const uint8_t* data, size_t n, const AesBlock& aes, Database& out);

}  // namespace tg::authenticator
