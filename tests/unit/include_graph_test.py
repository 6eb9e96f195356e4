#!/usr/bin/env python3
"""The include-graph rule on small trees: a clean one, whose includes all point down, passes; an
upward include (to a subsystem, to the message type, from language/ to a subsystem) and a circle
are each named and fail the run."""
import os
import subprocess
import sys
import tempfile

SCRIPT = sys.argv[1]


def run(files):
    with tempfile.TemporaryDirectory() as root:
        for path, includes in files.items():
            os.makedirs(os.path.join(root, os.path.dirname(path)), exist_ok=True)
            with open(os.path.join(root, path), "w") as out:
                out.writelines(f'#include "{target}"\n' for target in includes)
        done = subprocess.run([sys.executable, SCRIPT, "--root", root], capture_output=True, text=True)
        return done.returncode, done.stdout


def expect(condition, what, output):
    if not condition:
        print(f"FAILED: {what}\n{output}")
        sys.exit(1)


clean = {
    "receiver/startup_win32.cpp": ["ui/window.h", "models/manager.h", "language/localization.h"],
    "receiver/handler.cpp": ["language/localization.h", "protocol/message.h"],
    "ui/window.h": ["models/manager.h", "language/localization.h"],
    "language/localization.h": ["language/messages.h", "platform/utf16.h"],
    "models/manager.h": ["protocol/message.h", "language/localization.h", "platform/json.h"],
    "protocol/message.h": ["platform/json.h"],
    "platform/json.h": [],
    "platform/utf16.h": [],
}
code, output = run(clean)
expect(code == 0 and "includes against the layering: 0" in output, "a clean tree passes", output)

code, output = run({**clean, "ui/window.h": ["receiver/handler.h"], "receiver/handler.h": []})
expect(code == 1 and "ui/window.h -> receiver/handler.h" in output, "an upward include is named", output)

code, output = run({**clean, "platform/json.h": ["protocol/message.h"]})
expect(code == 1 and "platform/json.h -> protocol/message.h" in output, "platform may not use the message type", output)

code, output = run({**clean, "language/messages.h": ["models/catalog.h"], "models/catalog.h": []})
expect(code == 1 and "language/messages.h -> models/catalog.h" in output, "language may not use a subsystem", output)

code, output = run({**clean, "language/messages.h": ["language/localization.h"]})
expect(code == 1 and "include circles: 1" in output, "a circle fails", output)
print("include graph rule: 5 passed, 0 failed")
