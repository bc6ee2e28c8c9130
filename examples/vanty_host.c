/*
 * vanty_host - a host program of the scanner driver.
 *
 * Loads libvantydll_64.so by name at run time, as the acquisition library
 * does (this program's run path names the simulated build's folder, so it
 * finds the driver wired to the simulated scanner), and runs one capture:
 * Init, EnumerateAll, GetFirstDevice, OpenChannel, GetScannerInfo,
 * RandomString, CaptureImage, TransferImageNormal at 500 dpi, the same frame
 * at 1000 dpi (GetLastImageNormal), CloseChannel and End. With a folder
 * argument the two images are written there as PGM files.
 *
 * Usage: vanty_host [output-folder]
 * Exit status 0 when every step succeeded.
 */
#include <dlfcn.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>

#include "vanty.h"

#define DRIVER_FILE "libvantydll_64.so"

// clang-format off
#define DRIVER_FUNCTIONS(X)    \
  X(VANTY_Version)             \
  X(VANTY_Init)                \
  X(VANTY_End)                 \
  X(VANTY_EnumerateAll)        \
  X(VANTY_GetFirstDevice)      \
  X(VANTY_OpenChannel)         \
  X(VANTY_CloseChannel)        \
  X(VANTY_GetScannerInfo)      \
  X(VANTY_RandomString)        \
  X(VANTY_CaptureImage)        \
  X(VANTY_TransferImageNormal) \
  X(VANTY_GetLastImageNormal)
// clang-format on

struct Driver {
/* A declaration, where parentheses around the name would not compile. */
#define DECLARE(name) __typeof__(&name) name; /* NOLINT(bugprone-macro-parentheses) */
  DRIVER_FUNCTIONS(DECLARE)
#undef DECLARE
};

static int Resolve(void* library, struct Driver* d) {
  int missing = 0;
#define RESOLVE(name)                                            \
  *(void**)(&d->name) = dlsym(library, #name);                   \
  if (!d->name) {                                                \
    fprintf(stderr, "%s: no function %s\n", DRIVER_FILE, #name); \
    missing = 1;                                                 \
  }
  DRIVER_FUNCTIONS(RESOLVE)
#undef RESOLVE
  return missing ? -1 : 0;
}

static int Step(const char* name, int status) {
  printf("%-28s %d\n", name, status);
  return status;
}

static void WritePgm(const char* folder, const char* name, const uint8_t* pixels, int width, int height) {
  char path[4096];
  snprintf(path, sizeof(path), "%s/%s", folder, name);
  FILE* f = fopen(path, "wb");
  if (!f) {
    fprintf(stderr, "cannot write %s\n", path);
    return;
  }
  fprintf(f, "P5\n%d %d\n255\n", width, height);
  fwrite(pixels, 1, (size_t)width * (size_t)height, f);
  fclose(f);
  printf("wrote %s\n", path);
}

/* On the simulated scanner a finger is put on the platen first. */
static void FingerOnIfSimulated(void* library) {
  int (*setFinger)(int) = NULL;
  *(void**)(&setFinger) = dlsym(library, "SimScanner_SetFinger");
  if (setFinger) setFinger(1);
}

static void PrintRecords(const VantyDeviceRecord* record, const VantyScannerInfo* info) {
  printf("device: %s, %dx%d at %d ppi, model code %d, status %d, version word %u\n", record->modelName, record->width,
         record->height, record->resolution, record->family, record->status, record->versionWord);
  printf("scanner: protocol variant %d, sensor %dx%d, firmware %c%d.%d.%d\n", info->protocolVariant, info->sensorWidth,
         info->sensorHeight, (char)(info->firmwareVersion & 0xFF), (int)((info->firmwareVersion >> 8) & 0xFF),
         (int)((info->firmwareVersion >> 16) & 0xFF), (int)(info->firmwareVersion >> 24));
}

static int Capture(const struct Driver* d, const char* folder) {
  static uint8_t image[1000 * 1000];
  uint8_t challenge[VANTY_CHALLENGE_SIZE];
  VantyDeviceRecord record;
  VantyScannerInfo info;
  int count = 0, width = 0, height = 0;
  if (Step("VANTY_EnumerateAll", d->VANTY_EnumerateAll(&count)) || count < 1) return 1;
  if (Step("VANTY_GetFirstDevice", d->VANTY_GetFirstDevice(&record))) return 1;
  if (Step("VANTY_OpenChannel", d->VANTY_OpenChannel())) return 1;
  if (Step("VANTY_GetScannerInfo", d->VANTY_GetScannerInfo(&info))) return 1;
  PrintRecords(&record, &info);
  if (Step("VANTY_RandomString", d->VANTY_RandomString(challenge, VANTY_CHALLENGE_SIZE))) return 1;
  if (Step("VANTY_CaptureImage", d->VANTY_CaptureImage())) return 1;
  if (Step("VANTY_TransferImageNormal",
           d->VANTY_TransferImageNormal(challenge, image, &width, &height, VANTY_IMAGE_FULL)))
    return 1;
  if (folder) WritePgm(folder, "vanty_500dpi.pgm", image, width, height);
  if (Step("VANTY_GetLastImageNormal", d->VANTY_GetLastImageNormal(image, &width, &height, 1000))) return 1;
  if (folder) WritePgm(folder, "vanty_1000dpi.pgm", image, width, height);
  return Step("VANTY_CloseChannel", d->VANTY_CloseChannel()) ? 1 : 0;
}

int main(int argc, char** argv) {
  const char* folder = argc > 1 ? argv[1] : NULL;
  void* library = dlopen(DRIVER_FILE, RTLD_NOW | RTLD_LOCAL);
  struct Driver d;
  char version[16] = "";
  if (!library) {
    fprintf(stderr, "cannot load %s: %s\n", DRIVER_FILE, dlerror());
    return 1;
  }
  if (Resolve(library, &d) != 0) return 1;
  d.VANTY_Version(version);
  printf("driver version %s\n", version);
  FingerOnIfSimulated(library);
  if (Step("VANTY_Init", d.VANTY_Init())) return 1;
  const int failed = Capture(&d, folder);
  Step("VANTY_End", d.VANTY_End());
  return failed;
}
