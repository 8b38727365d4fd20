#!/usr/bin/env python3
"""A print server on loopback for the print-path test: three printers that speak IPP 2.0 over HTTP
as a CUPS scheduler does to its clients (the printer list, the default printer, each printer's
attributes and PPD, jobs in one or more documents), so that the program's own print back end and
the system's CUPS client library print to it unchanged.

Every job it receives is kept in the spool folder as <n>.<ext> (the document as sent) beside
<n>.json (the printer, the job's attributes and the document's format), written once the job is
complete. The port it listens on is written to --port-file once it accepts connections.

The printers:
  Office_A4        an A4 office printer (A4, A5, Letter)
  Counter_Roll_80  an 80 mm thermal receipt printer on roll paper (80 x 200 mm, 80 x 297 mm)
  Label_50x25      a label printer with 50 x 25 mm labels
"""

import argparse
import http.server
import json
import os
import signal
import socketserver
import struct
import sys
import threading

# IPP tags and codes (RFC 8010, RFC 8011) and the CUPS operations a client library uses.
GROUP_OPERATION, GROUP_JOB, GROUP_END, GROUP_PRINTER, GROUP_UNSUPPORTED = 0x01, 0x02, 0x03, 0x04, 0x05
TAG_INTEGER, TAG_BOOLEAN, TAG_ENUM = 0x21, 0x22, 0x23
TAG_RANGE, TAG_RESOLUTION, TAG_DATETIME = 0x33, 0x32, 0x31
TAG_TEXT, TAG_NAME, TAG_KEYWORD, TAG_URI = 0x41, 0x42, 0x44, 0x45
TAG_CHARSET, TAG_LANGUAGE, TAG_MIME = 0x47, 0x48, 0x49

OP_PRINT_JOB, OP_VALIDATE_JOB, OP_CREATE_JOB, OP_SEND_DOCUMENT = 0x0002, 0x0004, 0x0005, 0x0006
OP_CANCEL_JOB, OP_GET_JOB_ATTRIBUTES, OP_GET_JOBS, OP_GET_PRINTER_ATTRIBUTES = 0x0008, 0x0009, 0x000A, 0x000B
OP_CUPS_GET_DEFAULT, OP_CUPS_GET_PRINTERS, OP_CUPS_GET_CLASSES = 0x4001, 0x4002, 0x4005

STATUS_OK, STATUS_BAD_REQUEST, STATUS_NOT_FOUND = 0x0000, 0x0400, 0x0406
STATUS_NOT_SUPPORTED = 0x0501

# printer-type bits: a local printer that copies, collates and takes variable sizes (roll).
TYPE_BW, TYPE_COPIES, TYPE_COLLATE, TYPE_VARIABLE = 0x0004, 0x0100, 0x0200, 0x8000


def mm_to_points(mm):
    return mm * 72 / 25.4


class Paper:
    def __init__(self, key, text, width_mm, height_mm, margin_mm):
        self.key, self.text = key, text
        self.width, self.height = round(mm_to_points(width_mm)), round(mm_to_points(height_mm))
        self.margin = round(mm_to_points(margin_mm))
        self.ipp = "custom_%s_%gx%gmm" % (key.lower(), width_mm, height_mm)


class Printer:
    def __init__(self, name, info, model, papers, default, variable=False):
        self.name, self.info, self.model = name, info, model
        self.papers, self.default, self.variable = papers, default, variable

    def printer_type(self):
        return TYPE_BW | TYPE_COPIES | TYPE_COLLATE | (TYPE_VARIABLE if self.variable else 0)

    def ppd(self):
        lines = [
            '*PPD-Adobe: "4.3"',
            '*FormatVersion: "4.3"',
            '*FileVersion: "1.0"',
            "*LanguageVersion: English",
            "*LanguageEncoding: ISOLatin1",
            '*PCFileName: "%s.PPD"' % self.name[:8].upper(),
            '*Manufacturer: "Loopback"',
            '*Product: "(%s)"' % self.model,
            '*ModelName: "%s"' % self.model,
            '*ShortNickName: "%s"' % self.model,
            '*NickName: "%s"' % self.model,
            '*PSVersion: "(3010.000) 0"',
            '*LanguageLevel: "3"',
            "*ColorDevice: False",
            "*DefaultColorSpace: Gray",
            "*FileSystem: False",
            '*Throughput: "1"',
            "*LandscapeOrientation: Plus90",
            "*TTRasterizer: Type42",
        ]
        default = self.papers[self.default]
        for option in ("PageSize", "PageRegion"):
            lines += [
                "*OpenUI *%s/Media Size: PickOne" % option,
                "*OrderDependency: 10 AnySetup *%s" % option,
                "*Default%s: %s" % (option, default.key),
            ]
            lines += [
                '*%s %s/%s: "<</PageSize[%d %d]>>setpagedevice"' % (option, p.key, p.text, p.width, p.height)
                for p in self.papers
            ]
            lines.append("*CloseUI: *%s" % option)
        lines.append("*DefaultImageableArea: %s" % default.key)
        lines += [
            '*ImageableArea %s/%s: "%d %d %d %d"'
            % (p.key, p.text, p.margin, p.margin, p.width - p.margin, p.height - p.margin)
            for p in self.papers
        ]
        lines.append("*DefaultPaperDimension: %s" % default.key)
        lines += ['*PaperDimension %s/%s: "%d %d"' % (p.key, p.text, p.width, p.height) for p in self.papers]
        return ("\n".join(lines) + "\n").encode("latin-1")


