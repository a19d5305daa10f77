"""Background layers in guest RAM, from the layout the widescreen engine reads: the blocks-per-row
byte, the halfword distance between layers' block maps, the block map and tile base words in the
scratchpad, 16x16 tiles of signed halfwords per 256-pixel block, and the layer records (x scroll
+10, y scroll +14, first block +77, last block +78, parent or independent flag +82).

Prints "W address hex-bytes" for each write, then "T layer column row value" for the tile the
map shows at every world tile column and row of every layer."""
import struct
import sys

layer_base, size_addr, stride_addr, block_map, tiles = (int(a, 0) for a in sys.argv[1:6])
PER_ROW, BLOCK_ROWS, MAP_STRIDE, BLOCKS = 4, 2, 16, 6
# x scroll, y scroll, first block, last block, byte 82 (0x80 independent, else the parent)
LAYERS = [(300, 40, 0, 3, 0x80), (-280, 8, 0, 3, 0)]

writes = []
writes.append((size_addr, bytes([PER_ROW])))
writes.append((stride_addr, struct.pack("<H", MAP_STRIDE)))
writes.append((0x1F800004, struct.pack("<I", block_map)))
writes.append((0x1F800008, struct.pack("<I", tiles)))


def block_at(layer, block_row, block_col):
    return (block_row * PER_ROW + block_col + 2 * layer) % BLOCKS


def tile_value(block, row, col):
    return block * 1000 + row * 16 + col - 3000  # some negative entries too


for layer in range(len(LAYERS)):
    for r in range(BLOCK_ROWS):
        for c in range(PER_ROW):
            writes.append((block_map + layer * MAP_STRIDE + r * PER_ROW + c, bytes([block_at(layer, r, c)])))
for b in range(BLOCKS):
    values = [tile_value(b, r, c) for r in range(16) for c in range(16)]
    writes.append((tiles + b * 512, struct.pack("<256h", *values)))
for layer, (x, y, first, last, flag) in enumerate(LAYERS):
    rec = layer_base + layer * 84
    writes.append((rec + 10, struct.pack("<h", x)))
    writes.append((rec + 14, struct.pack("<h", y)))
    writes.append((rec + 77, bytes([first, last])))
    writes.append((rec + 82, bytes([flag])))

for addr, data in writes:
    print("W", hex(addr), data.hex())
for layer in range(len(LAYERS)):
    for col in range(PER_ROW * 16):
        for row in range(BLOCK_ROWS * 16):
            block = block_at(layer, row // 16, col // 16)
            print("T", layer, col, row, tile_value(block, row % 16, col % 16))
