"""Reading text off the screen with tesseract (Turkish), and comparing it with what is expected."""

import os
import subprocess

from conditions import E2EError


def read_text(image, scratch_path):
    """The text tesseract reads in `image` (written to `scratch_path` for it)."""
    image.save_png(scratch_path)
    # One thread: tests run side by side, and a panel is a few words.
    result = subprocess.run(["tesseract", scratch_path, "-", "-l", "tur", "--psm", "6"],
                            capture_output=True, timeout=30,
                            env=dict(os.environ, OMP_THREAD_LIMIT="1"))
    if result.returncode != 0:
        raise E2EError("tesseract failed: %s" % result.stderr.decode(errors="replace"))
    return result.stdout.decode(errors="replace")


def _ocr_words(text):
    # OCR reads the arrows ← and → as dashes, or not at all: they, and any word of punctuation
    # alone, are left out on both sides; everything else must match, letter for letter.
    words = text.replace("←", " ").replace("→", " ").split()
    return [w for w in words if any(ch.isalnum() for ch in w)]


def same_text(seen, expected):
    """Whether OCR output `seen` says `expected`, up to line breaks and the arrows."""
    return _ocr_words(seen) == _ocr_words(expected)
