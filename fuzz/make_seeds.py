#!/usr/bin/env python3
"""Writes the fuzz targets' seed corpora and dictionaries.

usage: make_seeds.py SOURCE_DIR BUILD_DIR OUT_DIR

Seeds come from the shipped skin (src/res and the res.zip the build packs from it), from small
files made here the way the test fixtures make them (zip archives, bitmaps, settings files,
login replies), and from settings files enciphered with the build's settings-cipher. The
dictionaries hold the keywords of the formats: the layout's element and attribute names and the
settings files' sections and keys, read from the sources so that they follow every change.
Writes OUT_DIR/seeds/TARGET/ and OUT_DIR/dict/TARGET.dict, replacing what was there.
"""

import base64
import io
import json
import re
import shutil
import struct
import subprocess
import sys
import tempfile
import zipfile
import zlib
from pathlib import Path


def put(folder, name, data):
    folder.mkdir(parents=True, exist_ok=True)
    (folder / name).write_bytes(data if isinstance(data, bytes) else data.encode("utf-8"))


def make_zip(members, comment=b"", compression=zipfile.ZIP_DEFLATED):
    """members: (name, data, unix mode or None)."""
    buffer = io.BytesIO()
    with zipfile.ZipFile(buffer, "w", compression) as archive:
        for name, data, mode in members:
            info = zipfile.ZipInfo(name, date_time=(2024, 1, 1, 0, 0, 0))
            info.compress_type = compression
            if mode is not None:
                info.external_attr = mode << 16
            archive.writestr(info, data)
        archive.comment = comment
    return buffer.getvalue()


def png_chunk(kind, data):
    body = kind + data
    return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body))


def make_png(width, height, color_type, samples_per_pixel, palette=b"", trns=b""):
    rows = b"".join(b"\0" + bytes((x * 37 + y * 11) & 0xFF for x in range(width * samples_per_pixel))
                    for y in range(height))
    out = b"\x89PNG\r\n\x1a\n"
    out += png_chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, color_type, 0, 0, 0))
    if palette:
        out += png_chunk(b"PLTE", palette)
    if trns:
        out += png_chunk(b"tRNS", trns)
    out += png_chunk(b"IDAT", zlib.compress(rows)) + png_chunk(b"IEND", b"")
    return out


def make_bmp(width, height, bits, header_size=40):
    colors = 1 << bits if bits <= 8 else 0
    stride = (width * bits + 31) // 32 * 4
    pixels = b"".join(bytes((x + y) & 0xFF for x in range(stride)) for y in range(abs(height)))
    if bits <= 8:  # keep indexes inside the table
        pixels = bytes(b % colors if bits == 8 else 0 for b in pixels)
    table = b"".join(bytes((i * 7 & 0xFF, i * 13 & 0xFF, i * 29 & 0xFF, 0)) for i in range(colors))
    info = struct.pack("<IiiHHIIiiII", header_size, width, height, 1, bits, 0, len(pixels),
                       2835, 2835, colors, 0)
    info += b"\0" * (header_size - 40)
    offset = 14 + len(info) + len(table)
    return b"BM" + struct.pack("<IHHI", offset + len(pixels), 0, 0, offset) + info + table + pixels


def string_literals(path, wide):
    text = path.read_text(encoding="utf-8")
    pattern = r'L"([^"\\]*)"' if wide else r'(?<![L\w])"([A-Z_0-9]+)"'
    return sorted(set(re.findall(pattern, text)))


def dict_entry(word):
    """A dictionary line: printable ASCII as it is, every other byte as \\xNN."""
    data = word.encode("latin-1") if all(ord(c) < 256 for c in word) else word.encode("utf-8")
    text = "".join(chr(b) if 32 <= b < 127 and b not in b'"\\' else f"\\x{b:02x}" for b in data)
    return f'"{text}"'


def write_dict(out, target, words):
    lines = [dict_entry(w) for w in sorted(set(words)) if w]
    put(out / "dict", f"{target}.dict", "\n".join(lines) + "\n")


