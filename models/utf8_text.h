#pragma once
// UTF-8 checks for texts that cross the request boundary: the vocabulary hint and the
// transcript. Strict: overlong forms, surrogates and code points above U+10FFFF are invalid.
#include <string_view>

namespace models {

bool validUtf8(std::string_view text);
// `text` without the Unicode white space (White_Space property) at both ends. Bytes that are
// not valid UTF-8 are never trimmed.
std::string_view trimWhiteSpace(std::string_view text);
// True when `text` (valid UTF-8) holds a control character (U+0000 to U+001F, U+007F to
// U+009F) or the line or paragraph separator (U+2028, U+2029).
bool hasControlOrSeparator(std::string_view text);

}  // namespace models
