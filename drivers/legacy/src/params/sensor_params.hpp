// Scanner parameters of legacy scanners and the handling the driver adds
// around some of them: exposure values sent with an offset or mirrored,
// the gain doubled in one image mode, a longer time-out for the background
// store, the empty-platen check and the exposure calibration behind two
// values of the background parameter. Also the sensor geometry a scanner
// reports, checked before anything is sized from it, and the image settings
// (contrast, white level, exposure target) the driver keeps.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "tg/legacy/exposure.hpp"
#include "tg/legacy/steps_state.hpp"
#include "tg/platform/clock.hpp"

namespace tg::legacy {

// What the parameter calls need of the open channel. Each returns a driver
// status (0 success).
class ParamDevice {
 public:
  virtual ~ParamDevice() = default;
  // One parameter exchange as the scanner sees it.
  virtual int Exchange(int id, int op, uint16_t value, uint16_t* reply) = 0;
  virtual int LinkTimeoutMs() = 0;
  virtual void SetLinkTimeoutMs(int ms) = 0;
  virtual int Capture() = 0;
  virtual int FingerPresence(uint8_t* presence) = 0;
  // Transfers a full frame (the capture came first).
  virtual int TransferFullImage(std::vector<uint8_t>& image) = 0;
};

struct ParamLinkInfo {
  int elementType = 0;
  int protocolVariant = 0;
  int driverNumber = 0;
  bool usbLink = false;
};

// Kept by the driver between calls.
struct ParamState {
  uint16_t savedGain = 0;  // element type 20: the gain before image mode 4
  int lastImageMode = 1;   // element type 20: the last image mode written
  int captureMultiplier = 1;
};

struct ParamContext {
  ParamDevice* device = nullptr;
  platform::Clock* clock = nullptr;
  ParamLinkInfo link;
  ParamState* state = nullptr;
};

// Reads (op 1) or writes (op 2) one parameter with the driver's handling:
// 0 or a failure; *out gets the reply value as the caller sees it (0 on
// failure). The background value 0x8000 first checks that the platen is
// empty (10011 with a finger on it), 0x9000 first calibrates the exposure
// (10011 when it cannot reach its target).
int Param_Configure(ParamContext& ctx, int id, int op, uint16_t value, uint16_t* out);

// The exposure calibration's target level by element type.
int Param_CalibrationTarget(int elementType);

// The sensor geometry a scanner reports. Frames, warps and the rolled
// composite are sized from it, so it is held to what the buffers and the
// optics take: width 100..6000, height 100..3000, at most
// kSensorMaxPixels pixels, reduced sizes no larger than the full ones.
inline constexpr int64_t kSensorMaxPixels = 6'000'000;
struct SensorSize {
  int elementType = 0;
  int height = 0;
  int width = 0;
  int secondHeight = 0;
  int secondWidth = 0;
};
// 0, or 10006 when a size is out of those bounds.
int Sensor_CheckGeometry(const SensorSize& geometry);

// Reads the sensor size from parameters 33 and 34 for a forced element
// type: 0, or 10006 when a read fails or the size is out of bounds (geometry
// unchanged).
int Sensor_ForceElementType(ParamContext& ctx, int elementType, SensorSize* geometry);

// What the driver reports of the geometry: the width rounded up to a
// multiple of 4, its half, the height and the second height.
struct ReportedGeometry {
  int elementType, width, height, halfWidth, secondHeight;
};
ReportedGeometry Sensor_Reported(const SensorSize& geometry);

// The image settings kept in the configuration record; save writes them.
struct ImageSettingsContext {
  ParamContext* params = nullptr;
  ImageStepsState* steps = nullptr;
  int family = 0;
  std::function<int()> save;
};

// Stores the level, rebuilds the tables, saves; 108 for a level outside
// -2..2 (the record holds no other, and the tables are built for no other).
int Settings_SetContrastLevel(ImageSettingsContext& ctx, int level);
// Family 8 always uses 255; other levels below 200 become 200. Saves only a
// change (its failure returned), then rebuilds the tables.
int Settings_SetWhiteLevel(ImageSettingsContext& ctx, int white);
// A stored level below 200 is raised to 200 (and kept).
uint8_t Settings_WhiteLevel(ImageSettingsContext& ctx);
// 108 for a low byte of 0. With compensation on the target becomes the white
// level and the element type's default target is used; saved, then written
// to the scanner (when that fails and the target is far from 190, automatic
// exposure is switched off).
int Settings_SetExposureTarget(ImageSettingsContext& ctx, int target);
// With compensation on, the white level; otherwise the scanner's value (the
// stored one when it cannot be read), replaced by 220 (background-capable
// families, outside 200..240) or 190 (others, outside 150..230) and written back.
uint8_t Settings_ExposureTarget(ImageSettingsContext& ctx);

bool Family_BackgroundCapable(int family);

}  // namespace tg::legacy
