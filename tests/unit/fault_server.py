#!/usr/bin/env python3
"""An HTTPS file server that misbehaves on purpose, for what a real server will not do.

Serves one file at every path. Each request's "Range" header (or "-") is appended to the
request log, one line per request, before the answer is sent. Modes:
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
    p.add_argument("--port-file", required=True)
    p.add_argument("--at", type=int, default=0)
    p.add_argument("--after", type=int, default=1_000_000)
    p.add_argument("--total", type=int, default=-1)
    args = p.parse_args()

    with open(args.file, "rb") as f:
        data = f.read()
    size = len(data)
    lock = threading.Lock()
    misbehaved = {"done": False}

    def once():
        with lock:
            first = not misbehaved["done"]
            misbehaved["done"] = True
            return first

    class Handler(http.server.BaseHTTPRequestHandler):
        protocol_version = "HTTP/1.1"

        def log_message(self, *a):
            pass

        def send(self, status, body, headers):
            self.send_response(status)
            for k, v in headers:
                self.send_header(k, v)
            self.end_headers()
            self.wfile.write(body)

        def do_GET(self):
            rng = self.headers.get("Range")
            with lock:
                with open(args.log, "a") as log:
                    log.write((rng or "-") + "\n")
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
            elif args.mode in ("drop", "stall") and first == args.at and once():
                self.send_response(206)
                self.send_header("Content-Range", crange)
                self.send_header("Content-Length", str(length))
                self.end_headers()
                self.wfile.write(span[:args.after])
                self.wfile.flush()
                if args.mode == "stall":
                    time.sleep(30)
                self.close_connection = True
                return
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
