#include "tg/enrollment/subject_module.hpp"

#include <algorithm>

#include "tg/enrollment/positions.hpp"

namespace tg::enrollment {

int StoreSubjectImages::State(int position) {
  const int k = AfisPositionToPlatenIndex(position);
  int state = 0, quality = 0, nfiq = 0;
  if (k < 0) return 0;
  const int found = IsPlainPosition(position) ? store_.StoreInfoPlain(k, &state, &quality, &nfiq)
                                              : store_.StoreInfoOther(k, &state, &quality, &nfiq);
  return found < 0 ? 0 : state;
}

bool StoreSubjectImages::Read(int position, GreyImage& image) {
  const int k = AfisPositionToPlatenIndex(position);
  if (k < 0 || State(position) <= 0) return false;
  int width = 0, height = 0;
  const uint8_t* pixels =
      IsPlainPosition(position) ? store_.StoreGetPlain(k, &width, &height) : store_.StoreGetOther(k, &width, &height);
  if (!pixels || width <= 0 || height <= 0) return false;
  image = GreyImage(width, height);
  std::copy(pixels, pixels + image.pixels.size(), image.pixels.begin());
  return true;
}

int SubjectModule::ExportItl2007(const AfisImageStore& store, const char* path, const char* dai, const char* ori,
                                 float wsqRate, const DateSource& dates) {
  std::lock_guard<std::mutex> hold(lock_);
  StoreSubjectImages images(store);
  return Itl2007_Export(record_, images, path, dai, ori, wsqRate, dates);
}

SubjectModule& Subject_Module() {
  static SubjectModule module;
  return module;
}

}  // namespace tg::enrollment
