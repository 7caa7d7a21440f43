"""Finds the patches of one colour in a picture, the way a person spots a button or a handle.

Usage: blobs.py RRGGBB TOLERANCE [X0 Y0 X1 Y1] < picture.ppm
Reads a binary PPM (P6) on standard input. Prints one line per patch of touching pixels whose channels are
each within TOLERANCE of the colour, inside the region (right and bottom exclusive; default: everything):
    LEFT TOP RIGHT BOTTOM PIXELS      (RIGHT and BOTTOM exclusive), largest patch first.
"""
import sys


def read_ppm(stream):
    data = stream.read()
    fields = []
    pos = 0
    while len(fields) < 4:
        while data[pos:pos + 1].isspace():
            pos += 1
        if data[pos:pos + 1] == b"#":
            pos = data.index(b"\n", pos) + 1
            continue
        end = pos
        while not data[end:end + 1].isspace():
            end += 1
        fields.append(data[pos:end])
        pos = end
    if fields[0] != b"P6" or int(fields[3]) != 255:
        sys.exit("not an 8-bit binary PPM")
    return int(fields[1]), int(fields[2]), data[pos + 1:]


def main():
    colour = int(sys.argv[1], 16)
    want = ((colour >> 16) & 255, (colour >> 8) & 255, colour & 255)
    tolerance = int(sys.argv[2])
    width, height, pixels = read_ppm(sys.stdin.buffer)
    x0, y0, x1, y1 = (int(v) for v in sys.argv[3:7]) if len(sys.argv) >= 7 else (0, 0, width, height)
    x0, y0, x1, y1 = max(x0, 0), max(y0, 0), min(x1, width), min(y1, height)

    parent = []

    def find(i):
        while parent[i] != i:
            parent[i] = parent[parent[i]]
            i = parent[i]
        return i

    runs = []  # (row, start, end) per run; its index is its union-find id
    previous = []  # runs of the row above: (start, end, id)
    for y in range(y0, y1):
        row = pixels[(y * width) * 3:(y * width + width) * 3]
        current = []
        x = x0
        while x < x1:
            r, g, b = row[3 * x], row[3 * x + 1], row[3 * x + 2]
            if abs(r - want[0]) <= tolerance and abs(g - want[1]) <= tolerance and abs(b - want[2]) <= tolerance:
                start = x
                while x < x1:
                    r, g, b = row[3 * x], row[3 * x + 1], row[3 * x + 2]
                    if not (abs(r - want[0]) <= tolerance and abs(g - want[1]) <= tolerance
                            and abs(b - want[2]) <= tolerance):
                        break
                    x += 1
                index = len(runs)
                runs.append((y, start, x))
                parent.append(index)
                for above_start, above_end, above in previous:
                    if above_start < x and start < above_end:
                        parent[find(above)] = find(index)
                current.append((start, x, index))
            else:
                x += 1
        previous = current

    patches = {}
    for index, (y, start, end) in enumerate(runs):
        root = find(index)
        left, top, right, bottom, count = patches.get(root, (start, y, end, y + 1, 0))
        patches[root] = (min(left, start), min(top, y), max(right, end), max(bottom, y + 1), count + end - start)
    try:
        for patch in sorted(patches.values(), key=lambda p: -p[4]):
            print(*patch)
        sys.stdout.flush()
    except BrokenPipeError:  # a reader that wanted only the first lines
        sys.stdout = None


main()
