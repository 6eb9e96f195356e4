#pragma once
// ASCII case and white space for the texts of the model downloads' protocols: proxy settings and
// lists, HTTP header lines. Other bytes pass unchanged.
#include <string>
#include <string_view>

namespace models {

// `text` with A to Z lowered.
std::string lower(std::string_view text);
// `text` without the ASCII white space (space, tab, CR, LF, FF, VT) at both ends.
std::string_view trim(std::string_view text);

}  // namespace models
