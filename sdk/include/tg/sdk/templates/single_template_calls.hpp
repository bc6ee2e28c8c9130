// The single template saved and loaded: as a record in a QorviBuffer, as a
// BDT card template, or as bytes in the caller's array (Qorvi_SM_*, Qorvih_SM_*).
// Statuses as the exports document them in qorvi.h.
#pragma once

#include <cstdint>

#include "qorvi.h"

namespace tg::sdk {

int SingleTemplate_Save(QorviBuffer* out, int format, int withExtData);
int SingleTemplate_Load(QorviBuffer* rec, int format);
int SingleTemplate_SaveBdt(QorviBuffer* out, int* headerLen);
int SingleTemplate_LoadBdt(QorviBuffer* rec);
int SingleTemplate_SaveArray(uint8_t* data, int* len, int format, int withExtData);
int SingleTemplate_LoadArray(const uint8_t* data, int len, int format);

}  // namespace tg::sdk
