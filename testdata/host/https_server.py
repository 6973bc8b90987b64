#!/usr/bin/env python3
# The HTTPS server of the fetch tests: serves fixed answers on 127.0.0.1 with
# the certificate given, and prints its port on the first line.
import http.server
import socketserver
import ssl
import sys
import time

CAP = 2097152


class Handler(http.server.BaseHTTPRequestHandler):
    def body(self, data, length=None):
        self.send_response(200)
        self.send_header("Content-Length", str(len(data) if length is None else length))
        self.end_headers()
        self.wfile.write(data)

    def do_GET(self):
        path = self.path
        if path == "/exact":
            self.body(b"a" * CAP)
        elif path == "/over":
            self.body(b"a" * (CAP + 1))
        elif path == "/over-unannounced":
            self.send_response(200)
            self.end_headers()
            self.wfile.write(b"a" * (CAP + 1))
        elif path == "/announced-over":
            # The head promises too much and the body never comes.
            self.send_response(200)
            self.send_header("Content-Length", str(CAP + 1))
            self.end_headers()
            self.wfile.flush()
            time.sleep(20)
        elif path == "/short":
            self.body(b"only part", length=100)
        elif path == "/to-http":
            self.send_response(302)
            self.send_header("Location", "http://127.0.0.1:%d/exact" % self.server.server_address[1])
            self.send_header("Content-Length", "0")
            self.end_headers()
        elif path == "/to-text":
            self.send_response(302)
            self.send_header("Location", "/text")
            self.send_header("Content-Length", "0")
            self.end_headers()
        elif path == "/text":
            self.body("Grüße".encode())
        elif path == "/bad-utf8":
            self.body(b"a\xffb")
        elif path == "/stall":
            self.send_response(200)
            self.send_header("Content-Length", "10")
            self.end_headers()
            self.wfile.write(b"ab")
            self.wfile.flush()
            time.sleep(20)
        else:
            self.send_response(404)
            self.send_header("Content-Length", "0")
            self.end_headers()

    def log_message(self, *args):
        pass


class Server(socketserver.ThreadingMixIn, http.server.HTTPServer):
    daemon_threads = True


server = Server(("127.0.0.1", 0), Handler)
context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
context.load_cert_chain(sys.argv[1], sys.argv[2])
server.socket = context.wrap_socket(server.socket, server_side=True)
print(server.server_address[1], flush=True)
server.serve_forever()
