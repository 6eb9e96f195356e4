/*
 * Defines the interface language code, "en" until another is assigned.
 */
#include "receiver/ui_language.h"

std::string uiLanguage = "en";
