#!/usr/bin/env python3
"""Writes the seed corpus of the fuzz targets: valid answer frames in both
checksum modes, raw text answers, device answers, templates and settings."""
import hashlib, os, sys

root = os.path.join(os.path.dirname(os.path.abspath(__file__)), "corpus")

def check(data, mode):
    v = 0
    for b in data:
        if mode:
            v ^= b << 8
            for _ in range(8):
                v = ((v << 1) ^ 0x1021) & 0xFFFF if v & 0x8000 else (v << 1) & 0xFFFF
        else:
            v = (v + b) & 0xFFFF
    return bytes(0x30 + ((v >> s) & 0xF) for s in (12, 8, 4, 0))

def answer(cmd, data, status=b"\x80\x80\x80\x80\x80\x80", mode=0, seq=0x21):
    body = bytes([(0x20 + 3 + len(data) + 1 + len(status) + 1) & 0xFF, seq, cmd]) + data + b"\x04" + status + b"\x05"
    return b"\x01" + body + check(body, mode) + b"\x03"

def chunks(*parts):
    """Exchange input after its control byte: each chunk a length byte and its bytes."""
    out = b""
    for p in parts:
        while len(p) > 255:
            out += bytes([255]) + p[:255]
            p = p[255:]
        out += bytes([len(p)]) + p
    return out

def put(target, name, content):
    d = os.path.join(root, target)
    os.makedirs(d, exist_ok=True)
    with open(os.path.join(d, name), "wb") as f:
        f.write(content)

ident = b"KS-20,1.05 12Mar24,0A1B,14,VT100234,50100234"
clock = b"16-12-26 07:45:10"
for mode in (0, 1):
    put("codec", f"ident-{mode}", bytes([mode]) + answer(0x5A, ident, mode=mode))
    put("codec", f"error-{mode}", bytes([mode]) + answer(0x2C, b"F21", b"\x81\x80\x80\x85\x80\x80", mode))
    put("codec", f"empty-{mode}", bytes([mode]) + answer(0x4A, b"", mode=mode))
    put("codec", f"repair-{mode}", bytes([mode | 4]) + answer(0x3E, clock, mode=mode))
    put("exchange", f"ident-{mode}", bytes([mode]) + chunks(answer(0x5A, ident, mode=mode)))
    put("exchange", f"busy-{mode}", bytes([mode]) + chunks(b"\x16\x16\x16" + answer(0x5A, ident, mode=mode)))
    put("exchange", f"busy-late-{mode}", bytes([mode]) + chunks(b"\x16", b"\x16", b"\x16", b"\x16"))
    put("exchange", f"nak-{mode}", bytes([mode]) + chunks(b"\x15", answer(0x5A, ident, mode=mode)))
    put("exchange", f"nak-late-{mode}", bytes([mode]) + chunks(b"", b"\x15"))
    put("exchange", f"nak-after-busy-{mode}", bytes([mode]) + chunks(b"", b"\x16\x15"))
    put("exchange", f"errbyte-{mode}",
        bytes([mode]) + chunks(answer(0x5A, b"", b"\x80\x80\x80\x85\x80\x80", mode), answer(0xAE, b"5,Paper out", mode=mode)))
raw = b"\x1aHeader line\r\n\x1aSecond\r\n\x1aE\r\n\x04\x80\x80\x80\x80\x80\x80\x05" + b"0000\x03"
put("codec", "raw", b"\x02" + raw)
put("exchange", "raw", b"\x02" + chunks(raw[:20], raw[20:]))
put("exchange", "silent", b"\x00")
put("exchange", "stop", b"\x04" + chunks(b"\x16\x16"))

put("steps", "ident", b"\x00" + ident)
put("steps", "clock", b"\x00" + clock)
put("steps", "identity", b"\x00" + b"CZ12345678\t\t1234\t\t5\t\t77")
put("steps", "identity-v", b"\x00" + b"VT100234\tCZ12345678\tR1\tU1\tMain street 1")
put("steps", "error", b"\x00" + b"F\t612")

lines = [("DIČ", "CZ12345678"), ("Provozovna", "11"), ("Pokladna", "POK1")]
text = b"".join(k.encode("cp1250") + b":\t\t" + v.encode("cp1250") + b"\n" for k, v in lines)
digest = hashlib.sha1(text).hexdigest().upper().encode()
fsc = text.replace(b"\n", b"\r\n") + digest
put("template", "valid", b"\x00" + b"\x0aProvozovna" + fsc)
put("template", "bypass", b"\x01" + b"\x08Pokladna" + text)
put("template", "roundtrip", b"\x10\x03\x04ABCD\x05hello\x03XYZ\x02:v\x01K\x00")
def roundtrip(page_index, codec, pairs):
    out = bytes([0x10 | (page_index << 1), len(pairs)])
    for k, v in pairs:
        kb, vb = k.encode(codec), v.encode(codec, errors="replace").replace(b"?", b"\x01")
        out += bytes([len(kb)]) + kb + bytes([len(vb)]) + vb
    return out
put("template", "roundtrip-1250", roundtrip(0, "cp1250", [("Daňové číslo", "Žluťoučký kůň?"), ("Provozovna", ":\tŘ")]))
put("template", "roundtrip-1251", roundtrip(1, "cp1251", [("Налоговый номер", "Ёлка ?"), ("Адрес", "Улица 1")]))
put("template", "roundtrip-1253", roundtrip(3, "cp1253", [("ΑΦΜ", "Οδός Ερμού ?"), ("Πόλη", "Αθήνα")]))

put("settings", "store", b'; Kassonic settings\n\n[Software\\Velmora Technology\\Kassonic\\instance1]\n'
    b'"Com-FullName"="/dev/ttyACM0"\n"EcrID"=dword:00000001\n"Path"="C:\\\\a\\"b\\u0001\\t"\n'
    b'\n[Settings]\n"LastUsedFiscFile"="/home/t/a.fsc"\n')

# answers longer than the 1024-byte limit, framed and raw
put("exchange", "overflow", b"\x00" + chunks(b"\x01\x2a\x21\x5a" + b"A" * 1100))
put("exchange", "overflow-raw", b"\x02" + chunks((b"\x1a" + b"x" * 60 + b"\r\n") * 20 + b"\x04\x80\x80\x80\x80\x80\x80\x05" + b"0000\x03"))
put("codec", "long", b"\x04" + answer(0x5A, b"D" * 1100))
