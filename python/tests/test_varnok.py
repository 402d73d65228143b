"""The varnok package as Python users call it: in the build tree through
PYTHONPATH, or as installed by the Debian package (scripts/deb-test.sh).

VARNOK_CLI names the varnok-cli the answers are compared with; iconv (the C
library's, through ctypes) is the outside oracle for the codecs.
"""

import codecs
import ctypes
import os
import pathlib
import subprocess
import threading

import pytest

import varnok

HERE = pathlib.Path(__file__).resolve().parent
DETECT_FILES = HERE.parent.parent / "tests" / "engine" / "detect-files"
NEW_PAGES = ["cp770", "cp771", "cp772", "cp773", "cp774"]
# UTF-8 read as Windows-1257 and saved again (no "š" or "Č": their second
# bytes are undefined in Windows-1257).
ONCE = "ąžuolas žaliuoja, čia gyvena žmonės, ūkis prie upės.\n"
TWICE = ONCE.encode("utf-8").decode("cp1257").encode("utf-8")

TEXT = (
    "Šiandien graži diena: ąžuolas žaliuoja, čia gyvena žmonės.\n"
    "Vaikai šoka prie upės, o senelis žiūri į žvaigždes ir dūmus.\n"
    "ĄČĘĖĮŠŲŪŽ ir brūkšnys.\n"
)

# --- iconv through the C library -------------------------------------------

_libc = ctypes.CDLL(None, use_errno=True)
_libc.iconv_open.restype = ctypes.c_void_p
_libc.iconv_open.argtypes = [ctypes.c_char_p, ctypes.c_char_p]
_libc.iconv.restype = ctypes.c_size_t
_libc.iconv.argtypes = [ctypes.c_void_p] + [ctypes.c_void_p] * 4
_libc.iconv_close.argtypes = [ctypes.c_void_p]


def iconv(data: bytes, source: str, target: str):
    """The bytes iconv makes of `data`, or None when it refuses them."""
    cd = _libc.iconv_open(target.encode(), source.encode())
    if cd in (None, ctypes.c_void_p(-1).value):
        pytest.skip(f"iconv knows no {source} or {target}")
    try:
        inbuf = ctypes.create_string_buffer(data, len(data))
        outbuf = ctypes.create_string_buffer(4 * len(data) + 16)
        inp = ctypes.c_void_p(ctypes.addressof(inbuf))
        outp = ctypes.c_void_p(ctypes.addressof(outbuf))
        inleft = ctypes.c_size_t(len(data))
        outleft = ctypes.c_size_t(len(outbuf))
        done = _libc.iconv(cd, ctypes.byref(inp), ctypes.byref(inleft), ctypes.byref(outp),
                           ctypes.byref(outleft))
        if done == ctypes.c_size_t(-1).value or inleft.value:
            return None
        return outbuf.raw[: len(outbuf) - outleft.value]
    finally:
        _libc.iconv_close(cd)


def cli(*args: str) -> subprocess.CompletedProcess:
    return subprocess.run([os.environ["VARNOK_CLI"], *args], capture_output=True, check=False)


needs_cli = pytest.mark.skipif("VARNOK_CLI" not in os.environ, reason="VARNOK_CLI not set")

# --- the codecs ---------------------------------------------------------------


@pytest.mark.parametrize("page", NEW_PAGES)
def test_codec_every_byte_as_iconv(page):
    for byte in range(256):
        raw = bytes([byte])
        expected = iconv(raw, page, "UTF-8")
        if expected is None:
            with pytest.raises(UnicodeDecodeError):
                raw.decode(page)
            assert raw.decode(page, "replace") == "\ufffd"
            assert raw.decode(page, "surrogateescape").encode(page, "surrogateescape") == raw
            continue
        char = expected.decode("utf-8")
        assert raw.decode(page) == char, f"{page} byte {byte:02X}"
        # Back again; where a page holds a character twice iconv's own
        # choice is the reference.
        assert char.encode(page) == iconv(expected, "UTF-8", page), f"{page} U+{ord(char):04X}"


