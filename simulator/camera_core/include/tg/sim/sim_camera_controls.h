/* Controls of the simulated camera core library (libmeltra-core.so of the
 * simulated build). The state is process-wide; SimCam_Reset brings it back
 * to a camera that is absent, with empty memory, no button pressed and no
 * failures planned. */
#ifndef TG_SIM_CAMERA_CONTROLS_H
#define TG_SIM_CAMERA_CONTROLS_H

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#define SIMCAM_OK 0
#define SIMCAM_BAD_ARGUMENT 1

void SimCam_Reset(void);
/* CycamOpen fails (-1) while the camera is absent. */
void SimCam_SetPresent(int present);
/* The camera's memory (copied); reads beyond it fail. */
void SimCam_SetMemory(const uint8_t* bytes, size_t size);
/* The value DeviceIORead gives for port 2. */
void SimCam_SetButton(int value);
/* The next count writes of the register (or to the IO port) fail with 1. */
void SimCam_FailRegister(int reg, int count);
void SimCam_FailIoPort(int port, int count);
/* Frames: a uniform grey level 0-255, or -1 for the scene on the platen
 * (the default), drawn for the window the camera was last told. */
void SimCam_SetFrameLevel(int level);

/* What lies on the platen. By default (a zeroed scene) the operator places
 * the hand the indication LEDs ask for, well: the right or left four
 * fingers, both thumbs, the one finger of a finger position, or a palm when
 * they are all dark; the LEDs going dark at the end of a stream leave the
 * hand where it is. A scene can name another hand, leave fingers out, move,
 * turn or ink it, as an operator's mistakes would. Images are drawn as the
 * dialog shows them: a right hand shows its index at the left. */
typedef enum {
  SIMCAM_HAND_AS_LIT = 0,
  SIMCAM_HAND_RIGHT_FOUR = 1, /* index, middle, ring, little from the left */
  SIMCAM_HAND_LEFT_FOUR = 2,  /* little, ring, middle, index */
  SIMCAM_HAND_THUMBS = 3,     /* left thumb, right thumb */
  SIMCAM_HAND_ONE_FINGER = 4, /* the finger of SimCamScene.finger */
  SIMCAM_HAND_PALM = 5
} SimCamHand;

typedef enum {
  SIMCAM_INK_NORMAL = 0,
  SIMCAM_INK_FAINT = 1, /* mid-grey prints with hardly any ridge contrast */
  SIMCAM_INK_DARK = 2   /* dark prints with hardly any ridge contrast */
} SimCamInk;

typedef struct {
  int hand;          /* SimCamHand */
  int finger;        /* platen index 0-9 of SIMCAM_HAND_ONE_FINGER */
  unsigned touching; /* bit i: the hand's i-th finger from the left touches; 0 all */
  double shiftXMm;   /* the hand moved right (mm) */
  double shiftYMm;   /* and up */
  double turnDeg;    /* and turned counter-clockwise */
  int ink;           /* SimCamInk */
} SimCamScene;

/* Null brings the default scene back. */
void SimCam_SetScene(const SimCamScene* scene);
/* The hand of the scene closed or opened sideways until neighbouring prints
 * lie mm apart edge to edge (0: touching); the fingers keep their size, lean
 * and height and the middle of the hand stays. A negative value brings back
 * the scene's own spread (as after a reset). SIMCAM_BAD_ARGUMENT when mm is
 * not a finite number. Kept when the scene changes. */
int SimCam_SetFingerGap(double mm);
/* Where the scene's fingers lie in the frame the camera delivers for the
 * window it was last told (SensorSetRoi), in the frame's own layout: byte k
 * on the print of the k-th finger from the left as the dialog shows the
 * image, 255 elsewhere. Returns the number of fingers, or -1 (nothing
 * written) without a window or when capacity is below the frame's size. */
int SimCam_ReadFingerMap(uint8_t* map, size_t capacity);

/* Logs. A register write attempt: register, value and the status given. */
int SimCam_RegisterWriteCount(void);
int SimCam_RegisterWrite(int index, int* reg, int* value, int* status);
/* IO writes attempted on ports 0 and 1. */
int SimCam_IoWriteCount(void);
int SimCam_IoWrite(int index, int* port, int* value);
int SimCam_OutputMode(void);
void SimCam_Roi(int* start, int* offset, int* size1, int* size2);
int SimCam_OpenCount(void);
int SimCam_CloseCount(void);
int SimCam_ResetCount(void);
int SimCam_Streaming(void);
/* Frames signalled since the last reset. */
long SimCam_FramesSignalled(void);

#ifdef __cplusplus
}
#endif

#endif
