#!/usr/bin/env python3
"""Writes the demo suite's descriptor: the manifest's attributes, the JAR's name and its size.
Usage: make_jad.py MANIFEST JAR JAD"""
import os
import sys

manifest, jar, jad = sys.argv[1:4]
with open(manifest, encoding="utf-8") as f:
    lines = [line.rstrip("\n") for line in f if line.strip()]
lines += ["MIDlet-Jar-URL: " + os.path.basename(jar), "MIDlet-Jar-Size: %d" % os.path.getsize(jar)]
with open(jad, "w", encoding="utf-8") as f:
    f.write("\n".join(lines) + "\n")
