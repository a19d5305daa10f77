"""Independent reader of a writer test's inputs.csv: the header lines given, then N rows whose
17 values and FNV-1a digest follow from the row number i the test used (values[k] = i * 1000 + k - 500,
sample byte j = (i * 7 + j) & 0xFF over 327 bytes for even i, 555 for odd i).
Usage: writer_rows.py FILE HEADER_LINES ROWS; prints "ok" or the first mismatch."""
import csv
import sys


def fnv1a(data):
    h = 0x811C9DC5
    for b in data:
        h = ((h ^ b) * 0x01000193) & 0xFFFFFFFF
    return h


def main():
    path, header_lines, rows = sys.argv[1], int(sys.argv[2]), int(sys.argv[3])
    with open(path, newline="", encoding="utf-8") as f:
        lines = f.read().split("\n")
    if lines[-1] != "":
        print("no final line feed")
        return
    lines = lines[:-1]
    if len(lines) != header_lines + rows:
        print("lines %d, expected %d" % (len(lines), header_lines + rows))
        return
    for i, row in enumerate(csv.reader(lines[header_lines:])):
        if not row[0].startswith("N "):
            print("row %d: %r" % (i, row))
            return
        values = [int(row[0][2:])] + [int(x) for x in row[1:]]
        want = [i * 1000 + k - 500 for k in range(17)]
        length = 327 if i % 2 == 0 else 555
        want.append(fnv1a(bytes((i * 7 + j) & 0xFF for j in range(length))))
        if values != want:
            print("row %d: %r, expected %r" % (i, values, want))
            return
    print("ok")


main()
