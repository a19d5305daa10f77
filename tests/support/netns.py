"""A private network for netplay tests: network namespaces joined by veth pairs and bridges,
with packet loss (nftables) and delay with jitter (a vde_switch hub and wirefilter between two
tap devices; this kernel has no netem). Addresses go only on the devices made here and no
namespace has a route out, so nothing the tests send leaves the machine. Everything made is
removed again when the Lab closes, also after a failure.

    with netns.Lab() as lab:              # exits 77 (CTest's skip) with the reason unless root
                                          # and able to make a namespace
        a, b = lab.namespace("a"), lab.namespace("b")
        hub = lab.bridge("hub")            # a bridge in a namespace of its own
        lab.attach(a, hub, "192.168.77.1/24")
        lab.attach(b, hub, "192.168.77.2/24", delay_ms=80, jitter_ms=10)
        lab.loss(b, 25)                    # drop 25 % of what b receives
        lab.run(a, ["ping", "-c1", "192.168.77.2"])

Names carry the process id, so labs of parallel tests never meet."""
import os
import shutil
import subprocess
import sys
import tempfile
import time

SKIP = 77


def skip(message):
    print(f"SKIP: {message}", file=sys.stderr)
    sys.exit(SKIP)


class Lab:
    def __init__(self):
        if os.geteuid() != 0:
            skip("network namespaces need root")
        for tool in ("ip", "nft", "vde_switch", "wirefilter"):
            if not shutil.which(tool):
                skip(f"{tool} is not installed (scripts/packages.txt lists it)")
        self.tag = f"{os.getpid() % 100000}"
        probe = f"np{self.tag}_probe"
        made = subprocess.run(["ip", "netns", "add", probe], capture_output=True, text=True)
        if made.returncode != 0:
            skip(f"this machine cannot make a network namespace: {made.stderr.strip() or made.returncode}")
        subprocess.run(["ip", "netns", "del", probe], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        self.namespaces = []  # in creation order; removing one removes its devices
        self.processes = []   # vde_switch and wirefilter, ours to stop
        self.devices = 0
        self.scratch = tempfile.mkdtemp(prefix=f"netns{self.tag}-")

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.close()
        return False

    # -- building ---------------------------------------------------------------------------
    def _ip(self, *args, ns=None):
        argv = ["ip"] + (["-n", ns] if ns else []) + list(args)
        subprocess.run(argv, check=True, stdout=subprocess.DEVNULL)

    def _device(self, prefix):
        self.devices += 1
        return f"{prefix}{self.tag}x{self.devices}"[:15]

    def namespace(self, name):
        """A new namespace with its loopback up; returns its name."""
        ns = f"np{self.tag}_{name}"
        subprocess.run(["ip", "netns", "add", ns], check=True)
        self.namespaces.append(ns)
        self._ip("link", "set", "lo", "up", ns=ns)
        return ns

    def bridge(self, name):
        """A bridge alone in a namespace of its own; returns that namespace."""
        ns = self.namespace(name)
        self._ip("link", "add", "br0", "type", "bridge", ns=ns)
        self._ip("link", "set", "br0", "up", ns=ns)
        return ns

    def veth(self, ns_a, ns_b, addr_a=None, addr_b=None):
        """A veth pair between two namespaces, both ends up; returns the two device names."""
        a, b = self._device("va"), self._device("vb")
        self._ip("link", "add", a, "netns", ns_a, "type", "veth", "peer", "name", b, "netns", ns_b)
        for ns, dev, addr in ((ns_a, a, addr_a), (ns_b, b, addr_b)):
            if addr:
                self._ip("addr", "add", addr, "dev", dev, ns=ns)
            self._ip("link", "set", dev, "up", ns=ns)
        return a, b

    def attach(self, ns, bridge_ns, addr, delay_ms=0, jitter_ms=0):
        """Joins ns to the bridge with addr on its end; with a delay, through two taps and a
        wirefilter (delay_ms + jitter_ms, both directions). Returns ns's device name."""
        if not delay_ms and not jitter_ms:
            dev, port = self.veth(ns, bridge_ns, addr_a=addr)
        else:
            dev, port = self._delayed_link(ns, bridge_ns, delay_ms, jitter_ms)
            self._ip("addr", "add", addr, "dev", dev, ns=ns)
        self._ip("link", "set", port, "master", "br0", ns=bridge_ns)
        return dev

    def _delayed_link(self, ns, bridge_ns, delay_ms, jitter_ms):
        # One tap in each namespace, each behind a vde_switch hub; wirefilter joins the two
        # switches and holds every frame delay_ms +/- jitter_ms.
        ends = []
        socks = []
        for where in (ns, bridge_ns):
            tap = self._device("tp")
            sock = os.path.join(self.scratch, tap)
            self._spawn(["ip", "netns", "exec", where, "vde_switch", "--hub", "--tap", tap, "--sock", sock])
            ends.append(tap)
            socks.append(sock)
        for sock in socks:
            self._wait_for(os.path.join(sock, "ctl"))
        for where, tap in zip((ns, bridge_ns), ends):
            self._wait_for_device(where, tap)
            self._ip("link", "set", tap, "up", ns=where)
        delay = f"{delay_ms}+{jitter_ms}" if jitter_ms else f"{delay_ms}"
        self._spawn(["wirefilter", "-v", f"{socks[0]}:{socks[1]}", "-d", delay])
        return ends[0], ends[1]

    def loss(self, ns, percent, device=None):
        """Drops percent % of the packets ns receives (on one device, or all but loopback)."""
        match = f'iifname "{device}"' if device else 'iifname != "lo"'
        percent = int(percent)
        if percent <= 0:
            return
        chance = "" if percent >= 100 else f" numgen random mod 100 < {percent}"
        rules = (f"table inet netlab {{\n chain in {{\n  type filter hook input priority 0; policy accept;\n"
                 f"  {match}{chance} drop\n }}\n}}\n")
        subprocess.run(["ip", "netns", "exec", ns, "nft", "-f", "-"], input=rules.encode(), check=True)

    # -- running ----------------------------------------------------------------------------
    def run(self, ns, argv, timeout=60, check=True, **kw):
        """Runs argv inside ns and waits; returns the CompletedProcess (text output)."""
        return subprocess.run(["ip", "netns", "exec", ns] + list(argv), timeout=timeout, check=check,
                              capture_output=True, text=True, **kw)

    def start(self, ns, argv, **kw):
        """Starts argv inside ns and returns the Popen; the Lab stops it when it closes."""
        return self._spawn(["ip", "netns", "exec", ns] + list(argv), **kw)

    def addresses(self, ns):
        """The IPv4 addresses `ip -4 -o addr` shows in ns, as (device, address) pairs."""
        out = subprocess.run(["ip", "-n", ns, "-4", "-o", "addr"], check=True, capture_output=True,
                             text=True).stdout
        pairs = []
        for line in out.splitlines():
            f = line.split()
            pairs.append((f[1], f[3].split("/")[0]))
        return pairs

    def _spawn(self, argv, **kw):
        kw.setdefault("stdin", subprocess.PIPE)  # vde_switch ends when its console input ends
        kw.setdefault("stdout", subprocess.DEVNULL)
        kw.setdefault("stderr", subprocess.DEVNULL)
        p = subprocess.Popen(argv, **kw)
        self.processes.append(p)
        return p

    def _wait_for(self, path, seconds=10):
        end = time.monotonic() + seconds
        while not os.path.exists(path):
            if time.monotonic() > end:
                raise RuntimeError(f"{path} did not appear")
            time.sleep(0.02)

    def _wait_for_device(self, ns, dev, seconds=10):
        end = time.monotonic() + seconds
        while subprocess.run(["ip", "-n", ns, "link", "show", dev], stdout=subprocess.DEVNULL,
                             stderr=subprocess.DEVNULL).returncode != 0:
            if time.monotonic() > end:
                raise RuntimeError(f"{dev} did not appear in {ns}")
            time.sleep(0.02)

    # -- removing ---------------------------------------------------------------------------
    def close(self):
        for p in reversed(self.processes):
            if p.poll() is None:
                p.terminate()
                try:
                    p.wait(timeout=5)
                except subprocess.TimeoutExpired:
                    p.kill()
                    p.wait()
            if p.stdin:
                p.stdin.close()
        self.processes = []
        # Deleting a namespace deletes its devices with it (and a veth's peer with its end).
        for ns in reversed(self.namespaces):
            subprocess.run(["ip", "netns", "del", ns], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        self.namespaces = []
        shutil.rmtree(self.scratch, ignore_errors=True)
