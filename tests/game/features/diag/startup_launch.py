"""Starts a program with its standard error closed ("closed"), on /dev/null ("null"), or on a
pipe read only once the program has ended ("stalled": a console that stops taking output; its
exit status is printed as "status=N"), its standard output passed through.
Usage: startup_launch.py MODE PROGRAM ARGS..."""
import os
import subprocess
import sys

mode, argv = sys.argv[1], sys.argv[2:]
sys.stdout.flush()
if mode == "stalled":
    child = subprocess.Popen(argv, stderr=subprocess.PIPE)
    status = child.wait()
    sys.stderr.buffer.write(child.stderr.read())
    print(f"status={status}", flush=True)
    sys.exit(0)
if mode == "closed":
    os.close(2)
else:
    fd = os.open("/dev/null", os.O_WRONLY)
    os.dup2(fd, 2)
    os.close(fd)
os.execv(argv[0], argv)
