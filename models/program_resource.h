#pragma once
// The bytes of one RCDATA resource of the running program (Windows), mapped for the life of the
// process; empty when the program carries no such resource.
#include <string_view>

namespace models {

std::string_view programResource(int id);

}  // namespace models
