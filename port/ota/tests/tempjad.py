#!/usr/bin/env python3
"""The descriptor the installer must write for a bare archive, built independently of it.

Usage: tempjad.py ARCHIVE URL
Reads META-INF/MANIFEST.MF with zipfile and prints the descriptor: the name, the archive's size,
the URL, version, vendor, profile, configuration and MIDlet-1.. up to the first one missing.
"""

import os
import sys
import zipfile


def manifest_attributes(path):
    with zipfile.ZipFile(path) as archive:
        text = archive.read("META-INF/MANIFEST.MF").decode("utf-8")
    attributes = {}
    last = None
    for line in text.splitlines():
        if line.startswith(" ") and last is not None:
            attributes[last] += line[1:]
            continue
        if ":" not in line:
            continue
        key, value = line.split(":", 1)
        attributes[key] = value.strip(" \t")
        last = key
    return attributes


def main():
    archive, url = sys.argv[1], sys.argv[2]
    attributes = manifest_attributes(archive)
    lines = []
    if "MIDlet-Name" in attributes:
        lines.append("MIDlet-Name: " + attributes["MIDlet-Name"])
    lines.append("MIDlet-Jar-Size: %d" % os.path.getsize(archive))
    lines.append("MIDlet-Jar-URL: " + url)
    for key in ("MIDlet-Version", "MIDlet-Vendor", "MicroEdition-Profile",
                "MicroEdition-Configuration"):
        if key in attributes:
            lines.append(key + ": " + attributes[key])
    for n in range(1, 100):
        key = "MIDlet-%d" % n
        if key not in attributes:
            break
        lines.append(key + ": " + attributes[key])
    sys.stdout.buffer.write("".join(line + "\n" for line in lines).encode("utf-8"))


main()
