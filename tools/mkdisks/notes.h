// Notes: what a build carries without a refusal but the product's maker
// should hear of.
#pragma once

#include <string>
#include <vector>

#include "tools/mkdisks/layout.h"
#include "tools/mkdisks/product.h"

namespace mkdisks {

// A start batch file other than TRV.BAT, which the completion text names;
// product files in no archive; a product without TULO.INI, which the
// installer needs to recognise an installed copy; drivers that TULO.INI
// names but the product lacks under SYSTEM\ or no driver file set holds.
std::vector<std::string> product_notes(const layout& l, const product_index& index,
                                       const std::string& product);

}  // namespace mkdisks