@pytest.mark.parametrize("page", NEW_PAGES)
def test_codec_error_handlers_and_files(page, tmp_path):
    a_ogonek = "ą".encode(page)
    assert len(a_ogonek) == 1
    # No DOS page holds a Chinese character.
    assert "ą中".encode(page, "replace") == a_ogonek + b"?"
    assert "ą中".encode(page, "ignore") == a_ogonek
    assert "ą中".encode(page, "xmlcharrefreplace") == a_ogonek + b"&#20013;"
    assert "ą中".encode(page, "backslashreplace") == a_ogonek + b"\\u4e2d"
    with pytest.raises(UnicodeEncodeError) as refused:
        "a中".encode(page)
    assert refused.value.start == 1

    name = tmp_path / "text.txt"
    with open(name, "w", encoding=page, newline="") as f:
        f.write(TEXT)
    with open(name, encoding=page, newline="") as f:
        assert f.read() == TEXT
    # An incremental decoder split anywhere reads the same.
    data = name.read_bytes()
    decoder = codecs.getincrementaldecoder(page)()
    assert "".join(decoder.decode(data[i : i + 7]) for i in range(0, len(data), 7)) == \
        data.decode(page)


def test_codec_names_and_pythons_own_left_alone():
    for alias in ("CP771", "cp-771", "ibm771", "771", "kbl"):
        assert codecs.lookup(alias).name == "cp771"
    for own in ("cp775", "cp1257", "iso8859-13", "iso8859-4", "iso8859-10"):
        info = codecs.lookup(own)
        assert type(info.encode.__self__).__module__.startswith("encodings."), own
    with pytest.raises(LookupError):
        codecs.lookup("cp779")


# --- detect and decode against varnok-cli -------------------------------------


def charset_files(tmp_path):
    """Files as people keep them, one or more in every charset."""
    files = sorted(DETECT_FILES.glob("*.txt"))
    made = {
        "ascii": b"Plain English text, nothing more.\n",
        "utf-8": TEXT.encode("utf-8"),
        "utf-8-bom": codecs.BOM_UTF8 + TEXT.encode("utf-8"),
        "utf-16le": codecs.BOM_UTF16_LE + TEXT.encode("utf-16-le"),
        "utf-16be": TEXT.encode("utf-16-be"),
        "double-encoded": TWICE,
        "invalid-utf-8": TEXT.encode("utf-8") + b"\xff\n",
    }
    for page in NEW_PAGES + ["cp775", "cp1257", "iso-8859-13", "iso-8859-4", "iso-8859-10"]:
        made[page] = varnok.encode(TEXT, page)
    for name, data in made.items():
        path = tmp_path / f"{name}.made.txt"
        path.write_bytes(data)
        files.append(path)
    return files


@needs_cli
def test_decode_auto_equals_the_cli(tmp_path):
    files = charset_files(tmp_path)
    assert len(files) > 60
    out = tmp_path / "out.txt"
    refused = []
    for path in files:
        data = path.read_bytes()
        run = cli("convert", "--to", "utf-8", str(path), str(out))
        if run.returncode != 0:
            # It refuses what the command line refuses.
            assert b"not converted" in run.stderr, path.name
            with pytest.raises(varnok.VarnokError):
                varnok.decode(data)
            refused.append(path.name)
        else:
            assert varnok.decode(data) == out.read_bytes().decode("utf-8"), path.name
        # detect() names what `varnok-cli detect` names.
        named = cli("detect", str(path)).stdout.decode().split("\t")
        d = varnok.detect(data)
        assert d.label == named[0] and named[1] in (d.confidence, "-"), path.name
    # The invalid UTF-8, and runs told apart by an ellipsis alone.
    assert refused == ["cp1257.pieces-ellipses.txt", "invalid-utf-8.made.txt"]


