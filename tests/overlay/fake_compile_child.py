# A stand-in for the overlay compile child: prints what the mode says, the way a compiler
# script would, and exits with its status.
import os, sys, time

mode = sys.argv[1]
w = sys.stdout.write
if mode == "ok":
    w("compiling\r\nPSX_SHARD_RESULT ok=2 failed=0 skipped=1 elapsed_ms=5\n")
elif mode == "bare":
    w("PSX_SHARD_RESULT ok=2 failed=0 skipped=1 done\n")
elif mode == "nolf":
    w("PSX_SHARD_RESULT ok=2 failed=0 skipped=1")
elif mode == "long":
    w("PSX_SHARD_PUBLISHED /" + "a" * 767 + "\nPSX_SHARD_RESULT ok=1 failed=0 skipped=0\n")
elif mode == "outside":
    w("PSX_SHARD_PUBLISHED /etc/passwd\nPSX_SHARD_RESULT ok=1 failed=0 skipped=0\n")
elif mode == "exit1":
    w("PSX_SHARD_RESULT ok=0 failed=0 skipped=0\n")
    sys.stdout.flush()
    sys.exit(1)
elif mode == "tail":
    w("note: PSX_SHARD_RESULT ok=3 failed=1 skipped=0\n")
elif mode == "env":
    for k in ("PSX_OVERLAY_CACHE_DIR", "PSX_OVERLAY_CAPTURES", "PSX_OVERLAY_LIVE_AUTOCOMPILE", "PSX_OVERLAY_FLAVOR",
              "PSX_OVERLAY_ARCH_ABI"):
        w("%s=%s\n" % (k, os.environ.get(k)))
    w("cwd=%s\nargs=%s\n" % (os.getcwd(), "|".join(sys.argv[2:])))
    w("PSX_SHARD_RESULT ok=0 failed=0 skipped=0\n")
elif mode == "hang":
    os.spawnlp(os.P_NOWAIT, "sleep", "sleep", "120")
    w("pgid=%d\n" % os.getpgrp())
    sys.stdout.flush()
    time.sleep(120)
sys.stdout.flush()
