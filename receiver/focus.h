#pragma once
// Which input field of which application has the keyboard focus. The decision is portable; the
// raw facts come from `inputServices` (the Windows focus queries, or a test's stand-in).
#include <cstdint>
#include <string>

#include "receiver/input_services.h"

namespace receiving {

// A captured input target. Window handles are carried as integers. Equal only when all four
// members are equal.
struct focus {
  std::uintptr_t window = 0;  // the foreground top-level window
  std::uintptr_t field = 0;   // the window that has the keyboard focus inside it
  std::uint32_t pid = 0;      // the process that owns `window`
  std::string app;            // the application's name: its image file name without ".exe"

  bool operator==(const focus&) const = default;
};

// `regular` is true only when a regular input field of another application has the keyboard
// focus; `f` is meaningful only then.
struct focusCapture {
  focus f;
  bool regular = false;
};

// True when the foreground facts name a focused field worth typing into: a foreground thread
// exists, the window is not the receiver's own, the thread's focus lies inside the foreground
// window, the class name is known, and the field is not a password box of an edit control.
bool regularField(const foregroundFacts& facts);

// The application's name from its image path: the last path element, without a trailing ".exe"
// (exactly this lower-case text: "TOOL.EXE" stays as it is).
std::string appName(const std::string& imagePath);

focusCapture current(inputServices& services);

}  // namespace receiving
