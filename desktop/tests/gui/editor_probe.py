"""Looks at a screenshot of the editor the way a person does, with nothing beyond Python and libX11/libXfixes.
Screenshots are binary 8-bit PPM files of the window (ImageMagick: convert shot.png shot.ppm); a region is
X0 Y0 X1 Y1 in window pixels, the far edges excluded.
   editor_probe.py frame SHOT REGION       the photo's magenta frame: "X0 Y0 X1 Y1" (the photo area)
   editor_probe.py corners SHOT REGION     the box around every magenta pixel, for a photo marked only at its
                                           corners: "X0 Y0 X1 Y1"
   editor_probe.py dots SHOT REGION        centres of the blue and the green handle dot: "top X Y", "chin X Y"
   editor_probe.py icons SHOT REGION LOOK  the check card's icons from top to bottom, a line each: "KIND Y" with
                                           KIND good, warning or problem; LOOK light or dark
   editor_probe.py tick SHOT REGION        centre of the checkbox's tick mark, or "none"
   editor_probe.py buttons SHOT REGION     centres of the two buttons above the photo, left one first
   editor_probe.py diff SHOT SHOT REGION   how many pixels differ
   editor_probe.py pixel SHOT X Y          RRGGBB
   editor_probe.py link SHOT REGION        centre of the lowest line of link-blue text
   editor_probe.py cursor                  the pointer's picture: "WIDTH HEIGHT HOTX HOTY ALPHA_AT_HOTSPOT RGB_AT_HOTSPOT"
"""
import ctypes
import sys

BLUE = (47, 111, 214)
GREEN = (31, 157, 107)
SEVERITY = {  # the icon fills of both looks
    "light": {"good": (31, 138, 76), "warning": (180, 83, 9), "problem": (192, 38, 58)},
    "dark": {"good": (92, 208, 143), "warning": (245, 166, 91), "problem": (255, 122, 138)},
}
# A handle's dot holds 7 x 7 pixels of its exact colour, a check icon between the strokes of its glyph 5 x 5;
# text and lines hold none.
DOT_BLOCK = 7
ICON_BLOCK = 5


