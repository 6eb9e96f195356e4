#pragma once
// Start with Windows: the per-user Run value in the registry, and this program's own path.
#include <memory>
#include <string>

#include "ui/autostart.h"

namespace ui {

std::unique_ptr<runValue> startupRunValue();
// This program's own path, from its module; empty when it cannot be told.
std::wstring ownProgramPath();

}  // namespace ui
