/*
 * capture_and_match - the road of the system from an application to a
 * decision, through the recognition SDK (libqorvi.so) alone.
 *
 * Qorvi_Init, the scanner list, an automatic capture whose image is saved as
 * a BMP file, an ISO/IEC 19794-2 template made from it and taken as the
 * reference, a second capture of the same finger, its comparison with the
 * reference, Qorvi_End. Every step is printed with its status, as a number
 * and by its name in qorvi.h.
 *
 * This build runs it on the simulated scanner: its run path names the
 * simulated build's folder, where libqorvi.so, libqorviscan.so and the
 * driver wired to the simulated scanner sit side by side. There the program
 * also puts a generated finger on the platen (one impression for each
 * capture); a real scanner waits for a real finger.
 *
 * Usage: capture_and_match [output-folder]   (default: the current folder)
 * Writes capture_1.bmp and capture_2.bmp there. Exit status 0 when every
 * step succeeded, whatever the decision.
 */
#include <dlfcn.h>
#include <stdint.h>
#include <stdio.h>
#include <string.h>

#include "qorvi.h"

#define MATCH_THRESHOLD 0.4f  /* the usual acceptance threshold of a score */
#define PRESENCE_THRESHOLD 20 /* percent */
#define TIMEOUT_SECONDS 15.0f
#define STABLE_SECONDS 0.5f
#define SIM_FINGER 1 /* the generated finger shown by the simulated scanner */

