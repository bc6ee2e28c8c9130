// The numbers legacy scanners and the driver's callers name things by:
// sensing-element types, scanner families, driver numbers, scanner and
// sensing-element parameters with the values the driver writes to them, and
// the statuses the driver reads from scanners or gives itself beyond the
// VantyStatus names of vanty.h. The driver and its image library use these
// names, never the numbers.
#pragma once

#include <cstdint>

namespace tg::legacy {

// Sensing-element types: byte 16 of the scanner information, or scanner
// parameter 7 on scanners without it. A type is named by the sensor size
// (width x height) of its first row in the model-optics table; types of one
// size are told apart by how their raw frames arrive on protocol variant 2
// (turned a quarter, or flipped). Types without an optics row are named by
// what the driver does for them.
enum ElementType : int {
  kElementNone = 0,             // not read yet
  kElement296x360 = 1,          //
  kElement312x372 = 2,          //
  kElement316x376 = 4,          // raw frames turned a quarter, levels stretched
  kElementHostGain = 5,         // the driver sets its gain after each transfer
  kElement428x376Turned = 7,    // raw frames turned a quarter, levels stretched
  kElement424x508 = 8,          //
  kElement312x372Turned = 9,    //
  kElementFourChannel = 10,     // four read-out channels the driver balances
  kElement872x560 = 11,         // also 472 x 560; four read-out channels
  kElement428x376 = 12,         //
  kElement1188x780 = 14,        // also 640 x 560 and 472 x 560; four read-out channels
  kElement312x372Flipped = 15,  //
  kElement336x400 = 16,         // its exposure value runs mirrored on variant 2
  kElementNarrowTime = 18,      // a narrow integration-time range
  kElement608x720 = 19,         // first row 1188 x 780, as element type 14's
  kElement2048x1328 = 20,       // the gain doubles in image mode 4
  kElementLargeArea = 442,      // 3000 x 1860, the thin-lens optics
};

// Scanner families (model codes): byte 1 of the scanner information, named
// after the family's model name.
enum Family : int {
  kFamilyVeyraB = 0,
  kFamilyVeyraBW = 1,
  kFamilyVeyraD = 2,
  kFamilyOstrin = 3,
  kFamilyOstrin1000 = 4,  // an Ostrin that also gives 1000 ppi
  kFamilyVeyraA = 5,
  kFamilyVeyraC = 6,
  kFamilyVeyraE = 7,
  kFamilyOstrinPro = 8,
  kFamilyVeyraCPiv = 9,
  kFamilyLargeArea1600 = 442,  // 1600 x 1500 at 500 ppi
  kFamilyLargeArea640 = 443,   // 640 x 640 at 500 ppi
};

// Protocol variants: byte 0 of the scanner information (framing, delays and
// the exchanges a scanner knows); until a scanner reports its own, its link
// supplies one.
enum ProtocolVariant : int {
  kVariantUnknown = 0,        // no valid scanner information
  kVariantPaced = 1,          // the first scanners: paced captures, enciphered transfers and presence checks
  kVariantGrab = 2,           // raw frames by the plain grab, laid out by element type
  kVariantChunked = 3,        // requests over USB in chunks; captures paced by the capture multiplier
  kVariantOstrin = 4,         // the kernel-driver Ostrin link's setting
  kVariantChunkedManual = 5,  // as kVariantChunked; the exposure set-up leaves auto exposure off
  kVariantQuickUpgrade = 6,   // the shortest firmware-upgrade time-out
};

// Variants that send requests over USB in chunks and pace captures by the
// capture multiplier.
constexpr bool Variant_Chunked(int variant) { return variant == kVariantChunked || variant == kVariantChunkedManual; }
// Every variant after the first (they upgrade firmware, take image replies
// with a bad sum, mirror element type kElement1188x780's frames).
constexpr bool Variant_AfterPaced(int variant) { return variant >= kVariantGrab && variant <= kVariantQuickUpgrade; }

// Device ids of the device list: this base plus the slot.
inline constexpr int kDeviceIdBase = 900;

// VantyDriverNumber: how a selection's port code reads. Port codes 10 to 19
// with driver 0 or 1 are serial ports.
enum DriverNumber : int {
  kDriverKeep = -1,     // as an argument: keep the selected driver number
  kDriverPorts100 = 0,  // port codes 0 and 101 to 110: kernel-driver classes 0 to 9
  kDriverPorts200 = 1,  // port codes 200 to 210: class 10
  kDriverPorts300 = 2,  // port codes 300 to 310 and 400 to 410: classes 11 and 12
  kDriverConfigId = 3,  // the selection is a configuration id (1000 or more)
  kDriverPort400 = 4,   // port codes 300 and 400 open class 12
  kDriverListSlot = 5,  // the port code is a device-list slot
};

// Port codes: how a selection names a scanner's port (16 bits), read by
// its driver number. The kernel-driver ports come in series from a base to
// the base + kPortSeriesLength; serial ports, device-list slots and
// configuration ids have ranges of their own.
enum PortCode : int {
  kPortNone = -1,             // no port: the default record; as an argument, keep the selected one
  kPortFirst = 0,             // driver 0: the first scanner of its model line
  kPortSerialFirst = 10,      // 10 to 19: serial port (code - kPortSerialBase) on drivers 0 and 1
  kPortSerialLast = 19,       //
  kPortListSlotLast = 99,     // driver 5: codes up to here are device-list slots
  kPorts100 = 100,            // 101 to 110: kernel-driver class (code - kPorts100)
  kPorts200 = 200,            // 200 to 210
  kPorts300 = 300,            // 300 to 310
  kPorts400 = 400,            // 400 to 410
  kPort500 = 500,             // the last kernel-driver class; no selection opens it
  kPortConfigIdFirst = 1000,  // a selection of 1000 or more is a configuration id
  kPortCodeLast = 0xFFFF,     // port codes are 16 bits
};
inline constexpr int kPortSeriesLength = 10;
inline constexpr int kPortSerialBase = 9;

// The port code lies in the series that starts at base (base to base + 10).
constexpr bool Port_InSeries(int code, int base) { return code >= base && code <= base + kPortSeriesLength; }

// Link byte orders: how the 16- and 32-bit fields of the link protocol
// travel.
inline constexpr int kLinkBigEndian = 1;     // big-endian, swapped on this host
inline constexpr int kLinkLittleEndian = 2;  // as in memory

// VantySensorParam: the scanner parameters the driver itself reads and
// writes (callers may pass any id; the driver passes it through).
enum VantySensorParam : int {
  kParamElementType = 7,
  kParamChannelState = 10,
  kParamIntegrationTime = 25,
  kParamGain = 28,
  kParamRefresh = 29,
  kParamImageMode = 30,
  kParamSensorHeight = 33,
  kParamSensorWidth = 34,
  kParamFocalLength = 35,  // the optics x 1000
  kParamPrismIndex = 36,
  kParamCameraAngle = 37,
  kParamOpticsExtra = 38,  // read after the optics, value unused
  kParamExposureTarget = 40,
  kParamPlatenOffset = 41,
  kParamLights = 50,  // configuration bits; kLightsIllumination switches the lights on
  kParamAutoExposure = 54,
  kParamLinkMode = 63,
  kParamCaptureMultiplier = 80,
  kParamBackgroundStore = 82,
  kParamImageModeCompanion = 83,
};
// The operation of a parameter exchange.
inline constexpr int kParamRead = 1;
inline constexpr int kParamWrite = 2;

// Values the driver writes to its parameters.
inline constexpr int kLightsIllumination = 0x80;            // kParamLights; also set after a recovery
inline constexpr int kChannelClosed = 1;                    // kParamChannelState, on close and before a reset
inline constexpr int kChannelStandby = 2;                   // kParamChannelState, on standby close
inline constexpr int kImageModeFull = 1;                    // kParamImageMode: full frames
inline constexpr int kImageModePreview = 2;                 // kParamImageMode: preview frames
inline constexpr int kImageModeDoubleGain = 4;              // kParamImageMode on kElement2048x1328
inline constexpr int kLinkModeBridge = 2;                   // kParamLinkMode after a reconnection over a bridge
inline constexpr int kLinkModeSerial = 3;                   // kParamLinkMode on a serial link
inline constexpr int kBackgroundDownload = 2;               // kParamBackgroundStore before a white frame
inline constexpr uint16_t kBackgroundEmptyPlaten = 0x8000;  // kParamBackgroundStore: store the empty platen
inline constexpr uint16_t kBackgroundCalibrate = 0x9000;    // kParamBackgroundStore: calibrate the exposure first

// Sensing-element parameters (registers) the driver reads and writes.
enum ElementRegister : int {
  kRegisterLevel1 = 5,  // the four read-out channels' levels, 5 to 8
  kRegisterLevel2 = 6,
  kRegisterLevel3 = 7,
  kRegisterLevel4 = 8,
  kRegisterBalanceControl = 15,  // kBalanceOn switches the channel balance on
  kRegisterSensorId = 16,        // its second byte 'S' marks a kElement2048x1328 of longer integration times
  kRegisterOffset1 = 39,         // the four channels' offsets: 39, 40, 41 and 44
  kRegisterOffset2 = 40,
  kRegisterOffset3 = 41,
  kRegisterOffset4 = 44,
  kRegisterOpenSetup = 55,  // written at channel open on kElement1188x780 of kFamilyOstrin1000
};
inline constexpr int kBalanceOn = 0x08;
inline constexpr int kOpenSetupValue = 7;  // written to, or read with, the registers at channel open

// Statuses a scanner sends that the driver reads (scanner statuses 1 to 99
// pass through as they are).
inline constexpr int kStatusNotUnderstood = 1;     // taken as a sign of the other byte order
inline constexpr int kStatusCommandUnknown = 2;    // older scanners: the driver falls back to older commands
inline constexpr int kStatusParameterUnknown = 8;  // tolerated where the driver says so
inline constexpr int kStatusAcceptedWithData = 40;
inline constexpr int kScannerStatusLastRetried = 46;  // captures and transfers retry statuses 1 to this

// Statuses the driver gives itself beyond the named VantyStatus codes.
inline constexpr int kStatusFingerOnPlaten = 7;      // while the empty platen is taken
inline constexpr int kStatusNoSetupLibrary = 10;     // the device set-up library is not available
inline constexpr int kStatusNotSupported = 12;       // VANTY_SetIP; a grab reply too short
inline constexpr int kStatusWarpSize = 2;            // the frame does not have the warp's sensor size
inline constexpr int kStatusNoWarp = 6;              // no warp for that size and resolution
inline constexpr int kStatusNoExposureLimits = 130;  // the element type has no exposure limits
inline constexpr int kStatusLowLevel = -1;           // the link, the request thread or file permissions

}  // namespace tg::legacy
