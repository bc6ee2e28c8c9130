/*
 * Each call sends one protocol request and reads its reply only when the send returned 0, then
 * passes back the first non-zero status. ConfigStore_Get and Rs232_Send zero the caller's length
 * before sending, so a failed send reports 0 bytes. After that they set the length to what the
 * read delivered, even when the read fails.
 */
#include "firmware/code_transfer.hpp"

#include "protocol/opcodes.hpp"
#include "vanty.h"

namespace tg::legacy {

// Only kinds 3 and 12 get 32768 bytes per exchange; every other kind, unknown ones included, gets
// 512.
uint32_t Code_ChunkSize(int kind) {
  return kind == kCodeKindLargeBlock || kind == kCodeKindBackground ? kCodeLargeChunk : kCodeSmallChunk;
}

int Code_ExecuteFrom(FrameChannel& p, uint32_t address) {
  const int status = Proto_SendExecute(p, address);
  return status != 0 ? status : Proto_ReadExecute(p);
}

int ConfigStore_Get(FrameChannel& p, uint8_t* buffer, uint16_t* length) {
  *length = 0;
  const int status = Proto_SendConfigStoreRead(p);
  if (status != 0) return status;
  size_t taken = 0;
  const int checked = Proto_ReadConfigStore(p, buffer, kConfigStoreCapacity, &taken);
  *length = uint16_t(taken);
  return checked;
}

int ConfigStore_Reset(FrameChannel& p) {
  const int status = Proto_SendConfigStoreReset(p);
  return status != 0 ? status : Proto_ReadConfigStoreReset(p);
}

int SetupData_Write(FrameChannel& p, int a, int b, int c, int d) {
  const int status = Proto_SendSetupData(p, uint16_t(a), uint8_t(b), uint8_t(c), uint16_t(d));
  return status != 0 ? status : Proto_ReadSetupData(p);
}

int Rs232_Send(FrameChannel& p, uint32_t n, const uint8_t* data, uint32_t* answerLength, uint8_t* answer) {
  if (n > kRs232MaxBytes) return VANTY_ERR_ARGUMENT;
  const uint32_t capacity = *answerLength;
  *answerLength = 0;
  // Only the capacity's low byte goes into the request, while the read below is still bounded by
  // the full capacity.
  const int status = Proto_SendRs232(p, uint8_t(capacity), data, n);
  if (status != 0) return status;
  size_t taken = 0;
  const int received = Proto_ReadRs232(p, answer, capacity, &taken);
  *answerLength = uint32_t(taken);
  return received;
}

}  // namespace tg::legacy
