#!/usr/bin/python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""Pictures and pixel probes for the desktop tests (desktoptests.py).

Expectations are one of
  uniform:#rrggbb          the picture is one colour, stretched
  pattern:MODE             the test picture in MODE (stretch, center, tile,
                           fill, fit; tile@center: tiles around a centred one;
                           tile@monitor: from each monitor's own corner)
  absent:#rrggbb,...       none of these colours anywhere
Monitors are WxH+X+Y in root coordinates.
"""

import os
import re
import subprocess

# ---- the test picture ---------------------------------------------------------
# 2:1, so that on a 4:3 monitor every display mode leaves a different trace:
# the side stripes show at the edges only when stretched, fill cuts them,
# fit leaves bands above and below, centre leaves the corners bare, and the
# top band repeats lower down only when tiled.
PW, PH = 800, 400
STRIPE = 80          # left and right tenth
BAND = 40            # top tenth, over the stripes
BODY = (0xF0, 0x78, 0x20)
SIDE = (0xD0, 0x30, 0xD0)
TOP = (0xE0, 0xD0, 0x20)
PATTERN = (BODY, SIDE, TOP)

TOLERANCE = 48       # per channel: JPEG and scaling shift colours
MARGIN = 8           # screen pixels kept away from any edge in the picture
ALLOWED = 0.01       # share of probes that may differ (a cursor, a seam)
STEP = 16            # probe grid spacing


def hexcolour(c):
    return '#%02x%02x%02x' % c


def parse_colour(s):
    s = s.strip().lstrip('#')
    return (int(s[0:2], 16), int(s[2:4], 16), int(s[4:6], 16))


def close(a, b):
    return max(abs(a[i] - b[i]) for i in range(3)) <= TOLERANCE


def pattern_colour(px, py):
    """The test picture's colour at (px, py) and the distance to its
    nearest edge between colours, in picture pixels."""
    edges_x = (0, STRIPE, PW - STRIPE, PW)
    edges_y = (0, BAND, PH)
    dx = min(abs(px - e) for e in edges_x)
    dy = min(abs(py - e) for e in edges_y)
    if py < BAND:
        # Only the band's lower edge and the picture's sides matter here.
        return TOP, min(abs(py - BAND), py, px, PW - px)
    colour = SIDE if px < STRIPE or px >= PW - STRIPE else BODY
    return colour, min(dx, dy)


def make_pattern(out):
    body, side, top = (hexcolour(c) for c in PATTERN)
    args = ['convert', '-size', '%dx%d' % (PW, PH), 'xc:' + body,
            '-fill', side, '-draw', 'rectangle 0,0 %d,%d' % (STRIPE - 1, PH - 1),
            '-draw', 'rectangle %d,0 %d,%d' % (PW - STRIPE, PW - 1, PH - 1),
            '-fill', top, '-draw', 'rectangle 0,0 %d,%d' % (PW - 1, BAND - 1)]
    if out.lower().endswith('.bmp'):
        args += ['-type', 'TrueColor', 'BMP3:' + out]
    else:
        args += ['-quality', '92', out]
    subprocess.run(args, check=True)


# ---- expectations -------------------------------------------------------------
class Expect:
    """What one probe at root (x, y) on monitor m should show: a colour,
    'bare' (none of the picture's colours) or None (too close to an edge)."""

    def __init__(self, text):
        kind, _, arg = text.partition(':')
        self.kind = kind
        if kind == 'uniform':
            self.colour = parse_colour(arg)
            self.palette = [self.colour]
        elif kind == 'pattern':
            mode, _, anchor = arg.partition('@')
            if mode not in ('stretch', 'center', 'tile', 'fill', 'fit') or anchor not in ('', 'center', 'monitor'):
                raise ValueError('unknown mode ' + arg)
            self.mode, self.anchor = mode, anchor
            self.palette = list(PATTERN)
        elif kind == 'absent':
            self.palette = [parse_colour(c) for c in arg.split(',') if c]
        else:
            raise ValueError('unknown expectation ' + text)

    def at(self, x, y, mon):
        mw, mh, mx, my = mon
        rx, ry = x - mx, y - my
        if self.kind == 'absent':
            return 'bare'
        if self.kind == 'uniform':
            return self.colour
        mode = self.mode
        if mode == 'tile':
            # Tiles start at the top-left corner of the whole screen, or
            # (tile@center) one tile sits in the middle of the monitor, or
            # (tile@monitor) they start at each monitor's own corner.
            if self.anchor == 'center':
                ox, oy = mx + (mw - PW) / 2, my + (mh - PH) / 2
            elif self.anchor == 'monitor':
                ox, oy = mx, my
            else:
                ox, oy = 0, 0
            px, py = (x - ox) % PW, (y - oy) % PH
            colour, d = pattern_colour(px, py)
            # The seams between tiles are edges too.
            d = min(d, px, PW - px, py, PH - py)
            return colour if d >= MARGIN else None
        if mode == 'stretch':
            sx, sy = mw / PW, mh / PH
        elif mode == 'center':
            sx = sy = 1.0
        elif mode == 'fill':
            sx = sy = max(mw / PW, mh / PH)
        else:  # fit
            sx = sy = min(mw / PW, mh / PH)
        ox, oy = (mw - PW * sx) / 2, (mh - PH * sy) / 2
        px, py = (rx - ox) / sx, (ry - oy) / sy
        inside = 0 <= px < PW and 0 <= py < PH
        # Distance to the picture's outline, in screen pixels.
        border = min(abs(px) * sx, abs(PW - px) * sx, abs(py) * sy, abs(PH - py) * sy)
        if not inside:
            return 'bare' if border >= MARGIN else None
        colour, d = pattern_colour(px, py)
        if border < MARGIN or d * min(sx, sy) < MARGIN:
            return None
        return colour


def matches(expected, got, palette):
    if expected == 'bare':
        return not any(close(got, c) for c in palette)
    return close(got, expected)


def describe(expected):
    if expected == 'bare':
        return 'bare desktop (no picture colour)'
    names = {BODY: 'orange body', SIDE: 'magenta side stripe', TOP: 'yellow top band'}
    return names.get(expected, hexcolour(expected))


# ---- pixels -------------------------------------------------------------------
def read_ppm(data):
    """(width, height, rgb bytes) of a binary PPM."""
    fields = []
    pos = 0
    while len(fields) < 4:
        while data[pos:pos + 1].isspace():
            pos += 1
        if data[pos:pos + 1] == b'#':
            pos = data.index(b'\n', pos)
            continue
        end = pos
        while not data[end:end + 1].isspace():
            end += 1
        fields.append(data[pos:end])
        pos = end
    pos += 1
    if fields[0] != b'P6' or fields[3] != b'255':
        raise ValueError('not an 8-bit PPM')
    return int(fields[1]), int(fields[2]), data[pos:]


def load(path):
    # "[0]": the first frame only; a path is never read as a format prefix.
    out = subprocess.run(['convert', os.path.abspath(path) + '[0]', '-alpha', 'off', '-depth', '8', 'ppm:-'],
                         stdout=subprocess.PIPE, stderr=subprocess.PIPE)
    if out.returncode != 0:
        raise ValueError('cannot read %s: %s' % (path, out.stderr.decode(errors='replace').strip()))
    return read_ppm(out.stdout)


def check_pixels(width, height, rgb, monitors, excluded, expect, step=STEP):
    probes = bad = 0
    samples = []
    for mon in monitors:
        mw, mh, mx, my = mon
        for y in range(my + step // 2, my + mh, step):
            for x in range(mx + step // 2, mx + mw, step):
                if x >= width or y >= height:
                    continue
                if any(ex <= x < ex + ew and ey <= y < ey + eh for ex, ey, ew, eh in excluded):
                    continue
                want = expect.at(x, y, mon)
                if want is None:
                    continue
                i = (y * width + x) * 3
                got = (rgb[i], rgb[i + 1], rgb[i + 2])
                probes += 1
                if not matches(want, got, expect.palette):
                    bad += 1
                    if len(samples) < 3:
                        samples.append('(%d,%d) %s, not %s' % (x, y, hexcolour(got), describe(want)))
    if probes == 0:
        return False, 'no probe left to check'
    if bad > probes * ALLOWED:
        return False, '%d of %d probes differ: %s' % (bad, probes, '; '.join(samples))
    return True, '%d probes match' % probes


def parse_monitors(text):
    out = []
    for m in text.split(','):
        g = re.fullmatch(r'(\d+)x(\d+)\+(\d+)\+(\d+)', m.strip())
        if not g:
            raise ValueError('bad monitor ' + m)
        out.append(tuple(int(v) for v in g.groups()))
    return out


def check_file(path, expect, laid_out=False):
    """A picture file's content: the picture itself, stretched over its
    own size; or, laid_out, the whole screen as it must look."""
    try:
        w, h, rgb = load(path)
    except (ValueError, OSError) as e:
        return False, str(e)
    step = STEP
    if not laid_out:
        if expect.kind == 'pattern':
            if (w, h) != (PW, PH):
                return False, '%s is %dx%d, not the %dx%d test picture' % (path, w, h, PW, PH)
            expect = Expect('pattern:stretch')
        # Small pictures (a plain colour) get a finer grid.
        step = max(1, min(STEP, w // 4, h // 4))
    ok, why = check_pixels(w, h, rgb, [(w, h, 0, 0)], [], expect, step)
    return ok, ('%s: %s' % (path, why))


# ---- the probes' own check -----------------------------------------------------
def selftest(work, log):
    """Screens drawn by ImageMagick in each mode, on one and on two
    monitors: each must pass its own mode's probes and fail every other's."""
    pic = os.path.join(work, 'pattern.jpg')
    make_pattern(pic)
    bare = '#202020'

    def one(mode, w, h, out):
        size = '%dx%d' % (w, h)
        ops = {'stretch': ['-resize', size + '!'],
               'fill': ['-resize', size + '^', '-gravity', 'center', '-extent', size],
               'fit': ['-resize', size, '-background', bare, '-gravity', 'center', '-extent', size],
               'center': ['-background', bare, '-gravity', 'center', '-extent', size]}[mode]
        subprocess.run(['convert', pic] + ops + [out], check=True)

    failures = 0
    for layout in ('1024x768+0+0', '1024x768+0+0,800x600+1024+0'):
        monitors = parse_monitors(layout)
        width = max(m[0] + m[2] for m in monitors)
        height = max(m[1] + m[3] for m in monitors)
        for mode in ('stretch', 'center', 'tile', 'fill', 'fit'):
            shot = os.path.join(work, 'screen-%s.ppm' % mode)
            if mode == 'tile':
                subprocess.run(['convert', '-size', '%dx%d' % (width, height), 'tile:' + pic, shot], check=True)
            else:
                args = ['convert', '-size', '%dx%d' % (width, height), 'xc:black']
                for i, (mw, mh, mx, my) in enumerate(monitors):
                    part = os.path.join(work, 'part%d.png' % i)
                    one(mode, mw, mh, part)
                    args += [part, '-geometry', '+%d+%d' % (mx, my), '-composite']
                subprocess.run(args + [shot], check=True)
            w, h, rgb = load(shot)
            for other in ('stretch', 'center', 'tile', 'fill', 'fit'):
                ok, why = check_pixels(w, h, rgb, monitors, [], Expect('pattern:' + other))
                if ok != (other == mode):
                    failures += 1
                    print('%s drawn %s, probed as %s: %s' % (layout, mode, other, why), file=log)
    print('the probes tell the five modes apart' if not failures else '%d wrong verdicts' % failures, file=log)
    return not failures


# ---- the X11 root pixmap ------------------------------------------------------
def root_pixmap(out, display_name):
    """Writes the root pixmap to OUT: (its id, None), or (its id or 0, why not)."""
    from Xlib import display
    d = display.Display(display_name)
    try:
        return read_root_pixmap(d, out)
    finally:
        d.close()


def read_root_pixmap(d, out):
    from Xlib import X, Xatom
    root = d.screen().root
    ids = []
    for name in ('_XROOTPMAP_ID', 'ESETROOT_PMAP_ID'):
        atom = d.intern_atom(name, only_if_exists=True)
        prop = root.get_full_property(atom, Xatom.PIXMAP) if atom else None
        ids.append(prop.value[0] if prop and len(prop.value) else 0)
    if not ids[0]:
        return 0, 'no _XROOTPMAP_ID'
    if ids[0] != ids[1]:
        return ids[0], 'ESETROOT_PMAP_ID is 0x%x, not the same pixmap' % ids[1]
    pm = d.create_resource_object('pixmap', ids[0])
    g = pm.get_geometry()
    # Root-depth pixmaps on Xvfb: 32 bits a pixel, blue first.
    img = pm.get_image(0, 0, g.width, g.height, X.ZPixmap, 0xFFFFFFFF)
    data = img.data
    rgb = bytearray(g.width * g.height * 3)
    rgb[0::3] = data[2::4]
    rgb[1::3] = data[1::4]
    rgb[2::3] = data[0::4]
    with open(out, 'wb') as f:
        f.write(b'P6\n%d %d\n255\n' % (g.width, g.height))
        f.write(rgb)
    return ids[0], None


def check_screen(image, monitors, excluded, expect):
    """A screenshot against an expectation: (ok, why)."""
    try:
        w, h, rgb = load(image)
    except (ValueError, OSError) as e:
        return False, str(e)
    monitors = monitors or [(w, h, 0, 0)]
    ok, why = check_pixels(w, h, rgb, monitors, excluded, expect)
    if not ok and expect.kind == 'pattern':
        # Which mode the screen shows instead, if any.
        for other in ('stretch', 'center', 'tile', 'fill', 'fit'):
            if other != expect.mode and check_pixels(w, h, rgb, monitors, excluded, Expect('pattern:' + other))[0]:
                why = 'shows the picture in mode %s; %s' % (other, why)
                break
    return ok, why
