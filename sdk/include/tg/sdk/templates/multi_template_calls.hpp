// The multi-template: up to 30 views added from the single template, read,
// deleted, saved and loaded (Qorvi_MM_*, Qorvih_MM_*).
// Statuses as the exports document them in qorvi.h.
#pragma once

#include <cstdint>

#include "qorvi.h"

namespace tg::sdk {

int MultiTemplate_Add(int finger);
int MultiTemplate_DeleteAll();
int MultiTemplate_DeleteView(int finger, int n);
int MultiTemplate_Extract(int finger, int n);
int MultiTemplate_GetInfo(int* perFinger, int* unassigned);
int MultiTemplate_GetInfoEx(int finger, int* count, int* qualities, int* minutiaCounts);
int MultiTemplate_Save(QorviBuffer* out, int format, int withExtData);
int MultiTemplate_Load(QorviBuffer* rec, int format);
int MultiTemplate_SaveArray(uint8_t* data, int* len, int format, int withExtData);
int MultiTemplate_LoadArray(const uint8_t* data, int len, int format);

}  // namespace tg::sdk
