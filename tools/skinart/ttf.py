"""Just enough of a TrueType reader to draw text: character map, advance widths, glyph outlines."""
import struct


class Font:
    def __init__(self, path):
        with open(path, "rb") as f:
            self.data = f.read()
        d = self.data
        count = struct.unpack(">H", d[4:6])[0]
        self.tables = {}
        for i in range(count):
            tag, _, offset, length = struct.unpack(">4sIII", d[12 + 16 * i:28 + 16 * i])
            self.tables[tag.decode("latin-1")] = (offset, length)
        head = self.tables["head"][0]
        self.units_per_em = self._u16(head + 18)
        self.long_loca = self._i16(head + 50) == 1
        hhea = self.tables["hhea"][0]
        self.ascent = self._i16(hhea + 4)
        self.descent = -self._i16(hhea + 6)
        self.metric_count = self._u16(hhea + 34)
        self.cmap = self._read_cmap()
        self.family = self._read_family()

    def _u16(self, at):
        return struct.unpack(">H", self.data[at:at + 2])[0]

    def _i16(self, at):
        return struct.unpack(">h", self.data[at:at + 2])[0]

    def _u32(self, at):
        return struct.unpack(">I", self.data[at:at + 4])[0]

    def _read_cmap(self):
        base = self.tables["cmap"][0]
        mapping = {}
        for i in range(self._u16(base + 2)):
            platform, encoding, offset = struct.unpack(">HHI", self.data[base + 4 + 8 * i:base + 12 + 8 * i])
            sub = base + offset
            if platform == 3 and encoding == 1 and self._u16(sub) == 4:
                segments = self._u16(sub + 6) // 2
                ends, starts = sub + 14, sub + 16 + 2 * segments
                deltas, ranges = starts + 2 * segments, starts + 4 * segments
                for s in range(segments):
                    start, end = self._u16(starts + 2 * s), self._u16(ends + 2 * s)
                    delta, range_offset = self._i16(deltas + 2 * s), self._u16(ranges + 2 * s)
                    for c in range(start, min(end, 0xFFFE) + 1):
                        if range_offset == 0:
                            glyph = (c + delta) & 0xFFFF
                        else:
                            at = ranges + 2 * s + range_offset + 2 * (c - start)
                            glyph = self._u16(at)
                            glyph = (glyph + delta) & 0xFFFF if glyph else 0
                        mapping[c] = glyph
        return mapping

    def _read_family(self):
        base = self.tables["name"][0]
        strings = base + self._u16(base + 4)
        for i in range(self._u16(base + 2)):
            rec = base + 6 + 12 * i
            platform, _, _, name_id, length, offset = struct.unpack(">HHHHHH", self.data[rec:rec + 12])
            if name_id == 1 and platform == 3:
                return self.data[strings + offset:strings + offset + length].decode("utf-16-be")
        return ""

    def advance(self, glyph):
        hmtx = self.tables["hmtx"][0]
        return self._u16(hmtx + 4 * min(glyph, self.metric_count - 1))

    def _glyph_range(self, glyph):
        loca = self.tables["loca"][0]
        if self.long_loca:
            return self._u32(loca + 4 * glyph), self._u32(loca + 4 * glyph + 4)
        return 2 * self._u16(loca + 2 * glyph), 2 * self._u16(loca + 2 * glyph + 2)

    def outline(self, glyph):
        """Contours in font units, each a list of points, quadratic curves flattened."""
        start, end = self._glyph_range(glyph)
        if start == end:
            return []
        at = self.tables["glyf"][0] + start
        contour_count = self._i16(at)
        if contour_count < 0:
            return self._composite(at + 10)
        return self._simple(at + 10, contour_count)

    def _composite(self, at):
        contours = []
        while True:
            flags, glyph = self._u16(at), self._u16(at + 2)
            at += 4
            if flags & 1:
                dx, dy = self._i16(at), self._i16(at + 2)
                at += 4
            else:
                dx, dy = struct.unpack(">bb", self.data[at:at + 2])
                at += 2
            at += 2 if flags & 8 else 4 if flags & 0x40 else 8 if flags & 0x80 else 0
            for contour in self.outline(glyph):
                contours.append([(x + dx, y + dy) for x, y in contour])
            if not flags & 0x20:
                return contours

    def _simple(self, at, contour_count):
        ends = [self._u16(at + 2 * i) for i in range(contour_count)]
        at += 2 * contour_count
        at += 2 + self._u16(at)
        count = ends[-1] + 1
        flags = []
        while len(flags) < count:
            flag = self.data[at]
            at += 1
            flags.append(flag)
            if flag & 8:
                flags.extend([flag] * self.data[at])
                at += 1
        coords = []
        for short_bit, same_bit in ((2, 16), (4, 32)):
            value, values = 0, []
            for flag in flags[:count]:
                if flag & short_bit:
                    step = self.data[at]
                    at += 1
                    value += step if flag & same_bit else -step
                elif not flag & same_bit:
                    value += self._i16(at)
                    at += 2
                values.append(value)
            coords.append(values)
        points = list(zip(coords[0], coords[1], [f & 1 for f in flags[:count]]))
        contours, first = [], 0
        for last in ends:
            contours.append(_flatten(points[first:last + 1]))
            first = last + 1
        return contours


def _flatten(points, steps=6):
    """Turns on-curve and off-curve points into a polygon, each quadratic piece in `steps` lines."""
    if not points:
        return []
    if not points[0][2]:
        if points[-1][2]:
            points = points[-1:] + points[:-1]
        else:
            mid = ((points[0][0] + points[-1][0]) / 2, (points[0][1] + points[-1][1]) / 2, 1)
            points = [mid] + points
    start = points[0]
    out = [(start[0], start[1])]
    current, control = start, None

    def quad(a, c, b):
        for s in range(1, steps + 1):
            t = s / steps
            u, v, w = (1 - t) ** 2, 2 * t * (1 - t), t * t
            out.append((u * a[0] + v * c[0] + w * b[0], u * a[1] + v * c[1] + w * b[1]))

    for p in points[1:] + [start]:
        if p[2]:
            if control:
                quad(current, control, p)
                control = None
            else:
                out.append((p[0], p[1]))
            current = p
        else:
            if control:
                mid = ((control[0] + p[0]) / 2, (control[1] + p[1]) / 2, 1)
                quad(current, control, mid)
                current = mid
            control = p
    return out