PRINTERS = [
    Printer(
        "Office_A4",
        "Office printer (A4)",
        "Loopback Office A4",
        [Paper("A4", "A4", 210, 297, 5), Paper("A5", "A5", 148, 210, 5), Paper("Letter", "US Letter", 215.9, 279.4, 5)],
        0,
    ),
    Printer(
        "Counter_Roll_80",
        "Counter receipt printer (80 mm roll)",
        "Loopback Thermal 80 mm",
        [Paper("X80MMY200MM", "80 x 200 mm", 80, 200, 3), Paper("X80MMY297MM", "80 x 297 mm", 80, 297, 3)],
        0,
        variable=True,
    ),
    Printer(
        "Label_50x25",
        "Label printer (50 x 25 mm)",
        "Loopback Labels 50 x 25 mm",
        [Paper("w142h71", "50 x 25 mm", 50, 25, 0)],
        0,
    ),
]
DEFAULT_PRINTER = "Office_A4"


def find_printer(name):
    return next((p for p in PRINTERS if p.name == name), None)


# Reading and writing IPP messages.


class Message:
    def __init__(self, version, code, request_id):
        self.version, self.code, self.request_id = version, code, request_id
        self.groups = []  # [(tag, [(name, value_tag, [values])])]

    def group(self, tag):
        for group_tag, attributes in self.groups:
            if group_tag == tag:
                return attributes
        return []

    def value(self, name, group_tag=GROUP_OPERATION):
        for attr_name, _, values in self.group(group_tag):
            if attr_name == name and values:
                return values[0]
        return None

    def values(self, name, group_tag=GROUP_OPERATION):
        for attr_name, _, values in self.group(group_tag):
            if attr_name == name:
                return values
        return []


def decode_value(tag, raw):
    if tag in (TAG_INTEGER, TAG_ENUM) and len(raw) == 4:
        return struct.unpack(">i", raw)[0]
    if tag == TAG_BOOLEAN and len(raw) == 1:
        return raw != b"\0"
    if 0x40 <= tag <= 0x4F:
        return raw.decode("utf-8", "replace")
    return raw.hex()


def parse_message(data):
    """The message and the document data that follows it."""
    if len(data) < 9:
        raise ValueError("short IPP message")
    version = (data[0], data[1])
    code, request_id = struct.unpack(">Hi", data[2:8])
    message = Message(version, code, request_id)
    at = 8
    attributes = None
    last = None
    while at < len(data):
        tag = data[at]
        at += 1
        if tag == GROUP_END:
            return message, data[at:]
        if tag < 0x10:
            attributes = []
            message.groups.append((tag, attributes))
            last = None
            continue
        if attributes is None or at + 2 > len(data):
            raise ValueError("attribute outside a group")
        (name_length,) = struct.unpack(">H", data[at : at + 2])
        name = data[at + 2 : at + 2 + name_length].decode("utf-8", "replace")
        at += 2 + name_length
        (value_length,) = struct.unpack(">H", data[at : at + 2])
        raw = data[at + 2 : at + 2 + value_length]
        at += 2 + value_length
        value = decode_value(tag, raw)
        if name_length == 0 and last is not None:
            last[2].append(value)
        else:
            last = (name, tag, [value])
            attributes.append(last)
    raise ValueError("IPP message without end of attributes")


def encode_value(tag, value):
    if tag in (TAG_INTEGER, TAG_ENUM):
        return struct.pack(">i", value)
    if tag == TAG_BOOLEAN:
        return b"\1" if value else b"\0"
    if tag == TAG_RANGE:
        return struct.pack(">ii", value[0], value[1])
    if tag == TAG_RESOLUTION:
        return struct.pack(">iib", value[0], value[1], 3)
    return str(value).encode("utf-8")


