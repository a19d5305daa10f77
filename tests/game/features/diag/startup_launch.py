"""Starts a program with its standard error closed ("closed") or on /dev/null ("null"), its
standard output passed through. Usage: startup_launch.py MODE PROGRAM ARGS..."""
import os
import sys

mode, argv = sys.argv[1], sys.argv[2:]
sys.stdout.flush()
if mode == "closed":
    os.close(2)
else:
    fd = os.open("/dev/null", os.O_WRONLY)
    os.dup2(fd, 2)
    os.close(fd)
os.execv(argv[0], argv)
