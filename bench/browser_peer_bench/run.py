#!/usr/bin/env python3
"""The browser peer of list_path_bench, one visit in a fresh headless Chromium.

The same "/rentals" answer as list_path_bench sends (its --write-body writes the body it serves), from
a loopback server on a thread of its own, to page.html beside this script; the page times itself
(see its comment) and posts its figures back. Prints one line:

    build/release/bench/list_path_bench --rentals 100000 --gzip --write-body /tmp/rentals.gz
    bench/browser_peer_bench/run.py --body /tmp/rentals.gz --gzip
    browser rentals=100000 gzip=1 request_to_first_card_ms=... request_to_whole_list_ms=... ...

Without Chromium (/usr/bin/chromium, or --chromium PATH) it says so and ends with status 0.
"""

import argparse
import http.server
import json
import os
import queue
import shutil
import subprocess
import sys
import tempfile
import threading

HERE = os.path.dirname(os.path.abspath(__file__))


def make_handler(page, body, gzip, results):
    class Handler(http.server.BaseHTTPRequestHandler):
        protocol_version = "HTTP/1.1"

        def log_message(self, *args):
            pass

        def _send(self, status, content_type, data, encoding=None):
            self.send_response(status)
            self.send_header("Content-Type", content_type)
            if encoding:
                self.send_header("Content-Encoding", encoding)
            self.send_header("Content-Length", str(len(data)))
            self.send_header("Cache-Control", "no-store")
            self.end_headers()
            self.wfile.write(data)

        def do_GET(self):
            if self.path.startswith("/api/v1/rentals"):
                self._send(200, "application/json", body, "gzip" if gzip else None)
            elif self.path.startswith("/page"):
                self._send(200, "text/html; charset=utf-8", page)
            else:
                self._send(404, "text/plain", b"not here")

        def do_POST(self):
            length = int(self.headers.get("Content-Length", "0"))
            data = self.rfile.read(length)
            self._send(200, "text/plain", b"ok")
            if self.path == "/result":
                results.put(json.loads(data))

    return Handler


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--body", required=True, help="the answer's body as list_path_bench --write-body wrote it")
    parser.add_argument("--gzip", action="store_true", help="the body is gzip-compressed")
    parser.add_argument("--chromium", default="/usr/bin/chromium")
    parser.add_argument("--timeout", type=float, default=180)
    args = parser.parse_args()

    if not (os.path.isfile(args.chromium) and os.access(args.chromium, os.X_OK)):
        print(f"browser skipped: no Chromium at {args.chromium}")
        return 0
    with open(os.path.join(HERE, "page.html"), "rb") as f:
        page = f.read()
    with open(args.body, "rb") as f:
        body = f.read()

    results = queue.Queue()
    server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), make_handler(page, body, args.gzip, results))
    threading.Thread(target=server.serve_forever, daemon=True).start()
    url = f"http://127.0.0.1:{server.server_address[1]}/page"
    profile = tempfile.mkdtemp(prefix="browser_peer_")
    browser = subprocess.Popen(
        [args.chromium, "--headless=new", "--no-sandbox", "--disable-gpu", "--no-first-run",
         "--disable-extensions", "--disable-background-networking", f"--user-data-dir={profile}",
         "--window-size=1280,800", url],
        stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    try:
        result = results.get(timeout=args.timeout)
    except queue.Empty:
        result = {"error": "no result from the page"}
    finally:
        browser.terminate()
        try:
            browser.wait(timeout=10)
        except subprocess.TimeoutExpired:
            browser.kill()
            browser.wait()
        server.shutdown()
        shutil.rmtree(profile, ignore_errors=True)

    if "error" in result:
        print(f"browser error: {result['error']}")
        return 1
    figures = " ".join(f"{key}={value:.1f}" for key, value in result.items() if key != "rentals")
    print(f"browser rentals={result['rentals']} gzip={1 if args.gzip else 0} {figures}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
