"""Charset detection and conversion of text holding Lithuanian letters.

Varnok's engine reads ASCII, the DOS code pages 770-775, Windows-1257,
ISO-8859-13/4/10, UTF-8 and UTF-16, and tells which of them a text is in.
Charsets are named as varnok-cli names them ("cp771", "iso-8859-13",
"utf-8"); iconv's spellings are accepted too.

    >>> import varnok
    >>> varnok.decode(b"\\xd0\\xc6uolas", "cp775")
    'ąŲuolas'
    >>> b"\\xd0".decode("cp771")   # the codecs cp770-cp774 are registered
    'ą'

The conversions run without holding the GIL, so threads can convert side by
side.
"""

from __future__ import annotations

import codecs
import os

from . import _varnok
from ._varnok import Detection, Preview, Report

__all__ = [
    "Detection",
    "Preview",
    "Report",
    "VarnokError",
    "charsets",
    "convert_file",
    "decode",
    "detect",
    "encode",
    "preview",
]

__version__ = _varnok.version


class VarnokError(ValueError):
    """Varnok refused: an unknown charset, bytes that are no text, or a
    strict conversion that would lose or replace characters.

    The message says why; ``report`` is the Report with the counts and the
    first place of a loss.
    """

    def __init__(self, message: str, report: Report | None = None) -> None:
        super().__init__(message)
        self.report = report


def _checked(result, report: Report):
    if report.ok:
        return result
    raise VarnokError(report.message, report)


def charsets() -> list[str]:
    """Every charset the conversions know, by the name varnok-cli uses."""
    return _varnok.charsets()


def detect(data) -> Detection:
    """Detects the charset of a text given as bytes.

    >>> varnok.detect("Žąsys".encode("cp1257")).charset
    'cp1257'
    """
    return _varnok.detect(data)


def decode(data, charset: str = "auto", strict: bool = False) -> str:
    """Decodes bytes in `charset` ("auto": detect it, as varnok-cli does,
    undoing double-encoded UTF-8) into a str.

    Bytes that are no character of the charset become U+FFFD, unless
    `strict`, which raises VarnokError instead. VarnokError is raised too
    for an unknown charset, and when detection finds binary data, UTF-32 or
    no charset.
    """
    text, report = _varnok.decode(data, charset, strict)
    return _checked(text, report)


def encode(text: str, charset: str, strict: bool = False) -> bytes:
    """Encodes a str into `charset`.

    A character the charset cannot hold becomes a close form ("-" for a
    dash, the base letter for a letter with diacritics) or "?", unless
    `strict`, which raises VarnokError instead.
    """
    data, report = _varnok.encode(text, charset, strict)
    return _checked(data, report)


def convert_file(src, dst, to: str, from_: str = "auto", strict: bool = False,
                 letters_only: bool = False) -> Report:
    """Converts the file `src` into `dst` and returns the Report.

    With `letters_only`, only the eighteen Lithuanian letters change, by the
    letter rules of the window's default mode, between the entries of its
    lists ("ascii", "cp775", "cp770", "cp771", "cp1257", "iso-8859-4",
    "utf-8-bom", "utf-8").

    `dst` appears whole or not at all, as with varnok-cli: it is written
    beside its place and renamed over it, an existing `dst` is kept on any
    failure, and `dst` may be `src`. Refusals raise VarnokError; files that
    cannot be read or written raise OSError (FileNotFoundError, ...).
    """
    report = _varnok.convert_file(os.fspath(src), os.fspath(dst), to, from_, strict,
                                  letters_only)
    if report.status in ("input-missing", "input-unreadable", "output-unwritable"):
        failed = src if report.status != "output-unwritable" else dst
        raise OSError(report.errno, report.message, os.fspath(failed))
    return _checked(report, report)


def preview(data, to: str = "utf-8", from_: str = "auto", *, more: bool = False,
            letters_only: bool = False, from_code_page: str = "",
            to_code_page: str = "") -> Preview:
    """The first part of a file (at most 64 KiB; `more` says the file goes
    on) as a conversion would read it: the window's preview.

    `from_` and `to` are entries of the window's lists; an entry that stands
    for several code pages ("cp775": cp772, cp774, cp775) means the one that
    suits the text unless `from_code_page` / `to_code_page` names one.
    """
    options = _varnok.PreviewOptions(from_, to, from_code_page, to_code_page, letters_only)
    p = _varnok.preview(data, more, options)
    if p is None:
        raise VarnokError(f"Unknown charset in {from_!r}, {to!r}")
    return p


# Codecs for the DOS pages Python has none for, from the engine's tables, so
# that data.decode("cp771") and open(f, encoding="cp773") work with every
# error handler. Python's own codecs (cp775, cp1257, iso8859_*) are left alone.
_CODEC_PAGES = ("cp770", "cp771", "cp772", "cp773", "cp774")


def _codec_info(name: str) -> codecs.CodecInfo:
    decoding_table = _varnok.decoding_table(name)
    encoding_table = codecs.charmap_build(decoding_table)

    class Codec(codecs.Codec):
        def encode(self, input, errors="strict"):
            return codecs.charmap_encode(input, errors, encoding_table)

        def decode(self, input, errors="strict"):
            return codecs.charmap_decode(input, errors, decoding_table)

    class IncrementalEncoder(codecs.IncrementalEncoder):
        def encode(self, input, final=False):
            return codecs.charmap_encode(input, self.errors, encoding_table)[0]

    class IncrementalDecoder(codecs.IncrementalDecoder):
        def decode(self, input, final=False):
            return codecs.charmap_decode(input, self.errors, decoding_table)[0]

    class StreamWriter(Codec, codecs.StreamWriter):
        pass

    class StreamReader(Codec, codecs.StreamReader):
        pass

    return codecs.CodecInfo(
        name=name,
        encode=Codec().encode,
        decode=Codec().decode,
        incrementalencoder=IncrementalEncoder,
        incrementaldecoder=IncrementalDecoder,
        streamwriter=StreamWriter,
        streamreader=StreamReader,
    )


def _search(name: str):
    # The engine's names ("kbl", "IBM771"), and "CP-771", "cp_771", "771".
    page = _varnok.canonical_charset(name)
    if page not in _CODEC_PAGES:
        key = name.lower().replace("-", "").replace("_", "").replace(" ", "")
        page = next((p for p in _CODEC_PAGES if key in (p, "ibm" + p[2:], p[2:])), None)
    return _codec_info(page) if page else None


codecs.register(_search)
