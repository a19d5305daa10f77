#!/usr/bin/env python3
"""The account sign-in against an account server of ours (http.server on loopback) through
account_driver run, each run a new process with a fake xdg-open first on PATH:

- a browser sign-in polled 202 four times, then 200: state 2 after about 8 s, the record
  "id secret\\n" 0600 in a 0700 folder, the URL handed to xdg-open as one argument;
- a second process signs in by challenge and proof (checked with hashlib and hmac), changes
  its handle, and a handle the server holds answers -1 within 4 s;
- three challenges answered 500: state 3, the saved-record text, the record kept; a 404
  deletes it (state 0, no error); sign-out revokes with a proof and deletes;
- 503 on start: unavailable; a 403 poll: the expired text, the log line with values masked;
- a cancel during a poll pause ends the job at once; a sign-in while a job runs waits 2 s;
- the one-time move from the working folder and from beside the executable (new 0600, old
  gone), and an unwritable record holding nothing in memory;
- SHA-256 against hashlib on random lengths 0 to 10,000;
- over all of it, no secret, proof or session token in any output or in any file but a record.

    account_server.py ACCOUNT_DRIVER"""
import hashlib
import hmac
import http.server
import json
import os
import random
import re
import secrets
import shutil
import stat
import subprocess
import sys
import tempfile
import threading
import time

FAILS = []
SECRETS = set()   # every secret, session token and proof seen
OUTPUTS = []      # every run's stdout and stderr


def check(cond, what):
    if not cond:
        FAILS.append(what)
        print("FAIL:", what, flush=True)


class Server:
    def __init__(self):
        self.users = {}     # player_id -> secret
        self.nonces = {}    # player_id -> nonce
        self.script = {}    # path -> list of statuses to answer in turn (last one repeats)
        self.hold = {}      # path -> seconds to wait before answering
        self.seen = []      # (path, body)
        self.revoked = []
        self.lock = threading.Lock()

    def next_status(self, path, default):
        with self.lock:
            queue = self.script.get(path)
            if not queue:
                return default
            return queue.pop(0) if len(queue) > 1 else queue[0]

    def proof_ok(self, body):
        pid = body.get("player_id", "")
        secret = self.users.get(pid)
        nonce = self.nonces.pop(pid, None)
        if secret is None or nonce is None or body.get("nonce") != nonce:
            return False
        key = hashlib.sha256(secret.encode()).hexdigest().encode()
        want = hmac.new(key, nonce.encode(), hashlib.sha256).hexdigest()
        SECRETS.add(want)
        return hmac.compare_digest(want, body.get("proof", ""))


SERVER = Server()
BROWSER_URL = {}


class Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.0"

    def log_message(self, *args):
        pass

    def answer(self, status, members):
        data = json.dumps(members).encode()
        self.send_response(status)
        self.send_header("Content-Type", "application/json")
        self.send_header("Content-Length", str(len(data)))
        self.end_headers()
        self.wfile.write(data)

    def do_POST(self):
        length = int(self.headers.get("Content-Length", "0"))
        raw = self.rfile.read(length)
        check(self.headers.get("Host", "").startswith("127.0.0.1:"), "Host header " + self.headers.get("Host", ""))
        body = json.loads(raw.decode())
        check(all(isinstance(v, str) for v in body.values()), "string members " + self.path)
        SERVER.seen.append((self.path, body))
        time.sleep(SERVER.hold.get(self.path, 0))
        path = self.path
        if path == "/auth/discord/start":
            status = SERVER.next_status(path, 200)
            if status != 200:
                return self.answer(status, {})
            return self.answer(200, {"url": BROWSER_URL["url"], "code": "c0de-1"})
        if path == "/auth/discord/poll":
            check(body == {"code": "c0de-1"}, "poll body %r" % body)
            status = SERVER.next_status(path, 202)
            if status == 200:
                pid, secret, token = "p" + secrets.token_hex(4), secrets.token_hex(20), secrets.token_hex(24)
                SERVER.users[pid] = secret
                SECRETS.update([secret, token])
                BROWSER_URL["issued"] = (pid, secret)
                return self.answer(200, {"session": token, "handle": "Runner", "discord_username": "runner#1",
                                         "netplay_secret": secret, "player_id": pid})
            if status == 403:
                token = secrets.token_hex(24)
                SECRETS.add(token)
                return self.answer(403, {"error": "expired", "session": token, "netplay_secret": token})
            return self.answer(status, {})
        if path == "/auth/challenge":
            status = SERVER.next_status(path, 200)
            if status != 200:
                return self.answer(status, {})
            if body.get("player_id") not in SERVER.users:
                return self.answer(404, {})
            nonce = secrets.token_hex(16)
            SERVER.nonces[body["player_id"]] = nonce
            return self.answer(200, {"nonce": nonce})
        if path in ("/auth/session", "/auth/handle", "/auth/secret/revoke"):
            if not SERVER.proof_ok(body):
                return self.answer(401, {})
            if path == "/auth/session":
                token = "tok\\\"" + secrets.token_hex(24)
                SECRETS.add(token.replace("\\", ""))
                return self.answer(200, {"session": token.replace("\\", ""), "handle": "Runner",
                                         "discord_username": "runner#1"})
            if path == "/auth/handle":
                return self.answer(200, {"handle": body["handle"]})
            SERVER.revoked.append(body["player_id"])
            SERVER.users.pop(body["player_id"], None)
            return self.answer(200, {})
        self.answer(404, {})


class QuietServer(http.server.ThreadingHTTPServer):
    def handle_error(self, request, client_address):
        pass  # a client that gave up on a held answer closed its end


def run(driver, env, cwd, record, *steps, timeout=60):
    out = subprocess.run([driver, "run", record, LOBBY] + list(steps), env=env, cwd=cwd,
                         capture_output=True, text=True, timeout=timeout)
    OUTPUTS.append(out.stdout + out.stderr)
    lines = {}
    for line in out.stdout.splitlines():
        word = line.split(" ", 1)[0]
        fields = dict(re.findall(r'(\w+)=("[^"]*"|\S+)', line))
        lines.setdefault(word, []).append({k: v.strip('"') for k, v in fields.items()})
    return lines, out.stderr


def mode(path):
    return stat.S_IMODE(os.stat(path).st_mode)


def main():
    global LOBBY
    driver = os.path.abspath(sys.argv[1])
    server = QuietServer(("127.0.0.1", 0), Handler)
    threading.Thread(target=server.serve_forever, daemon=True).start()
    port = server.server_address[1]
    LOBBY = "ws://127.0.0.1:%d/lobby" % port
    BROWSER_URL["url"] = "https://127.0.0.1:%d/auth/page?code=\"c0de 1\"&next='a b'" % port
    root = tempfile.mkdtemp(prefix="account_")
    try:
        scenarios(driver, root)
    finally:
        scan_files(root)
        shutil.rmtree(root, ignore_errors=True)
        server.shutdown()
    for text in OUTPUTS:
        for s in SECRETS:
            check(s not in text, "a secret in the output: " + text[:200])
    print("secrets tracked:", len(SECRETS))
    sha_check(driver)
    print("FAILED %d" % len(FAILS) if FAILS else "all account checks passed")
    return 1 if FAILS else 0


def scan_files(root):
    for folder, _, files in os.walk(root):
        for name in files:
            path = os.path.join(folder, name)
            if name == "netplay_secret" or name == "account_driver":
                continue
            data = open(path, "rb").read()
            for s in SECRETS:
                check(s.encode() not in data, "a secret in " + path)