def test_detect_facts():
    d = varnok.detect(varnok.encode(TEXT, "cp775"))
    assert (d.charset, d.is_text, d.binary) == ("cp775", True, False)
    assert d.confidence in ("sure", "likely", "guess")
    assert d.explanation and d.explanation[0].startswith("decided by:")
    assert d.non_ascii_bytes > 0
    assert "cp775" in repr(d)

    assert varnok.decode(TWICE) == ONCE
    twice = varnok.detect(TWICE)
    assert (twice.charset, twice.double_encoded, twice.double_encoded_via) == \
        ("utf-8", 1, ["cp1257"])

    binary = varnok.detect(b"PK\x03\x04\x00\x00\x00\x00\x14\x00")
    assert (binary.charset, binary.binary, binary.label) == (None, True, "binary")


def test_text_in_two_charsets():
    lines = ["Šiandien graži diena, žmonės šypsosi.\n",
             "Žmonės eina į darbą pėsčiomis.\n",
             "Čia gyvena mūsų šeima nuo seno.\n"]
    data = (lines[0].encode("cp1257") + lines[1].encode("utf-8") +
            lines[2].encode("cp1257"))
    d = varnok.detect(data)
    assert (d.mixed, d.label, d.charset) == (True, "cp1257+utf-8", None)
    assert d.runs[1] == ("utf-8", 2, 2)
    assert varnok.decode(data) == "".join(lines)
    shown = varnok.preview(data)
    assert shown.text == "".join(lines)
    assert shown.detection.mixture_message == \
        "Read in two charsets: cp1257 (lines 1, 3), utf-8 (line 2)"


def test_preview_as_the_window_shows_it():
    russian = "Šiandien сегодня\n"
    data = varnok.encode(russian, "cp772")
    p = varnok.preview(data, "cp775")
    assert (p.text, p.output_charset, p.marks) == (russian, "cp772", [])
    assert p.detection.charset == "cp772"
    p = varnok.preview(data, "cp775", to_code_page="cp775")
    assert (p.output_charset, p.marks) == ("cp775", list(range(9, 16)))
    p = varnok.preview(data + b"Tolia", from_="cp775", more=True)
    assert (p.input_charset, p.text, p.cut) == ("cp772", russian, True)
    assert varnok.preview("ą".encode("cp1257"), letters_only=True).input_charset == "cp1257"
    with pytest.raises(varnok.VarnokError):
        varnok.preview(data, "nonsense")


def test_convert_file_letters_only(tmp_path):
    src = tmp_path / "in.txt"
    src.write_bytes("Ąžuolas – medis\n".encode("cp1257"))
    report = varnok.convert_file(src, tmp_path / "out.txt", "utf-8", letters_only=True)
    # The letter rules drop the dash, which they do not read.
    assert (tmp_path / "out.txt").read_bytes() == "Ąžuolas  medis\n".encode("utf-8")
    assert (report.input_charset, report.other_characters) == ("cp1257", 1)


def test_decode_and_encode_round_trip():
    for charset in varnok.charsets():
        if charset == "ascii":
            continue
        data = varnok.encode(TEXT, charset, strict=charset.startswith("utf"))
        assert varnok.decode(data, charset) == varnok.decode(data)
    # Bytes-like objects other than bytes.
    data = TEXT.encode("cp1257")
    assert varnok.decode(bytearray(data), "cp1257") == TEXT
    assert varnok.decode(memoryview(data)[:6], "cp1257") == TEXT[:6]
    # Close forms and "?" unless strict.
    assert varnok.encode("ą – Ω", "cp775") == "ą - ?".encode("cp775")
    assert varnok.encode("žąsis", "ascii") == b"zasis"


def test_threads_share_the_engine():
    data = (TEXT * 2000).encode("cp772")
    results = []
    workers = [threading.Thread(target=lambda: results.append(varnok.decode(data)))
               for _ in range(4)]
    for w in workers:
        w.start()
    for w in workers:
        w.join()
    assert results == [TEXT * 2000] * 4


