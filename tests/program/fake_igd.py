#!/usr/bin/env python3
# A home router's UPnP side, as small as the mapping test needs: SSDP
# answers to a search for an Internet gateway, a device description with a
# WANIPConnection service, and its SOAP actions over a table of mappings.
# It can be made to refuse as some routers do:
#   --permanent-only   fault 725 to any lease but 0 (of no end)
#   --taken PORT,...   fault 718: those outside ports are another machine's
# Each action goes to the log as one line, then "ready" once it listens.
#
#   fake_igd.py LOG [--permanent-only] [--taken PORTS]
import argparse
import http.server
import socket
import struct
import sys
import threading
import xml.etree.ElementTree as ET

SSDP_GROUP, SSDP_PORT = "239.255.255.250", 1900
GATEWAY = "urn:schemas-upnp-org:device:InternetGatewayDevice:1"
CONNECTION = "urn:schemas-upnp-org:service:WANIPConnection:1"
INTERFACE = "urn:schemas-upnp-org:service:WANCommonInterfaceConfig:1"
UUID = "uuid:5a1e0c3b-0000-4000-8000-00000000f00d"
OUTSIDE = "203.0.113.7"
SOAP_ENV = "http://schemas.xmlsoap.org/soap/envelope/"

ERRORS = {
    402: "Invalid Args",
    714: "NoSuchEntryInArray",
    718: "ConflictInMappingEntry",
    725: "OnlyPermanentLeasesSupported",
}

args = None
log_lock = threading.Lock()
mappings = {}  # (protocol, outside port) -> (client, inside port, lease)


def log(line):
    with log_lock:
        with open(args.log, "a") as f:
            f.write(line + "\n")


def description(http_port):
    def service(kind, name):
        return ("<service><serviceType>%s</serviceType><serviceId>urn:upnp-org:serviceId:%s</serviceId>"
                "<SCPDURL>/%s.xml</SCPDURL><controlURL>/control/%s</controlURL>"
                "<eventSubURL>/event/%s</eventSubURL></service>" % (kind, name, name, name, name))
    return ('<?xml version="1.0"?>\n<root xmlns="urn:schemas-upnp-org:device-1-0">'
            "<specVersion><major>1</major><minor>0</minor></specVersion>"
            "<URLBase>http://127.0.0.1:%d/</URLBase>"
            "<device><deviceType>%s</deviceType><friendlyName>Test gateway</friendlyName>"
            "<manufacturer>Zelbrik tests</manufacturer><modelName>fake</modelName><UDN>%s</UDN>"
            "<deviceList><device><deviceType>urn:schemas-upnp-org:device:WANDevice:1</deviceType>"
            "<friendlyName>WAN</friendlyName><UDN>%s-1</UDN><serviceList>%s</serviceList>"
            "<deviceList><device><deviceType>urn:schemas-upnp-org:device:WANConnectionDevice:1</deviceType>"
            "<friendlyName>WAN connection</friendlyName><UDN>%s-2</UDN><serviceList>%s</serviceList>"
            "</device></deviceList></device></deviceList></device></root>"
            % (http_port, GATEWAY, UUID, UUID, service(INTERFACE, "cif"), UUID, service(CONNECTION, "ipc")))


class Fault(Exception):
    def __init__(self, code):
        self.code = code


def add_mapping(a):
    try:
        outside, inside, lease = int(a["NewExternalPort"]), int(a["NewInternalPort"]), int(a["NewLeaseDuration"])
        protocol, client = a["NewProtocol"], a["NewInternalClient"]
    except (KeyError, ValueError):
        raise Fault(402)
    if args.permanent_only and lease != 0:
        raise Fault(725)
    if outside in args.taken:
        raise Fault(718)
    held = mappings.get((protocol, outside))
    if held and held[0] != client:
        raise Fault(718)
    mappings[(protocol, outside)] = (client, inside, lease)
    return "%s %d -> %s:%d lease %d" % (protocol, outside, client, inside, lease), {}


def delete_mapping(a):
    key = (a.get("NewProtocol", ""), int(a.get("NewExternalPort", "0") or 0))
    if key not in mappings:
        raise Fault(714)
    del mappings[key]
    return "%s %d" % key, {}


ACTIONS = {
    "GetStatusInfo": lambda a: ("", {"NewConnectionStatus": "Connected", "NewLastConnectionError": "ERROR_NONE",
                                     "NewUptime": "100"}),
    "GetExternalIPAddress": lambda a: ("", {"NewExternalIPAddress": OUTSIDE}),
    "AddPortMapping": add_mapping,
    "DeletePortMapping": delete_mapping,
}


