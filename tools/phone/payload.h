#pragma once
// The pairing payload "address|base64 key", given as text or as a QR image to decode.
#include <string>

#include "platform/error.h"
#include "protocol/key_bytes.h"

struct pairing {
  std::string address;     // as the payload gives it (dotted decimal)
  protocol::keyBytes key;  // 32 bytes
};

// Splits and checks "address|base64 key".
platform::error parsePayload(const std::string& text, pairing& out);
// `argument` holds the payload itself when it contains "|"; otherwise it names a QR image that
// zbarimg decodes.
platform::error readPayload(const std::string& argument, pairing& out);
