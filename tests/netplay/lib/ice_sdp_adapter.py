"""Our agent's session description both ways for another ICE implementation: the ufrag, the
password and the candidate lines it carries ("a=ice-ufrag:", "a=ice-pwd:", "a=candidate:"
lines, each candidate "foundation component transport priority address port typ TYPE ..."),
and a description in our form built from them."""


def parse_description(text):
    ufrag = pwd = None
    candidates = []
    for line in text.replace("\r\n", "\n").replace("\r", "\n").split("\n"):
        line = line.strip()
        if line.startswith("a=ice-ufrag:"):
            ufrag = line[len("a=ice-ufrag:"):]
        elif line.startswith("a=ice-pwd:"):
            pwd = line[len("a=ice-pwd:"):]
        elif line.startswith(("a=candidate:", "candidate:")):
            candidates.append(candidate_body(line))
    if not ufrag or not pwd:
        raise ValueError("description without credentials: %r" % text)
    return ufrag, pwd, candidates


def candidate_body(line):
    """'a=candidate:1 1 UDP ...' or 'candidate:1 1 UDP ...' as '1 1 UDP ...'."""
    line = line.strip()
    for prefix in ("a=candidate:", "candidate:"):
        if line.startswith(prefix):
            return line[len(prefix):]
    return line


def make_description(ufrag, pwd, candidate_bodies, address="0.0.0.0", port=9):
    lines = ["m=application %d ICE/SDP" % port, "c=IN IP4 %s" % address,
             "a=ice-ufrag:" + ufrag, "a=ice-pwd:" + pwd]
    lines += ["a=candidate:" + c for c in candidate_bodies]
    return "\n".join(lines) + "\n"
