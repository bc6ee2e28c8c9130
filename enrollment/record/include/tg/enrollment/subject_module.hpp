// The subject record of the library (one per process) and its export over
// the image store, as the Qorvi_Subject_* exports reach them: every call
// takes the record's lock, so exports and setters from several threads take
// turns.
#pragma once

#include "tg/enrollment/image_store.hpp"
#include "tg/enrollment/itl2007_export.hpp"
#include "tg/enrollment/subject_record.hpp"

#include <mutex>

namespace tg::enrollment {

// The stored images in the exports' position numbering: positions 0-9 read
// the plain slots, the others the other half of the store.
class StoreSubjectImages final : public SubjectImages {
 public:
  explicit StoreSubjectImages(const AfisImageStore& store) : store_(store) {}
  int State(int position) override;
  bool Read(int position, GreyImage& image) override;

 private:
  const AfisImageStore& store_;
};

class SubjectModule {
 public:
  // Runs f on the record under the lock and returns its result.
  template <typename F>
  int WithRecord(F&& f) {
    std::lock_guard<std::mutex> hold(lock_);
    return f(record_);
  }

  // The 2007 transaction of the record and the store's images to path.
  int ExportItl2007(const AfisImageStore& store, const char* path, const char* dai, const char* ori, float wsqRate,
                    const DateSource& dates = SystemTransactionDates);

 private:
  std::mutex lock_;
  SubjectRecord record_;
};

// The library's one subject module.
SubjectModule& Subject_Module();

}  // namespace tg::enrollment
