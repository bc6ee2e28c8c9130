// The codec of the BER-TLV compact card template.
#pragma once

#include <cstddef>

#include "tg/templates/template_codec.hpp"
#include "tg/templates/template_set.hpp"

namespace tg::templates {

// The BdtCompactTemplate codec: view 0 only, its first 60 minutiae written,
// no extended data; a read gives one view of a 500 x 500 image.
const TemplateCodec& BdtCompactCardCodec();

// Header bytes of the BdtCompactTemplate the set would give: 5 for up to 41
// minutiae (short-form lengths), otherwise 7.
size_t BdtCompactTemplate_HeaderLength(const TemplateSet& set);

}  // namespace tg::templates
