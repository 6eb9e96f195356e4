#!/usr/bin/env python3
"""An HTTPS file server that misbehaves on purpose, for what a real server will not do.

Serves one file at every path. Each request's "Range" header (or "-") is appended to the
request log, one line per request, before the answer is sent; a redirect is logged as "302 "
and the header. The body bytes sent for each request are appended to --sent-log as
"<range> <bytes>" once they are written. Modes:
  ranges       answers ranges correctly (206 with an exact Content-Range)
  ignore-range answers every request with 200 and the whole file
  later-200    answers ranges that start after 0 with 200 and the whole file
  wrong-total  gives Content-Range a total one larger than the file
  wrong-start  gives Content-Range a first byte one past the asked one
  bad-length   declares and sends one byte more than the asked span
  drop         the first request for the range starting at --at sends --after bytes and closes
  stall        the first request for the range starting at --at sends --after bytes and stops
  header-stall the first request waits without answering
  whole-as-206 answers a request without "Range" with 206 and "bytes 0-(size-1)/--total"
  redirect-stall  paths under /redirect/ answer 302 to /model.bin with a declared body of 1000
               bytes, send 10 of them and stop; other paths as "ranges"
  drop-whole   the first request is answered 200 with the whole file, --after bytes of it, and
               closed; later ones as "ranges"
  drop-all     the first request for every range end sends --after bytes and closes
  fail-stall   the first request for the range at --at sends --after bytes and stops; every
               range starting after --at is answered 503
The chosen port is written to --port-file once the server listens.
"""
import argparse
import http.server
import re
import socketserver
import ssl
import threading
import time


def main():
    p = argparse.ArgumentParser()
    p.add_argument("--mode", required=True)
    p.add_argument("--file", required=True)
    p.add_argument("--cert", required=True)
    p.add_argument("--key", required=True)
    p.add_argument("--log", required=True)
    p.add_argument("--sent-log", required=True)
    p.add_argument("--port-file", required=True)
    p.add_argument("--at", type=int, default=0)
    p.add_argument("--after", type=int, default=1_000_000)
    p.add_argument("--total", type=int, default=-1)
    args = p.parse_args()

    with open(args.file, "rb") as f:
        data = f.read()
    size = len(data)
    lock = threading.Lock()
    misbehaved = set()

    def once(key="all"):
        with lock:
            first = key not in misbehaved
            misbehaved.add(key)
            return first

    def logged(path, line):
        with lock:
            with open(path, "a") as log:
                log.write(line + "\n")

    class Handler(http.server.BaseHTTPRequestHandler):
        protocol_version = "HTTP/1.1"

        def log_message(self, *a):
            pass

        def send(self, status, body, headers):
            self.send_response(status)
            for k, v in headers:
                self.send_header(k, v)
            self.end_headers()
            self.write(body)

        def write(self, body):
            self.wfile.write(body)
            self.wfile.flush()
            logged(args.sent_log, "%s %d" % (self.headers.get("Range") or "-", len(body)))

        # Headers for `length` bytes, then only `part` of them; the connection then closes.
        def cut(self, status, headers, length, part, stall):
            self.send_response(status)
            for k, v in headers + [("Content-Length", str(length))]:
                self.send_header(k, v)
            self.end_headers()
            self.write(part)
            if stall:
                time.sleep(600)
            self.close_connection = True

        def do_GET(self):
            rng = self.headers.get("Range")
            redirect = args.mode == "redirect-stall" and self.path.startswith("/redirect/")
            logged(args.log, ("302 " if redirect else "") + (rng or "-"))
            if redirect:
                return self.cut(302, [("Location", "/model.bin")], 1000, b"x" * 10, True)
            if args.mode == "drop-whole" and once():
                return self.cut(200, [], size, data[:args.after], False)
            m = re.fullmatch(r"bytes=(\d+)-(\d+)", rng or "")
            first, last = (int(m.group(1)), int(m.group(2))) if m else (0, size - 1)
            whole = [("Content-Length", str(size))]
            if args.mode == "whole-as-206" and not m:
                total = size if args.total < 0 else args.total
                return self.send(206, data, whole + [("Content-Range", "bytes 0-%d/%d" % (size - 1, total))])
            if args.mode == "ignore-range" or not m and args.mode != "header-stall":
                return self.send(200, data, whole)
            if args.mode == "later-200" and first > 0:
                return self.send(200, data, whole)
            span = data[first:last + 1]
            crange = "bytes %d-%d/%d" % (first, last, size)
            length = len(span)
            if args.mode == "wrong-total":
                crange = "bytes %d-%d/%d" % (first, last, size + 1)
            elif args.mode == "wrong-start":
                crange = "bytes %d-%d/%d" % (first + 1, last, size)
            elif args.mode == "bad-length":
                span += b"\0"
                length += 1
            elif args.mode == "header-stall" and once():
                time.sleep(30)
                return
            elif args.mode in ("drop", "stall", "fail-stall") and first == args.at and once():
                return self.cut(206, [("Content-Range", crange)], length, span[:args.after], args.mode != "drop")
            elif args.mode == "drop-all" and once(last):  # a resumed request keeps its end
                return self.cut(206, [("Content-Range", crange)], length, span[:args.after], False)
            elif args.mode == "fail-stall" and first > args.at:
                return self.send(503, b"", [("Content-Length", "0")])
            self.send(206, span, [("Content-Range", crange), ("Content-Length", str(length))])

    class Server(socketserver.ThreadingMixIn, http.server.HTTPServer):
        daemon_threads = True
        allow_reuse_address = False

    server = Server(("127.0.0.1", 0), Handler)
    context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    context.load_cert_chain(args.cert, args.key)
    server.socket = context.wrap_socket(server.socket, server_side=True)
    with open(args.port_file + ".tmp", "w") as f:
        f.write(str(server.server_address[1]))
    import os
    os.rename(args.port_file + ".tmp", args.port_file)
    server.serve_forever()


if __name__ == "__main__":
    main()