class Handler(http.server.BaseHTTPRequestHandler):
    def log_message(self, *a):
        pass

    def reply(self, status, body, kind="text/xml; charset=\"utf-8\""):
        data = body.encode()
        self.send_response(status)
        self.send_header("Content-Type", kind)
        self.send_header("Content-Length", str(len(data)))
        self.send_header("Connection", "close")
        self.end_headers()
        self.wfile.write(data)

    def do_GET(self):
        if self.path == "/rootDesc.xml":
            self.reply(200, description(self.server.server_address[1]))
        else:
            self.reply(404, "")

    def do_POST(self):
        body = self.rfile.read(int(self.headers.get("Content-Length", "0")))
        try:
            call = ET.fromstring(body).find("{%s}Body" % SOAP_ENV)[0]
        except (ET.ParseError, TypeError, IndexError):
            return self.reply(400, "")
        service, _, name = call.tag[1:].partition("}")
        given = {child.tag.split("}")[-1]: (child.text or "").strip() for child in call}
        action = ACTIONS.get(name)
        if self.path != "/control/ipc" or service != CONNECTION or not action:
            return self.fault(name, "", 401, "Invalid Action")
        try:
            said, out = action(given)
        except Fault as f:
            return self.fault(name, given, f.code, ERRORS[f.code])
        if name in ("AddPortMapping", "DeletePortMapping"):
            log("%s %s: ok" % (name, said))
        values = "".join("<%s>%s</%s>" % (k, v, k) for k, v in out.items())
        self.reply(200, '<?xml version="1.0"?>\n<s:Envelope xmlns:s="%s" '
                   's:encodingStyle="http://schemas.xmlsoap.org/soap/encoding/"><s:Body>'
                   '<u:%sResponse xmlns:u="%s">%s</u:%sResponse></s:Body></s:Envelope>'
                   % (SOAP_ENV, name, CONNECTION, values, name))

    def fault(self, name, given, code, text):
        if name in ("AddPortMapping", "DeletePortMapping"):
            log("%s %s %s lease %s: %d" % (name, given.get("NewProtocol"), given.get("NewExternalPort"),
                                           given.get("NewLeaseDuration", "-"), code))
        self.reply(500, '<?xml version="1.0"?>\n<s:Envelope xmlns:s="%s" '
                   's:encodingStyle="http://schemas.xmlsoap.org/soap/encoding/"><s:Body><s:Fault>'
                   "<faultcode>s:Client</faultcode><faultstring>UPnPError</faultstring><detail>"
                   '<UPnPError xmlns="urn:schemas-upnp-org:control-1-0"><errorCode>%d</errorCode>'
                   "<errorDescription>%s</errorDescription></UPnPError></detail></s:Fault></s:Body></s:Envelope>"
                   % (SOAP_ENV, code, text))


def answer_searches(sock, http_port):
    while True:
        data, sender = sock.recvfrom(2048)
        lines = data.decode("latin-1").split("\r\n")
        if not lines[0].startswith("M-SEARCH"):
            continue
        headers = {k.strip().upper(): v.strip() for k, _, v in (l.partition(":") for l in lines[1:]) if k}
        st = headers.get("ST", "")
        if st not in (GATEWAY, "ssdp:all", "upnp:rootdevice"):
            continue
        sock.sendto(("HTTP/1.1 200 OK\r\nCACHE-CONTROL: max-age=120\r\nEXT:\r\n"
                     "LOCATION: http://127.0.0.1:%d/rootDesc.xml\r\nSERVER: Linux UPnP/1.0 fake/1\r\n"
                     "ST: %s\r\nUSN: %s::%s\r\n\r\n" % (http_port, st, UUID, st)).encode(), sender)


def main():
    global args
    p = argparse.ArgumentParser()
    p.add_argument("log")
    p.add_argument("--permanent-only", action="store_true")
    p.add_argument("--taken", default="")
    args = p.parse_args()
    args.taken = {int(x) for x in args.taken.split(",") if x}
    web = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
    port = web.server_address[1]
    ssdp = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
    ssdp.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
    ssdp.bind(("", SSDP_PORT))
    ssdp.setsockopt(socket.IPPROTO_IP, socket.IP_ADD_MEMBERSHIP,
                    struct.pack("4s4s", socket.inet_aton(SSDP_GROUP), socket.inet_aton("127.0.0.1")))
    threading.Thread(target=answer_searches, args=(ssdp, port), daemon=True).start()
    log("ready")
    web.serve_forever()


if __name__ == "__main__":
    sys.exit(main())
