// Correction of the camera scanner's frames: the camera modes and their
// frame sizes, the calibration read from the scanner (register values and
// flat-field maps), and the per-frame steps (quarter turn, flat field, tone
// curve, statistics, local contrast, detail boost, half turn). All steps work
// on 8-bit grey images in integer arithmetic.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace tg::enrollment::camera {

inline constexpr int kCameraModeCount = 3;

// A sensor mode: what the core library is told and the frames it gives.
// A frame is size1 columns x size2 rows; turned a quarter it becomes the
// working frame of width x height (width = size2 rounded down to 4).
struct CameraMode {
  int outputMode;  // 65 full resolution, 66 half
  int roiOffset;
  int size1;
  int size2;
  int width;
  int height;
  int mapStorageWidth;  // widest flat-field map the mode accepts
};

inline constexpr CameraMode kCameraModes[kCameraModeCount] = {
    {65, 0, 1860, 3002, 3000, 1860, 3002},  // palms and the final frame of a slap
    {66, 0, 930, 1501, 1500, 930, 1501},    // slap preview
    {65, 761, 912, 1480, 1480, 912, 1480},  // single fingers
};
inline constexpr size_t kFrameBufferBytes = 9028416;   // the core library's frame buffer
inline constexpr size_t kWorkingFrameBytes = 6628416;  // one working frame
inline constexpr size_t kOutputImageBytes = 2400000;   // the corrected image

// The sensor registers written for each mode: registers 3, 8, 9 and 10.
inline constexpr int kCameraRegisterIds[4] = {3, 8, 9, 10};
struct CameraRegisters {
  int32_t values[4][kCameraModeCount] = {{2848, 1216, 1216}, {0, 0, 0}, {96, 96, 96}, {131, 134, 131}};
};

// Flat-field maps of one mode: maps A and B over the working frame (row
// stride mapWidth) and their levels. levelA 0 switches the flat field off.
struct FlatField {
  int mapWidth = 0;
  int mapHeight = 0;
  std::vector<uint8_t> a;
  std::vector<uint8_t> b;
  int levelA = 0;
  int levelB = 255;
};

struct Calibration {
  CameraRegisters registers;
  std::array<FlatField, kCameraModeCount> modes;
};

// The largest inflated calibration the camera's memory can describe.
inline constexpr size_t kCalibrationMaxInflated = 6628416;

// Inflates a calibration stream and parses it into out. 0 on success, the
// zlib status when the stream does not inflate, -1 when its content is out
// of range or shorter than it says. out is written only on success.
int Calibration_Decode(const uint8_t* stream, size_t size, Calibration& out);

// Parses an inflated calibration block. 0 or -1 as above.
int Calibration_Parse(const uint8_t* block, size_t size, Calibration& out);

// The same, parsing into work, whose storage is reused, and swapping it
// with out on success (work then holds the old calibration; after a
// failure its content is undefined). A caller that reads calibrations
// again and again keeps one work calibration and spares the allocations
// of the maps.
int Calibration_Decode(const uint8_t* stream, size_t size, Calibration& out, Calibration& work);
int Calibration_Parse(const uint8_t* block, size_t size, Calibration& out, Calibration& work);

// Expands a grid of (width / step) x (height / step) values, each at the
// centre of its block, into a full width x height map by bilinear
// interpolation between the centres and linear extrapolation at the edges.
// The grid needs at least 2 x 2 values.
void FlatField_ExpandGrid(const uint8_t* grid, int width, int height, int step, uint8_t* map);

// The level of a grid: round(mean + standard deviation) with withSpread,
// else round(mean), at most 255.
int FlatField_GridLevel(const uint8_t* grid, size_t count, bool withSpread);

// Turns a camera frame of columns x rows a quarter into a working frame of
// (rows rounded down to 4) x columns; the first rows % 4 frame rows are
// dropped. Working (x, y) comes from frame column columns-1-y, row rows-1-x.
void Frame_QuarterTurn(const uint8_t* frame, int columns, int rows, uint8_t* working);

// Byte k exchanged with byte count - 1 - k.
void Frame_HalfTurn(uint8_t* image, size_t count);

// Flat-field correction of a width x height working frame in place, with the
// formula of the final frame or of the preview.
void FlatField_CorrectCapture(uint8_t* image, int width, int height, const FlatField& field);
void FlatField_CorrectPreview(uint8_t* image, int width, int height, const FlatField& field);
int FlatField_CapturePixel(int v, int a, int b, int levelA, int levelB);
int FlatField_PreviewPixel(int v, int a, int b, int levelA, int levelB);

// A tone curve: output grey level x 100 for each input level.
struct ToneCurve {
  int32_t values[256];
};

// The curve through (0, 0), (max(low, 1), m), (min(high, 254), 255 - m),
// (255, 255) with m = max(margin, 1), smoothed over three points.
ToneCurve ToneCurve_Build(int low, int high, int margin);
ToneCurve ToneCurve_Default();
// The curves a stream starts with, from the mode's flat field.
ToneCurve ToneCurve_ForCapture(const FlatField& field, int contrastMode);
ToneCurve ToneCurve_ForPreview(const FlatField& field);
// Maps every pixel once; the first pixel truncates, the others round.
void ToneCurve_Apply(const ToneCurve& curve, uint8_t* image, size_t count);

// Histogram statistics of an image; images of 1000 rows or more are counted
// from column width / 10 onward.
struct FrameStats {
  int peak = 0;        // level 1-254 with the largest count
  int secondPeak = 0;  // the next one
  int mean = 0;        // rounded
  double spread = 0;   // standard deviation around the rounded mean
  int low = 0;         // first level below the mean with at least 20 pixels
};
FrameStats Frame_Statistics(const uint8_t* image, int width, int height);

// Local contrast from the six neighbours above and below, src into dst.
void Frame_LocalContrast(const uint8_t* src, uint8_t* dst, int width, int height);

// Detail boost against the 9 x 9 mean, src into dst (pixels it does not
// reach keep dst's value). scratch is reused between calls.
void Frame_DetailBoost(const uint8_t* src, uint8_t* dst, int width, int height, std::vector<int32_t>& scratch);

}  // namespace tg::enrollment::camera
