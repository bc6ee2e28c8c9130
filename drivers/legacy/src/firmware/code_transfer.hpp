// Code and data blocks moved into and out of a legacy scanner's memory, code
// run from an address, the scanner's configuration store and setup data, and
// the serial pass-through. Every length a reply announces is held to what
// the reply carries and what the caller's buffer holds.
#pragma once

#include <cstdint>

#include "protocol/protocol.hpp"

namespace tg::legacy {

// Code-transfer kinds pass through to the scanner; the driver knows two,
// both moved in large chunks. Kind 12 holds the stored empty-platen
// background.
inline constexpr int kCodeKindLargeBlock = 3;
inline constexpr int kCodeKindBackground = 12;

// Bytes per exchange: kCodeLargeChunk for the two kinds above, else
// kCodeSmallChunk. The transfer runs on the session's request thread
// (Session::CodeTransfer).
inline constexpr uint32_t kCodeLargeChunk = 32768;
inline constexpr uint32_t kCodeSmallChunk = 512;
uint32_t Code_ChunkSize(int kind);

int Code_ExecuteFrom(FrameChannel& p, uint32_t address);

// The configuration store into a buffer of 65,535 bytes. Its data are taken
// before the reply is checked; *length is what was taken.
inline constexpr uint32_t kConfigStoreCapacity = 65535;
int ConfigStore_Get(FrameChannel& p, uint8_t* buffer, uint16_t* length);
int ConfigStore_Reset(FrameChannel& p);
int SetupData_Write(FrameChannel& p, int a, int b, int c, int d);

// The serial pass-through: at most 512 bytes out (else 108, nothing sent);
// *answerLength is the caller's capacity in and the answer's length out.
inline constexpr uint32_t kRs232MaxBytes = 512;
int Rs232_Send(FrameChannel& p, uint32_t n, const uint8_t* data, uint32_t* answerLength, uint8_t* answer);

}  // namespace tg::legacy
