#pragma once
// The removal's view of the Windows file system (folders_win32.cpp), for a test that changes the
// tree between a listing and an open.
#include <memory>

#include "platform/tree_removal.h"

namespace platform {

// Opens each entry by handle as itself; paths are taken as given, so give them in the extended form.
std::unique_ptr<entryOpener> handleEntryOpener();

}  // namespace platform