def settings_seeds(src):
    main = ("[CONFIG_VER]\r\nMINIMUM_MAJOR=1\r\nMINIMUM_MINOR=0\r\nMINIMUM_TINY=3\r\n"
            "[SERVER_INFO]\r\nADDRESS=127.0.0.1\r\nPORT=8080\r\nSUB_ADDRESS=a.example|b.example\r\n"
            "ADDRESS_1=10.0.0.1\r\nPORT_1=81\r\nNAME_1=\"Second\"\r\nBUFFER_SIZE=65536\r\n"
            "[CHECK_INFO]\r\nADDRESS=127.0.0.1\r\nPORT=8081\r\nAUTH_IP=127.0.0.1\r\nAUTH_PORT=3000\r\n"
            "GATE_IP=127.0.0.2\r\n[DEBUG]\r\nPatcherPatch=0\r\n")
    quirks = ("; remark\n[A]\nkey = value ; trailing remark\n\"quoted key\" = \"quoted ; value\"\n"
              "bare entry\n[ a ]\nn=-42\nbig=99999999999\n[]\n")
    return {
        "main.ini": main.encode(),
        "main-utf16.ini": b"\xff\xfe" + main.encode("utf-16-le"),
        "quirks.ini": quirks.encode(),
        "cp1252.ini": "[Common]\nGameName=Korvantis \xe9\xe8\n".encode("cp1252"),
        "lang_message.ini": (src / "src/res/lang_message.ini").read_bytes(),
    }


def chunked_copy_seeds(seeds):
    """Chunked copies made by zchunk's own tools (scripts/install-deps --fuzz installs them), each
    behind its plain size and its header's length; none where the tools are missing."""
    if shutil.which("zck") is None or shutil.which("zck_read_header") is None:
        return
    with tempfile.TemporaryDirectory() as scratch:
        plain = {"text": b"".join(b"line %d of a pack\n" % i for i in range(20000)),
                 "noise": bytes((i * 7919 + (i >> 5)) & 0xFF for i in range(150000)),
                 "empty": b""}
        for name, data in plain.items():
            for flags in (["-u", "-h", "sha256"], ["-h", "sha256"], []):
                source = Path(scratch) / name
                source.write_bytes(data)
                target = Path(scratch) / (name + ".zck")
                subprocess.run(["zck", *flags, "-o", str(target), str(source)], check=True,
                               stdout=subprocess.DEVNULL)
                lines = subprocess.run(["zck_read_header", str(target)], check=True,
                                       capture_output=True, text=True).stdout.splitlines()
                header = int(next(l for l in lines if l.startswith("Header size:")).split()[-1])
                put(seeds / "chunked_header", f"{name}{''.join(flags)}.zck",
                    struct.pack("<QQ", len(data), header) + target.read_bytes())


