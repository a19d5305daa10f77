#!/usr/bin/env python3
"""The host's port opening between network namespaces: the host h (10.88.0.2) on a LAN
bridge behind the router r (10.88.0.1 inside, 45.77.0.1 outside, masquerading with
nftables), coturn in o (45.77.0.2) outside, and a third machine x (10.88.0.3) on the LAN.

- A STUN query from h through coturn finds the router's outside address.
- miniupnpd (IGD and NAT-PMP) in r: the job maps the game port by UPnP ("upnp", the router's
  outside address; `upnpc -l` lists the mapping with its description and lease; a self-probe
  from o through the mapping is answered) and the unmap removes it. With UPnP off it maps by
  NAT-PMP (the public address natpmpc reports, the rule in r's nftables) and the
  zero-lifetime request removes it.
- No router: 2.5 s in "upnp", 0.8 s in "nat-pmp", then "stun" answered by coturn; with
  nothing answering, requests at 0, 500 and 1,000 ms (timed by a Python server in o) and the
  give-up at 1,500 ms. Without a default gateway "stun" follows "upnp" at once.
- Routers of the script's own (host_fake_router.py): a description without a WAN service
  goes to NAT-PMP at once; NAT-PMP result 2 ends NAT-PMP at once; a NewExternalIPAddress of
  0.0.0.0 or `1.2.3.4","x` gives no UPnP endpoint (and every SOAP body, DeletePortMapping included,
  parses); a control URL on another host and SSDP answers spoofed from x are ignored.
Each job's timeline and its longest pump are printed (the figures the benchmark notes give).

    host_router_netns.py HOST_DRIVER"""
import json
import os
import re
import socket
import subprocess
import sys
import threading
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "..", "support"))
import coturn  # noqa: E402
import netns  # noqa: E402

H, R_LAN, R_WAN, O, X, X2 = "10.88.0.2", "10.88.0.1", "45.77.0.1", "45.77.0.2", "10.88.0.3", "10.88.0.4"
STUN = f"{O}:3478"
FAILS = []
NOTHING = "Could not find a public address for this machine: the lobby server will relay the match."


def check(cond, what):
    if not cond:
        FAILS.append(what)
        print("FAIL:", what, flush=True)


class Job:
    """host_driver job inside h: its status lines by stage, and commands on its input."""

    def __init__(self, lab, ns, driver, *args):
        self.proc = lab.start(ns, [driver, "job", *args], stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                              text=True)
        self.lines = []

    def read(self, until, seconds=12):
        end = time.monotonic() + seconds
        while time.monotonic() < end:
            line = self.proc.stdout.readline()
            if not line:
                break
            j = json.loads(line)
            self.lines.append(j)
            if until(j):
                return j
        return None

    def finish(self, seconds=12):
        self.read(lambda j: "max_pump_us" in j, seconds)
        done = [j for j in self.lines if j.get("finished")]
        return done[-1] if done else None

    def stages(self):
        return [(j["stage"], j["t"]) for j in self.lines if "stage" in j]

    def max_pump_us(self):
        return next((j["max_pump_us"] for j in self.lines if "max_pump_us" in j), None)

    def command(self, cmd, key=None):
        self.proc.stdin.write(cmd + "\n")
        self.proc.stdin.flush()
        return self.read(lambda j: key in j) if key else None

    def quit(self):
        try:
            self.command("quit")
            self.proc.wait(timeout=5)
        except (BrokenPipeError, subprocess.TimeoutExpired):
            self.proc.kill()


def report(name, job):
    print(f"{name}: stages {job.stages()}, longest pump {job.max_pump_us()} us", flush=True)
    pump = job.max_pump_us()
    check(pump is not None and pump < 50000, f"{name}: a pump took {pump} us")


def stage_at(job, name):
    return next((t for s, t in job.stages() if s == name), None)


def build(lab):
    h, r, o, x = (lab.namespace(n) for n in ("h", "r", "o", "x"))
    lan = lab.bridge("lan")
    lab.attach(h, lan, H + "/24")
    r_lan = lab.attach(r, lan, R_LAN + "/24")
    x_dev = lab.attach(x, lan, X + "/24")
    lab.run(x, ["ip", "addr", "add", X2 + "/24", "dev", x_dev])
    r_wan, _ = lab.veth(r, o, R_WAN + "/24", O + "/24")
    for ns in (h, x):
        lab.run(ns, ["ip", "route", "add", "default", "via", R_LAN])
    lab.run(r, ["sysctl", "-qw", "net.ipv4.ip_forward=1"])
    lab.run(r, ["nft", "-f", "-"], input=f"""
table inet filter {{
  chain miniupnpd {{
  }}
  chain forward {{
    type filter hook forward priority 0; policy accept;
    jump miniupnpd
  }}
}}
table inet nat {{
  chain prerouting_miniupnpd {{
  }}
  chain postrouting_miniupnpd {{
  }}
  chain prerouting {{
    type nat hook prerouting priority -100; policy accept;
    jump prerouting_miniupnpd
  }}
  chain postrouting {{
    type nat hook postrouting priority 100; policy accept;
    jump postrouting_miniupnpd
    oifname "{r_wan}" masquerade
  }}
}}
""")
    return h, r, o, x, r_lan, r_wan


