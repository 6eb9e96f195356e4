#pragma once
// The message reader the channel used before its own: nlohmann/json's parser with a SAX
// handler that accepts only the message shape, and no more members than a message may have.
// Kept as the fuzzer's reference for what a message is.
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

#include "protocol/message.h"

namespace oracle {

using json = nlohmann::json;

class messageReader final : public nlohmann::json_sax<json> {
public:
  protocol::message result;
  bool complete = false;

  bool null() override {
    if (depth == 0) return complete = true;
    return store("");
  }
  bool string(string_t& value) override { return depth == 1 && store(std::move(value)); }
  bool key(string_t& name) override {
    pendingKey = std::move(name);
    return ++members <= protocol::maxMessageMembers;
  }
  bool start_object(std::size_t) override { return depth++ == 0 && !complete; }
  bool end_object() override {
    --depth;
    return complete = true;
  }
  bool boolean(bool) override { return false; }
  bool number_integer(number_integer_t) override { return false; }
  bool number_unsigned(number_unsigned_t) override { return false; }
  bool number_float(number_float_t, const string_t&) override { return false; }
  bool binary(binary_t&) override { return false; }
  bool start_array(std::size_t) override { return false; }
  bool end_array() override { return false; }
  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) override { return false; }

private:
  int depth = 0;
  std::size_t members = 0;
  std::string pendingKey;

  bool store(std::string value) {
    if (depth != 1) return false;
    result.insert_or_assign(std::move(pendingKey), std::move(value));
    pendingKey.clear();
    return true;
  }
};

inline bool decodeMessage(std::string_view text, protocol::message& out) {
  messageReader reader;
  bool parsed = false;
  try {
    parsed = json::sax_parse(text, &reader, json::input_format_t::json, true);
  } catch (const json::exception&) {
    return false;
  }
  if (!parsed || !reader.complete) return false;
  out = std::move(reader.result);
  return true;
}

}  // namespace oracle
