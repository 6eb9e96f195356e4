/*
 * Compares two model snapshots so that a change of percent alone leaves the button's caption
 * unmarked.
 */
#include "ui/model_feed.h"

namespace ui {

modelChange compareModel(const modelSnapshot& shown, const modelSnapshot& now) {
  modelChange change;
  change.captionChanged = now.state != shown.state || !(now.source == shown.source);
  change.changed = change.captionChanged || now.percent != shown.percent;
  return change;
}

}  // namespace ui
