"""A print service of the tests' own: just enough of IPP over HTTP on a
private 127.0.0.1 port to take a job, with one misbehaviour chosen by MODE.

Usage: fake_print_service.py MODE PORT_FILE LOG_FILE [options]

It binds a free port, writes the port to PORT_FILE once it listens (so the
test reads it and sets CUPS_SERVER=127.0.0.1:PORT), and serves until it is
killed, its lifetime ends or the process that started it has gone. Each request is one line of LOG_FILE:
"<operation> job=<id> printer=<name>", and once a document has come whole,
"document <id> <bytes>"; the document's bytes are added to LOG_FILE.doc.
Connections are served at once, each by a thread of its own. A GET of a
file (the PPD of a queue, as wine's spooler asks for it) is answered with
the queue's --ppd, or 404, as for a raw queue, which has none.

MODE is how the Send-Document request (the page) is answered:
  ok              successful-ok, job state completed
  reset-at-end    the whole page read, then the connection reset
  reset-mid       the connection reset after the first 300 bytes of the page
  no-answer       the whole page read, then silence
  stall           the first 300 bytes read, then nothing more is read
  drip            the whole page read, the answer one byte every --drip s
  pause           the whole page read, the answer with a pause of --drip s
                  before its last 20 bytes (a busy service, a lost packet
                  sent again)
  continues       the whole page read, then "100 Continue" for ever
  headers         the whole page read, then a status line and header lines
                  for ever
  malformed       the whole page read, then an answer that is not IPP
  garbage-http    the whole page read, then an answer that is not HTTP
  too-large       the page refused at its end with HTTP 413
  upgrade         the page answered with HTTP 426 (encryption required)
  refused         the page answered with the IPP status server-error-busy
  no-job-id       Create-Job answered successful-ok without a job id
  forbidden       Create-Job answered with HTTP 403
  readback        the whole page read, the connection reset; the job reads
                  back as completed with its document
  stop-after-job  ok, and the printer is stopped once a page is printed
  slow-read       the page read 1000 bytes every 0.1 s
  long-length     every answer whole, its Content-Length 100 bytes more,
                  the connection then kept open without another byte
  bad-job-id      Create-Job answered successful-ok with the job id -1
  unauthorized    Create-Job answered with HTTP 401 (a password wanted)
  redirect        Get-Printer-Attributes answered with HTTP 302 elsewhere
  long-header     Get-Printer-Attributes answered with a header line of 1 MB
Options: --printers A,B (the destinations it has, Office_Laser by default;
--default names the one CUPS-Get-Default gives, none with --no-default),
--name NAME (the printer-name it gives for any destination asked for; a
job is taken for a destination of --printers or for NAME, never for ""),
--big-attribute BYTES (the printer attributes, in the answers of
Get-Printer-Attributes, CUPS-Get-Default and CUPS-Get-Printers, add a
printer-info of that many bytes), --big-job-attribute BYTES (the Create-Job
answer adds a job-state-message of that many bytes; the client library
reads at most 32767),
--stopped MESSAGE (the printer is stopped, with that state message; "" for
none), --reasons WORD (its printer-state-reasons), --not-accepting (its
printer-is-accepting-jobs false), --ignore-cancel (a
Cancel-Job gets no answer), --ppd QUEUE=FILE (the queue's PPD, as a GET
of /printers/QUEUE.ppd gives it; repeatable), --refuse-jobs QUEUE (its
Create-Job answered with HTTP 403, whatever MODE; repeatable), --drip SECONDS, --lifetime
SECONDS. NAME, MESSAGE
and WORD take backslash escapes (\\x1b).
"""

import argparse
import codecs
import os
import socket
import struct
import sys
import threading
import time

OPERATIONS = {
    0x0002: "Print-Job",
    0x0005: "Create-Job",
    0x0006: "Send-Document",
    0x0008: "Cancel-Job",
    0x0009: "Get-Job-Attributes",
    0x000B: "Get-Printer-Attributes",
    0x4001: "CUPS-Get-Default",
    0x4002: "CUPS-Get-Printers",
}