class Shot:
    def __init__(self, path):
        with open(path, "rb") as f:
            data = f.read()
        fields = []
        pos = 0
        while len(fields) < 4:
            while data[pos:pos + 1].isspace():
                pos += 1
            if data[pos:pos + 1] == b"#":
                while data[pos:pos + 1] not in (b"\n", b""):
                    pos += 1
                continue
            start = pos
            while not data[pos:pos + 1].isspace():
                pos += 1
            fields.append(data[start:pos])
        if fields[0] != b"P6" or fields[3] != b"255":
            sys.exit("not an 8-bit binary PPM")
        self.width, self.height = int(fields[1]), int(fields[2])
        self.data = data[pos + 1:pos + 1 + self.width * self.height * 3]

    def pixel(self, x, y):
        i = (y * self.width + x) * 3
        return tuple(self.data[i:i + 3])

    def clip(self, region):
        x0, y0, x1, y1 = region
        return max(0, x0), max(0, y0), min(self.width, x1), min(self.height, y1)

    def discs(self, colour, region, block):
        """Centres of the filled discs in exactly this colour, top to bottom: where block x block squares
        of it are."""
        x0, y0, x1, y1 = self.clip(region)
        key = bytes(colour)
        # Per row, the x of every pixel that ends a run of `block` exact pixels.
        ends = []
        for y in range(y0, y1):
            row = self.data[(y * self.width + x0) * 3:(y * self.width + x1) * 3]
            found = set()
            run = 0
            at = row.find(key)
            previous = -2
            while at != -1:
                if at % 3 == 0:
                    run = run + 1 if at == previous + 3 else 1
                    previous = at
                    if run >= block:
                        found.add(x0 + at // 3)
                at = row.find(key, at + 1)
            ends.append(found)
        # Columns where `block` such rows follow one another: the middles of the squares.
        centres = []
        for i in range(block - 1, len(ends)):
            for x in ends[i]:
                if all(x in ends[i - k] for k in range(1, block)):
                    centres.append((x - block // 2, y0 + i - block // 2))
        clusters = []
        for x, y in centres:
            for c in clusters:
                if abs(c[0] / c[2] - x) < 12 and abs(c[1] / c[2] - y) < 12:
                    c[0] += x
                    c[1] += y
                    c[2] += 1
                    break
            else:
                clusters.append([x, y, 1])
        result = [(c[0] / c[2] + 0.5, c[1] / c[2] + 0.5) for c in clusters]
        return sorted(result, key=lambda p: p[1])


def region(args):
    return tuple(int(v) for v in args[:4])


def is_magenta(p):
    return p[0] > 190 and p[1] < 90 and p[2] > 190


def frame(shot, area):
    x0, y0, x1, y1 = shot.clip(area)
    rows = [y for y in range(y0, y1, 2) if any(is_magenta(shot.pixel(x, y)) for x in range(x0, x1, 2))]
    if not rows:
        sys.exit("no magenta frame")
    # Refine around the coarse bounds.
    y_top = min(rows)
    while y_top > y0 and any(is_magenta(shot.pixel(x, y_top - 1)) for x in range(x0, x1)):
        y_top -= 1
    y_bottom = max(rows)
    while y_bottom + 1 < y1 and any(is_magenta(shot.pixel(x, y_bottom + 1)) for x in range(x0, x1)):
        y_bottom += 1
    middle = (y_top + y_bottom) // 2
    xs = [x for x in range(x0, x1) if is_magenta(shot.pixel(x, middle))]
    return min(xs), y_top, max(xs) + 1, y_bottom + 1


def corners(shot, area):
    x0, y0, x1, y1 = shot.clip(area)
    found = [(x, y) for y in range(y0, y1) for x in range(x0, x1) if is_magenta(shot.pixel(x, y))]
    if not found:
        sys.exit("no magenta corners")
    xs = [x for x, _ in found]
    ys = [y for _, y in found]
    return min(xs), min(ys), max(xs) + 1, max(ys) + 1


def tick(shot, area):
    """The tick mark of a checkbox: the toolkit's check-mark blue, in both looks."""
    x0, y0, x1, y1 = shot.clip(area)
    points = [(x, y) for y in range(y0, y1) for x in range(x0, x1)
              if (lambda p: abs(p[0] - 66) < 30 and abs(p[1] - 150) < 30 and p[2] > 225)(shot.pixel(x, y))]
    if len(points) < 15:
        return None
    xs = [p[0] for p in points]
    ys = [p[1] for p in points]
    return (min(xs) + max(xs)) // 2, (min(ys) + max(ys)) // 2


def buttons(shot, area):
    """Two evenly filled blue boxes on one row: the rows with exactly two long runs of one bluish colour;
    the centres of the runs, at the middle of the band of such rows."""
    x0, y0, x1, y1 = shot.clip(area)
    found = {}
    for y in range(y0, y1):
        runs = []
        x = x0
        while x < x1:
            p = shot.pixel(x, y)
            start = x
            while x < x1 and shot.pixel(x, y) == p:
                x += 1
            if x - start >= 40 and p[2] - p[0] > 50:
                runs.append((start, x, p))
        if len(runs) == 2 and runs[0][2] == runs[1][2]:
            found[y] = runs
    if not found:
        return None
    ys = sorted(found)
    y = ys[len(ys) // 2]
    middle = (ys[0] + ys[-1]) // 2
    runs = found[y]
    return [((a + b) // 2, middle) for a, b, _ in runs]


def is_link_blue(p):
    r, g, b = p
    return b > 150 and b - r > 90 and b - g > 50


def main():
    command, args = sys.argv[1], sys.argv[2:]
    if command == "cursor":
        print(cursor_picture())
        return
    shot = Shot(args[0])
    if command == "frame":
        print("%d %d %d %d" % frame(shot, region(args[1:])))
    elif command == "corners":
        print("%d %d %d %d" % corners(shot, region(args[1:])))
    elif command == "dots":
        for name, colour in (("top", BLUE), ("chin", GREEN)):
            found = shot.discs(colour, region(args[1:]), DOT_BLOCK)
            if len(found) != 1:
                sys.exit("%d %s dots" % (len(found), name))
            print("%s %.1f %.1f" % (name, found[0][0], found[0][1]))
    elif command == "icons":
        colours = SEVERITY[args[5]]
        icons = [(y, name) for name, colour in colours.items() for _, y in shot.discs(colour, region(args[1:]), ICON_BLOCK)]
        for y, name in sorted(icons):
            print("%s %d" % (name, y))
    elif command == "tick":
        found = tick(shot, region(args[1:]))
        print("none" if found is None else "%d %d" % found)
    elif command == "buttons":
        found = buttons(shot, region(args[1:]))
        if found is None:
            sys.exit("no two buttons")
        print(" ".join("%d %d" % p for p in found))
    elif command == "diff":
        other = Shot(args[1])
        x0, y0, x1, y1 = shot.clip(region(args[2:]))
        print(sum(1 for y in range(y0, y1) for x in range(x0, x1) if shot.pixel(x, y) != other.pixel(x, y)))
    elif command == "pixel":
        print("%02X%02X%02X" % shot.pixel(int(args[1]), int(args[2])))
    elif command == "link":
        x0, y0, x1, y1 = shot.clip(region(args[1:]))
        for y in range(y1 - 1, y0 - 1, -1):
            blue = [x for x in range(x0, x1) if is_link_blue(shot.pixel(x, y))]
            if len(blue) >= 3:
                top = y
                while top > y0 and any(is_link_blue(shot.pixel(x, top - 1)) for x in range(x0, x1)):
                    top -= 1
                print("%d %d" % ((min(blue) + max(blue)) // 2, (top + y) // 2))
                return
        sys.exit("no link-blue text")
    else:
        sys.exit("unknown command " + command)


class XFixesCursorImage(ctypes.Structure):
    _fields_ = [("x", ctypes.c_short), ("y", ctypes.c_short), ("width", ctypes.c_ushort),
                ("height", ctypes.c_ushort), ("xhot", ctypes.c_ushort), ("yhot", ctypes.c_ushort),
                ("cursor_serial", ctypes.c_ulong), ("pixels", ctypes.POINTER(ctypes.c_ulong)),
                ("atom", ctypes.c_ulong), ("name", ctypes.c_char_p)]


def cursor_picture():
    x11 = ctypes.CDLL("libX11.so.6")
    xfixes = ctypes.CDLL("libXfixes.so.3")
    x11.XOpenDisplay.restype = ctypes.c_void_p
    x11.XOpenDisplay.argtypes = [ctypes.c_char_p]
    xfixes.XFixesGetCursorImage.restype = ctypes.POINTER(XFixesCursorImage)
    xfixes.XFixesGetCursorImage.argtypes = [ctypes.c_void_p]
    display = x11.XOpenDisplay(None)
    if not display:
        sys.exit("cannot open the display")
    image = xfixes.XFixesGetCursorImage(display)
    if not image:
        sys.exit("no cursor image")
    c = image.contents
    argb = c.pixels[c.yhot * c.width + c.xhot] & 0xFFFFFFFF
    return "%d %d %d %d %d %06X" % (c.width, c.height, c.xhot, c.yhot, argb >> 24, argb & 0xFFFFFF)


if __name__ == "__main__":
    main()
