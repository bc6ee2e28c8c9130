// JPEG 2000 compression through OpenJPEG into a caller buffer: an output
// stream over the buffer that refuses to write past its end.
#pragma once

#include <cstddef>
#include <cstdint>

#include <openjpeg.h>

namespace tg::imagetools {

// The output buffer, its length and the current position of one encoding.
struct Jp2MemoryStream {
  uint8_t* data = nullptr;
  OPJ_SIZE_T length = 0;
  OPJ_SIZE_T position = 0;
};

// OpenJPEG stream callbacks over a Jp2MemoryStream (the user data).
OPJ_SIZE_T Jp2_MemRead(void* buffer, OPJ_SIZE_T count, void* user);
OPJ_SIZE_T Jp2_MemWrite(void* buffer, OPJ_SIZE_T count, void* user);
OPJ_OFF_T Jp2_MemSkip(OPJ_OFF_T count, void* user);
OPJ_BOOL Jp2_MemSeek(OPJ_OFF_T offset, void* user);
// Drops the library's information, warning and error messages.
void Jp2_IgnoreMessage(const char* message, void* client);

// The ratio of Qorvi_ImageTool_CompressJPEG2000: rounded up to two decimals.
float Jp2_RoundRatio(float ratio);

// One grey component, 8 bits, one quality layer at the ratio, JP2 boxes.
// True with *outLength the stream length; false on failure (a ratio below 1,
// a failing library step, or a stream that does not fit).
bool Jp2_EncodeToMemory(const uint8_t* image, int width, int height, float ratio, uint8_t* out, int outSize,
                        int* outLength);

}  // namespace tg::imagetools