TAG_OPERATION = 0x01
TAG_JOB = 0x02
TAG_END = 0x03
TAG_PRINTER = 0x04
TAG_INTEGER = 0x21
TAG_BOOLEAN = 0x22
TAG_ENUM = 0x23
TAG_TEXT = 0x41
TAG_NAME = 0x42
TAG_KEYWORD = 0x44
TAG_URI = 0x45
TAG_CHARSET = 0x47
TAG_LANGUAGE = 0x48

STATE_IDLE = 3
STATE_STOPPED = 5
JOB_COMPLETED = 9


class Closed(Exception):
    pass


def unescape(text):
    return codecs.decode(text, "unicode_escape").encode("latin-1")


def attribute(tag, name, value):
    if isinstance(value, int):
        value = struct.pack(">i", value)
    elif isinstance(value, str):
        value = value.encode()
    name = name.encode()
    return bytes([tag]) + struct.pack(">H", len(name)) + name + struct.pack(">H", len(value)) + value


def answer_ipp(status, request_id, groups=()):
    out = struct.pack(">BBHI", 2, 0, status, request_id)
    out += bytes([TAG_OPERATION])
    out += attribute(TAG_CHARSET, "attributes-charset", "utf-8")
    out += attribute(TAG_LANGUAGE, "attributes-natural-language", "en")
    for tag, attributes in groups:
        out += bytes([tag])
        for a in attributes:
            out += a
    return out + bytes([TAG_END])


def http_answer(body, status="200 OK", extra_length=0):
    head = "HTTP/1.1 %s\r\nContent-Type: application/ipp\r\nContent-Length: %d\r\n\r\n" % (
        status,
        len(body) + extra_length,
    )
    return head.encode() + body


def parse_request(body):
    """The operation, request id and attributes (name -> first value)."""
    if len(body) < 8:
        return 0, 0, {}, b""
    _, _, op, request_id = struct.unpack(">BBHI", body[:8])
    pos = 8
    attributes = {}
    while pos < len(body):
        tag = body[pos]
        pos += 1
        if tag == TAG_END:
            break
        if tag < 0x10:
            continue
        (name_length,) = struct.unpack(">H", body[pos : pos + 2])
        name = body[pos + 2 : pos + 2 + name_length].decode("latin-1")
        pos += 2 + name_length
        (value_length,) = struct.unpack(">H", body[pos : pos + 2])
        value = body[pos + 2 : pos + 2 + value_length]
        pos += 2 + value_length
        if name and name not in attributes:
            if tag in (TAG_INTEGER, TAG_ENUM) and value_length == 4:
                attributes[name] = struct.unpack(">i", value)[0]
            else:
                attributes[name] = value.decode("latin-1")
    return op, request_id, attributes, body[pos:]


