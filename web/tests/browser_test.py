#!/usr/bin/python3
"""The page in headless Chromium, loaded from disk and from a local static
server: downloads equal varnok-cli's bytes, refusals and losses are shown as
such, the preview marks what is lost, Lithuanian follows the browser, a
256 MiB file converts with progress, and no request leaves the page's files.

Run by scripts/web-test.sh; VARNOK_WEB and VARNOK_CLI name the page and the
command line, VARNOK_SCREENSHOTS a folder for the two screenshots."""
import contextlib
import functools
import http.server
import json
import os
import pathlib
import shutil
import subprocess
import sys
import tempfile
import threading
import time
import unittest

from selenium import webdriver
from selenium.webdriver.common.by import By
from selenium.webdriver.support.ui import Select, WebDriverWait

ROOT = pathlib.Path(__file__).resolve().parents[2]
WEB = (ROOT / os.environ.get("VARNOK_WEB", "build/wasm/web")).resolve()
CLI = (ROOT / os.environ.get("VARNOK_CLI", "build/dev/cli/varnok-cli")).resolve()
SAMPLES = ROOT / "tests/engine/detect-files"
BIG = 256 << 20


def cli_convert(path, out, *args):
    r = subprocess.run([str(CLI), "convert", "--quiet", *args, str(path), str(out)],
                       capture_output=True)
    return r.returncode == 0


class Server:
    """python3 -m http.server's handler on 127.0.0.1, in a thread."""

    def __enter__(self):
        quiet = type("Quiet", (http.server.SimpleHTTPRequestHandler,),
                     {"log_message": lambda *a: None})
        self.httpd = http.server.ThreadingHTTPServer(
            ("127.0.0.1", 0), functools.partial(quiet, directory=str(WEB)))
        threading.Thread(target=self.httpd.serve_forever, daemon=True).start()
        return f"http://127.0.0.1:{self.httpd.server_address[1]}/index.html"

    def __exit__(self, *exc):
        self.httpd.shutdown()
        self.httpd.server_close()


class PageTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.work = pathlib.Path(tempfile.mkdtemp(prefix="varnok-page-"))
        cls.downloads = cls.work / "downloads"
        cls.downloads.mkdir()
        options = webdriver.ChromeOptions()
        for a in ("--headless", "--no-sandbox", "--disable-gpu", "--no-first-run",
                  "--disable-background-networking", "--disable-component-update",
                  "--disable-sync", "--disable-default-apps", "--window-size=1000,900"):
            options.add_argument(a)
        options.add_argument("--user-data-dir=" + str(cls.work / "profile"))
        options.add_experimental_option("prefs", {
            "download.default_directory": str(cls.downloads),
            "download.prompt_for_download": False,
            "profile.default_content_setting_values.automatic_downloads": 1,
        })
        options.set_capability("goog:loggingPrefs", {"performance": "ALL"})
        cls.driver = webdriver.Chrome(options=options)
        cls.driver.execute_cdp_cmd("Browser.setDownloadBehavior",
                                   {"behavior": "allow", "downloadPath": str(cls.downloads)})
        cls.inputs = cls.make_inputs()

    @classmethod
    def tearDownClass(cls):
        cls.driver.quit()
        shutil.rmtree(cls.work, ignore_errors=True)

    @classmethod
    def make_inputs(cls):
        """The samples of every code page, and the UTF forms and ASCII."""
        folder = cls.work / "inputs"
        folder.mkdir()
        files = [shutil.copy(p, folder) for p in sorted(SAMPLES.iterdir())]
        base = SAMPLES / "cp1257.letters-262.txt"
        for to in ("utf-8", "utf-8-bom", "utf-16le", "utf-16be"):
            out = folder / f"made.{to}.txt"
            assert cli_convert(base, out, "--to", to)
            files.append(out)
        ascii_file = folder / "made.ascii.txt"
        ascii_file.write_bytes(b"Plain text\r\nwith two lines\n")
        files.append(ascii_file)
        # One file longer than the page's 4 MiB chunk, which alone is read
        # in a worker beside the conversion.
        long_file = folder / "made.cp1257-long.txt"
        piece = (SAMPLES / "cp1257.pieces-602.txt").read_bytes()
        long_file.write_bytes(piece * ((5 << 20) // len(piece)))
        files.append(long_file)
        return [pathlib.Path(f) for f in files]

    # -- driving the page

    def open(self, url, language="en"):
        self.driver.execute_cdp_cmd("Emulation.setUserAgentOverride", {
            "userAgent": self.driver.execute_script("return navigator.userAgent"),
            "acceptLanguage": language})
        self.driver.get(url)
        WebDriverWait(self.driver, 60).until(
            lambda d: d.find_element(By.TAG_NAME, "body").get_attribute("data-ready") == "true")

    def js(self, script, *args):
        return self.driver.execute_script(script, *args)

    def choose(self, paths):
        self.driver.find_element(By.ID, "files").send_keys("\n".join(str(p) for p in paths))

    def items(self):
        return self.driver.find_elements(By.CSS_SELECTOR, "#list > li")

    def wait_for(self, script, timeout, *args):
        """Waits until `script` (run in the page, one round trip a look) is true."""
        WebDriverWait(self.driver, timeout, poll_frequency=0.05).until(
            lambda d: d.execute_script(script, *args))

    # The list's items and whether the page is idle, in the page itself:
    # a WebDriver call per item costs more than the page's work.
    ITEMS = "const items = [...document.querySelectorAll('#list > li')];"
    IDLE = "document.getElementById('busy').hidden"

    def wait_previews(self, count, timeout=120):
        self.wait_for(self.ITEMS + "return items.length === arguments[0] && items.every((li) =>"
                      " li.querySelector('.detected').innerText) && " + self.IDLE, timeout, count)

    def convert(self, timeout=300, settled=True):
        """Converts the list: until the page is idle again (the zip made),
        or with settled=False until every item has its outcome."""
        self.driver.find_element(By.ID, "convert").click()
        self.wait_for(self.ITEMS + "return items.every((li) => li.dataset.state) && (!arguments[0]"
                      " || " + self.IDLE + " && !document.getElementById('convert').disabled)",
                      timeout, settled)

    def states(self):
        """{file name: the item's state}."""
        return self.js(self.ITEMS + "return Object.fromEntries(items.map((li) =>"
                       " [li.querySelector('h3').innerText, li.dataset.state]));")

    def download_all(self):
        """Clicks every file's link; returns {name: bytes} once all are written."""
        for f in self.downloads.iterdir():
            f.unlink()
        links = self.driver.find_elements(By.CSS_SELECTOR, "#list a.download")
        names = self.js("return arguments[0].map((a) => a.download)", links)
        # Clicks through WebDriver: the browser lets a script start only a
        # few downloads. A busy browser may drop a click among many: once
        # the downloads stand still, the links still missing are clicked
        # again, a few rounds at most.
        missing = list(zip(names, links))
        deadline = time.time() + 240
        for _ in range(4):
            for _, a in missing:
                a.click()
            seen, still = None, time.time()
            while time.time() < deadline:
                present = {f.name: f.stat().st_size for f in self.downloads.iterdir()}
                missing = [(n, a) for n, a in missing if n not in present]
                on_the_way = any(n.endswith(".crdownload") for n in present)
                if not missing and not on_the_way:
                    break
                if present != seen or on_the_way:
                    seen, still = present, time.time()
                elif time.time() - still > 3:
                    break
                time.sleep(0.05)
            if not missing:
                break
        return {n: (self.downloads / n).read_bytes() for n in names}

    def stored(self):
        """The page's outputs in the origin-private file system: [folder/name]."""
        return self.driver.execute_async_script("""const done = arguments[0]; (async () => {
          const names = [];
          try {
            const all = await (await navigator.storage.getDirectory()).getDirectoryHandle('varnok');
            for await (const [folder, handle] of all.entries()) {
              for await (const name of handle.keys()) names.push(folder + '/' + name);
            }
          } catch (error) {
            names.push(String(error));
          }
          done(names);
        })();""")

    def wait_stored(self, count):
        """Waits a while for `count` stored outputs (removing them is not awaited)."""
        deadline = time.time() + 30
        while len(self.stored()) != count and time.time() < deadline:
            time.sleep(0.05)
        self.assertEqual(len(self.stored()), count, self.stored()[:5])

    def requests(self):
        urls = []
        for entry in self.driver.get_log("performance"):
            message = json.loads(entry["message"])["message"]
            if message["method"] == "Network.requestWillBeSent":
                urls.append(message["params"]["request"]["url"])
        return urls

    # -- the checks

    def check_downloads_equal_cli(self, url, to, extra=()):
        self.requests()  # what came before
        self.open(url)
        Select(self.driver.find_element(By.ID, "to")).select_by_value(to)
        self.choose(self.inputs)
        self.wait_previews(len(self.inputs))
        self.convert()
        got = self.download_all()
        states = self.states()
        equal = refused = 0
        for path in self.inputs:
            name = f"{path.stem}_out{path.suffix}"
            expected = self.work / "cli-out"
            if not cli_convert(path, expected, "--to", to, *extra):
                # Refused by the CLI (lines in two charsets it cannot tell
                # apart): shown as such, with nothing to download.
                self.assertNotIn(name, got, path)
                self.assertIn(states[path.name], ("not-text", "refused"), path)
                refused += 1
                continue
            self.assertEqual(got[name], expected.read_bytes(), f"{path.name} -> {to}")
            equal += 1
        print(f"{url.split(':')[0]}: {equal} downloads into {to} equal varnok-cli's, "
              f"{refused} refused as by varnok-cli")
        own = {url, "about:blank"}
        strangers = [u for u in self.requests()
                     if u not in own and not u.startswith(("blob:", "data:"))]
        self.assertEqual(strangers, [], "requests beyond the page's own file")

    def test_1_from_disk(self):
        self.check_downloads_equal_cli((WEB / "index.html").as_uri(), "utf-8")

    def test_2_from_a_static_server(self):
        with Server() as url:
            self.check_downloads_equal_cli(url, "cp775")
            # Served, the outputs and the zip are files on disk; converting
            # again replaces them, and a page opened anew removes the folder
            # of the one that is gone.
            shown = len(self.driver.find_elements(By.CSS_SELECTOR, "#list a.download")) + 1
            self.wait_stored(shown)
            self.convert()
            self.wait_stored(shown)
            self.open(url)
            self.wait_stored(0)

    def test_3_losses_refusals_and_marks(self):
        lossy = self.work / "lossy.txt"
        lossy.write_bytes("Ąžuolas ir \u0436uvis\n".encode())
        binary = self.work / "binary.dat"
        binary.write_bytes(bytes(range(256)) * 4)
        self.open((WEB / "index.html").as_uri())
        Select(self.driver.find_element(By.ID, "to")).select_by_value("cp1257")
        self.choose([lossy, binary])
        self.wait_previews(2)
        marks = [m.text for m in self.items()[0].find_elements(By.CSS_SELECTOR, ".preview mark")]
        self.assertEqual(marks, ["\u0436"])
        self.assertIn("cp1257: 1", self.items()[0].find_element(By.CSS_SELECTOR, ".note").text)
        self.convert()
        first, second = self.items()
        self.assertEqual(first.get_attribute("data-state"), "lossy")
        self.assertIn("Characters not representable in cp1257: 1 (first at line 1, column 12)",
                      first.text)
        self.assertEqual(second.get_attribute("data-state"), "not-text")
        self.assertIn("binary.dat: skipped, binary data", second.text)
        self.assertEqual(second.find_elements(By.CSS_SELECTOR, "a.download"), [])

        self.driver.find_element(By.ID, "strict").click()
        self.wait_previews(2)
        self.convert()
        first = self.items()[0]
        self.assertEqual(first.get_attribute("data-state"), "refused")
        self.assertIn("lossy.txt: refused, characters would be lost", first.text)
        self.assertEqual(first.find_elements(By.CSS_SELECTOR, "a.download"), [])

    def test_4_lithuanian_browser(self):
        self.open((WEB / "index.html").as_uri(), language="lt-LT,lt")
        self.assertEqual(self.js("return document.documentElement.lang"), "lt")
        body = self.driver.find_element(By.TAG_NAME, "body").text
        self.assertIn("Išvesties failo koduotė", body)
        self.assertIn("Nekonvertuoti, jei būtų prarasta simbolių", body)
        lossy = self.work / "kalendorius.txt"
        lossy.write_bytes("Ąžuolas ir \u0436uvis \u2013 \u201ekalendorius\u201c\n".encode())
        Select(self.driver.find_element(By.ID, "to")).select_by_value("cp775")
        self.choose([lossy, sorted(SAMPLES.glob("cp1257.*"))[0]])
        self.wait_previews(2)
        self.assertIn("Nustatyta koduotė:", self.items()[0].text)
        shots = os.environ.get("VARNOK_SCREENSHOTS")
        if shots:
            self.driver.save_screenshot(str(pathlib.Path(shots) / "web-lt.png"))
        self.driver.find_element(By.ID, "language").click()
        self.assertEqual(self.js("return document.documentElement.lang"), "en")
        self.assertIn("Output file charset", self.driver.find_element(By.TAG_NAME, "body").text)
        if shots:
            self.driver.save_screenshot(str(pathlib.Path(shots) / "web-en.png"))

    def test_5_big_file_with_progress(self):
        big = self.work / "big.txt"
        line = "Šiandien ąžuolas žaliuoja, o mes rašome laiškus.\n".encode("cp1257")
        with open(big, "wb") as f:
            block = line * ((4 << 20) // len(line))
            written = 0
            while written < BIG:
                part = block[:BIG - written]
                f.write(part)
                written += len(part)
        # varnok-cli's output, made while the page works.
        expected = self.work / "cli-big-out"
        cli = threading.Thread(target=lambda: setattr(
            self, "cli_big", cli_convert(big, expected, "--to", "utf-8")))
        cli.start()
        self.open((WEB / "index.html").as_uri())
        self.choose([big])
        self.wait_previews(1, timeout=600)
        self.js("window.seen = []; const p = document.getElementById('progress');"
                "window.watch = setInterval(() => window.seen.push(p.value), 50);")
        # The output is downloaded while the page still makes the zip.
        self.convert(timeout=900, settled=False)
        seen = self.js("clearInterval(window.watch); return window.seen")
        self.assertTrue(any(0 < s < 1 for s in seen), "no progress shown")
        self.assertEqual(self.items()[0].get_attribute("data-state"), "done")
        got = self.download_all()
        cli.join()
        self.assertTrue(self.cli_big)
        self.assertEqual(len(got["big_out.txt"]), expected.stat().st_size)
        self.assertTrue(got["big_out.txt"] == expected.read_bytes())
        self.wait_for(f"return {self.IDLE} && !document.getElementById('zip').hidden", 900)
        self.assertEqual(self.js("return 1 + 1"), 2)  # the tab survived


if __name__ == "__main__":
    unittest.main(verbosity=2)
