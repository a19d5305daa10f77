"""Two ice_driver processes linked by ICE, their signal records carried here over their pipes
(the peer's type 1 becomes 2, type 3 becomes 4; 5 and 6 pass as they are)."""
import json
import subprocess
import threading
import time

MAP = {1: 2, 3: 4, 5: 5, 6: 6}


class Peer:
    def __init__(self, name, argv, env=None):
        self.name = name
        self.proc = subprocess.Popen(argv, stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                     stderr=subprocess.PIPE, text=True, bufsize=1, env=env)
        self.lines = []
        self.done = None
        self.other = None
        self.stderr = []
        self.lock = threading.Lock()
        self.reader = threading.Thread(target=self._read, daemon=True)
        self.err_reader = threading.Thread(target=self._read_err, daemon=True)

    def start(self):
        self.reader.start()
        self.err_reader.start()

    def _read_err(self):
        for line in self.proc.stderr:
            self.stderr.append(line)

    def _read(self):
        for line in self.proc.stdout:
            msg = json.loads(line)
            with self.lock:
                self.lines.append(msg)
            if "sig" in msg and self.other is not None:
                fwd = dict(msg, sig=MAP.get(msg["sig"], msg["sig"]))
                self.other.send(fwd)
            if "done" in msg:
                self.done = msg

    def send(self, msg):
        try:
            self.proc.stdin.write(json.dumps(msg) + "\n")
            self.proc.stdin.flush()
        except (BrokenPipeError, ValueError):
            pass

    def descriptions(self):
        with self.lock:
            return [m["text"] for m in self.lines if m.get("sig") == 1]

    def close(self):
        try:
            self.proc.stdin.close()
        except (BrokenPipeError, OSError):
            pass
        try:
            self.proc.wait(timeout=15)
        except subprocess.TimeoutExpired:
            self.proc.kill()
            self.proc.wait()
        self.reader.join(timeout=5)
        self.err_reader.join(timeout=5)


def link(argv_a, argv_b, timeout=120):
    """Runs both peers (each an argument vector) until each reports done; returns (a, b)."""
    a = Peer("a", argv_a)
    b = Peer("b", argv_b)
    a.other, b.other = b, a
    a.start()
    b.start()
    end = time.monotonic() + timeout
    while (a.done is None or b.done is None) and time.monotonic() < end:
        if a.proc.poll() is not None and a.done is None or b.proc.poll() is not None and b.done is None:
            break
        time.sleep(0.05)
    a.close()
    b.close()
    return a, b


def candidate_lines(text):
    return [l for l in text.replace("\r\n", "\n").split("\n")
            if l.lstrip(" \t").startswith(("a=candidate:", "candidate:"))]
