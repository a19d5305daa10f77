#!/usr/bin/env python3
"""A home router of the test's own, run inside the router namespace by host_router_netns.py
(miniupnpd cannot be made to misbehave): SSDP answers on the LAN address, a device
description and SOAP control over HTTP, and NAT-PMP, each shaped by an option. Every request
it gets is one JSON line in the log (SOAP bodies with whether xml.etree parses them).

    host_fake_router.py LAN_IP LOG [--desc wan|no-wan|foreign-control] [--extip TEXT]
                        [--natpmp ok|result2|silent] [--ssdp-delay MS] [--seconds S]
    host_fake_router.py spoof LAN_IP OTHER_IP LOG [--seconds S]
        (the third namespace: answers every search first, naming OTHER_IP's LOCATION from
        LAN_IP and its own from LAN_IP, and logs any HTTP request that reaches it)"""
import http.server
import json
import socket
import struct
import sys
import threading
import time
import xml.etree.ElementTree as ET

GROUP = "239.255.255.250"
HTTP_PORT = 5000
LOCK = threading.Lock()


def opt(name, default):
    return sys.argv[sys.argv.index(name) + 1] if name in sys.argv else default


def log(log_file, **entry):
    with LOCK, open(log_file, "a") as f:
        f.write(json.dumps(entry) + "\n")


def service(kind, control):
    return (f"<service><serviceType>urn:schemas-upnp-org:service:{kind}</serviceType>"
            f"<serviceId>urn:upnp-org:serviceId:x</serviceId><controlURL>{control}</controlURL>"
            f"<eventSubURL>/evt</eventSubURL><SCPDURL>/scpd.xml</SCPDURL></service>")


def description(mode, lan_ip):
    if mode == "no-wan":
        services = service("Layer3Forwarding:1", "/ctl/L3F")
    elif mode == "foreign-control":
        services = service("WANIPConnection:1", f"http://{opt('--other', '10.88.0.3')}:{HTTP_PORT}/ctl/IPConn")
    else:
        services = service("WANPPPConnection:1", "/ctl/PPP") + service("WANIPConnection:1", "ctl/IPConn")
    return ("<?xml version=\"1.0\"?><root xmlns=\"urn:schemas-upnp-org:device-1-0\"><device>"
            "<deviceType>urn:schemas-upnp-org:device:InternetGatewayDevice:1</deviceType>"
            f"<serviceList>{services}</serviceList></device></root>")


def http_server(bind_ip, log_path, mode, extip):
    class Handler(http.server.BaseHTTPRequestHandler):
        protocol_version = "HTTP/1.1"

        def log_message(self, *args):
            pass

        def reply(self, body, status=200):
            data = body.encode()
            self.send_response(status)
            self.send_header("Content-Type", "text/xml")
            self.send_header("Content-Length", str(len(data)))
            self.end_headers()
            self.wfile.write(data)

        def do_GET(self):
            log(log_path, kind="get", at=bind_ip, path=self.path)
            self.reply(description(mode, bind_ip))

        def do_POST(self):
            body = self.rfile.read(int(self.headers.get("Content-Length", "0"))).decode()
            action = self.headers.get("SOAPAction", "")
            try:
                root = ET.fromstring(body.split("\r\n", 1)[1] if body.startswith("<?xml") else body)
                args = {el.tag: (el.text or "") for el in root.iter() if not el.tag.startswith("{")}
                parsed = True
            except ET.ParseError:
                args, parsed = {}, False
            log(log_path, kind="post", at=bind_ip, path=self.path, action=action, xml_ok=parsed, args=args)
            name = action.strip('"').split("#")[-1]
            inner = f"<NewExternalIPAddress>{extip}</NewExternalIPAddress>" if name == "GetExternalIPAddress" else ""
            self.reply("<?xml version=\"1.0\"?><s:Envelope xmlns:s=\"http://schemas.xmlsoap.org/soap/envelope/\">"
                       f"<s:Body><u:{name}Response xmlns:u=\"x\">{inner}</u:{name}Response></s:Body></s:Envelope>")

    server = http.server.ThreadingHTTPServer((bind_ip, HTTP_PORT), Handler)
    server.daemon_threads = True
    threading.Thread(target=server.serve_forever, daemon=True).start()
    return server


def ssdp_socket(lan_ip):
    s = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
    s.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
    s.bind(("", 1900))
    s.setsockopt(socket.IPPROTO_IP, socket.IP_ADD_MEMBERSHIP, socket.inet_aton(GROUP) + socket.inet_aton(lan_ip))
    return s


def answer(location):
    return (f"HTTP/1.1 200 OK\r\nCACHE-CONTROL: max-age=120\r\nST: urn:schemas-upnp-org:device:"
            f"InternetGatewayDevice:1\r\nUSN: uuid:1\r\nEXT:\r\nSERVER: test\r\nLOCATION: {location}\r\n\r\n").encode()


def natpmp(lan_ip, log_path, mode):
    s = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
    s.bind((lan_ip, 5351))
    while True:
        data, peer = s.recvfrom(64)
        log(log_path, kind="natpmp", bytes=list(data))
        if mode == "silent":
            continue
        if data[:2] == b"\x00\x00":
            s.sendto(struct.pack("!BBHI4s", 0, 128, 0, 100, socket.inet_aton("45.77.0.1")), peer)
        elif len(data) == 12 and data[1] == 1:
            internal, external, life = struct.unpack("!HHI", data[4:12])
            result = 2 if mode == "result2" else 0
            s.sendto(struct.pack("!BBHIHHI", 0, 129, result, 100, internal, 0 if result else external,
                                 0 if result else life), peer)


def router(lan_ip, log_path):
    mode, extip = opt("--desc", "wan"), opt("--extip", "45.77.0.1")
    delay = int(opt("--ssdp-delay", "0")) / 1000
    http_server(lan_ip, log_path, mode, extip)
    threading.Thread(target=natpmp, args=(lan_ip, log_path, opt("--natpmp", "ok")), daemon=True).start()
    s = ssdp_socket(lan_ip)
    print("ready", flush=True)
    while True:
        data, peer = s.recvfrom(2048)
        if b"M-SEARCH" in data:
            log(log_path, kind="search", text=data.decode(errors="replace"))
            time.sleep(delay)
            s.sendto(answer(f"http://{lan_ip}:{HTTP_PORT}/rootDesc.xml"), peer)


def spoof(lan_ip, other_ip, log_path):
    for ip in (lan_ip, other_ip):
        http_server(ip, log_path, "wan", "6.6.6.6")
    s = ssdp_socket(lan_ip)
    print("ready", flush=True)
    while True:
        data, peer = s.recvfrom(2048)
        if b"M-SEARCH" in data:
            s.sendto(answer(f"http://{other_ip}:{HTTP_PORT}/rootDesc.xml"), peer)
            s.sendto(answer(f"http://{lan_ip}:{HTTP_PORT}/rootDesc.xml"), peer)


def main():
    seconds = float(opt("--seconds", "60"))
    if sys.argv[1] == "spoof":
        target, args = spoof, (sys.argv[2], sys.argv[3], sys.argv[4])
    else:
        target, args = router, (sys.argv[1], sys.argv[2])
    threading.Thread(target=target, args=args, daemon=True).start()
    time.sleep(seconds)


if __name__ == "__main__":
    main()
