#!/usr/bin/env bash
# The online version beside the command line: whole-text conversion with
# autodetection of a 256 MiB cp1257 file into UTF-8, by `varnok-cli convert`
# (release build) and by the page's worker in headless Chromium
# (bench/web-bench.html served from 127.0.0.1), in RUNS paired rounds: each
# round's times, the best of each, the median of the rounds' ratios. Then the
# page once with its output in memory (as opened from disk), what the browser
# alone needs to read the file and to hold that much output, and the page's
# size, gzipped.
#
#   bench/web-bench.sh [RUNS]    (default 5)
set -euo pipefail
cd "$(dirname "$0")/.."

runs=${1:-5}
size=$((256 << 20))
cli=$PWD/build/release/cli/varnok-cli
web=$PWD/build/wasm/web
[ -x "$cli" ] || { cmake --preset release >/dev/null; cmake --build --preset release --target varnok-cli >/dev/null; }
[ -f build/wasm/web-build/varnok-worker.js ] || scripts/web-test.sh

work=$(mktemp -d "${TMPDIR:-/tmp}/varnok-web-bench.XXXXXX")
trap 'rm -rf "$work"' EXIT
cat tests/engine/detect-files/cp1257.pieces-602.txt > "$work/seed"
while [ "$(stat -c %s "$work/seed")" -lt "$size" ]; do
  cat "$work/seed" "$work/seed" > "$work/next" && mv "$work/next" "$work/seed"
done
head -c "$size" "$work/seed" > "$work/big.txt" && rm "$work/seed"

mkdir "$work/site"
cp build/wasm/web-build/varnok-worker.js bench/web-bench.html bench/web-bench.mjs \
  bench/web-bench-floor.js "$work/site/"
/usr/bin/python3 - "$work" "$runs" "$cli" <<'PY'
import functools, http.server, json, os, pathlib, statistics, subprocess, sys, tempfile, threading
import time
from selenium import webdriver
from selenium.webdriver.common.by import By
from selenium.webdriver.support.ui import WebDriverWait

work, runs, cli = pathlib.Path(sys.argv[1]), int(sys.argv[2]), sys.argv[3]
big, out = work / "big.txt", work / "out.txt"
handler = type("Quiet", (http.server.SimpleHTTPRequestHandler,), {"log_message": lambda *a: None})
httpd = http.server.ThreadingHTTPServer(("127.0.0.1", 0),
                                        functools.partial(handler, directory=str(work / "site")))
threading.Thread(target=httpd.serve_forever, daemon=True).start()
options = webdriver.ChromeOptions()
for a in ("--headless", "--no-sandbox", "--disable-gpu", "--no-first-run",
          "--disable-background-networking", "--disable-component-update", "--disable-sync"):
    options.add_argument(a)
options.add_argument("--user-data-dir=" + tempfile.mkdtemp(dir=work))
driver = webdriver.Chrome(options=options)

def page(query=""):
    driver.get(f"http://127.0.0.1:{httpd.server_address[1]}/web-bench.html{query}")
    driver.find_element(By.ID, "file").send_keys(str(big))
    WebDriverWait(driver, 900).until(lambda d: d.find_element(By.ID, "result").text)
    r = json.loads(driver.find_element(By.ID, "result").text)
    if "error" in r:
        sys.exit(f"the page failed: {r['error']}")
    return r

# Paired rounds: the CLI, then the page, so that a burst of other work on this
# shared machine lands on both rather than on one; each after the last one's
# output is on disk.
rounds = []
try:
    # A first round, untimed: the first run of each took up to five times the
    # later ones (the file read into the cache, the browser's first worker).
    subprocess.run([cli, "convert", "--quiet", "--to", "utf-8", big, out], check=True)
    out.unlink()
    page()
    for n in range(runs):
        os.sync()
        start = time.perf_counter()
        subprocess.run([cli, "convert", "--quiet", "--to", "utf-8", big, out], check=True)
        c = time.perf_counter() - start
        cli_bytes = out.stat().st_size
        out.unlink()
        os.sync()
        r = page()
        if r["bytes"] != cli_bytes:
            sys.exit(f"the page made {r['bytes']} bytes, the CLI {cli_bytes}")
        rounds.append((c, r))
        load = os.getloadavg()[0]
        print(f"round {n + 1}: varnok-cli {c:5.2f} s, the page {r['seconds']:5.2f} s "
              f"({r['seconds'] / c:.1f}x), load average {load:.2f}", flush=True)
    memory = page("?memory=1")
    browser = page("?floor=1")
finally:
    driver.quit()
    httpd.shutdown()
best_cli = min(c for c, _ in rounds)
median_cli = statistics.median(c for c, _ in rounds)
best = min((r for _, r in rounds), key=lambda r: r["seconds"])
ratio = statistics.median(r["seconds"] / c for c, r in rounds)
print(f"varnok-cli   {best_cli:6.2f} s best, {median_cli:.2f} s median; {cli_bytes} bytes out")
passes = 1 + sum(p in best['phases'] for p in ("settle", "again"))
where = "on disk" if best['onDisk'] else "a Blob in memory"
print(f"the page     {best['seconds']:6.2f} s best, "
      f"{statistics.median(r['seconds'] for _, r in rounds):.2f} s median; median of the rounds' "
      f"ratios {ratio:.1f}x the CLI (headless Chromium; {passes} pass(es) over the file; "
      f"the output {where}, ready {best['seconds'] - best['converted']:.2f} s after the "
      f"conversion; before it, as the page opened: {best['init']:.2f} s to start the "
      f"worker, {best['warm']:.2f} s to warm it)")
print(f"in memory    {memory['seconds']:6.2f} s  the page holding the output in memory, as it does "
      f"opened from disk (one run, after the rounds)")
disk = f"{browser['diskSeconds']:.2f} s" if browser['diskSeconds'] is not None else "-"
print(f"browser      {browser['readSeconds']:6.2f} s  to read the file alone "
      f"({browser['sliceSeconds']:.2f} s in 16 MiB ArrayBuffers); to hold that much: "
      f"{browser['blobSeconds']:.2f} s as a Blob, {disk} on disk")
PY

# The engine alone: the WebAssembly that both carry inline, as base64.
node -e 'const fs = require("fs");
const m = fs.readFileSync(process.argv[1], "utf8").match(/base64,([A-Za-z0-9+\/=]+)/);
fs.writeFileSync(process.argv[2], Buffer.from(m[1], "base64"));' \
  build/wasm/web-build/varnok_core.js "$work/varnok.wasm"
for f in "$web/index.html" "$web/varnok.mjs" "$work/varnok.wasm"; do
  printf '%-12s %8d bytes, %7d gzipped\n' "$(basename "$f")" "$(stat -c %s "$f")" "$(gzip -9c "$f" | wc -c)"
done
