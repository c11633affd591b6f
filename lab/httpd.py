#!/usr/bin/python3
"""The lab's HTTP server for PAC scripts.

Each served path has a behaviour from a routes file, one "PATH BEHAVIOUR ARG..." a line,
so that a case can make the server answer well or badly. Paths not in the file get 404.
Every request is logged as "METHOD PATH STATUS" so a case can check what was fetched, with
" SCHEME" after it when the request carried an Authorization header, so that a case sees
every credential the client sent.
"""

import argparse
import http.server
import os
import socket
import ssl
import sys
import threading

import hostile_httpd

PAC_TYPE = "application/x-ns-proxy-autoconfig"


def serve_file(handler, root, args):
    """file RELATIVE_PATH: the file's bytes, 200."""
    with open(os.path.join(root, args[0]), "rb") as f:
        body = f.read()
    handler.reply(200, body)


def serve_status(handler, root, args):
    """status CODE: an empty answer with that status."""
    handler.reply(int(args[0]), b"")


# What each log-on scheme's challenge carries besides its name.
CHALLENGE_PARAMETERS = {
    "Basic": ' realm="lab"',
    "Digest": ' realm="lab", qop="auth", nonce="6c6162206e6f6e6365"',
}


def serve_challenge(handler, root, args):
    """challenge SCHEME...: 401 asking for a log-on with each scheme, whatever the request
    carried (so a token sent is refused: the server asks again)."""
    handler.send_response(401)
    for scheme in args:
        handler.send_header("WWW-Authenticate", scheme + CHALLENGE_PARAMETERS.get(scheme, ""))
    handler.send_header("Content-Length", "0")
    handler.end_headers()


BEHAVIOURS = {
    "file": serve_file,
    "status": serve_status,
    "challenge": serve_challenge,
}
hostile_httpd.register(BEHAVIOURS)


def read_routes(path):
    routes = {}
    with open(path) as f:
        for line in f:
            words = line.split()
            if not words or words[0].startswith("#"):
                continue
            if len(words) < 2 or words[1] not in BEHAVIOURS:
                sys.exit(f"httpd: bad route: {line.strip()}")
            routes[words[0]] = (BEHAVIOURS[words[1]], words[2:])
    return routes


def make_handler(root, routes, log):
    log_lock = threading.Lock()

    class Handler(http.server.BaseHTTPRequestHandler):
        protocol_version = "HTTP/1.1"
        # Headers and body are two writes: with Nagle the body waits a round trip for the
        # headers' ACK, which no real server's answer of a few hundred bytes does.
        disable_nagle_algorithm = True

        def reply(self, status, body, content_type=PAC_TYPE):
            self.send_response(status)
            self.send_header("Content-Type", content_type)
            self.send_header("Content-Length", str(len(body)))
            self.end_headers()
            if self.command != "HEAD":
                self.wfile.write(body)

        def log_request(self, code="-", size="-"):
            with log_lock:
                auth = self.headers.get("Authorization")
                scheme = f" {auth.split()[0]}" if auth and auth.split() else ""
                log.write(f"{self.command} {self.path} {code}{scheme}\n")
                log.flush()

        def log_message(self, format, *args):
            pass

        def do_GET(self):
            route = routes.get(self.path.split("?", 1)[0])
            if route is None:
                self.reply(404, b"")
                return
            behaviour, args = route
            behaviour(self, root, args)

        do_HEAD = do_GET

    return Handler


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--address", action="append", required=True, help="one per family")
    parser.add_argument("--port", type=int, default=80)
    parser.add_argument("--root", required=True, help="directory file routes are relative to")
    parser.add_argument("--routes", required=True)
    parser.add_argument("--log", required=True)
    parser.add_argument("--tls", nargs=2, metavar=("CERT", "KEY"), help="HTTPS with this certificate")
    opts = parser.parse_args()
    context = None
    if opts.tls:
        context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
        context.load_cert_chain(*opts.tls)

    routes = read_routes(opts.routes)
    with open(opts.log, "a") as log:
        handler = make_handler(opts.root, routes, log)
        servers = [listen(address, opts.port, handler, context) for address in opts.address]
        for server in servers[1:]:
            threading.Thread(target=server.serve_forever, daemon=True).start()
        servers[0].serve_forever()


def listen(address, port, handler, context=None):
    class Server(http.server.ThreadingHTTPServer):
        address_family = socket.AF_INET6 if ":" in address else socket.AF_INET
        daemon_threads = True

        def get_request(self):
            sock, peer = super().get_request()
            if context is None:
                return sock, peer
            # The handshake in the connection's thread: a client that refuses the
            # certificate (an ssl.SSLError there) costs that thread only.
            return context.wrap_socket(sock, server_side=True, do_handshake_on_connect=False), peer

    return Server((address, port), handler)


if __name__ == "__main__":
    main()
