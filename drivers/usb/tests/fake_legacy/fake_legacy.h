/*
 * Control of the fake legacy driver that the tests build under the legacy
 * driver's file name: its call log and the statuses it answers.
 */
#ifndef FAKE_LEGACY_H
#define FAKE_LEGACY_H

#ifdef __cplusplus
extern "C" {
#endif

/* Forgets the log and the statuses; two scanners. */
void FakeLegacy_Reset(void);
/* Every later call of the named function answers status. */
void FakeLegacy_SetResult(const char* name, int status);
/* The scanners VANTY_EnumerateAll and the device records report. */
void FakeLegacy_SetDeviceCount(int count);
/* Number of calls logged, and the text of call i (NUL-terminated, cut to size). */
int FakeLegacy_CallCount(void);
int FakeLegacy_Call(int index, char* text, int size);

#ifdef __cplusplus
}
#endif

#endif
