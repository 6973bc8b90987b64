#!/usr/bin/env python3
# A local HTTPS server for the update tests: serves the files of a folder on
# 127.0.0.1 with the certificate given and prints its port on the first line.
#   https_server.py CERT KEY FOLDER
# GET /NAME sends the file; a first path component switches how:
#   /stall/NAME     announces the length, sends half, then sends nothing more
#   /slow/NAME      sends 4 KiB pieces with a pause after each (slow, never stalled)
#   /more/NAME      announces one byte more than the file holds
#   /close/NAME     announces the length, sends half and closes
#   /extra/NAME     announces no length and sends the file and one byte more
#   /nolength/NAME  announces no length
#   /to-http/NAME   redirects to the same file over plain http
import http.server
import os
import socketserver
import ssl
import sys
import time

PIECE = 65536


class Handler(http.server.BaseHTTPRequestHandler):
    def do_GET(self):
        parts = self.path.lstrip("/").split("/", 1)
        switch, name = (parts[0], parts[1]) if len(parts) == 2 else ("", parts[0])
        path = os.path.join(self.server.folder, os.path.basename(name))
        if switch == "to-http":
            self.send_response(302)
            self.send_header("Location", "http://127.0.0.1:%d/%s" % (self.server.server_address[1], name))
            self.send_header("Content-Length", "0")
            self.end_headers()
            return
        if not os.path.isfile(path):
            self.send_response(404)
            self.send_header("Content-Length", "0")
            self.end_headers()
            return
        size = os.path.getsize(path)
        self.send_response(200)
        if switch == "more":
            self.send_header("Content-Length", str(size + 1))
        elif switch not in ("extra", "nolength"):
            self.send_header("Content-Length", str(size))
        self.end_headers()
        limit = size // 2 if switch in ("stall", "close") else size
        with open(path, "rb") as source:
            sent = 0
            while sent < limit:
                data = source.read(min(4096 if switch == "slow" else PIECE, limit - sent))
                if not data:
                    break
                self.wfile.write(data)
                sent += len(data)
                if switch == "slow":
                    self.wfile.flush()
                    time.sleep(0.05)
        if switch == "extra":
            self.wfile.write(b"x")
        self.wfile.flush()
        if switch == "stall":
            time.sleep(60)

    def log_message(self, *args):
        pass


class Server(socketserver.ThreadingMixIn, http.server.HTTPServer):
    daemon_threads = True


server = Server(("127.0.0.1", 0), Handler)
server.folder = sys.argv[3]
context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
context.load_cert_chain(sys.argv[1], sys.argv[2])
server.socket = context.wrap_socket(server.socket, server_side=True)
print(server.server_address[1], flush=True)
server.serve_forever()
