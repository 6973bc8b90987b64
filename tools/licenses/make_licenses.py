#!/usr/bin/env python3
"""Writes assets/licenses/solvane-licenses.md, the licence notices the player
saves from its About card, from the Debian copyright files of the libraries
it links: for each, the copyright holders and licence of its main files, and
the licence's own text when the file gives it."""

import os
import re
import sys

# (library, Debian package) in the order the notices list them.
LIBRARIES = [
    ("dav1d", "libdav1d6"),
    ("FFmpeg libavcodec and libavutil", "libavcodec59"),
    ("Opus", "libopus0"),
    ("SDL 2", "libsdl2-2.0-0"),
    ("Xlib", "libx11-6"),
    ("ALSA library", "libasound2"),
    ("D-Bus", "libdbus-1-3"),
    ("FreeType", "libfreetype6"),
    ("Fontconfig", "libfontconfig1"),
    ("libpng", "libpng16-16"),
    ("libjpeg-turbo", "libjpeg62-turbo"),
    ("zlib", "zlib1g"),
    ("OpenSSL", "libssl3"),
    ("curl", "libcurl4"),
]

OUT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "assets", "licenses",
                   "solvane-licenses.md")


def paragraphs(text):
    """The file's paragraphs as lists of (field, value) in order."""
    result = []
    for block in re.split(r"\n\s*\n", text):
        fields = []
        for line in block.splitlines():
            if line.startswith((" ", "\t")) and fields:
                rest = line.strip()
                fields[-1][1].append("" if rest == "." else rest)
            elif ":" in line:
                name, _, value = line.partition(":")
                fields.append((name.strip().lower(), [value.strip()]))
        if fields:
            result.append(fields)
    return result


def field(paragraph, name):
    for key, value in paragraph:
        if key == name:
            return value
    return None


def notice(library, package):
    with open(f"/usr/share/doc/{package}/copyright", encoding="utf-8", errors="replace") as f:
        text = f.read()
    out = [f"## {library}", "", f"Debian package `{package}`; the full notice is /usr/share/doc/{package}/copyright.", ""]
    if not text.startswith("Format:"):
        # An older free-form file: its opening paragraph names the licence.
        out += ["```", text.split("\n\n")[0].strip(), "```", ""]
        return out
    paras = paragraphs(text)
    main = next((p for p in paras if (field(p, "files") or [""])[0].split()[:1] == ["*"]), None)
    if main is None:
        return out
    holders = [line for line in (field(main, "copyright") or []) if line]
    licence = field(main, "license") or [""]
    out += ["Copyright:", "", "```"] + holders + ["```", "", f"Licence: {licence[0]}", ""]
    body = licence[1:]
    if not any(body):
        standalone = next((p for p in paras if field(p, "files") is None and (field(p, "license") or [""])[0] == licence[0]),
                          None)
        body = (field(standalone, "license") or [""])[1:] if standalone else []
    if any(body):
        out += ["```"] + body + ["```", ""]
    return out


def main():
    lines = ["# Licences of the libraries Solvane uses", "",
             "Solvane links the libraries below as the system provides them. Their notices follow.", ""]
    for library, package in LIBRARIES:
        lines += notice(library, package)
    with open(OUT, "w", encoding="utf-8") as f:
        f.write("\n".join(lines).rstrip("\n") + "\n")
    return 0


if __name__ == "__main__":
    sys.exit(main())
