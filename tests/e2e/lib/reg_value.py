"""Prints one value of a registry key from a `reg export` file (UTF-16, as Wine's reg writes it):
strings as they are, expandable strings unexpanded, DWORDs as 0x hex. Exit status 1 when the key
or value is absent. `reg query` is no help here: its output goes through the console's code page.
    reg_value.py EXPORT-FILE KEY NAME"""
import re
import sys


def values(lines, key):
    inside = False
    for line in lines:
        if line.startswith("["):
            inside = line.strip() == "[" + key + "]"
        elif inside and line.startswith('"'):
            match = re.match(r'"((?:[^"\\]|\\.)*)"=(.*)$', line)
            if match:
                yield unescape(match.group(1)), match.group(2)


def unescape(text):
    return re.sub(r"\\(.)", r"\1", text)


def shown(data):
    if data.startswith('"'):
        return unescape(data[1:-1])
    if data.startswith("dword:"):
        return hex(int(data[6:], 16))
    if data.startswith("hex(2):"):
        raw = bytes(int(b, 16) for b in data[7:].replace("\\", "").split(",") if b.strip())
        return raw.decode("utf-16-le").rstrip("\0")
    return data


def main():
    path, key, name = sys.argv[1:4]
    text = open(path, encoding="utf-16").read()
    # Continuation lines of long hex values end with a backslash.
    lines = text.replace("\\\n  ", "").splitlines()
    for found, data in values(lines, key):
        if found.lower() == name.lower():
            print(shown(data))
            return 0
    return 1


sys.exit(main())
