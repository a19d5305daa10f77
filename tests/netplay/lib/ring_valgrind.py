#!/usr/bin/env python3
"""The snapshot ring's random streams under valgrind: at depths 1, 40 and 512, from tick 0 and
from near the 32-bit wrap, the driver's run must show no leak and no invalid read, write or
free, and its transcript must agree with rb_prims_model.py.

    ring_valgrind.py RB_PRIMS_DRIVER"""
import os
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
VALGRIND_ERROR = 99


def main():
    driver = sys.argv[1]
    failed = 0
    with tempfile.TemporaryDirectory() as tmp:
        for depth in (1, 40, 512):
            for base in (0, 0xFFFFFFFF - 2000):
                path = os.path.join(tmp, 'ring_%d_%d.txt' % (depth, base))
                with open(path, 'w') as out:
                    run = subprocess.run(
                        ['valgrind', '--quiet', '--leak-check=full', '--show-leak-kinds=all',
                         '--errors-for-leak-kinds=all', '--error-exitcode=%d' % VALGRIND_ERROR,
                         driver, 'ring', str(depth * 13 + base), str(base), '20000', str(depth)],
                        stdout=out, stderr=subprocess.PIPE, text=True, timeout=240)
                if run.returncode != 0:
                    print('depth %d base %d: driver exit %d\n%s' % (depth, base, run.returncode, run.stderr))
                    failed += 1
                    continue
                model = subprocess.run([sys.executable, os.path.join(HERE, 'rb_prims_model.py'), path],
                                       stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True)
                if model.returncode != 0:
                    print('depth %d base %d: %s' % (depth, base, model.stdout))
                    failed += 1
    return 1 if failed else 0


if __name__ == '__main__':
    sys.exit(main())
