/*
 * Defines the model manager that other code shares, built from the catalogue and `runWhisper`.
 */
#include "models/launcher.h"
#include "models/manager.h"

modelManager models(catalog(), runWhisper);