# --- errors --------------------------------------------------------------------


@pytest.mark.parametrize("call, says", [
    (lambda: varnok.decode(b"abc", "koi8-r"), 'Unknown input charset "koi8-r"'),
    (lambda: varnok.encode("abc", "auto"), 'Unknown output charset "auto"'),
    (lambda: varnok.decode(b"\x00\x00\x00\x01\x02PK"), "binary"),
    (lambda: varnok.decode(b"\x00\x00\xfe\xffabcd"), "UTF-32"),
    (lambda: varnok.decode(b"ok\n\xff", "utf-8", strict=True),
     "Invalid UTF-8 bytes: 1 (first at line 2, column 1)"),
    (lambda: varnok.encode("a\nbΩ", "cp771", strict=True),
     "Characters not representable in cp771: 1 (first at line 2, column 2)"),
    (lambda: varnok.encode("\ud800", "cp1257", strict=True), "Invalid UTF-8 bytes"),
])
def test_refusals_raise_varnok_error(call, says):
    with pytest.raises(varnok.VarnokError) as refused:
        call()
    assert isinstance(refused.value, ValueError)
    assert says in str(refused.value)
    assert refused.value.report is not None and not refused.value.report.ok


def test_lossy_without_strict_is_counted_not_raised():
    assert varnok.decode(b"ok\xff", "utf-8") == "ok\ufffd"
    # A lone surrogate goes in as its three bytes, none of them UTF-8.
    assert varnok.encode("\ud800", "cp1257") == b"???"
    with pytest.raises(TypeError):
        varnok.decode("a str, not bytes")


def test_convert_file(tmp_path):
    src = tmp_path / "in.txt"
    dst = tmp_path / "out.txt"
    src.write_bytes(TEXT.encode("cp775"))
    report = varnok.convert_file(src, dst, to="utf-8")
    assert (report.ok, report.detected, report.input_charset) == (True, True, "cp775")
    assert report.detection.charset == "cp775"
    assert report.replaced_letters > 0 and report.lossless
    assert dst.read_text(encoding="utf-8") == TEXT

    # Converted in place, and back.
    report = varnok.convert_file(str(dst), str(dst), to="cp775", from_="utf-8")
    assert not report.detected
    assert dst.read_bytes() == src.read_bytes()


def test_convert_file_failures_keep_the_output(tmp_path):
    dst = tmp_path / "out.txt"
    dst.write_bytes(b"keep me")
    src = tmp_path / "in.txt"
    src.write_text("Ω\n", encoding="utf-8")

    with pytest.raises(varnok.VarnokError) as refused:
        varnok.convert_file(src, dst, to="cp1257", strict=True)
    assert refused.value.report.unrepresentable == 1
    assert refused.value.report.first_unrepresentable == (1, 1)

    binary = tmp_path / "zip"
    binary.write_bytes(b"PK\x03\x04\x00\x00\x00\x00")
    with pytest.raises(varnok.VarnokError, match="binary"):
        varnok.convert_file(binary, dst, to="utf-8")

    with pytest.raises(FileNotFoundError) as missing:
        varnok.convert_file(tmp_path / "missing.txt", dst, to="utf-8")
    assert missing.value.filename == str(tmp_path / "missing.txt")

    with pytest.raises(OSError) as unwritable:
        varnok.convert_file(src, tmp_path / "no-folder" / "out.txt", to="cp775")
    assert unwritable.value.errno

    assert dst.read_bytes() == b"keep me"
    assert sorted(p.name for p in tmp_path.iterdir()) == ["in.txt", "out.txt", "zip"]


def test_documented():
    for name in varnok.__all__:
        assert getattr(varnok, name).__doc__, name
    assert (pathlib.Path(varnok.__file__).parent / "__init__.pyi").exists()
