#include "ui/model_feed.h"

// Until the model manager is wired in, no model is installed.
modelSnapshot readModel() { return {modelSource{}, "absent", 0}; }

std::string readFailureReason() { return {}; }

modelChange compareModel(const modelSnapshot& shown, const modelSnapshot& now) {
  modelChange change;
  change.captionChanged = now.state != shown.state || !(now.source == shown.source);
  change.changed = change.captionChanged || now.percent != shown.percent;
  return change;
}

void startModels(const std::filesystem::path&, std::function<void()>) {}

void closeModels() {}