def encode_message(message):
    out = bytearray(struct.pack(">BBHi", message.version[0], message.version[1], message.code, message.request_id))
    for group_tag, attributes in message.groups:
        out.append(group_tag)
        for name, tag, values in attributes:
            for index, value in enumerate(values):
                encoded_name = name.encode("utf-8") if index == 0 else b""
                raw = encode_value(tag, value)
                out += struct.pack(">BH", tag, len(encoded_name)) + encoded_name
                out += struct.pack(">H", len(raw)) + raw
    out.append(GROUP_END)
    return bytes(out)


# The server.


class Spool:
    def __init__(self, folder):
        self.folder = folder
        self.lock = threading.Lock()
        self.next_id = 1
        self.jobs = {}  # id -> dict with printer, attributes, documents

    def create(self, printer, request):
        with self.lock:
            job_id = self.next_id
            self.next_id += 1
        attributes = {name: values for name, _, values in request.group(GROUP_JOB)}
        for name in ("job-name", "requesting-user-name", "document-format"):
            value = request.value(name)
            if value is not None:
                attributes.setdefault(name, [value])
        self.jobs[job_id] = {"printer": printer.name, "attributes": attributes, "documents": []}
        return job_id

    def add_document(self, job_id, request, document):
        job = self.jobs[job_id]
        job["documents"].append({"format": request.value("document-format") or "", "bytes": len(document)})
        extension = "pdf" if document.startswith(b"%PDF") else "ps" if document.startswith(b"%!") else "bin"
        stem = os.path.join(self.folder, "%d-%d" % (job_id, len(job["documents"])))
        with open(stem + "." + extension, "wb") as out:
            out.write(document)
        job["documents"][-1]["file"] = os.path.basename(stem + "." + extension)

    def finish(self, job_id):
        job = self.jobs[job_id]
        path = os.path.join(self.folder, "%d.json" % job_id)
        with open(path + ".part", "w", encoding="utf-8") as out:
            json.dump(job, out, indent=1, ensure_ascii=False)
        os.replace(path + ".part", path)


class Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"
    server_version = "LoopbackIPP/1.0"

    def log_message(self, format, *args):
        if self.server.verbose:
            sys.stderr.write("ipp_printer: " + (format % args) + "\n")

    def read_body(self):
        if self.headers.get("Transfer-Encoding", "").lower() == "chunked":
            body = bytearray()
            while True:
                size = int(self.rfile.readline().split(b";")[0].strip() or b"0", 16)
                if size == 0:
                    while self.rfile.readline() not in (b"\r\n", b"\n", b""):
                        pass
                    return bytes(body)
                body += self.rfile.read(size)
                self.rfile.readline()
        return self.rfile.read(int(self.headers.get("Content-Length", "0")))

    def send(self, status, content_type, body):
        self.send_response(status)
        self.send_header("Content-Type", content_type)
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        self.wfile.write(body)

    def do_GET(self):
        name = os.path.basename(self.path.split("?")[0])
        printer = find_printer(name[: -len(".ppd")]) if name.endswith(".ppd") else None
        if printer is None:
            self.send(404, "text/plain", b"not found\n")
            return
        self.send(200, "application/vnd.cups-ppd", printer.ppd())

    def do_POST(self):
        body = self.read_body()
        try:
            request, document = parse_message(body)
        except ValueError as error:
            self.send(400, "text/plain", (str(error) + "\n").encode())
            return
        response = self.server.answer(request, document, self.headers.get("Host", ""))
        self.send(200, "application/ipp", encode_message(response))