class Service:
    def __init__(self, args):
        self.args = args
        self.mode = args.mode
        self.name = unescape(args.name) if args.name is not None else None
        self.stopped = args.stopped is not None
        self.message = unescape(args.stopped) if args.stopped is not None else b""
        self.reasons = unescape(args.reasons) if args.reasons is not None else None
        self.ppds = {}  # "/printers/NAME.ppd" -> its bytes
        for entry in args.ppd or []:
            queue, _, path = entry.partition("=")
            with open(path, "rb") as ppd:
                self.ppds["/printers/%s.ppd" % queue] = ppd.read()
        self.lock = threading.Lock()
        self.next_job = 41
        self.jobs = {}  # id -> "pending" | "completed" | "canceled"
        self.port = 631  # the port it listens on, once bound

    def log(self, line):
        with self.lock:
            with open(self.args.log, "a") as out:
                out.write(line + "\n")

    # --- reading one request ---------------------------------------------

    def read_head(self, conn, buffer):
        while b"\r\n\r\n" not in buffer:
            data = conn.recv(4096)
            if not data:
                raise Closed()
            buffer += data
        head, _, rest = buffer.partition(b"\r\n\r\n")
        lines = head.decode("latin-1").split("\r\n")
        fields = {}
        for line in lines[1:]:
            key, _, value = line.partition(":")
            fields[key.strip().lower()] = value.strip()
        return lines[0], fields, rest

    def read_exact(self, conn, buffer, count):
        while len(buffer) < count:
            data = conn.recv(65536)
            if not data:
                raise Closed()
            buffer += data
        return buffer[:count], buffer[count:]

    def read_line(self, conn, buffer):
        while b"\r\n" not in buffer:
            data = conn.recv(65536)
            if not data:
                raise Closed()
            buffer += data
        line, _, rest = buffer.partition(b"\r\n")
        return line, rest

    def read_body(self, conn, fields, buffer, limit=None):
        """The body, or its first `limit` bytes or more once that many came."""
        if "content-length" in fields:
            length = int(fields["content-length"])
            if limit is not None:
                length = min(length, limit)
            return self.read_exact(conn, buffer, length)
        if fields.get("transfer-encoding", "").lower() != "chunked":
            return b"", buffer
        body = b""
        while True:
            line, buffer = self.read_line(conn, buffer)
            size = int(line.split(b";")[0], 16)
            if size == 0:
                _, buffer = self.read_line(conn, buffer)
                return body, buffer
            chunk, buffer = self.read_exact(conn, buffer, size + 2)
            body += chunk[:-2]
            if limit is not None and len(body) >= limit:
                return body, buffer

    # --- answers -----------------------------------------------------------

    def knows(self, wanted):
        return self.name is not None or wanted in self.args.printers.split(",")

    def takes_jobs_for(self, wanted):
        return wanted in self.args.printers.split(",") or (bool(self.name) and wanted.encode("latin-1") == self.name)

    def answer(self, body):
        """An IPP answer as HTTP; in long-length its Content-Length says 100
        bytes more than follow, and nothing more comes."""
        return http_answer(body, extra_length=100 if self.mode == "long-length" else 0)

    def printer_attributes(self, wanted):
        state = STATE_STOPPED if self.stopped else STATE_IDLE
        name = self.name if self.name is not None else wanted.encode("latin-1")
        attrs = [
            attribute(TAG_NAME, "printer-name", name),
            attribute(TAG_ENUM, "printer-state", state),
            attribute(TAG_KEYWORD, "printer-state-reasons", self.reasons or b"none"),
            attribute(TAG_BOOLEAN, "printer-is-accepting-jobs", b"\x00" if self.args.not_accepting else b"\x01"),
            # The queue's address as a real service gives it: its host and
            # the port it was reached on. The client library tells the
            # service from a printer of its own by that host and port (a
            # printer-uri-supported without the port, so 631, makes it take
            # the service for a device and look for a device-uri).
            attribute(TAG_URI, "printer-uri-supported",
                      b"ipp://127.0.0.1:%d/printers/" % self.port + name),
        ]
        if self.message:
            attrs.append(attribute(TAG_TEXT, "printer-state-message", self.message))
        if self.args.big_attribute:
            attrs.append(attribute(TAG_TEXT, "printer-info", b"i" * self.args.big_attribute))
        return [(TAG_PRINTER, attrs)]

    def job_group(self, job_id, state):
        return [
            (
                TAG_JOB,
                [
                    attribute(TAG_INTEGER, "job-id", job_id),
                    attribute(TAG_ENUM, "job-state", state),
                    attribute(TAG_INTEGER, "number-of-documents", 1 if state == JOB_COMPLETED else 0),
                ],
            )
        ]

    def printer_of(self, attributes, resource):
        uri = attributes.get("printer-uri", "")
        name = uri.rsplit("/", 1)[-1] if "/printers/" in uri else ""
        if not name and resource.startswith("/printers/"):
            name = resource[len("/printers/") :]
        return name

    def forever(self, conn, what, interval):
        end = time.monotonic() + self.args.lifetime
        while time.monotonic() < end:
            conn.sendall(what() if callable(what) else what)
            time.sleep(interval)

    def reset(self, conn):
        conn.setsockopt(socket.SOL_SOCKET, socket.SO_LINGER, struct.pack("ii", 1, 0))
        conn.close()
        raise Closed()

    def silence(self, conn):
        # Reads and drops whatever comes until the client goes.
        conn.settimeout(self.args.lifetime)
        while conn.recv(65536):
            pass
        raise Closed()

    def send_document(self, conn, fields, buffer, request_id, attributes, rest):
        job_id = attributes.get("job-id", 0)
        mode = self.mode
        if mode == "slow-read":
            got = len(rest)
            try:
                while True:
                    data = conn.recv(1000)
                    if not data:
                        break
                    got += len(data)
                    time.sleep(0.1)
            finally:
                self.log("document-part %d %d" % (job_id, got))
            raise Closed()
        if mode in ("reset-mid", "stall"):
            got, buffer = self.read_body(conn, fields, buffer, limit=300 + len(rest))
            self.log("document-part %d %d" % (job_id, len(got)))
            if mode == "reset-mid":
                self.reset(conn)
            time.sleep(self.args.lifetime)
            raise Closed()
        body, buffer = self.read_body(conn, fields, buffer)
        document = rest + body
        self.log("document %d %d" % (job_id, len(document)))
        with open(self.args.log + ".doc", "ab") as out:
            out.write(document)
        ok = self.answer(answer_ipp(0, request_id, self.job_group(job_id, JOB_COMPLETED)))
        if mode in ("ok", "stop-after-job", "long-length"):
            self.jobs[job_id] = "completed"
            if mode == "stop-after-job":
                self.stopped = True
            conn.sendall(ok)
            return buffer
        if mode == "readback":
            self.jobs[job_id] = "completed"
            self.reset(conn)
        if mode in ("reset-at-end",):
            self.reset(conn)
        if mode == "no-answer":
            self.silence(conn)
        if mode == "pause":
            conn.sendall(ok[:-20])
            time.sleep(self.args.drip)
            conn.sendall(ok[-20:])
            return buffer
        if mode == "drip":
            for byte in ok:
                conn.sendall(bytes([byte]))
                time.sleep(self.args.drip)
            return buffer
        if mode == "continues":
            self.forever(conn, b"HTTP/1.1 100 Continue\r\n\r\n", 0.05)
        if mode == "headers":
            conn.sendall(b"HTTP/1.1 200 OK\r\nContent-Type: application/ipp\r\n")
            count = iter(range(10**9))
            self.forever(conn, lambda: b"X-Filler-%d: more\r\n" % next(count), 0.05)
        if mode == "malformed":
            body = struct.pack(">BBHI", 2, 0, 0, request_id) + b"\x01\x47\x00\x40attrib"
            conn.sendall(http_answer(body))
            return buffer
        if mode == "garbage-http":
            conn.sendall(b"\x16\x03\x01 not a web server at all\r\n\r\n")
            self.silence(conn)
        if mode == "too-large":
            conn.sendall(b"HTTP/1.1 413 Request Entity Too Large\r\nContent-Length: 0\r\n\r\n")
            return buffer
        if mode == "upgrade":
            conn.sendall(
                b"HTTP/1.1 426 Upgrade Required\r\nUpgrade: TLS/1.2, HTTP/1.1\r\n"
                b"Connection: Upgrade\r\nContent-Length: 0\r\n\r\n"
            )
            return buffer
        if mode == "refused":
            conn.sendall(http_answer(answer_ipp(0x0507, request_id)))
            return buffer
        conn.sendall(ok)
        return buffer

    def handle(self, conn):
        buffer = b""
        while True:
            request_line, fields, buffer = self.read_head(conn, buffer)
            parts = request_line.split(" ")
            resource = parts[1] if len(parts) > 1 else "/"
            if parts[0] == "GET":
                # A file of the service (a queue's PPD): the one --ppd gives
                # it, else none, as a raw queue has none; the request has no
                # body.
                self.log("GET %s" % resource)
                ppd = self.ppds.get(resource)
                if ppd is None:
                    conn.sendall(b"HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\n\r\n")
                else:
                    conn.sendall(b"HTTP/1.1 200 OK\r\nContent-Type: text/plain\r\nContent-Length: %d"
                                 b"\r\n\r\n" % len(ppd) + ppd)
                continue
            if fields.get("expect", "").lower() == "100-continue":
                conn.sendall(b"HTTP/1.1 100 Continue\r\n\r\n")
            # The IPP message's head comes first; a document follows it.
            head, buffer = self.read_ipp_head(conn, fields, buffer)
            op, request_id, attributes, rest = parse_request(head)
            job_id = attributes.get("job-id", 0)
            printer = self.printer_of(attributes, resource)
            self.log("%s job=%d printer=%s" % (OPERATIONS.get(op, hex(op)), job_id, printer))
            if op == 0x0006:
                buffer = self.send_document(conn, fields, buffer, request_id, attributes, rest)
                continue
            if op == 0x000B and self.mode == "redirect":
                conn.sendall(
                    b"HTTP/1.1 302 Found\r\nLocation: http://127.0.0.1:9/printers/Elsewhere\r\n"
                    b"Content-Length: 0\r\n\r\n"
                )
                continue
            if op == 0x000B and self.mode == "long-header":
                conn.sendall(b"HTTP/1.1 200 OK\r\nX-Filler: " + b"f" * (1 << 20) + b"\r\n")
                conn.sendall(http_answer(answer_ipp(0, request_id, self.printer_attributes(printer))))
                continue
            if op == 0x000B and self.knows(printer):
                answer = answer_ipp(0, request_id, self.printer_attributes(printer))
            elif op == 0x000B:
                answer = answer_ipp(0x0406, request_id)
            elif op == 0x4001 and not self.args.no_default:
                default = self.args.default or self.args.printers.split(",")[0]
                answer = answer_ipp(0, request_id, self.printer_attributes(default))
            elif op == 0x4001:
                answer = answer_ipp(0x0406, request_id)
            elif op == 0x4002:
                groups = []
                for name in self.args.printers.split(","):
                    groups += self.printer_attributes(name)
                answer = answer_ipp(0, request_id, groups)
            elif op == 0x0005 and (self.mode == "forbidden" or printer in (self.args.refuse_jobs or [])):
                conn.sendall(b"HTTP/1.1 403 Forbidden\r\nContent-Length: 0\r\n\r\n")
                continue
            elif op == 0x0005 and self.mode == "unauthorized":
                conn.sendall(
                    b"HTTP/1.1 401 Unauthorized\r\nWWW-Authenticate: Basic realm=\"CUPS\"\r\n"
                    b"Content-Length: 0\r\n\r\n"
                )
                continue
            elif op == 0x0005 and not self.takes_jobs_for(printer):
                answer = answer_ipp(0x0406, request_id)
            elif op == 0x0005:
                job = self.next_job
                self.next_job += 1
                self.jobs[job] = "pending"
                if self.mode == "no-job-id":
                    answer = answer_ipp(0, request_id)
                elif self.mode == "bad-job-id":
                    answer = answer_ipp(0, request_id, self.job_group(-1, 3))
                else:
                    groups = self.job_group(job, 3)
                    if self.args.big_job_attribute:
                        groups[0][1].append(attribute(TAG_TEXT, "job-state-message", b"j" * self.args.big_job_attribute))
                    answer = answer_ipp(0, request_id, groups)
            elif op == 0x0008 and self.args.ignore_cancel:
                self.log("cancel %d ignored" % job_id)
                self.silence(conn)
            elif op == 0x0008:
                known = job_id in self.jobs and self.jobs[job_id] == "pending"
                if known:
                    self.jobs[job_id] = "canceled"
                self.log("cancel %d %s" % (job_id, "done" if known else "unknown"))
                answer = answer_ipp(0 if known else 0x0406, request_id)
            elif op == 0x0009:
                state = self.jobs.get(job_id)
                if state is None:
                    answer = answer_ipp(0x0406, request_id)
                else:
                    job_state = {"pending": 3, "completed": JOB_COMPLETED, "canceled": 7}[state]
                    answer = answer_ipp(0, request_id, self.job_group(job_id, job_state))
            else:
                answer = answer_ipp(0x0501, request_id)
            conn.sendall(self.answer(answer))

    def read_ipp_head(self, conn, fields, buffer):
        """The request's body up to its end-of-attributes tag, for a
        document request; the whole body for any other."""
        if "content-length" in fields:
            return self.read_body(conn, fields, buffer)
        # Chunked: the first chunk holds at least the IPP head, as libcups
        # sends it; the rest stays for send_document.
        line, buffer = self.read_line(conn, buffer)
        size = int(line.split(b";")[0], 16)
        if size == 0:
            _, buffer = self.read_line(conn, buffer)
            return b"", buffer
        chunk, buffer = self.read_exact(conn, buffer, size + 2)
        head = chunk[:-2]
        op = struct.unpack(">H", head[2:4])[0] if len(head) >= 4 else 0
        if op != 0x0006:
            rest, buffer = self.read_body(conn, fields, buffer)
            head += rest
        return head, buffer

    def serve_connection(self, conn):
        try:
            self.handle(conn)
        except (Closed, OSError, ValueError, struct.error):
            pass
        finally:
            try:
                conn.close()
            except OSError:
                pass


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("mode")
    parser.add_argument("port_file")
    parser.add_argument("log")
    parser.add_argument("--printers", default="Office_Laser")
    parser.add_argument("--default")
    parser.add_argument("--no-default", action="store_true")
    parser.add_argument("--ignore-cancel", action="store_true")
    parser.add_argument("--not-accepting", action="store_true")
    parser.add_argument("--name")
    parser.add_argument("--stopped")
    parser.add_argument("--reasons")
    parser.add_argument("--big-attribute", type=int, default=0)
    parser.add_argument("--ppd", action="append")
    parser.add_argument("--refuse-jobs", action="append")
    parser.add_argument("--big-job-attribute", type=int, default=0)
    parser.add_argument("--drip", type=float, default=3.0)
    parser.add_argument("--lifetime", type=float, default=300.0)
    args = parser.parse_args()
    service = Service(args)
    listener = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
    listener.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
    if args.mode in ("stall", "slow-read"):
        # A small window, so that a reader that stops reading stops the
        # writer soon.
        listener.setsockopt(socket.SOL_SOCKET, socket.SO_RCVBUF, 1024)
    listener.bind(("127.0.0.1", 0))
    service.port = listener.getsockname()[1]
    listener.listen(16)
    open(args.log, "a").close()
    tmp = args.port_file + ".part"
    with open(tmp, "w") as out:
        out.write("%d\n" % listener.getsockname()[1])
    os.rename(tmp, args.port_file)
    listener.settimeout(1.0)
    end = time.monotonic() + args.lifetime
    parent = os.getppid()
    # It ends with the test that started it, however the test ends.
    while time.monotonic() < end and os.getppid() == parent:
        try:
            conn, _ = listener.accept()
        except socket.timeout:
            continue
        conn.settimeout(args.lifetime)
        threading.Thread(target=service.serve_connection, args=(conn,), daemon=True).start()
    return 0


if __name__ == "__main__":
    sys.exit(main())
