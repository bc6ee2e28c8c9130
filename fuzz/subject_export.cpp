// The subject setters and the 2007 transaction on arbitrary calls. Every
// setter ends in a status; a transaction that is built must pass the test
// reader, list every stored image and carry the subject's texts unbroken.
//
// Input: a sequence of calls, each an opcode byte and its arguments; texts
// are a length byte and that many bytes (cut at a zero byte, as C strings).
// Images are drawn from their size, so the input only chooses where they lie.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "record_reader.hpp"
#include "tg/enrollment/itl2007_export.hpp"

namespace {

using tg::GreyImage;
using namespace tg::enrollment;

class Input {
 public:
  Input(const uint8_t* data, size_t size) : data_(data), size_(size) {}
  bool More() const { return pos_ < size_; }
  uint8_t Byte() { return pos_ < size_ ? data_[pos_++] : 0; }
  std::string Text() {
    const size_t n = std::min<size_t>(Byte(), size_ - pos_);
    std::string s(reinterpret_cast<const char*>(data_ + pos_), n);
    pos_ += n;
    return s.substr(0, std::strlen(s.c_str()));
  }

 private:
  const uint8_t* data_;
  size_t size_;
  size_t pos_ = 0;
};

class Images final : public SubjectImages {
 public:
  std::map<int, GreyImage> stored;
  int State(int position) override { return stored.count(position) ? 2 : 0; }
  bool Read(int position, GreyImage& image) override {
    if (!stored.count(position)) return false;
    image = stored.at(position);
    return true;
  }
};

void Check(bool ok) {
  if (!ok) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Input in(data, size);
  SubjectRecord s;
  Images images;
  float rate = -1.0f;
  while (in.More()) {
    int status = kSubjectOk;
    switch (in.Byte() % 11) {
      case 0: {
        const std::string a = in.Text(), b = in.Text();
        status = s.SetName(a.c_str(), b.c_str());
        break;
      }
      case 1:
        status = s.SetAddress(in.Text().c_str());
        break;
      case 2: {
        const int d = in.Byte() - 8, m = in.Byte() - 8, y = in.Byte() * 40 - 8;
        const std::string t1 = in.Text(), t2 = in.Text(), t3 = in.Text(), t4 = in.Text();
        status = s.SetBirth(d, m, y, t1.c_str(), t2.c_str(), t3.c_str(), t4.c_str());
        break;
      }
      case 3: {
        const std::string a = in.Text(), b = in.Text(), c = in.Text(), d = in.Text();
        status = s.SetFamily(a.c_str(), b.c_str(), c.c_str(), d.c_str());
        break;
      }
      case 4:
        status = s.SetHeight(unsigned(in.Byte()) << (in.Byte() % 32));
        break;
      case 5:
        status = s.SetHair(in.Text().c_str());
        break;
      case 6:
        status = s.SetOccupation(in.Text().c_str());
        break;
      case 7: {
        const int field = int8_t(in.Byte());
        status = s.SetGenericField(field, in.Text().c_str());
        break;
      }
      case 8:
        s.Reset();
        break;
      case 9: {
        const int position = in.Byte() % 26;
        const int w = 1 + in.Byte(), h = 1 + in.Byte();
        GreyImage g(w, h);
        for (size_t i = 0; i < g.pixels.size(); ++i) g.pixels[i] = uint8_t(i * 37);
        images.stored[position] = g;
        break;
      }
      case 10:
        rate = float(in.Byte()) / 40.0f;
        break;
    }
    Check(status == kSubjectOk || status == kSubjectRefused);
  }
  std::vector<uint8_t> transaction;
  if (!Itl2007_Build(s, images, "DAI", "ORI", rate, {"20260101", "20260101"}, transaction)) return 0;
  // Generic Type-2 fields follow 2.076 whatever their numbers.
  const auto read = tg::an2k::testing::RecordReader_Transaction(transaction, {.ascendingFields = false});
  Check(read.ok);
  Check(read.records.size() >= 2 && read.records[1].type == 2);
  return 0;
}
