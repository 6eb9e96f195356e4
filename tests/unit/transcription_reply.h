#pragma once
// Recordings and outcomes in the phone's terms: an "audio" request's members as the receiver
// parses them, and an outcome as the reply the phone reads.
#include <string>

#include "models/transcription.h"
#include "protocol/message.h"
#include "protocol/request.h"
#include "receiver/refusals.h"

inline protocol::recording recordingOf(const protocol::message& fields) { return protocol::parseRecording(fields); }

// A refusal is built by `fail` from its (Chinese, English) texts, after the outcome is known.
template <typename failFunction>
protocol::message replyOf(const models::transcriptionOutcome& outcome, failFunction&& fail) {
  if (const auto refused = receiving::refusalOf(outcome.result)) {
    const receiving::refusalText& text = receiving::textOf(*refused);
    return fail(std::string(text.chinese), std::string(text.english));
  }
  return {{"text", outcome.text}};
}

inline protocol::message englishReply(const models::transcriptionOutcome& outcome) {
  return replyOf(outcome, [](const std::string&, const std::string& english) {
    return protocol::message{{"error", english}};
  });
}
