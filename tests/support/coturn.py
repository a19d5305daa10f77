"""A coturn TURN/STUN server for tests: started on one address (loopback, or inside a network
namespace through a prefix command such as ["ip", "netns", "exec", NAME]), one static
long-term user, UDP only (no TLS or DTLS), peers on loopback allowed, its log kept in a file of
its own; ready once it answers a STUN Binding request (asked from inside the namespace when the
test cannot reach the address, probe=False); stopped (and its group killed) by stop() or on
leaving the with block.

Run as `coturn.py probe ADDRESS PORT`: exits 0 when a Binding request there is answered."""
import os
import signal
import socket
import struct
import subprocess
import sys
import tempfile
import time

USER = "corvane"
PASSWORD = "lt-secret-7"
REALM = "corvane.test"


def free_udp_port(address="127.0.0.1"):
    """A port free for UDP and for TCP on address: turnserver also listens on TCP there, and
    while that bind fails (an outgoing connection of another test holding the number) it
    keeps retrying and never answers on UDP."""
    for _ in range(100):
        with socket.socket(socket.AF_INET, socket.SOCK_DGRAM) as u:
            u.bind((address, 0))
            port = u.getsockname()[1]
            with socket.socket(socket.AF_INET, socket.SOCK_STREAM) as t:
                try:
                    t.bind((address, port))
                except OSError:
                    continue
            return port
    raise RuntimeError("no port free for both UDP and TCP on " + address)


def stun_binding(address, port, timeout=0.3):
    """True when a STUN Binding request to address:port gets a success response."""
    txid = os.urandom(12)
    req = struct.pack("!HHI", 0x0001, 0, 0x2112A442) + txid
    with socket.socket(socket.AF_INET, socket.SOCK_DGRAM) as s:
        s.settimeout(timeout)
        try:
            s.sendto(req, (address, port))
            data = s.recv(2048)
        except OSError:
            return False
    return len(data) >= 20 and struct.unpack("!H", data[:2])[0] == 0x0101 and data[8:20] == txid


class Coturn:
    def __init__(self, address="127.0.0.1", port=None, prefix=None, relay_ports=(49200, 49400),
                 probe=True):
        self.address = address
        self.port = port or free_udp_port(address if prefix is None else "127.0.0.1")
        self.prefix = prefix or []
        self.relay_ports = relay_ports
        self.probe = probe
        self.dir = tempfile.mkdtemp(prefix="coturn-")
        self.log_path = os.path.join(self.dir, "turn.log")
        self.proc = None

    def __enter__(self):
        self.start()
        return self

    def __exit__(self, *exc):
        self.stop()

    def start(self):
        args = self.prefix + [
            "turnserver", "-n", "--listening-ip", self.address, "--listening-port", str(self.port),
            "--relay-ip", self.address, "--min-port", str(self.relay_ports[0]),
            "--max-port", str(self.relay_ports[1]), "--lt-cred-mech", "--user", f"{USER}:{PASSWORD}",
            "--realm", REALM, "--no-tls", "--no-dtls", "--no-tcp-relay", "--allow-loopback-peers",
            "--no-cli", "--no-rfc5780", "--no-stun-backward-compatibility",
            "--log-file", self.log_path, "--simple-log", "--verbose",
            "--pidfile", os.path.join(self.dir, "turn.pid"), "--db", os.path.join(self.dir, "turn.db"),
        ]
        self.proc = subprocess.Popen(args, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                                     start_new_session=True)
        end = time.monotonic() + 10
        while time.monotonic() < end:
            if self.proc.poll() is not None:
                raise RuntimeError("turnserver exited at start:\n" + self.log())
            if not self.probe:
                if self.probe_inside():
                    return
            elif stun_binding(self.address, self.port):
                return
            time.sleep(0.1)
        self.stop()
        raise RuntimeError("turnserver did not answer:\n" + self.log())

    def probe_inside(self):
        """True when a Binding request sent from inside the prefix's namespace is answered."""
        probe = self.prefix + [sys.executable, os.path.abspath(__file__), "probe", self.address, str(self.port)]
        return subprocess.run(probe, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL).returncode == 0

    def stop(self):
        if self.proc and self.proc.poll() is None:
            try:
                os.killpg(self.proc.pid, signal.SIGTERM)
                self.proc.wait(timeout=5)
            except (ProcessLookupError, subprocess.TimeoutExpired):
                try:
                    os.killpg(self.proc.pid, signal.SIGKILL)
                except ProcessLookupError:
                    pass
                self.proc.wait()
        self.proc = None

    def log(self):
        try:
            with open(self.log_path, encoding="utf-8", errors="replace") as f:
                return f.read()
        except FileNotFoundError:
            return ""

    def args(self):
        """The ice_driver arguments that name this server as STUN and TURN."""
        hp = f"{self.address}:{self.port}"
        return ["--stun", hp, "--turn", hp, "--user", USER, "--pass", PASSWORD]


if __name__ == "__main__" and len(sys.argv) == 4 and sys.argv[1] == "probe":
    sys.exit(0 if stun_binding(sys.argv[2], int(sys.argv[3])) else 1)