class Server(socketserver.ThreadingMixIn, http.server.HTTPServer):
    daemon_threads = True
    allow_reuse_address = True

    def __init__(self, spool, verbose):
        super().__init__(("127.0.0.1", 0), Handler)
        self.spool, self.verbose = spool, verbose
        self.base = "ipp://127.0.0.1:%d" % self.server_address[1]

    def printer_attributes(self, printer):
        default = printer.papers[printer.default]
        uri = "%s/printers/%s" % (self.base, printer.name)
        return [
            ("printer-name", TAG_NAME, [printer.name]),
            ("printer-uri-supported", TAG_URI, [uri]),
            ("uri-security-supported", TAG_KEYWORD, ["none"]),
            ("uri-authentication-supported", TAG_KEYWORD, ["none"]),
            ("device-uri", TAG_URI, ["file:///dev/null"]),
            ("printer-info", TAG_TEXT, [printer.info]),
            ("printer-location", TAG_TEXT, ["Counter"]),
            ("printer-make-and-model", TAG_TEXT, [printer.model]),
            ("printer-state", TAG_ENUM, [3]),
            ("printer-state-reasons", TAG_KEYWORD, ["none"]),
            ("printer-is-accepting-jobs", TAG_BOOLEAN, [True]),
            ("printer-is-shared", TAG_BOOLEAN, [False]),
            ("printer-type", TAG_ENUM, [printer.printer_type()]),
            ("queued-job-count", TAG_INTEGER, [0]),
            ("document-format-supported", TAG_MIME, ["application/pdf", "application/postscript", "application/octet-stream"]),
            ("media-supported", TAG_KEYWORD, [p.key for p in printer.papers]),
            ("media-default", TAG_KEYWORD, [default.key]),
            ("copies-default", TAG_INTEGER, [1]),
            ("copies-supported", TAG_RANGE, [(1, 99)]),
            ("sides-supported", TAG_KEYWORD, ["one-sided"]),
            ("sides-default", TAG_KEYWORD, ["one-sided"]),
            ("printer-resolution-default", TAG_RESOLUTION, [(203, 203)]),
            ("charset-supported", TAG_CHARSET, ["utf-8"]),
            ("operations-supported", TAG_ENUM, [OP_PRINT_JOB, OP_VALIDATE_JOB, OP_CREATE_JOB, OP_SEND_DOCUMENT,
                                                 OP_CANCEL_JOB, OP_GET_JOB_ATTRIBUTES, OP_GET_JOBS,
                                                 OP_GET_PRINTER_ATTRIBUTES]),
        ]

    def printer_of(self, request):
        uri = request.value("printer-uri") or request.value("job-uri") or ""
        parts = uri.rstrip("/").split("/")
        if "printers" in parts and parts.index("printers") + 1 < len(parts):
            return find_printer(parts[parts.index("printers") + 1])
        return None

    def answer(self, request, document, host):
        response = Message((2, 0), STATUS_OK, request.request_id)
        response.groups.append(
            (GROUP_OPERATION, [("attributes-charset", TAG_CHARSET, ["utf-8"]),
                               ("attributes-natural-language", TAG_LANGUAGE, ["en"])])
        )
        op = request.code
        if op == OP_CUPS_GET_PRINTERS:
            for printer in PRINTERS:
                response.groups.append((GROUP_PRINTER, self.printer_attributes(printer)))
            return response
        if op == OP_CUPS_GET_CLASSES:
            return response
        if op == OP_CUPS_GET_DEFAULT:
            response.groups.append((GROUP_PRINTER, self.printer_attributes(find_printer(DEFAULT_PRINTER))))
            return response
        printer = self.printer_of(request)
        if op in (OP_GET_PRINTER_ATTRIBUTES, OP_VALIDATE_JOB, OP_GET_JOBS):
            if printer is None:
                response.code = STATUS_NOT_FOUND
                return response
            if op == OP_GET_PRINTER_ATTRIBUTES:
                response.groups.append((GROUP_PRINTER, self.printer_attributes(printer)))
            return response
        if op in (OP_PRINT_JOB, OP_CREATE_JOB):
            if printer is None:
                response.code = STATUS_NOT_FOUND
                return response
            job_id = self.spool.create(printer, request)
            if op == OP_PRINT_JOB:
                self.spool.add_document(job_id, request, document)
                self.spool.finish(job_id)
            response.groups.append((GROUP_JOB, self.job_attributes(printer, job_id)))
            return response
        if op == OP_SEND_DOCUMENT:
            job_id = request.value("job-id")
            if printer is None or job_id not in self.spool.jobs:
                response.code = STATUS_NOT_FOUND
                return response
            self.spool.add_document(job_id, request, document)
            if request.value("last-document"):
                self.spool.finish(job_id)
            response.groups.append((GROUP_JOB, self.job_attributes(printer, job_id)))
            return response
        if op in (OP_CANCEL_JOB, OP_GET_JOB_ATTRIBUTES):
            return response
        response.code = STATUS_NOT_SUPPORTED
        return response

    def job_attributes(self, printer, job_id):
        return [
            ("job-id", TAG_INTEGER, [job_id]),
            ("job-uri", TAG_URI, ["%s/jobs/%d" % (self.base, job_id)]),
            ("job-state", TAG_ENUM, [9 if job_id else 3]),
            ("job-state-reasons", TAG_KEYWORD, ["job-completed-successfully"]),
        ]


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--spool", required=True, help="folder for the jobs received")
    parser.add_argument("--port-file", required=True, help="file to write the port to")
    parser.add_argument("--verbose", action="store_true")
    arguments = parser.parse_args()
    os.makedirs(arguments.spool, exist_ok=True)
    server = Server(Spool(arguments.spool), arguments.verbose)
    signal.signal(signal.SIGTERM, lambda *_: threading.Thread(target=server.shutdown).start())
    with open(arguments.port_file + ".part", "w") as out:
        out.write("%d\n" % server.server_address[1])
    os.replace(arguments.port_file + ".part", arguments.port_file)
    server.serve_forever()


if __name__ == "__main__":
    main()