def start_miniupnpd(lab, r, r_lan, r_wan, upnp):
    conf = os.path.join(lab.scratch, f"miniupnpd-{upnp}.conf")
    with open(conf, "w") as f:
        f.write(f"ext_ifname={r_wan}\nlistening_ip={r_lan}\nhttp_port=5000\nenable_natpmp=yes\n"
                f"enable_upnp={'yes' if upnp else 'no'}\nsecure_mode=yes\nsystem_uptime=yes\n"
                "uuid=3d3cec3a-8cf0-11e0-98ee-001a6bd2d07b\nupnp_table_name=filter\nupnp_nat_table_name=nat\n"
                "allow 1024-65535 10.88.0.0/24 1024-65535\ndeny 0-65535 0.0.0.0/0 0-65535\n")
    proc = lab.start(r, ["miniupnpd", "-d", "-f", conf, "-P", os.path.join(lab.scratch, "miniupnpd.pid")])
    time.sleep(0.8)
    return proc


def mappings(lab, h):
    out = lab.run(h, ["upnpc", "-l"], check=False).stdout
    return [l for l in out.splitlines() if re.match(r"\s*\d+\s+UDP\s", l)]


def nft_mentions_port(lab, r, port):
    return f"dport {port} dnat ip to {H}:{port}" in lab.run(r, ["nft", "list", "ruleset"]).stdout


def probe_through(lab, o, port):
    """A self-probe from outside to the router's outside address: the answer, or None."""
    code = ("import socket,sys; s=socket.socket(socket.AF_INET,socket.SOCK_DGRAM); s.settimeout(1.5)\n"
            f"s.sendto(b'BRASK_HOSTPROBE1 12345', ('{R_WAN}', {port}))\n"
            "try: print(s.recv(256).decode())\nexcept socket.timeout: print('none')")
    return lab.run(o, ["python3", "-c", code]).stdout.strip()


def upnp_cases(lab, driver, h, r, o, r_lan, r_wan):
    mu = start_miniupnpd(lab, r, r_lan, r_wan, upnp=True)
    job = Job(lab, h, driver, "--port", "7777", "--stun", STUN)
    done = job.finish()
    report("miniupnpd upnp", job)
    check(done and done["method"] == "upnp" and done["endpoint"] == f"{R_WAN}:7777", f"upnp: {done}")
    check(done and done["message"] == "Your router forwards UDP port 7777 (UPnP).", f"upnp message: {done}")
    listed = mappings(lab, h)
    print("upnpc -l:", listed, flush=True)
    ours = [l for l in listed if "7777->10.88.0.2:7777" in l and "'Brask netplay host'" in l]
    check(len(ours) == 1, f"the mapping is not listed: {listed}")
    if ours:
        lease = int(ours[0].split()[-1])
        check(7000 <= lease <= 7200, f"lease {lease}")
    check(probe_through(lab, o, 7777) == "BRASK_HOSTPROBE1_ACK 12345", "self-probe through the mapping")
    unmapped = job.command("unmap", "unmapped")
    check(unmapped is not None and unmapped["unmapped"] <= 700, f"unmap: {unmapped}")
    check(not [l for l in mappings(lab, h) if "7777->" in l], "the mapping survived the unmap")
    job.quit()
    mu.terminate()
    mu.wait(timeout=5)

    mu = start_miniupnpd(lab, r, r_lan, r_wan, upnp=False)
    job = Job(lab, h, driver, "--port", "7778", "--stun", STUN)
    done = job.finish()
    report("miniupnpd nat-pmp", job)
    natpmpc = lab.run(h, ["natpmpc"], check=False).stdout
    public = re.search(r"Public IP address : ([0-9.]+)", natpmpc)
    check(public is not None, f"natpmpc: {natpmpc}")
    check(done and done["method"] == "nat-pmp" and public and done["endpoint"] == f"{public.group(1)}:7778",
          f"nat-pmp: {done}")
    check(done and done["message"] == "Your router forwards UDP port 7778 (NAT-PMP).", f"nat-pmp message: {done}")
    check(nft_mentions_port(lab, r, 7778), "no NAT-PMP rule in the router's nftables")
    job.command("unmap", "unmapped")
    end = time.monotonic() + 2
    while nft_mentions_port(lab, r, 7778) and time.monotonic() < end:
        time.sleep(0.1)
    check(not nft_mentions_port(lab, r, 7778), "the NAT-PMP rule survived the zero-lifetime request")
    job.quit()
    mu.terminate()
    mu.wait(timeout=5)