/* The statuses of qorvi.h by name. */
#define STATUS_NAME(status) \
  { status, #status }
static const struct {
  int status;
  const char* name;
} statusNames[] = {
    STATUS_NAME(QORVI_OK),
    STATUS_NAME(QORVI_INVALID_RECORD),
    STATUS_NAME(QORVI_NO_MEMORY),
    STATUS_NAME(QORVI_MINUTIA_OUTSIDE),
    STATUS_NAME(QORVI_TIMEOUT),
    STATUS_NAME(QORVI_FILE_UNREADABLE),
    STATUS_NAME(QORVI_IMAGE_UNUSABLE),
    STATUS_NAME(QORVI_IMAGE_REJECTED),
    STATUS_NAME(QORVI_TEMPLATE_INVALID),
    STATUS_NAME(QORVI_NO_TEMPLATE),
    STATUS_NAME(QORVI_FILE_UNWRITABLE),
    STATUS_NAME(QORVI_INVALID_MODE),
    STATUS_NAME(QORVI_NO_IMAGE),
    STATUS_NAME(QORVI_PROCESSING_FAILED),
    STATUS_NAME(QORVI_TOO_FEW_MINUTIAE),
    STATUS_NAME(QORVI_REFERENCE_MISSING),
    STATUS_NAME(QORVI_CANCELLED),
    STATUS_NAME(QORVI_SIZE_TOO_LARGE),
    STATUS_NAME(QORVI_INVALID_PARAMETER),
    STATUS_NAME(QORVI_NOT_INITIALISED),
    STATUS_NAME(QORVI_IMAGE_TOOLS_UNAVAILABLE),
    STATUS_NAME(QORVI_SCANNER_BUSY),
    STATUS_NAME(QORVI_NOT_SUPPORTED),
};

/* Prints a step's status, by number and by name. */
static int Step(const char* name, int status) {
  size_t i;
  for (i = 0; i < sizeof statusNames / sizeof statusNames[0]; ++i) {
    if (statusNames[i].status == status) {
      printf("%-34s %d %s\n", name, status, statusNames[i].name);
      return status;
    }
  }
  if (status > QORVI_ACQUISITION_BASE)
    printf("%-34s %d QORVI_ACQUISITION_BASE + %d\n", name, status, status - QORVI_ACQUISITION_BASE);
  else
    printf("%-34s %d\n", name, status);
  return status;
}

/* On the simulated scanner, shows one impression of the finger on the
 * platen; elsewhere asks the operator. The driver is the one the
 * acquisition library loaded. */
static void PresentFinger(uint64_t impression) {
  int (*setImage)(uint64_t, uint64_t) = NULL;
  int (*setFinger)(int) = NULL;
  void* driver = dlopen("libvantydll_64.so", RTLD_NOW | RTLD_NOLOAD);
  if (driver) {
    *(void**)(&setImage) = dlsym(driver, "SimScanner_SetGeneratedImage");
    *(void**)(&setFinger) = dlsym(driver, "SimScanner_SetFinger");
  }
  if (setImage && setFinger) {
    setImage(SIM_FINGER, impression);
    setFinger(1);
    printf("simulated scanner: finger %d, impression %d on the platen\n", SIM_FINGER, (int)impression);
  } else {
    printf("place your finger on the scanner\n");
  }
  if (driver) dlclose(driver);
}

static void ListScanners(void) {
  QorviDeviceInfo info;
  int count = 0;
  if (Step("Qorvi_Dev_Enumerate", Qorvi_Dev_Enumerate(&count)) != QORVI_OK) return;
  printf("scanners found: %d\n", count);
  while (Qorvi_Dev_GetNext(&info) == QORVI_OK) {
    printf("  id %d: %s, %dx%d at %d dpi, label %.12s\n", info.scannerId, info.model, info.width, info.height,
           info.resolution, info.label);
  }
}

/* An automatic capture, saved as a BMP file. */
static int Capture(const char* folder, int number, uint64_t impression) {
  char path[4096];
  char name[64];
  float quality = 0.0f;
  int dpi = 0, status;
  QorviBuffer image;
  PresentFinger(impression);
  snprintf(name, sizeof name, "capture %d (automatic)", number);
  if (Step(name, Qorvi_Fing_MuteAcquireAutomatic(&quality, PRESENCE_THRESHOLD, TIMEOUT_SECONDS, STABLE_SECONDS)))
    return 1;
  printf("image quality %.2f\n", quality);
  if (snprintf(path, sizeof path, "%s/capture_%d.bmp", folder, number) >= (int)sizeof path) return 1;
  memset(&image, 0, sizeof image);
  status = Qorvi_Mem_NewBuffer(&image);
  if (status == QORVI_OK)
    status = Step("Qorvi_Fing_SaveToMemory", Qorvi_Fing_SaveToMemory(&image, QORVI_KIND_500, &dpi));
  if (status == QORVI_OK) status = Step("Qorvi_Mem_SaveBufferToFile", Qorvi_Mem_SaveBufferToFile(path, &image));
  if (status == QORVI_OK) printf("wrote %s (%dx%d at %d dpi)\n", path, image.width, image.height, dpi);
  Qorvi_Mem_DeleteBuffer(&image);
  return status != QORVI_OK;
}

/* The first capture's minutiae as an ISO record, loaded as the reference. */
static int Enrol(void) {
  QorviBuffer record;
  int minutiae = 0, status;
  if (Step("Qorvi_SM_CreateFromFing", Qorvi_SM_CreateFromFing())) return 1;
  Qorvi_SM_GetNumMinutiae(&minutiae);
  memset(&record, 0, sizeof record);
  status = Qorvi_Mem_NewBuffer(&record);
  if (status == QORVI_OK)
    status = Step("Qorvi_SM_SaveToMemory (ISO)", Qorvi_SM_SaveToMemory(&record, QORVI_FORMAT_RECORD, 1));
  if (status == QORVI_OK) printf("ISO/IEC 19794-2 record: %d bytes, %d minutiae\n", record.length, minutiae);
  if (status == QORVI_OK)
    status = Step("Qorvi_MM_LoadFromMemory", Qorvi_MM_LoadFromMemory(&record, QORVI_FORMAT_RECORD));
  Qorvi_Mem_DeleteBuffer(&record);
  return status != QORVI_OK;
}

static int Compare(void) {
  float score = 0.0f;
  if (Step("Qorvi_Eng_Matching", Qorvi_Eng_Matching(MATCH_THRESHOLD, &score))) return 1;
  printf("score %.4f (threshold %.2f): %s\n", score, MATCH_THRESHOLD, score >= MATCH_THRESHOLD ? "match" : "no match");
  return 0;
}

int main(int argc, char** argv) {
  const char* folder = argc > 1 ? argv[1] : ".";
  char sdk[QORVI_VERSION_TEXT_SIZE] = "", scanner[QORVI_SCANNER_VERSION_SIZE] = "";
  int failed;
  Qorvi_Version(sdk, scanner, NULL);
  printf("SDK version %s, scanner software %s\n", sdk, scanner);
  if (Step("Qorvi_Init", Qorvi_Init())) return 1;
  ListScanners();
  failed = Capture(folder, 1, 0) || Enrol() || Capture(folder, 2, 1) || Compare();
  Step("Qorvi_End", Qorvi_End());
  return failed;
}