def main():
    src, build, out = (Path(a).resolve() for a in sys.argv[1:4])
    shutil.rmtree(out / "seeds", ignore_errors=True)
    shutil.rmtree(out / "dict", ignore_errors=True)
    seeds = out / "seeds"
    res = src / "src/res"

    # Settings files, plain and enciphered, and the private-profile files.
    catalogue = string_literals(src / "src/common/settings_catalogue.h", wide=True)
    ini_words = catalogue + [f"[{w}]" for w in catalogue] + ["=", "\r\n", ";", "\xff\xfe"]
    for name, data in settings_seeds(src).items():
        put(seeds / "xini", name, data)
        (seeds / "xini_enciphered").mkdir(parents=True, exist_ok=True)
        plain = out / "plain.ini"
        plain.write_bytes(data)
        subprocess.run([str(build / "tools/settings-cipher"), str(plain),
                        str(seeds / "xini_enciphered" / (name + ".bin"))], check=True,
                       stdout=subprocess.DEVNULL)
        plain.unlink()
    write_dict(out, "xini", ini_words)
    write_dict(out, "profile", ini_words)
    profiles = {
        "config.ini": "[CONFIG]\r\nLANGUAGE=1\r\nNATION=2\r\nSERVER=0\r\n",
        "userinfo.ini": "[USER_INFO]\r\nNAME=demo\r\nREMEMBER_ME=1\r\nLOG=0x1\r\n",
        "both.ini": "[USER_INFO]\nNAME=\"a b\"\n\n[CONFIG]\nSERVER\n[DEBUG]\nPatcherPatch=0b1\n",
    }
    for name, text in profiles.items():
        put(seeds / "profile", name, text)
    put(seeds / "profile", "utf16.ini", b"\xff\xfe" + profiles["config.ini"].encode("utf-16-le"))

    # Identity files.
    for i, text in enumerate(["1.0.3", "1.0.3\r\n", "65535.65535.4294967295", "-1.-2.-3",
                              " 2 .+7.0009x", "1.2", "1.2.3.4", "4294967296.0.0"]):
        put(seeds / "identity_version", f"id{i}", text)

    # Release manifests as the operator's tool writes them, and a signature file.
    archive = {"version": "1.0.1", "path": "1.0.1/GameData.zip", "size": 1234, "sha256": "a" * 64}
    manifest = {"format": 1, "product": "Korvantis", "serial": 7,
                "published": "2026-12-13T03:00:00Z", "expires": "2027-03-13T03:00:00Z",
                "version": "1.0.2", "oldest": "1.0.1",
                "archives": [archive, dict(archive, version="1.0.2", path="1.0.2/GameData.zip")],
                "patcher": {"size": 5678, "sha256": "b" * 64, "md5": "c" * 32},
                "settings": {"name": "patcherconfig.bin", "sha256": "d" * 64},
                "deleteList": {"sha256": "e" * 64}}
    put(seeds / "release_manifest", "full.json", json.dumps(manifest, indent=2))
    bare = {k: v for k, v in manifest.items() if k not in ("patcher", "settings", "deleteList")}
    put(seeds / "release_manifest", "bare.json", json.dumps(bare))
    put(seeds / "release_manifest", "release.sig", base64.b64encode(bytes(range(64))) + b"\n")
    indexed = dict(manifest, archives=[dict(archive, index={
        "path": "1.0.1/GameData.index.json", "size": 300, "sha256": "f" * 64})])
    put(seeds / "release_manifest", "indexed.json", json.dumps(indexed))
    member = {"name": "Data/Maps/level1.map", "size": 5000, "sha256": "a" * 64,
              "crc32": 305419896, "method": 8, "compressedSize": 42, "offset": 0}
    put(seeds / "release_manifest", "index.json", json.dumps(
        {"format": 1, "archive": "1.0.1/GameData.zip", "members": [member, member]}))
    write_dict(out, "release_manifest",
               list(manifest) + list(archive) + list(member) +
               ["index", "members", "archive", "md5", "name", '"', ":", ",", "{", "}", "[", "]",
                                                 "T00:00:00Z", "1.0.3", "\\u0000"])

    # Member names: the attribute word (little-endian) and the name.
    names = [(0o100644, "system/korvantis.exe"), (0o100755, "bin\\tool"), (0o040755, "Res/"),
             (0o120777, "link"), (0, "a/../b"), (0, "C:x"), (0, "/etc/x"), (0, "\xef\xbb\xbf..\\x"),
             (0, "dir/./file"), (0, "Caf\xe9/n\xe4me.txt")]
    for i, (mode, name) in enumerate(names):
        put(seeds / "member_name", f"name{i}", struct.pack("<I", mode << 16) +
            name.encode("latin-1"))
    write_dict(out, "member_name", ["..", "/", "\\", ":", ".", "\xef\xbb\xbf", "res/", "Res\\"])

    # The resource archive: the shipped res.zip and small ones with the comment's settings.
    res_zip = (build / "src/ui/res.zip").read_bytes()
    put(seeds / "zip_archive", "res.zip", res_zip)
    small = [("layout.xml", b"<ENVIROMENT_SETTING/>", None), ("Img/a.png", make_png(2, 2, 6, 4), None)]
    put(seeds / "zip_archive", "stored.zip", make_zip(small, compression=zipfile.ZIP_STORED))
    put(seeds / "zip_archive", "comment.zip",
        make_zip(small, b"%ZPP%\r\npriority = 3\r\ndir = 'skin'\r\n# remark\r\nname=\"x y\"\n"))
    put(seeds / "zip_archive", "empty.zip", make_zip([]))
    write_dict(out, "zip_archive", ["PK\x03\x04", "PK\x01\x02", "PK\x05\x06", "PK\x07\x08",
                                    "%ZPP%", "priority", "dir", "=", "\r\n"])

    # Version archives for the unpacker.
    archives = {
        "files.zip": [("system/", b"", 0o040755), ("system/korvantis.exe", b"MZ" * 50, 0o100755),
                      ("Res/skin.dat", b"skin" * 40, 0o100644), ("readme.txt", b"hello\n", None),
                      ("SYSTEM\\Old.log", b"", None)],
        "refused.zip": [("ok.txt", b"x", None), ("../escape.txt", b"x", None)],
        "link.zip": [("link", b"..", 0o120777), ("link/x", b"x", None)],
        "folders.zip": [("a/", b"", None), ("a/b/", b"", None), ("A/B/c.txt", b"abc", None)],
    }
    for name, members in archives.items():
        put(seeds / "unpack_archive", name, make_zip(members))
    put(seeds / "unpack_archive", "stored.zip", make_zip(archives["files.zip"],
                                                         compression=zipfile.ZIP_STORED))
    put(seeds / "unpack_archive", "empty.zip", make_zip([]))
    write_dict(out, "unpack_archive", ["PK\x03\x04", "PK\x01\x02", "PK\x05\x06", "..", "/", "\\",
                                       "res/", "C:"])

    # One member as a range request brings it: the chosen index entry (signed size, compressed
    # size, method), then the local header and the data of "Data/a.bin" holding 'x' bytes.
    for method, length in [(0, 40), (8, 5000)]:
        plain = b"x" * length
        if method == 8:
            deflate = zlib.compressobj(9, zlib.DEFLATED, -15)
            packed = deflate.compress(plain) + deflate.flush()
        else:
            packed = plain
        name = b"Data/a.bin"
        header = struct.pack("<IHHHHHIIIHH", 0x04034B50, 20, 0, method, 0, 0,
                             zlib.crc32(plain), len(packed), length, len(name), 0) + name
        body = header + packed + b"PK\x03\x04"
        choice = struct.pack("<II", length, len(packed)) + bytes([method == 8])
        put(seeds / "member_stream", "method%d.bin" % method, choice + body)

    # Layouts: the shipped ones, and the keywords of the layout format.
    for xml in sorted(res.glob("*.xml")):
        put(seeds / "layout", xml.name, xml.read_bytes())
    layout_words = set()
    for source in ["layout_fields.cpp", "site_list.cpp", "pg_env_info_parser.cpp"]:
        layout_words.update(string_literals(src / "src/ui/layout" / source, wide=False))
    layout_words.update(["sea", "SEA", "id", "0x", "true", "=\"", "\"/>", "</", "<!--", "-->",
                         "<![CDATA[", "]]>", "<?xml version=\"1.0\"?>"])
    write_dict(out, "layout", layout_words | {f"<{w}" for w in layout_words if w.isupper()})

    # Images: the skin's PNG files and small ones of every accepted kind; bitmaps of every depth.
    for png in sorted(res.glob("*.png")):
        put(seeds / "png", png.name, png.read_bytes())
    put(seeds / "png", "rgb.png", make_png(3, 2, 2, 3))
    put(seeds / "png", "rgba.png", make_png(2, 3, 6, 4))
    put(seeds / "png", "palette.png", make_png(4, 2, 3, 1, bytes(range(256 * 3 % 256)) * 3,
                                                b"\x00\x80"))
    write_dict(out, "png", ["IHDR", "PLTE", "tRNS", "IDAT", "IEND", "\x89PNG\r\n\x1a\n"])
    for bits in [1, 4, 8, 24, 32]:
        put(seeds / "bmp", f"bits{bits}.bmp", make_bmp(5, 3, bits))
        put(seeds / "bmp", f"bits{bits}-topdown.bmp", make_bmp(3, -2, bits))
    put(seeds / "bmp", "v5.bmp", make_bmp(4, 4, 24, header_size=124))
    write_dict(out, "bmp", ["BM", "\x28\x00\x00\x00", "\x7c\x00\x00\x00"])

    # Login replies: the 53 bytes of a success, a refusal and texts that fill their fields.
    def reply(code, account, number, auth):
        body = struct.pack("<HBBBh", 53, 9, 1, 0, code)
        body += account.ljust(31, b"\0")[:31] + struct.pack("<i", number)
        return body + auth.ljust(11, b"\0")[:11]
    put(seeds / "login_reply", "success", reply(0, b"game_demo", 1234, b"auth-token"))
    put(seeds / "login_reply", "refused", reply(202, b"", 0, b""))
    put(seeds / "login_reply", "full", reply(0, b"a" * 31, -1, b"b" * 11))

    # PC-cafe answers and reply documents.
    for i, text in enumerate(['{"ReturnCode":"S000","PCSessionKey":"0123456789abcdef"}',
                              "q7%2bN0%2fb8Zk%3d", "AAAAAAAAAAAAAAAAAAAAAA%3D%3D", "%zz", "%4"]):
        put(seeds / "cafe_envelope", f"answer{i}", text)
    write_dict(out, "cafe_envelope", ["%2b", "%2f", "%3d", "ReturnCode", "PCSessionKey", "S000",
                                      "{", "}", ":", "\""])

    # Remote settings documents.
    documents = [
        "<?xml version=\"1.0\"?><PatcherConfig><AuthInfo><AuthIP>10.1.2.3</AuthIP>"
        "<AuthPort>3001</AuthPort><GateIP>10.1.2.4</GateIP></AuthInfo></PatcherConfig>",
        "<a><AuthInfo><x><AuthIP>1.1.1.1</AuthIP></x><AuthPort/></AuthInfo>"
        "<AuthInfo><GateIP>2.2.2.2</GateIP></AuthInfo></a>",
        "<a>" * 150 + "<AuthInfo><AuthIP>3.3.3.3</AuthIP></AuthInfo>" + "</a>" * 150,
    ]
    for i, text in enumerate(documents):
        put(seeds / "remote_settings", f"doc{i}.xml", text)
    # Past crashes, kept so that a short run meets them again: nesting hidden from a count of tags
    # (deep enough to exhaust the target's stack), and texts that end inside a UTF-8 character.
    auth = "<AuthInfo><AuthIP>5.5.5.5</AuthIP></AuthInfo>"
    put(seeds / "remote_settings", "hidden-nesting-comment.xml",
        "<!--" + "</" * 2000 + "-->" + "<a>" * 2200 + auth)
    put(seeds / "remote_settings", "hidden-nesting-quotes.xml", '<a b="/>">' * 2200 + auth)
    put(seeds / "remote_settings", "hidden-nesting-declaration.xml",
        '<?xml 6ersion="x>' + "<a>" * 2200 + auth + '"?>')
    cut = b'<?xml version="1.0"?><PatcherConfig><AuthInfo><AuthIP>1\xf0'
    put(seeds / "remote_settings", "cut-character.xml", cut)
    put(seeds / "layout", "cut-character.xml",
        b'<?xml version="1.0"?><ENVIROMENT_SETTING><BTN ID="1" TEXT="Download \xf0')
    write_dict(out, "remote_settings", ["AuthInfo", "AuthIP", "AuthPort", "GateIP", "<", ">",
                                        "</", "/>", "<!--", "-->", "<![CDATA[", "]]>", "<?", "?>",
                                        "=\"", "<!DOCTYPE"])

    chunked_copy_seeds(seeds)

    # Deletion lists.
    lists = ["Game.log\r\nlogs\\*.log\r\nempty\r\n",
             "system/*.log|*.txt\nlogs/a.log\nlogs\n\xef\xbb\xbfpatch.id\n",
             "../game2/Game.log\n/etc/passwd\nC:\\x\n%TEMP%\\x\nRes/?kin.dat\n*\n"]
    for i, text in enumerate(lists):
        put(seeds / "delete_list", f"list{i}.txt", text.encode("latin-1"))
    write_dict(out, "delete_list", ["*", "?", "|", "/", "\\", "..", "\r\n", "\xef\xbb\xbf",
                                    "Game.log", "logs", "system", "empty", "Res"])


if __name__ == "__main__":
    main()