def stun_server_stamps(lab, o, seconds):
    """A Python UDP server on o's 3478 that never answers and prints arrival times in ms."""
    code = ("import socket,time,sys; s=socket.socket(socket.AF_INET,socket.SOCK_DGRAM); "
            f"s.bind(('{O}',3478)); s.settimeout({seconds}); print('ready',flush=True)\n"
            "while True:\n"
            "    try: d=s.recv(64)\n"
            "    except socket.timeout: break\n"
            "    print(round(time.monotonic()*1000), len(d), flush=True)")
    return lab.start(o, ["python3", "-c", code], stdout=subprocess.PIPE, text=True)


def no_router_cases(lab, driver, h, o):
    with coturn.Coturn(address=O, port=3478, prefix=["ip", "netns", "exec", o], probe=False):
        r = json.loads(lab.run(h, [driver, "stun", "--server", STUN, "--bind", "0.0.0.0:7010",
                                   "--timeout", "1000"]).stdout.strip().splitlines()[-1])
        print(f"stun query through the router: {r}", flush=True)
        check(r["rc"] == 0 and r["endpoint"].startswith(R_WAN + ":"), f"stun query: {r}")

        job = Job(lab, h, driver, "--port", "7779", "--stun", STUN)
        done = job.finish()
        report("no router, coturn", job)
        natpmp_t, stun_t = stage_at(job, "nat-pmp"), stage_at(job, "stun")
        check(natpmp_t is not None and 2450 <= natpmp_t <= 2700, f"nat-pmp began at {natpmp_t}")
        check(stun_t is not None and 3250 <= stun_t <= 3550, f"stun began at {stun_t}")
        check(done and done["method"] == "stun" and done["endpoint"].startswith(R_WAN + ":")
              and 3250 <= done["t"] <= 3700, f"stun: {done}")
        check(done and "Players reach you only if UDP port 7779 is forwarded" in done["message"], f"{done}")
        job.quit()

    server = stun_server_stamps(lab, o, 8)
    server.stdout.readline()
    job = Job(lab, h, driver, "--port", "7780", "--stun", STUN)
    done = job.finish()
    report("no router, nothing answers", job)
    server.terminate()
    stamps = [int(l.split()[0]) for l in server.communicate(timeout=5)[0].splitlines() if l.strip()]
    rel = [s - stamps[0] for s in stamps] if stamps else []
    print(f"stun requests at {rel} ms", flush=True)
    check(len(rel) == 3 and abs(rel[1] - 500) <= 60 and abs(rel[2] - 1000) <= 60, f"requests at {rel}")
    stun_t = stage_at(job, "stun")
    check(done and stun_t is not None and 1450 <= done["t"] - stun_t <= 1650 and done["message"] == NOTHING
          and done["endpoint"] == "" and done["method"] == "", f"give-up: {done} (stun at {stun_t})")
    job.quit()

    lab.run(h, ["ip", "route", "del", "default"])
    job = Job(lab, h, driver, "--port", "7781", "--stun", STUN)
    job.finish()
    report("no default gateway", job)
    names = [s for s, _ in job.stages()]
    check("nat-pmp" not in names and stage_at(job, "stun") is not None and 2450 <= stage_at(job, "stun") <= 2700,
          f"without a gateway: {job.stages()}")
    job.quit()
    lab.run(h, ["ip", "route", "add", "default", "via", R_LAN])


def fake_router(lab, r, log, *args):
    proc = lab.start(r, [sys.executable, os.path.join(HERE, "host_fake_router.py"), R_LAN, log, *args],
                     stdout=subprocess.PIPE, text=True)
    proc.stdout.readline()
    return proc


def read_log(path):
    if not os.path.exists(path):
        return []
    with open(path) as f:
        return [json.loads(l) for l in f if l.strip()]


def fake_job(lab, driver, h, r, name, port, *router_args):
    """A fake router with router_args and a job on port: (job, its finish line, router, log)."""
    log = os.path.join(lab.scratch, name + ".log")
    fr = fake_router(lab, r, log, *router_args)
    job = Job(lab, h, driver, "--port", str(port), "--stun", STUN)
    done = job.finish()
    report(name, job)
    return job, done, fr, log


