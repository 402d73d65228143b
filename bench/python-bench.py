#!/usr/bin/env python3
"""The Python module's speed on 100 MiB of real Lithuanian text (issue 27):

  1. varnok.decode(data) with autodetection, beside chardet.detect(data)
     (Debian's python3-chardet) doing the detection alone;
  2. the new codecs (bytes.decode("cp770") ... "cp774") beside Python's own
     cp1257 codec on the same text, and the same for encoding.

    bench/python-bench.py [--build build/release] [--runs 3] [--mib 100]
                          [--chardet-mib 100]

The module is taken from <build>/python (built here when missing); the text
comes from bench/make-corpus.sh, put into each charset by the module itself.
--chardet-mib below --mib times chardet on that much of the text and scales
the time up, for a quicker look (chardet reads every byte of such text, so
its time grows with the size).
"""

import argparse
import os
import pathlib
import subprocess
import sys
import tempfile
import time

ROOT = pathlib.Path(__file__).resolve().parent.parent


def best_of(runs, call):
    best = None
    for _ in range(runs):
        start = time.perf_counter()
        call()
        elapsed = time.perf_counter() - start
        best = elapsed if best is None else min(best, elapsed)
    return best


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--build", default=str(ROOT / "build" / "release"))
    parser.add_argument("--runs", type=int, default=3)
    parser.add_argument("--mib", type=int, default=100)
    parser.add_argument("--chardet-mib", type=int, default=None)
    args = parser.parse_args()
    build = pathlib.Path(args.build)
    size = args.mib << 20
    chardet_size = (args.chardet_mib or args.mib) << 20

    if not (build / "python" / "varnok").is_dir():
        subprocess.run(["cmake", "--preset", "release"], cwd=ROOT, check=True,
                       stdout=subprocess.DEVNULL)
        subprocess.run(["cmake", "--build", str(build), "--target", "varnok_python"], cwd=ROOT,
                       check=True, stdout=subprocess.DEVNULL)
    sys.path.insert(0, str(build / "python"))
    import varnok  # noqa: E402
    import chardet  # noqa: E402  (Debian's python3-chardet)

    with tempfile.TemporaryDirectory() as work:
        corpus = pathlib.Path(work) / "corpus.utf-8"
        subprocess.run([str(ROOT / "bench" / "make-corpus.sh"), str(corpus)], check=True)
        text = corpus.read_text(encoding="utf-8")
    # Only what every charset compared here holds, so that no codec meets
    # an error and each decodes the same characters.
    for charset in ("cp1257", "cp775", "cp770", "cp771", "cp772", "cp773", "cp774"):
        text = varnok.decode(varnok.encode(text, charset), charset)
    text = (text * (size // len(text.encode("utf-8")) + 1))
    print(f"varnok {varnok.__version__}, chardet {chardet.__version__}, "
          f"Python {sys.version.split()[0]}; best of {args.runs} runs; {args.mib} MiB inputs\n")

    def mib_per_s(n, seconds):
        return f"{n / seconds / (1 << 20):8.1f} MiB/s"

    print("Autodetection:")
    for charset in ("cp1257", "cp775", "cp772", "utf-8"):
        data = varnok.encode(text, charset)[:size]
        found = varnok.detect(data).charset
        t_decode = best_of(args.runs, lambda: varnok.decode(data))
        sample = data[:chardet_size]
        guess = {}
        t_chardet = best_of(1, lambda: guess.update(chardet.detect(sample)))
        t_chardet *= len(data) / len(sample)
        print(f"  {charset:7} varnok.decode(auto) {t_decode:7.2f} s {mib_per_s(len(data), t_decode)}"
              f" (found {found})   chardet.detect {t_chardet:8.2f} s"
              f" {mib_per_s(len(data), t_chardet)} (found {guess.get('encoding')})"
              f"   ratio {t_chardet / t_decode:7.1f}x")

    print("\nCodecs (bytes.decode / str.encode):")
    reference = None
    for charset in ("cp1257", "cp770", "cp771", "cp772", "cp773", "cp774"):
        data = text.encode(charset)[:size]
        chunk = data.decode(charset)
        t_decode = best_of(args.runs, lambda: data.decode(charset))
        t_encode = best_of(args.runs, lambda: chunk.encode(charset))
        if reference is None:
            reference = t_decode
        print(f"  {charset:7} decode {mib_per_s(len(data), t_decode)}"
              f"  encode {mib_per_s(len(data), t_encode)}"
              f"  decode time vs cp1257 {t_decode / reference:5.2f}")


if __name__ == "__main__":
    main()
