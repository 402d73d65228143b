#!/usr/bin/env bash
# The online version beside the command line: whole-text conversion with
# autodetection of a 256 MiB cp1257 file into UTF-8, by `varnok-cli convert`
# (release build) and by the page's worker in headless Chromium
# (bench/web-bench.html served from 127.0.0.1), best of RUNS each, with what
# the browser alone needs to read the file and to hold that much output;
# then the page's size, gzipped.
#
#   bench/web-bench.sh [RUNS]    (default 3)
set -euo pipefail
cd "$(dirname "$0")/.."

runs=${1:-3}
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

best=
for _ in $(seq "$runs"); do
  start=$(date +%s.%N)
  "$cli" convert --quiet --to utf-8 "$work/big.txt" "$work/out.txt"
  t=$(echo "$(date +%s.%N) - $start" | bc)
  if [ -z "$best" ] || [ "$(echo "$t < $best" | bc)" = 1 ]; then best=$t; fi
done
cli_bytes=$(stat -c %s "$work/out.txt")
rm "$work/out.txt"
printf 'varnok-cli   %6.2f s  %s bytes out\n' "$best" "$cli_bytes"

mkdir "$work/site"
cp build/wasm/web-build/varnok-worker.js bench/web-bench.html bench/web-bench.mjs \
  bench/web-bench-floor.js "$work/site/"
/usr/bin/python3 - "$work" "$runs" "$best" <<'PY'
import functools, http.server, pathlib, sys, tempfile, threading
from selenium import webdriver
from selenium.webdriver.common.by import By
from selenium.webdriver.support.ui import WebDriverWait
import json

work, runs, cli = pathlib.Path(sys.argv[1]), int(sys.argv[2]), float(sys.argv[3])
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
best = None
try:
    for _ in range(runs):
        driver.get(f"http://127.0.0.1:{httpd.server_address[1]}/web-bench.html")
        driver.find_element(By.ID, "file").send_keys(str(work / "big.txt"))
        WebDriverWait(driver, 900).until(lambda d: d.find_element(By.ID, "result").text)
        r = json.loads(driver.find_element(By.ID, "result").text)
        best = r if best is None or r["seconds"] < best["seconds"] else best
finally:
    driver.quit()
    httpd.shutdown()
passes = 1 + sum(p in best['phases'] for p in ("settle", "again"))
where = "on disk" if best['onDisk'] else "a Blob in memory"
print(f"the page     {best['seconds']:6.2f} s  {best['bytes']} bytes out  "
      f"({best['seconds'] / cli:.1f}x the CLI, headless Chromium; {passes} pass(es) over the "
      f"file; the output {where}, ready {best['seconds'] - best['converted']:.2f} s after "
      f"the conversion)")
disk = f"{best['diskSeconds']:.2f} s" if best['diskSeconds'] is not None else "-"
print(f"browser      {best['readSeconds']:6.2f} s  to read the file alone "
      f"({best['sliceSeconds']:.2f} s in 16 MiB ArrayBuffers); to hold that much: "
      f"{best['blobSeconds']:.2f} s as a Blob, {disk} on disk")
PY

# The engine alone: the WebAssembly that both carry inline, as base64.
node -e 'const fs = require("fs");
const m = fs.readFileSync(process.argv[1], "utf8").match(/base64,([A-Za-z0-9+\/=]+)/);
fs.writeFileSync(process.argv[2], Buffer.from(m[1], "base64"));' \
  build/wasm/web-build/varnok_core.js "$work/varnok.wasm"
for f in "$web/index.html" "$web/varnok.mjs" "$work/varnok.wasm"; do
  printf '%-12s %8d bytes, %7d gzipped\n' "$(basename "$f")" "$(stat -c %s "$f")" "$(gzip -9c "$f" | wc -c)"
done
