/*
 * Lowers ASCII text into a new string, and trims by narrowing the caller's view without copying.
 */
#include "models/ascii_text.h"

namespace models {

namespace {
bool asciiSpace(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f' || c == '\v'; }
}  // namespace

std::string lower(std::string_view text) {
  std::string out(text);
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return out;
}

// The result points into the caller's characters, so they must outlive it.
std::string_view trim(std::string_view text) {
  while (!text.empty() && asciiSpace(text.front())) text.remove_prefix(1);
  while (!text.empty() && asciiSpace(text.back())) text.remove_suffix(1);
  return text;
}

}  // namespace models
