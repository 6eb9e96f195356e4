#pragma once
// Speech for the "say" command: espeak-ng speaks a text, and the recording comes back as the
// receiver takes it (16 kHz mono 16-bit PCM).
#include <cstdint>
#include <string>
#include <vector>

#include "platform/error.h"

// The espeak-ng voice for a phone speech language: Mandarin for "zh", English otherwise.
std::string speechVoice(const std::string& speechLang);
// Runs espeak-ng with `voice`; errors name what to install or what went wrong.
platform::error speak(const std::string& text, const std::string& voice, std::vector<std::uint8_t>& pcm);
