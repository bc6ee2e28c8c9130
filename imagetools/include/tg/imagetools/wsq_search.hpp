// WSQ compression into caller buffers: the bit-rate searches toward a target
// size or within a byte budget, and one fixed bit rate. The encoder is passed
// in, so that tests can script the stream lengths it returns.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

namespace tg::imagetools {

// Encodes an image at a bit rate with a comment (or none); false on failure.
using WsqEncodeFn = std::function<bool(const uint8_t* image, int width, int height, float bitRate, const char* comment,
                                       std::vector<uint8_t>& stream)>;

// The codec of standards/wsq.
WsqEncodeFn WsqSearch_Encoder();

// The bit rate both searches start from for a compression ratio c: 16 / c
// above 8, else 8 / c + 1, truncated to two decimals.
float WsqSearch_InitialBitRate(float ratio);

// The searches and the fixed rate; arguments already checked (non-null,
// positive sizes). Results: QORVI_IT_OK, QORVI_IT_FAILED (encoder failure,
// *outLength 0) or QORVI_IT_INVALID_PARAMETER.
int WsqSearch_Ratio(const WsqEncodeFn& encode, const uint8_t* image, int width, int height, float ratio, uint8_t* out,
                    int outSize, int* outLength);
int WsqSearch_MaxSize(const WsqEncodeFn& encode, const uint8_t* image, int width, int height, const char* comment,
                      uint8_t* out, int maxSize, int* outLength);
int WsqSearch_BitRate(const WsqEncodeFn& encode, const uint8_t* image, int width, int height, const char* comment,
                      float bitRate, uint8_t* out, int outSize, int* outLength);

}  // namespace tg::imagetools
