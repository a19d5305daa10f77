"""The SPU's table of cases, as one schedule of what the guest does and when.

A schedule is a list of steps, each applied after a given number of output frames since
the SPU was enabled (frame 0 is the enabling write, the last step of frame 0):
    ("write", frame, address, value)   a 16-bit register write
    ("dma", frame, blob offset, words)  DMA channel 4 words from the sample blob
    ("port", frame, blob offset, halfs) data-port writes from the sample blob
    ("cd", frame, [(l, r), ...])        CD audio pushed (the driver test only)
Uploads are preceded by the register writes that aim them (transfer address, SPUCNT's
transfer mode). Voice 23 is the guest's clock: a silent voice whose linear attack rises by
4 each frame, so the guest program can wait for a frame by reading its envelope level; it
is keyed on again every CLOCK_PERIOD frames.

main_schedule() holds every case a guest program can play (tests/guest/spu_voices.c runs
it through psx-run --audio); cd_schedule() holds the CD audio cases, which only the driver
test can push while the CD-ROM drive does not exist.
"""
import random

CLOCK_PERIOD = 8000
STEPS_PER_FRAME = 3
CLOCK_VOICE = 23
BASE = 0x1F801C00

CTRL_ENABLE = 0x8000
CTRL_REVERB = 0x0080
CTRL_IRQ = 0x0040
CTRL_CD = 0x0001
CTRL_CD_REVERB = 0x0004


def vreg(v, word):
    return BASE + 16 * v + 2 * word


MAIN_L, MAIN_R, REV_L, REV_R = 0x1F801D80, 0x1F801D82, 0x1F801D84, 0x1F801D86
KON0, KON1, KOFF0, KOFF1 = 0x1F801D88, 0x1F801D8A, 0x1F801D8C, 0x1F801D8E
PMON0, PMON1, NON0, NON1, EON0, EON1 = 0x1F801D90, 0x1F801D92, 0x1F801D94, 0x1F801D96, 0x1F801D98, 0x1F801D9A
REV_BASE, IRQ_ADDR, XFER_ADDR, XFER_DATA, CTRL = 0x1F801DA2, 0x1F801DA4, 0x1F801DA6, 0x1F801DA8, 0x1F801DAA
CD_VOL_L, CD_VOL_R = 0x1F801DB0, 0x1F801DB2
REVERB_REGS = 0x1F801DC0

# A reverb configuration shaped like a game's small room (our own values).
ROOM = [0x007D, 0x005B, 0x6D80, 0x54B8, 0xBED0, 0x0000, 0x0000, 0xBA80, 0x5800, 0x5300, 0x04D6, 0x0333, 0x03F0,
        0x0227, 0x0374, 0x01EF, 0x0334, 0x01B5, 0x0000, 0x0000, 0x0000, 0x0000, 0x0000, 0x0000, 0x0000, 0x0000,
        0x01B4, 0x0136, 0x00B8, 0x005C, 0x8000, 0x8000]


def adpcm_block(rng, header, flags):
    return bytes([header, flags]) + bytes(rng.getrandbits(8) for _ in range(14))


def sample(rng, blocks, flags_of, headers=None):
    out = b""
    for k in range(blocks):
        header = headers[k % len(headers)] if headers else rng.choice([0x00, 0x12, 0x23, 0x34, 0x45, 0x07, 0x5D, 0x4C])
        out += adpcm_block(rng, header, flags_of(k))
    return out


