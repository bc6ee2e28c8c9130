// The parts of capturing and transferring on legacy scanners that decide
// rather than talk: the pause an enciphered transfer needs, the size a grab
// announces, the automatic gain after a transfer, the dark-pixel fill of
// quarter images, and the empty-platen background taken from the scanner's
// store or from a white frame.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "params/sensor_params.hpp"
#include "tg/legacy/background.hpp"
#include "vanty.h"

namespace tg::legacy {

// The scanner's time to encipher: by cipher mode 2, 4, 8, 16 under
// protection mode 2, long on variant 1, short on variants 3 and 5; halved
// for reduced images.
int Transfer_PauseMs(int protectionMode, int cipherMode, int protocolVariant, int imageType);

// Bytes the bridge is told to expect before a variant-2 grab, and the
// shortest payload a grab may bring (the dimension the size is built from,
// less 2).
struct GrabSize {
  int announced = 0;
  int minimumPayload = 0;
};
GrabSize Grab_TransferSize(int imageType, int elementType, const SensorSize& sensor);

// Element type 5 keeps the interior of full and reduced images near level
// 100 by moving the gain (3..121) by (100 - mean) / 12 when the mean is more
// than 20 away; frames darker than 5 are left alone.
void Transfer_AutoGain(ParamContext& ctx, int imageType, const uint8_t* frame, int width, int height);

// The end of a transfer: a failed transfer returns its status at once (its
// buffer holds nothing to measure); a successful one runs the gain step.
int Transfer_Finish(int transferStatus, ParamContext& ctx, int imageType, const uint8_t* frame, int width, int height);

// The mean level of a frame, rounded to the nearest; 0 for an empty one.
int Frame_Mean(const std::vector<uint8_t>& frame);

// Quarter images: dark pixels between the first and third quartile levels
// are filled from their lighter neighbours, row by row in place.
void Image_FillDarkPixels(uint8_t* image, int width, int height);

// The scanner's stored background (code-transfer kind 12): block 0 holds the
// length n of block 1 (2 bytes in link byte order), block 1 the light
// background's block means, block 2 the length of block 3, block 3 the dark
// background's. A read moves up to length bytes of a block into buffer.
using StoredBlockReader = std::function<int(int block, uint8_t* buffer, uint32_t length, uint32_t* moved)>;

// Block edge of a stored background: 32 for element type 20, 16 for type 11
// or a sensor of at least 401,000 pixels, else 8; with n blocks stored, the
// first of 8..128 whose square is within the edge of width x height / n.
int Background_DefaultEdge(int elementType, int width, int height);
int Background_EdgeFor(int blocks, int width, int height, int defaultEdge);

// Downloads and unpacks the stored background into st: 0 (also when nothing
// is stored, or when the stored map does not cover the sensor: then nothing
// is taken), or the reader's failure.
int Background_Download(ImageStepsState& st, const StoredBlockReader& read, int byteOrder = 2);

// Takes the background from a white frame when the scanner's background
// state is 160 or more: 0 or a failure. *state: the state byte (the frame's
// mean once taken).
int Background_FromWhiteFrame(ImageStepsState& st, ParamContext& ctx, int* state);

// Makes sure a background is taken when the scanner has one: 0 when taken or
// the family cannot take one, else 10011; failures of the exchanges returned.
int Background_Ensure(ImageStepsState& st, ParamContext& ctx, const StoredBlockReader& read, int* state,
                      int byteOrder = 2);

}  // namespace tg::legacy
