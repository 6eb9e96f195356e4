#include "ui/model_feed.h"

#include "models/manager.h"

modelSnapshot readModel() {
  auto status = models.status();
  return {models.currentModel(), status.state, status.percent};
}

std::string readFailureReason() { return models.failureReason(); }

modelChange compareModel(const modelSnapshot& shown, const modelSnapshot& now) {
  modelChange change;
  change.captionChanged = now.state != shown.state || !(now.source == shown.source);
  change.changed = change.captionChanged || now.percent != shown.percent;
  return change;
}

void closeModels() { models.close(); }