class Builder:
    def __init__(self):
        self.steps = []
        self.blob = bytearray()
        self.ctrl = 0
        self.cases = []  # (name, first frame, end frame)
        self.frame = 0

    def write(self, addr, value, frame=None):
        self.steps.append(("write", self.frame if frame is None else frame, addr, value & 0xFFFF))
        if addr == CTRL:
            self.ctrl = value & 0xFFFF

    def add_blob(self, data):
        off = len(self.blob)
        self.blob += data
        while len(self.blob) % 4:
            self.blob.append(0)
        return off

    def upload(self, spu_addr, data, by_dma):
        off = self.add_blob(data)
        self.write(XFER_ADDR, spu_addr // 8)
        ctrl = self.ctrl
        self.write(CTRL, (ctrl & ~0x30) | (0x20 if by_dma else 0x10))
        if by_dma:
            self.steps.append(("dma", self.frame, off, (len(data) + 3) // 4))
        else:
            self.steps.append(("port", self.frame, off, (len(data) + 1) // 2))
        self.write(CTRL, ctrl)

    def voice(self, v, start, pitch, adsr1, adsr2, vol=(0x3FFF, 0x3FFF), repeat=0):
        for word, val in ((0, vol[0]), (1, vol[1]), (2, pitch), (3, start // 8), (4, adsr1), (5, adsr2),
                          (7, repeat // 8)):
            self.write(vreg(v, word), val)

    def key_on(self, mask):
        if mask & 0xFFFF:
            self.write(KON0, mask & 0xFFFF)
        if mask >> 16:
            self.write(KON1, mask >> 16)

    def key_off(self, mask):
        if mask & 0xFFFF:
            self.write(KOFF0, mask & 0xFFFF)
        if mask >> 16:
            self.write(KOFF1, mask >> 16)

    def at(self, frame):
        """Later steps go at frame (steps are put in frame order at the end)."""
        self.frame = frame

    def case(self, name, length, body):
        """Runs body at the current frame, closes the case length frames later: every case
        voice is released fast, and the case ends once they have gone quiet."""
        start = self.frame
        body(self, start)
        self.at(start + length)
        for v in range(23):
            self.write(vreg(v, 5), 0x0000)  # release rate 0, linear
        self.key_off(0x7FFFFF)
        self.at(self.frame + 8)
        self.cases.append((name, start, self.frame))

    def finish(self):
        """Puts the steps in frame order, at most STEPS_PER_FRAME in a frame after frame 0
        (the guest must make a frame's steps well inside its 768 cycles; the rest move to
        the next frames, in order), with the clock voice keyed on again every CLOCK_PERIOD
        frames. Returns the number of frames to play."""
        steps = sorted(self.steps, key=lambda s: s[1])
        out = [s for s in steps if s[1] == 0]
        frame, used, next_clock = 0, 0, CLOCK_PERIOD

        def place(want):
            nonlocal frame, used
            if want > frame:
                frame, used = want, 0
            if used == STEPS_PER_FRAME:
                frame, used = frame + 1, 0
            used += 1
            return frame

        for s in steps[len(out):] + [("end", self.frame + 4)]:
            while next_clock <= max(s[1], frame):
                out.append(("clock", place(next_clock)))
                next_clock += CLOCK_PERIOD
            if s[0] != "end":
                out.append((s[0], place(s[1])) + s[2:])
        self.steps = out
        return max(frame, self.frame) + 4


# SPU RAM layout of the samples (above the capture buffers at 0-0xFFF).
CLOCK_BLOCK = 0x1000
SAMPLES = 0x2000


def setup(b, rng):
    """Frame 0: uploads, the clock voice, volumes, then the enabling write."""
    b.write(CTRL, 0)
    b.write(MAIN_L, 0x3FFF)
    b.write(MAIN_R, 0x3FFF)
    b.write(REV_BASE, 0xF000)
    b.upload(CLOCK_BLOCK, bytes(16), by_dma=True)
    addrs = {}
    at = SAMPLES

    def place(name, data, by_dma):
        nonlocal at
        addrs[name] = at
        b.upload(at, data, by_dma)
        at += len(data)

    # A whole loop (loop start on the first block, end with repeat on the last).
    place("loop", sample(rng, 8, lambda k: (4 if k == 0 else 0) | (3 if k == 7 else 0)), by_dma=True)
    # A loop from its third block.
    place("loop3", sample(rng, 6, lambda k: (4 if k == 2 else 0) | (3 if k == 5 else 0)), by_dma=False)
    # An end without repeat.
    place("oneshot", sample(rng, 4, lambda k: 1 if k == 3 else 0), by_dma=True)
    # An end with repeat and no loop start: the repeat register at key-on says where.
    place("repeat", sample(rng, 3, lambda k: 3 if k == 2 else 0), by_dma=False)
    # Quiet filters and shifts: every header value from 0x00 to 0x5F once.
    place("headers", sample(rng, 96, lambda k: 3 if k == 95 else (4 if k == 0 else 0), headers=list(range(0x60))),
          by_dma=True)
    # A click: one loud block, then silence that loops.
    click = bytes([0x00, 0x04, 0x77, 0x77] + [0] * 12) + bytes([0x00, 0x03] + [0] * 14)
    place("click", click, by_dma=False)
    # The last block of SPU RAM, continuing at address 0.
    addrs["last"] = 0x7FFF0
    b.upload(0x7FFF0, sample(rng, 1, lambda k: 0), by_dma=True)
    # The clock voice: silent, pitch 0, attack rate 47 linear (4 a frame), held after.
    b.voice(CLOCK_VOICE, CLOCK_BLOCK, 0, 47 << 8 | 0x000F, 0x1FC0, vol=(0, 0))
    b.key_on(1 << CLOCK_VOICE)
    b.write(CTRL, CTRL_ENABLE | NOISE_FAST)
    return addrs


FAST = (0x000F, 0x0000)
NOISE_FAST = 0x3F00  # noise shift 15, step 3: its timer stays small until the noise case  # attack rate 0, decay 0, sustain level max; sustain rate 0 up, release 0


def main_schedule():
    rng = random.Random(0x5B0)
    b = Builder()
    a = setup(b, rng)
    b.at(4)

    def noise(b, f):
        b.write(NON0, 1 << 10)
        b.voice(10, a["loop"], 0x1000, *FAST)
        b.key_on(1 << 10)
        b.at(f + 300)
        b.write(CTRL, CTRL_ENABLE | 0x2A00)  # shift 10, step 2
        b.at(f + 600)
        b.write(CTRL, CTRL_ENABLE | 0x1200)  # shift 4, step 2
        b.at(f)
    b.case("noise", 900, noise)
    b.at(b.frame)
    b.write(NON0, 0)

    for pitch in (0x1000, 0x0800, 0x3FFF, 0x4000):
        b.case("pitch %04x" % pitch, 400,
               lambda b, f, p=pitch: (b.voice(0, a["loop"], p, *FAST), b.key_on(1)))
    b.case("loop start mid-sample", 600, lambda b, f: (b.voice(2, a["loop3"], 0x1800, *FAST), b.key_on(4)))
    b.case("end without repeat", 300, lambda b, f: (b.voice(5, a["oneshot"], 0x1000, *FAST), b.key_on(1 << 5)))
    b.case("end with repeat from the repeat register", 500,
           lambda b, f: (b.voice(6, a["repeat"], 0x0C00, *FAST, repeat=a["repeat"] + 16), b.key_on(1 << 6)))
    b.case("every header byte", 3000, lambda b, f: (b.voice(7, a["headers"], 0x1000, *FAST), b.key_on(1 << 7)))
    b.case("last block of SPU RAM", 300, lambda b, f: (b.voice(8, a["last"], 0x2000, *FAST), b.key_on(1 << 8)))

    def adsr(b, f, a1, a2, off_after):
        b.voice(9, a["loop"], 0x1000, a1, a2)
        b.key_on(1 << 9)
        b.at(f + off_after)
        b.key_off(1 << 9)
        b.at(f)

    # ADSR: exponential attack, decay to a sustain level, sustain up and down (linear and
    # exponential), exponential and linear release; attack 127 never rises.
    for name, a1, a2 in (("adsr exp attack, sustain down exp", 0x8A3B, 0xC6C5),
                         ("adsr linear attack, sustain up", 0x2A74, 0x0F4B),
                         ("adsr sustain up exp, linear release", 0x1F8F, 0x8F8A),
                         ("adsr slow decay, sustain down linear", 0x00F7, 0x4DDF),
                         ("adsr attack rate 127", 0x7F00 | 0x8000, 0x0000)):
        b.case(name, 1400, lambda b, f, a1=a1, a2=a2: adsr(b, f, a1, a2, 900))


    def sweeps(b, f):
        # Linear increase, exponential decrease, and the negative phase (bit 12) on the
        # right, which grows towards -0x7FFF; then the main volume sweeps too.
        b.voice(11, a["loop"], 0x1000, *FAST, vol=(0x8000 | 0x0014, 0x9000 | 0x0010))
        b.key_on(1 << 11)
        b.at(f + 500)
        b.write(vreg(11, 0), 0xE000 | 0x0035)
        b.write(vreg(11, 1), 0xB000 | 0x0022)
        b.write(MAIN_L, 0xC000 | 0x0030)
        b.write(MAIN_R, 0x9000 | 0x0028)
        b.at(f + 1100)
        b.write(MAIN_L, 0x3FFF)
        b.write(MAIN_R, 0x3FFF)
        b.at(f)
    b.case("volume sweeps", 1200, sweeps)

    def pmon(b, f):
        b.write(PMON0, 0xFFFE)
        b.write(PMON1, 0x00FF)
        b.voice(12, a["loop"], 0x1000, *FAST)
        b.voice(13, a["loop3"], 0x0A00, *FAST)
        b.key_on(3 << 12)
    b.case("pitch modulation bits have no effect", 500, pmon)
    b.at(b.frame)
    b.write(PMON0, 0)
    b.write(PMON1, 0)

    def reverb(b, f, ctrl, base):
        b.write(REV_BASE, base)
        for k, w in enumerate(ROOM):
            b.write(REVERB_REGS + 2 * k, w)
        b.write(REV_L, 0x3000)
        b.write(REV_R, 0x3000)
        b.write(EON0, 1 << 14)
        b.write(CTRL, ctrl)
        b.voice(14, a["click"], 0x1000, *FAST)
        b.key_on(1 << 14)

    for name, ctrl, base in (("reverb on a click", CTRL_ENABLE | CTRL_REVERB, 0xF000),
                             ("reverb master enable off", CTRL_ENABLE, 0xF000),
                             ("reverb base 0xffff", CTRL_ENABLE | CTRL_REVERB, 0xFFFF)):
        b.case(name, 2500, lambda b, f, c=ctrl, base=base: reverb(b, f, c, base))
    b.at(b.frame)
    b.write(CTRL, CTRL_ENABLE)
    b.write(EON0, 0)
    b.write(REV_L, 0)
    b.write(REV_R, 0)
    return b, b.finish()


def cd_schedule():
    rng = random.Random(0xCDA)
    b = Builder()
    setup(b, rng)
    b.at(4)

    def tone(n, k):
        return [(3000 * ((i // 50) % 2 * 2 - 1) + k, -2000 * ((i // 30) % 2 * 2 - 1)) for i in range(n)]

    def cd(b, f, ctrl):
        b.write(CD_VOL_L, 0x6000)
        b.write(CD_VOL_R, 0xA000)
        for k, w in enumerate(ROOM):
            b.write(REVERB_REGS + 2 * k, w)
        b.write(REV_L, 0x3000)
        b.write(REV_R, 0x3000)
        b.write(CTRL, ctrl)
        b.steps.append(("cd", f, tone(700, 0)))
        b.at(f + 300)
        b.steps.append(("cd", f + 300, tone(400, 7)))
        b.at(f)
    b.case("cd audio", 1400, lambda b, f: cd(b, f, CTRL_ENABLE | CTRL_CD))
    b.case("cd audio with reverb", 2000, lambda b, f: cd(b, f, CTRL_ENABLE | CTRL_CD | CTRL_CD_REVERB | CTRL_REVERB))
    b.case("cd audio disabled, still consumed", 1400, lambda b, f: cd(b, f, CTRL_ENABLE))
    b.at(b.frame)
    b.write(CTRL, CTRL_ENABLE)
    return b, b.finish()


OPS = {"write": 2, "dma": 3, "port": 4, "clock": 5, "cd": 6}


def serialise(builder, frames):
    """The schedule as u32 words, four a step (op, frame, a, b), ending with (0, frames, 0,
    0), and the blob it refers to (CD audio appended as s16 pairs: a = offset, b = count)."""
    words = []
    blob = bytearray(builder.blob)
    for s in builder.steps:
        op = OPS[s[0]]
        if s[0] == "write":
            words += [op, s[1], s[2] - BASE, s[3]]
        elif s[0] in ("dma", "port"):
            words += [op, s[1], s[2], s[3]]
        elif s[0] == "clock":
            words += [op, s[1], 0, 0]
        else:
            off = len(blob)
            for l, r in s[2]:
                blob += (l & 0xFFFF).to_bytes(2, "little") + (r & 0xFFFF).to_bytes(2, "little")
            words += [op, s[1], off, len(s[2])]
    return words + [0, frames, 0, 0], bytes(blob)


def run_model(builder, frames):
    """The model's frames for a schedule: [(l, r)] * frames."""
    from spu_model import Model
    m = Model()
    steps = builder.steps
    blob = builder.blob
    out = []
    k = 0
    for f in range(frames):
        while k < len(steps) and steps[k][1] == f:
            s = steps[k]
            if s[0] == "write":
                m.write(s[2], s[3])
            elif s[0] == "dma":
                for w in range(s[3]):
                    m.dma_write(int.from_bytes(blob[s[2] + 4 * w:s[2] + 4 * w + 4], "little"))
            elif s[0] == "port":
                for h in range(s[3]):
                    m.write(XFER_DATA, blob[s[2] + 2 * h] | blob[s[2] + 2 * h + 1] << 8)
            elif s[0] == "cd":
                m.cd_push(s[2])
            elif s[0] == "clock":
                m.write(KON1, 1 << (CLOCK_VOICE - 16))
            k += 1
        out.append(m.frame())
    return out
