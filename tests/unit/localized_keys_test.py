#!/usr/bin/env python3
"""Every (Chinese, English) text pair in the product's code has its English text as a key of the
message table, so no text falls back to English for a typo. A pair is two runs of string
literals separated by a comma, the first holding a CJK character: the arguments of `localized`
and the refusal tables alike. Also checks, on a small tree, that a misspelt pair is named.

    localized_keys_test.py ROOT
"""
import os
import re
import sys
import tempfile

FOLDERS = ["receiver", "ui", "models", "engine", "language", "protocol", "platform"]
TABLE = os.path.join("language", "messages.cpp")
# English texts that stay as they are in every table language, so that they have no row.
UNTRANSLATED = {"Tallowick Mobile"}  # the product's name

LITERAL = r'"(?:[^"\\]|\\.)*"'
PAIR = re.compile(rf"((?:{LITERAL}\s*)+),\s*((?:{LITERAL}\s*)+)")
CJK = re.compile(r"[\u3000-\u30ff\u4e00-\u9fff\uff00-\uffef]")
ESCAPE = re.compile(r"\\(u[0-9A-Fa-f]{4}|U[0-9A-Fa-f]{8}|.)")
SIMPLE = {"n": "\n", "t": "\t", "\\": "\\", '"': '"', "'": "'"}


def text(literals):
    """The value of a run of C++ string literals (escapes decoded, pieces joined)."""
    def decode(match):
        code = match.group(1)
        return chr(int(code[1:], 16)) if code[0] in "uU" and len(code) > 1 else SIMPLE.get(code, code)
    return "".join(ESCAPE.sub(decode, piece[1:-1]) for piece in re.findall(LITERAL, literals))


def table_keys(root):
    with open(os.path.join(root, TABLE), encoding="utf-8") as source:
        code = source.read()
    start = code.index("messageKeys")
    return {text(literal) for literal in re.findall(LITERAL, code[start:code.index(";", start)])}


def code_pairs(root):
    """English text -> the files whose pairs use it."""
    pairs = {}
    for folder in FOLDERS:
        for base, _, names in os.walk(os.path.join(root, folder)):
            for name in sorted(names):
                path = os.path.join(base, name)
                if not name.endswith((".h", ".cpp")) or os.path.relpath(path, root) == TABLE:
                    continue
                with open(path, encoding="utf-8") as source:
                    for match in PAIR.finditer(source.read()):
                        if CJK.search(text(match.group(1))):
                            pairs.setdefault(text(match.group(2)), set()).add(os.path.relpath(path, root))
    return pairs


def unknown(root):
    keys = table_keys(root)
    return {english: files for english, files in code_pairs(root).items()
            if english not in keys and english not in UNTRANSLATED}


def check_tree(root):
    failures = []
    pairs, keys = code_pairs(root), table_keys(root)
    if len(pairs) < 50:
        failures.append(f"only {len(pairs)} pairs found: the scan no longer sees the code's texts")
    for english, files in sorted(unknown(root).items()):
        failures.append(f"not a key of the message table: {english!r} in {', '.join(sorted(files))}")
    for english in sorted(UNTRANSLATED & keys):
        failures.append(f"listed as untranslated but has a row: {english!r}")
    return failures


def check_rule():
    """A misspelt English text is named; a key, an escaped key and the product's name are not."""
    with tempfile.TemporaryDirectory() as root:
        os.makedirs(os.path.join(root, "language"))
        os.makedirs(os.path.join(root, "ui"))
        with open(os.path.join(root, TABLE), "w", encoding="utf-8") as table:
            table.write('constinit const std::array<std::string_view, 2> messageKeys = {"Paused", '
                        '"Choose \\u00B7 now"};\n')
        with open(os.path.join(root, "ui", "tray.cpp"), "w", encoding="utf-8") as code:
            code.write('localized(l, "已暂停", "Paused");\nlocalized(l, "选择", "Choose \u00B7 now");\n'
                       'localized(l, "羽驿", "Tallowick Mobile");\n'
                       'constexpr refusal r{"暂停"\n  "了", "Pasued"};\n')
        found = unknown(root)
        return [] if list(found) == ["Pasued"] else [f"the rule on a small tree found {sorted(found)}"]


def main():
    failures = check_rule() + check_tree(sys.argv[1])
    for failure in failures:
        print(f"FAILED: {failure}")
    print(f"localized keys: {0 if failures else 1} passed, {len(failures)} failed")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