def fake_router_cases(lab, driver, h, r, x):
    with coturn.Coturn(address=O, port=3478, prefix=["ip", "netns", "exec", lab.namespaces[2]], probe=False):
        # No WAN connection service: NAT-PMP at once; its mapping answered with result 2: STUN at once.
        job, done, fr, log = fake_job(lab, driver, h, r, "no WAN service, NAT-PMP result 2", 7782,
                                      "--desc", "no-wan", "--natpmp", "result2")
        natpmp_t, stun_t = stage_at(job, "nat-pmp"), stage_at(job, "stun")
        check(natpmp_t is not None and natpmp_t < 1000, f"NAT-PMP began at {natpmp_t}, not at once")
        check(stun_t is not None and natpmp_t is not None and stun_t - natpmp_t < 400, f"stun at {stun_t}")
        check(done and done["method"] == "stun", f"after result 2: {done}")
        kinds = [e["kind"] for e in read_log(log)]
        check(kinds.count("get") == 1 and kinds.count("post") == 0 and kinds.count("natpmp") == 2, f"asked: {kinds}")
        job.quit()
        fr.terminate()

        # A router that knows no external address: no UPnP endpoint either.
        job, done, fr, log = fake_job(lab, driver, h, r, "no external address", 7785,
                                      "--extip", "0.0.0.0", "--natpmp", "silent")
        check(done and done["method"] == "stun", f"external address 0.0.0.0: {done}")
        job.quit()
        fr.terminate()

        # An injected external address: no UPnP endpoint; the bodies parse; unmap deletes.
        job, done, fr, log = fake_job(lab, driver, h, r, "injected external address", 7783,
                                      "--extip", '1.2.3.4","x', "--natpmp", "silent")
        check(done and done["method"] == "stun" and '"' not in done["endpoint"], f"injected: {done}")
        job.command("unmap", "unmapped")
        posts = [e for e in read_log(log) if e["kind"] == "post"]
        actions = [p["action"].strip('"').split("#")[-1] for p in posts]
        check(actions == ["AddPortMapping", "GetExternalIPAddress", "DeletePortMapping"], f"posts: {actions}")
        check(all(p["xml_ok"] for p in posts), f"a SOAP body does not parse: {posts}")
        add = posts[0]["args"] if posts else {}
        check(add.get("NewInternalClient") == H and add.get("NewExternalPort") == "7783"
              and add.get("NewPortMappingDescription") == "Brask netplay host" and add.get("NewLeaseDuration") == "7200",
              f"AddPortMapping: {add}")
        check(all(p["path"] == "/ctl/IPConn" for p in posts), f"control path: {[p['path'] for p in posts]}")
        job.quit()
        fr.terminate()

        # A control URL on another host, and SSDP answers spoofed from x (one naming another
        # host's LOCATION, one its own): none of them is followed.
        log = os.path.join(lab.scratch, "foreign.log")
        xlog = os.path.join(lab.scratch, "spoof.log")
        fr = fake_router(lab, r, log, "--desc", "foreign-control", "--other", X, "--ssdp-delay", "300",
                         "--natpmp", "silent")
        sp = lab.start(x, [sys.executable, os.path.join(HERE, "host_fake_router.py"), "spoof", X, X2, xlog],
                       stdout=subprocess.PIPE, text=True)
        sp.stdout.readline()
        job = Job(lab, h, driver, "--port", "7784", "--stun", STUN)
        done = job.finish()
        report("foreign control URL, spoofed SSDP", job)
        gets = [e for e in read_log(log) if e["kind"] == "get"]
        check(len(gets) == 1, f"the router's description was not fetched: {read_log(log)}")
        check(read_log(xlog) == [], f"x was asked: {read_log(xlog)}")
        check(done and done["method"] == "stun" and stage_at(job, "nat-pmp") is not None
              and stage_at(job, "nat-pmp") < 1500, f"foreign control URL: {job.stages()} {done}")
        job.quit()
        sp.terminate()
        fr.terminate()


def main():
    driver = sys.argv[1]
    for tool in ("miniupnpd", "upnpc", "natpmpc", "turnserver"):
        if not subprocess.run(["which", tool], capture_output=True).stdout:
            netns.skip(f"{tool} is not installed (scripts/packages.txt lists it)")
    with netns.Lab() as lab:
        h, r, o, x, r_lan, r_wan = build(lab)
        upnp_cases(lab, driver, h, r, o, r_lan, r_wan)
        no_router_cases(lab, driver, h, o)
        fake_router_cases(lab, driver, h, r, x)
    if FAILS:
        print(f"{len(FAILS)} failure(s)")
        return 1
    print("host_router_netns: all checks passed")
    return 0


if __name__ == "__main__":
    sys.exit(main())
