/*
 * Turns typed UTF-8 into CP932, strictly for names, with lossy conversion for numbers.
 */
#include "operations/typed_text.h"

#include "textlog/cp932.h"

namespace pokunari {

std::optional<std::string> TypedName(std::string_view utf8) { return textlog::Utf8ToCp932(utf8); }

std::string TypedNumber(std::string_view utf8) { return textlog::Utf8ToCp932Lossy(utf8); }

}  // namespace pokunari