def scenarios(driver, root):
    home = os.path.join(root, "home")
    config = os.path.join(root, "config")
    work = os.path.join(root, "work")
    bindir = os.path.join(root, "bin")
    for d in (home, work, bindir):
        os.makedirs(d)
    opener_log = os.path.join(root, "opened")
    with open(os.path.join(bindir, "xdg-open"), "w") as f:
        f.write("#!/bin/sh\nfor a in \"$@\"; do printf '%%s\\0' \"$a\"; done >> '%s'\n" % opener_log)
    os.chmod(os.path.join(bindir, "xdg-open"), 0o755)
    env = dict(os.environ, HOME=home, XDG_CONFIG_HOME=config, PATH=bindir + ":" + os.environ["PATH"])
    record = os.path.join(config, "corvane", "netplay_secret")

    # Browser sign-in: four pending polls, then done.
    SERVER.script["/auth/discord/poll"] = [202, 202, 202, 202, 200]
    lines, _ = run(driver, env, work, "user", "init", "login", "wait")
    check(lines["login"][0]["rc"] == "0", "login starts")
    w = lines["wait"][0]
    check(w["state"] == "2" and w["session"] == "set" and w["handle"] == "Runner", "browser sign-in %r" % w)
    check(7500 <= int(w["ms"]) <= 11000, "four 2 s pauses: %s ms" % w["ms"])
    pid, secret = BROWSER_URL["issued"]
    check(open(record).read() == "%s %s\n" % (pid, secret), "record line")
    check(mode(record) == 0o600 and mode(os.path.dirname(record)) == 0o700,
          "record modes %o %o" % (mode(record), mode(os.path.dirname(record))))
    opened = open(opener_log, "rb").read().split(b"\0")[:-1]
    check(opened == [BROWSER_URL["url"].encode()], "xdg-open argv %r" % opened)

    # A second process: challenge and proof, then a new handle; a held handle answers -1 in 4 s.
    lines, _ = run(driver, env, work, "user", "init", "pump", "wait", "handle=New Name")
    w = lines["wait"][0]
    check(w["state"] == "2" and w["session"] == "set" and w["user"] == "runner#1", "session sign-in %r" % w)
    h = lines["handle"][0]
    check(h["rc"] == "0" and h["handle"] == "New Name", "handle %r" % h)
    SERVER.hold["/auth/handle"] = 6
    lines, _ = run(driver, env, work, "user", "init", "handle=Slow")
    SERVER.hold.clear()
    h = lines["handle"][0]
    check(h["rc"] == "-1" and 3900 <= int(h["ms"]) <= 4600, "held handle %r" % h)
    time.sleep(2.5)  # the held answer finishes before the next scenario

    # Three challenges answered 500: failed, the record kept.
    SERVER.script["/auth/challenge"] = [500]
    lines, _ = run(driver, env, work, "user", "init", "pump", "wait")
    w = lines["wait"][0]
    check(w["state"] == "3" and w["record"] == "1" and os.path.exists(record), "500s keep the record %r" % w)
    check(w["error"] == "Could not reach the sign-in server. Your sign-in is saved; this will retry next time.",
          "500s text")
    check(900 <= int(w["ms"]) <= 3000, "pauses of 250 and 750 ms: %s" % w["ms"])
    # Sign-out: revoked with a proof, the record deleted.
    SERVER.script.clear()
    lines, _ = run(driver, env, work, "user", "init", "signout", "wait")
    w = lines["wait"][0]
    check(lines["signout"][0]["rc"] == "0" and w["state"] == "0" and w["record"] == "0", "sign-out %r" % w)
    check(SERVER.revoked == [pid] and not os.path.exists(record), "revoked and deleted")

    # The server disowns a record: 404 deletes it, state 0 without an error.
    with open(os.path.join(work, "netplay_secret"), "w") as f:
        f.write("ghost s3cret-ghost\n")
    SECRETS.add("s3cret-ghost")
    lines, _ = run(driver, env, work, "user", "init", "pump", "wait")
    w = lines["wait"][0]
    check(w["state"] == "0" and w["error"] == "" and not os.path.exists(record), "404 forgets %r" % w)
    check(not os.path.exists(os.path.join(work, "netplay_secret")), "the moved record's old file is gone")

    # 503 on start; a 403 poll with "expired" (the log line masks its values).
    SERVER.script["/auth/discord/start"] = [503]
    lines, _ = run(driver, env, work, "user", "init", "login", "wait")
    w = lines["wait"][0]
    check(w["state"] == "3" and w["available"] == "0" and
          w["error"] == "This lobby server does not offer Discord sign-in.", "503 %r" % w)
    SERVER.script = {"/auth/discord/poll": [403]}
    lines, err = run(driver, env, work, "user", "init", "login", "wait")
    w = lines["wait"][0]
    check(w["error"] == "That sign-in expired before it finished. Press Retry to start a new one."
          and w["available"] == "1", "403 %r" % w)
    check("sknt_account: poll ended with HTTP 403" in err and '"session": "***"' in err, "masked log " + err)

    # A cancel during a pause ends the job within 250 ms; a job stuck in a request is waited for 2 s.
    SERVER.script = {"/auth/discord/start": [200, 500], "/auth/discord/poll": [202]}
    lines, _ = run(driver, env, work, "user", "init", "login", "sleep=2600", "login", "wait")
    second = lines["login"][1]
    check(second["rc"] == "0" and int(second["ms"]) < 250, "cancel in a pause %r" % second)
    SERVER.script = {}
    SERVER.hold["/auth/discord/poll"] = 6
    lines, _ = run(driver, env, work, "user", "init", "login", "sleep=500", "login")
    second = lines["login"][1]
    check(second["rc"] == "-1" and 1900 <= int(second["ms"]) <= 2600 and
          second["error"] == "Still finishing the last sign-in attempt. Try again in a moment.", "stuck %r" % second)
    time.sleep(6)
    SERVER.hold.clear()

    # The one-time move from beside the executable; a record that cannot be written holds nothing.
    exe_dir = os.path.join(root, "exe")
    os.makedirs(exe_dir)
    copy = os.path.join(exe_dir, "account_driver")
    shutil.copy2(driver, copy)
    with open(os.path.join(exe_dir, "netplay_secret"), "w") as f:
        f.write("pexe s3cret-exe\r\n")
    SECRETS.add("s3cret-exe")
    lines, _ = run(copy, env, work, "user", "init")
    check(lines["init"][0]["record"] == "1" and open(record).read() == "pexe s3cret-exe\n" and mode(record) == 0o600,
          "moved from beside the executable")
    check(not os.path.exists(os.path.join(exe_dir, "netplay_secret")), "old file beside the executable gone")
    blocker = os.path.join(root, "blocker")
    open(blocker, "w").close()
    with open(os.path.join(work, "netplay_secret"), "w") as f:
        f.write("pwork s3cret-work\n")
    SECRETS.add("s3cret-work")
    bad_env = dict(env, XDG_CONFIG_HOME=os.path.join(blocker, "sub"))
    lines, _ = run(driver, bad_env, work, "user", "init")
    check(lines["init"][0]["record"] == "0" and os.path.exists(os.path.join(work, "netplay_secret")),
          "unwritable record: nothing held, the old file kept")


def sha_check(driver):
    rng = random.Random(115)
    samples = [bytes(rng.getrandbits(8) for _ in range(n)) for n in [0, 1, 55, 56, 63, 64, 65, 10000] +
               [rng.randrange(0, 10001) for _ in range(120)]]
    out = subprocess.run([driver, "sha"], input="".join(s.hex() + "\n" for s in samples), capture_output=True,
                         text=True, timeout=60).stdout.split()
    check(out == [hashlib.sha256(s).hexdigest() for s in samples], "SHA-256 against hashlib")


if __name__ == "__main__":
    sys.exit(main())
