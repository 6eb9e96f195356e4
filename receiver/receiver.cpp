#include "receiver/receiver.h"

#include "models/launcher.h"

namespace receiving {

receiver::receiver(const receiverParts& parts)
    : models(models::catalog(), models::runWhisper),
      transcription(parts.transcription ? *parts.transcription : models),
      input(parts.input ? *parts.input : systemInputServices()),
      script(parts.script ? *parts.script : language::systemScriptMapping()),
      clock(parts.clock ? *parts.clock : systemHandlerClock()),
      limits(parts.limits) {}

}  // namespace receiving
