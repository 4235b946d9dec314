#!/usr/bin/env python3
"""Writes normalize_sample.tsv: each sample text, then its NFC, NFD, NFKC and NFKD forms as python's
unicodedata gives them. The ecmascript tests normalise the same texts and compare.
  make_normalize_sample.py > normalize_sample.tsv          regenerate
  make_normalize_sample.py --check normalize_sample.tsv    fail when python answers differently"""
import sys
import unicodedata

SAMPLES = [
    "e\u0301",             # decomposed e acute
    "\u00e9",              # precomposed
    "A\u030a",             # A ring, and the angstrom sign below
    "\u212b",
    "\ufb01",              # fi ligature
    "\u1e9b\u0323",        # long s with dot above and dot below
    "\u1100\u1161\u11a8",  # Hangul jamo that compose into one syllable
    "\ud55c\uae00",        # Hangul syllables
    "\u2460\u00bd",        # circled one, one half
    "o\u0308\u0301",       # two combining marks
    "\u0041\u0327\u0301",  # marks out of canonical order
    "\u03a9\u2126",        # omega, ohm sign
    "\uff21\uff42",        # full-width letters
    "x\U0001d400y",        # mathematical bold A
    "plain ascii",
]


def table():
    lines = []
    for s in SAMPLES:
        forms = [unicodedata.normalize(f, s) for f in ("NFC", "NFD", "NFKC", "NFKD")]
        lines.append("\t".join([s] + forms))
    return "\n".join(lines) + "\n"


if __name__ == "__main__":
    text = table()
    if len(sys.argv) == 3 and sys.argv[1] == "--check":
        with open(sys.argv[2], encoding="utf-8") as f:
            if f.read() != text:
                sys.exit("normalize_sample.tsv differs from python's answers")
    else:
        sys.stdout.write(text)
