"""Behaviours of the lab's HTTP server that a hostile network shows (registered by httpd.py).

  once BEHAVIOUR ARG... -- BEHAVIOUR ARG...   the first request to the path gets the first,
                                              every later one the second
  big MEGABYTES                               a script of that size, made on the fly, no length
  trickle FILE                                the whole answer, headers too, one byte a second
  silent                                      reads the request and never answers
  redirect LOCATION                           302 to LOCATION
  html FILE                                   the file as text/html, as a captive portal sends
"""

import threading
import time

CHUNK = 64 * 1024
TRICKLE_SECONDS_PER_BYTE = 1.0
# Writes to a client that gave up fail with one of these; the behaviour just ends.
GONE = (BrokenPipeError, ConnectionResetError, TimeoutError)


def make_once(behaviours):
    served = set()
    lock = threading.Lock()

    def serve_once(handler, root, args):
        split = args.index("--")
        with lock:
            first = handler.path not in served
            served.add(handler.path)
        words = args[:split] if first else args[split + 1:]
        behaviours[words[0]](handler, root, words[1:])

    return serve_once


def serve_big(handler, root, args):
    handler.close_connection = True
    handler.send_response(200)
    handler.send_header("Content-Type", "application/x-ns-proxy-autoconfig")
    handler.send_header("Connection", "close")
    handler.end_headers()
    line = b"// " + b"x" * 60 + b"\n"
    chunk = line * (CHUNK // len(line))
    left = int(args[0]) * 1024 * 1024
    try:
        while left > 0:
            handler.wfile.write(chunk[:left])
            left -= len(chunk)
        handler.wfile.write(b'function FindProxyForURL(u, h) { return "PROXY big.lab.test:1"; }\n')
    except GONE:
        pass


def serve_trickle(handler, root, args):
    with open(f"{root}/{args[0]}", "rb") as f:
        body = f.read()
    answer = (b"HTTP/1.1 200 OK\r\nContent-Type: application/x-ns-proxy-autoconfig\r\n"
              b"Content-Length: %d\r\nConnection: close\r\n\r\n" % len(body)) + body
    handler.close_connection = True
    handler.log_request(200)
    try:
        for i in range(len(answer)):
            handler.wfile.write(answer[i:i + 1])
            handler.wfile.flush()
            time.sleep(TRICKLE_SECONDS_PER_BYTE)
    except GONE:
        pass


def serve_silent(handler, root, args):
    handler.close_connection = True
    handler.log_request("-")
    # Until the client gives up and closes.
    try:
        while handler.connection.recv(4096):
            pass
    except (ConnectionResetError, TimeoutError):
        pass


def serve_redirect(handler, root, args):
    handler.send_response(302)
    handler.send_header("Location", args[0])
    handler.send_header("Content-Length", "0")
    handler.end_headers()


def serve_html(handler, root, args):
    with open(f"{root}/{args[0]}", "rb") as f:
        handler.reply(200, f.read(), content_type="text/html")


def register(behaviours):
    behaviours.update({
        "once": make_once(behaviours),
        "big": serve_big,
        "trickle": serve_trickle,
        "silent": serve_silent,
        "redirect": serve_redirect,
        "html": serve_html,
    })
