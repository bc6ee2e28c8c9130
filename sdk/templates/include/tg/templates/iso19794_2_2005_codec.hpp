// The codec of the ISO/IEC 19794-2:2005 finger minutiae record and its two
// card formats.
#pragma once

#include "tg/templates/template_codec.hpp"
#include "tg/templates/template_set.hpp"

namespace tg::templates {

// The FingerMinutiaeRecord codec of a format: the record (6-byte minutiae,
// pixels at 197 per centimetre), the normal card (5 bytes, 0.01 mm) or the
// compact card (3 bytes, 0.1 mm).
const TemplateCodec& Iso19794p2v2005Codec(RecordFormat format);

}  // namespace tg::templates
