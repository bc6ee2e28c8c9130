// The Qorvi_Subject_* exports over the library's one subject record and its
// image store. Nothing thrown inside crosses the boundary: a failure to
// allocate is a refusal.
#include "QORVI_AFIS.h"
#include "tg/common/export_boundary.hpp"
#include "tg/enrollment/afis_module.hpp"
#include "tg/enrollment/subject_module.hpp"

namespace tg::enrollment {
namespace {

template <typename F>
int Guarded(F&& f) {
  return tg::Boundary_Guard([] { return kSubjectRefused; }, f);
}

template <typename F>
int WithRecord(F&& f) {
  return Guarded([&] { return Subject_Module().WithRecord(f); });
}

}  // namespace
}  // namespace tg::enrollment

using namespace tg::enrollment;

QORVI_API void Qorvi_Subject_ResetRecord(void) {
  WithRecord([](SubjectRecord& r) {
    r.Reset();
    return kSubjectOk;
  });
}

QORVI_API int Qorvi_Subject_SetName(const char* part1, const char* part2) {
  return WithRecord([&](SubjectRecord& r) { return r.SetName(part1, part2); });
}

QORVI_API int Qorvi_Subject_SetAddress(const char* address) {
  return WithRecord([&](SubjectRecord& r) { return r.SetAddress(address); });
}

QORVI_API int Qorvi_Subject_SetBirth(int day, int month, int year, const char* text1, const char* text2,
                                     const char* text3, const char* text4) {
  return WithRecord([&](SubjectRecord& r) { return r.SetBirth(day, month, year, text1, text2, text3, text4); });
}

QORVI_API int Qorvi_Subject_SetFamily(const char* a, const char* b, const char* c, const char* d) {
  return WithRecord([&](SubjectRecord& r) { return r.SetFamily(a, b, c, d); });
}

QORVI_API int Qorvi_Subject_SetHeight(unsigned height) {
  return WithRecord([&](SubjectRecord& r) { return r.SetHeight(height); });
}

QORVI_API int Qorvi_Subject_SetHair(const char* hair) {
  return WithRecord([&](SubjectRecord& r) { return r.SetHair(hair); });
}

QORVI_API int Qorvi_Subject_SetOccupation(const char* occupation) {
  return WithRecord([&](SubjectRecord& r) { return r.SetOccupation(occupation); });
}

QORVI_API int Qorvi_Subject_SetGenericField(int field, const char* text) {
  return WithRecord([&](SubjectRecord& r) { return r.SetGenericField(field, text); });
}

QORVI_API int Qorvi_Subject_ExportITL2007(const char* path, const char* dai, const char* ori, float wsqRate) {
  return Guarded([&] { return Subject_Module().ExportItl2007(Afis_Store(), path, dai, ori, wsqRate); });
}
