#pragma once
#include <cstdint>
#include <vector>

namespace protocol {

// A pairing key as bytes: valid when exactly `receiverLimits::keyLength` long.
using keyBytes = std::vector<std::uint8_t>;

}  // namespace protocol
