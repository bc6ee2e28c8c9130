// The enrolment written as an ANSI/NIST-ITL 1-2007 transaction file: a
// Type-1 transaction record, a Type-2 descriptive record from the subject
// record, and one binary Type-4 record per stored image, raw or WSQ.
//
// Which images: when any of the three slaps (positions 20-22) is stored, the
// positions 10-24 (the plain fingers cut out of the slaps are left out),
// otherwise 0-24; each position whose state is above 0, in ascending order.
//
// The file is written whole or not at all: the transaction goes to a
// temporary file beside the target, renamed over it once complete, so a
// failed export leaves any earlier file as it was.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "tg/common/grey_image.hpp"
#include "tg/enrollment/subject_record.hpp"

namespace tg::enrollment {

// Positions of the exports' numbering that the transaction tells apart.
namespace itl2007 {
inline constexpr int kPositions = 25;
inline constexpr int kFirstRolled = 10;
inline constexpr int kRightFour = 20;
inline constexpr int kLeftFour = 21;
inline constexpr int kBothThumbs = 22;
inline constexpr int kRightPalm = 23;
inline constexpr int kLeftPalm = 24;
}  // namespace itl2007

// The stored images the export reads.
class SubjectImages {
 public:
  virtual ~SubjectImages() = default;
  // The slot's state: 0 empty, above 0 holding an image.
  virtual int State(int position) = 0;
  // The slot's image (width x height grey pixels, top row first); false
  // when it cannot be read.
  virtual bool Read(int position, GreyImage& image) = 0;
};

// The two dates of the Type-1 record: 1.005 holds the local date, 1.014 the
// date in UTC; both "YYYYMMDD".
struct TransactionDates {
  std::string local;
  std::string utc;
};
using DateSource = std::function<TransactionDates()>;

// Today's dates from the system clock.
TransactionDates SystemTransactionDates();

// WSQ bit rates the export takes; any other rate writes raw images.
inline constexpr float kMinWsqRate = 0.1f;
inline constexpr float kMaxWsqRate = 5.0f;

// Impression type and finger position of a position's Type-4 record.
struct ImpressionCode {
  int imp = 0;
  int fgp = 0;
};
ImpressionCode Itl2007_ImpressionCode(int position);

// The transaction's bytes; false when it cannot be built (an image missing or
// unreadable, too large for the Type-4 size fields, refused by the WSQ
// encoder; a dai or ori that is not at least one printable ASCII character;
// a generic field on the number of a field the subject writes). Subject texts
// left empty leave their Type-2 fields out.
bool Itl2007_Build(const SubjectRecord& subject, SubjectImages& images, const char* dai, const char* ori, float wsqRate,
                   const TransactionDates& dates, std::vector<uint8_t>& transaction);

// Builds the transaction and writes it to path: kSubjectOk, or
// kSubjectRefused when anything fails (a null path, dai or ori included).
int Itl2007_Export(const SubjectRecord& subject, SubjectImages& images, const char* path, const char* dai,
                   const char* ori, float wsqRate, const DateSource& dates);

}  // namespace tg::enrollment
