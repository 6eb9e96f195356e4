#!/usr/bin/env python3
"""The winget manifests (schema 1.6) of the setup program: a version, an installer and a
default-locale file, for a per-user and a machine-wide install of the one nullsoft setup.

    winget.py write VERSION SETUP.exe FOLDER [--url BASE]
        BASE is where the release's files are downloaded from (the setup's own name follows it);
        TALLOWICK_RELEASE_URL when not given.
    winget.py check FOLDER SETUP.exe
        exit status 1, with each fault on standard error, when a file lacks a field that winget
        requires or the installer's digest is not the setup's.

The files are flat YAML written and read here; no YAML library is needed for them.
"""
import hashlib
import os
import re
import sys

IDENTIFIER = "Tallowick.TallowickMobile"
MANIFEST_VERSION = "1.6.0"
SCHEMA = "https://aka.ms/winget-manifest.{kind}.1.6.0.schema.json"
DEFAULT_URL = "https://tallowick.example/download"

REQUIRED = {
    "version": ["PackageIdentifier", "PackageVersion", "DefaultLocale", "ManifestType", "ManifestVersion"],
    "installer": ["PackageIdentifier", "PackageVersion", "InstallerType", "Installers", "ManifestType",
                  "ManifestVersion"],
    "defaultLocale": ["PackageIdentifier", "PackageVersion", "PackageLocale", "Publisher", "PackageName",
                      "License", "ShortDescription", "ManifestType", "ManifestVersion"],
}
REQUIRED_PER_INSTALLER = ["Architecture", "InstallerUrl", "InstallerSha256", "Scope"]


def file_names():
    return {
        "version": IDENTIFIER + ".yaml",
        "installer": IDENTIFIER + ".installer.yaml",
        "defaultLocale": IDENTIFIER + ".locale.en-US.yaml",
    }


def header(kind):
    return "# yaml-language-server: $schema=" + SCHEMA.format(kind=kind) + "\n"


def common(version):
    return "PackageIdentifier: {}\nPackageVersion: {}\n".format(IDENTIFIER, version)


def tail(kind):
    return "ManifestType: {}\nManifestVersion: {}\n".format(kind, MANIFEST_VERSION)


def installer_entry(scope, switch, url, digest, extra=""):
    return ("  - Architecture: x86\n"
            "    Scope: {scope}\n"
            "    InstallerUrl: {url}\n"
            "    InstallerSha256: {digest}\n"
            "{extra}"
            "    InstallerSwitches:\n"
            "      Custom: {switch}\n").format(scope=scope, url=url, digest=digest, switch=switch, extra=extra)


def manifests(version, setup_name, digest, base):
    url = base.rstrip("/") + "/" + setup_name
    return {
        "version": header("version") + common(version) + "DefaultLocale: en-US\n" + tail("version"),
        "installer": header("installer") + common(version) +
        "InstallerType: nullsoft\n"
        "InstallModes:\n  - interactive\n  - silent\n  - silentWithProgress\n"
        "InstallerSwitches:\n  Silent: /S\n  SilentWithProgress: /S\n"
        "UpgradeBehavior: install\n"
        "Installers:\n" +
        installer_entry("user", "/CURRENTUSER", url, digest) +
        # The setup asks for administrator rights itself, once, for this scope only.
        installer_entry("machine", "/ALLUSERS", url, digest, "    ElevationRequirement: elevatesSelf\n") +
        tail("installer"),
        "defaultLocale": header("defaultLocale") + common(version) +
        "PackageLocale: en-US\n"
        "Publisher: Tallowick Mobile\n"
        "PackageName: Tallowick Mobile\n"
        "License: Proprietary\n"
        "Copyright: Copyright (C) 2026 The Tallowick Mobile developers\n"
        "ShortDescription: Type and dictate on this PC from your phone, with speech turned into text locally.\n"
        "Moniker: tallowick\n"
        "Tags:\n  - dictation\n  - keyboard\n  - phone\n  - speech-to-text\n" + tail("defaultLocale"),
    }


def sha256(path):
    with open(path, "rb") as f:
        return hashlib.sha256(f.read()).hexdigest().upper()


def write(version, setup, folder, base):
    os.makedirs(folder, exist_ok=True)
    for kind, text in manifests(version, os.path.basename(setup), sha256(setup), base).items():
        with open(os.path.join(folder, file_names()[kind]), "w", encoding="utf-8", newline="\n") as f:
            f.write(text)


def top_keys(text):
    return {m.group(1): m.group(2) for m in re.finditer(r"^([A-Za-z0-9]+):[ ]?(.*)$", text, re.M)}


def installer_items(text):
    """The Installers list's entries, each as {key: value} of its own lines."""
    block = text.split("\nInstallers:\n", 1)[1] if "\nInstallers:\n" in text else ""
    items = []
    for line in block.splitlines():
        if not line.startswith(" "):
            break
        entry = re.match(r"^  - ([A-Za-z0-9]+): (.*)$", line)
        field = re.match(r"^    ([A-Za-z0-9]+): (.*)$", line)
        if entry:
            items.append({entry.group(1): entry.group(2)})
        elif field and items:
            items[-1][field.group(1)] = field.group(2)
    return items


def check(folder, setup):
    faults = []
    digest = sha256(setup)
    versions = set()
    for kind, name in file_names().items():
        path = os.path.join(folder, name)
        if not os.path.isfile(path):
            faults.append("no " + name)
            continue
        text = open(path, encoding="utf-8").read()
        keys = top_keys(text)
        faults += ["{}: no {}".format(name, field) for field in REQUIRED[kind] if not keys.get(field) and
                   not (field == "Installers" and "\nInstallers:\n" in text)]
        if keys.get("ManifestType") != kind:
            faults.append("{}: ManifestType {}".format(name, keys.get("ManifestType")))
        if keys.get("ManifestVersion") != MANIFEST_VERSION:
            faults.append("{}: ManifestVersion {}".format(name, keys.get("ManifestVersion")))
        versions.add(keys.get("PackageVersion"))
        if kind == "installer":
            items = installer_items(text)
            if sorted(i.get("Scope") for i in items) != ["machine", "user"]:
                faults.append("{}: scopes {}".format(name, [i.get("Scope") for i in items]))
            for item in items:
                faults += ["{}: an installer without {}".format(name, f) for f in REQUIRED_PER_INSTALLER if f not in item]
                if item.get("InstallerSha256") != digest:
                    faults.append("{}: InstallerSha256 {} is not the setup's {}".format(name, item.get("InstallerSha256"), digest))
                if not item.get("InstallerUrl", "").startswith("https://"):
                    faults.append("{}: InstallerUrl {}".format(name, item.get("InstallerUrl")))
            if keys.get("InstallerType") != "nullsoft":
                faults.append("{}: InstallerType {}".format(name, keys.get("InstallerType")))
    if len(versions) != 1:
        faults.append("the files name versions {}".format(sorted(v or "" for v in versions)))
    for fault in faults:
        print("winget: " + fault, file=sys.stderr)
    return 1 if faults else 0


def main(argv):
    if len(argv) >= 4 and argv[0] == "write":
        base = os.environ.get("TALLOWICK_RELEASE_URL") or DEFAULT_URL
        if len(argv) == 6 and argv[4] == "--url":
            base = argv[5]
        elif len(argv) != 4:
            return usage()
        write(argv[1], argv[2], argv[3], base)
        return 0
    if len(argv) == 3 and argv[0] == "check":
        return check(argv[1], argv[2])
    return usage()


def usage():
    print(__doc__.strip(), file=sys.stderr)
    return 2


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
