#pragma once
// What a receiver that was killed, crashed or was logged off in the middle of its work leaves in
// the data folder: its engine folders ("engine-" and a number) and the
// partial files of downloads and imports ("<fileName>-<number>.part" for a catalog entry). The
// model manager sweeps them at start; nothing else in the folder is touched.
#include <filesystem>
#include <string_view>
#include <vector>

#include "models/catalog.h"
#include "platform/folders.h"

namespace models {

// True for the name of an engine folder the launcher makes.
bool engineFolderName(std::string_view name);
// True for the name of a partial file the model manager makes for one of `entries`.
bool partialFileName(std::string_view name, const std::vector<modelSource>& entries);

// Of the entries directly inside a folder, the engine folders and the partial files of
// `entries`: never a link, nor an entry whose name has no UTF-8 form.
std::vector<std::filesystem::path> leftoversAmong(const std::vector<platform::folderEntry>& inside,
                                                  const std::vector<modelSource>& entries);

// Removes, directly inside `dir`, the engine folders with all they hold (a link inside one is
// removed as itself) and the partial files of `entries`. Errors are ignored: a leftover that
// cannot be removed now is tried at the next start.
void sweepLeftovers(const std::filesystem::path& dir, const std::vector<modelSource>& entries);

}  // namespace models
