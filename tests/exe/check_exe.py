#!/usr/bin/env python3
"""Checks the cross-built pelavo.exe as shipped: a stripped PE32 GUI program
under 128 KiB that imports from user32, gdi32, kernel32 and winmm only, with
bitmap 102 (432 x 288, 8 bits, RLE8) and group icon 103 (one 32 x 32 image of
16 colours), and none of the calls that wait for a message or for time: its
main loop polls. Exit 0 when all hold, 1 when one fails, 77 (skip) without the exe."""
import struct
import sys

RT_ICON, RT_BITMAP, RT_GROUP_ICON = 3, 2, 14
ALLOWED_DLLS = {"user32.dll", "gdi32.dll", "kernel32.dll", "winmm.dll"}
REQUIRED_DLLS = {"user32.dll", "gdi32.dll", "kernel32.dll"}
MAX_SIZE = 128 * 1024
# The main loop polls with PeekMessageA on every pass; any of these would let
# it block or sleep between passes.
WAITING_CALLS = {"GetMessageA", "GetMessageW", "WaitMessage", "MsgWaitForMultipleObjects",
                 "MsgWaitForMultipleObjectsEx", "Sleep", "SleepEx", "SetTimer"}


class Image:
    def __init__(self, data):
        self.data = data
        if data[:2] != b"MZ":
            raise ValueError("no MZ header")
        pe = self.u32(0x3C)
        if data[pe:pe + 4] != b"PE\0\0":
            raise ValueError("no PE signature")
        coff = pe + 4
        (self.machine, sections, _, self.symbols_at, self.symbols,
         optional_size, _) = struct.unpack_from("<HHIIIHH", data, coff)
        self.optional = coff + 20
        self.magic = self.u16(self.optional)
        self.subsystem = self.u16(self.optional + 68)
        self.sections = []
        at = self.optional + optional_size
        for i in range(sections):
            name, vsize, rva, raw_size, raw_at = struct.unpack_from("<8sIIII", data, at + 40 * i)
            self.sections.append((name.rstrip(b"\0").decode("latin-1"), rva, max(vsize, raw_size), raw_at))

    def u16(self, at):
        return struct.unpack_from("<H", self.data, at)[0]

    def u32(self, at):
        return struct.unpack_from("<I", self.data, at)[0]

    def directory(self, index):
        return struct.unpack_from("<II", self.data, self.optional + 96 + 8 * index)

    def offset(self, rva):
        for _, start, size, raw_at in self.sections:
            if start <= rva < start + size:
                return raw_at + rva - start
        raise ValueError("RVA 0x%x is in no section" % rva)

    def string(self, rva):
        at = self.offset(rva)
        return self.data[at:self.data.index(b"\0", at)].decode("latin-1")

    def _descriptors(self):
        """(dll name RVA, name-table RVA) of each import descriptor."""
        rva, _ = self.directory(1)
        at = self.offset(rva)
        while True:
            lookup, _, _, name, thunks = struct.unpack_from("<IIIII", self.data, at)
            if not (lookup or name or thunks):
                return
            yield name, lookup or thunks
            at += 20

    def imports(self):
        return [self.string(name).lower() for name, _ in self._descriptors()]

    def imported_calls(self):
        """The names of the calls imported by name, from every DLL."""
        calls = []
        for _, table in self._descriptors():
            at = self.offset(table)
            while (entry := self.u32(at)) != 0:
                if not entry & 0x80000000:  # by ordinal: no name
                    calls.append(self.string(entry + 2))
                at += 4
        return calls

    def resources(self):
        """{(type, id): bytes} for numbered resources, first language of each."""
        base_rva, _ = self.directory(2)
        if not base_rva:
            return {}
        base = self.offset(base_rva)

        def entries(at):
            named, numbered = struct.unpack_from("<HH", self.data, at + 12)
            for i in range(named + numbered):
                key, target = struct.unpack_from("<II", self.data, at + 16 + 8 * i)
                yield key, target

        found = {}
        for kind, types in entries(base):
            if kind & 0x80000000 or not types & 0x80000000:
                continue
            for ident, languages in entries(base + (types & 0x7FFFFFFF)):
                if ident & 0x80000000 or not languages & 0x80000000:
                    continue
                for _, leaf in entries(base + (languages & 0x7FFFFFFF)):
                    data_rva, size = struct.unpack_from("<II", self.data, base + leaf)
                    at = self.offset(data_rva)
                    found[(kind, ident)] = self.data[at:at + size]
                    break
        return found


def bitmap_header(data):
    """(width, height, bits, compression) of a BITMAPINFOHEADER."""
    size, width, height, _, bits, compression = struct.unpack_from("<IiiHHI", data, 0)
    return (width, height, bits, compression) if size >= 40 else None


def checks(path):
    data = open(path, "rb").read()
    yield "size %d bytes is under 128 KiB" % len(data), len(data) < MAX_SIZE
    image = Image(data)
    yield "i386 machine", image.machine == 0x14C
    yield "PE32 optional header", image.magic == 0x10B
    yield "GUI subsystem", image.subsystem == 2
    debug = [name for name, *_ in image.sections if name.startswith(".debug") or name.startswith("/")]
    yield "stripped: no symbol table, no debug sections", image.symbols_at == 0 and image.symbols == 0 and not debug
    dlls = set(image.imports())
    yield "imports %s only" % sorted(dlls), dlls <= ALLOWED_DLLS and REQUIRED_DLLS <= dlls
    waiting = sorted(WAITING_CALLS & set(image.imported_calls()))
    yield "imports no call that waits for a message or time (%s)" % (", ".join(waiting) or "none"), \
        "PeekMessageA" in image.imported_calls() and not waiting

    resources = image.resources()
    picture = resources.get((RT_BITMAP, 102))
    yield "bitmap 102 is 432 x 288, 8 bits, RLE8", picture is not None and bitmap_header(picture) == (432, 288, 8, 1)
    group = resources.get((RT_GROUP_ICON, 103))
    icon_ok = False
    if group is not None and len(group) >= 20:
        reserved, kind, count = struct.unpack_from("<HHH", group, 0)
        width, height, colours, _, _, bits, _, icon_id = struct.unpack_from("<BBBBHHIH", group, 6)
        image_data = resources.get((RT_ICON, icon_id))
        header = bitmap_header(image_data) if image_data else None
        icon_ok = ((reserved, kind, count) == (0, 1, 1) and (width, height, colours) == (32, 32, 16)
                   and header is not None and header[:3] == (32, 64, 4))
    yield "group icon 103 is one 32 x 32 image of 16 colours", icon_ok


def main(argv):
    if len(argv) != 2:
        print("usage: check_exe.py pelavo.exe")
        return 2
    try:
        open(argv[1], "rb").close()
    except OSError:
        print("skipped: %s is not built (build the win32 preset first)" % argv[1])
        return 77
    failed = 0
    for what, ok in checks(argv[1]):
        print("%s  %s" % ("ok  " if ok else "FAIL", what))
        failed += not ok
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
