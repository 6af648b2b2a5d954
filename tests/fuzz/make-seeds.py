#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-2.0-or-later
"""Writes the harnesses' seed corpora (tests/fuzz/<name>/corpus/). Run again after changing an
input layout; the files are kept in the tree. Each seed is a small, valid story for its harness;
the fuzzer takes it from there."""
import os

HERE = os.path.dirname(os.path.abspath(__file__))


def write(name, seeds):
    folder = os.path.join(HERE, name, "corpus")
    os.makedirs(folder, exist_ok=True)
    for old in os.listdir(folder):
        os.remove(os.path.join(folder, old))
    for i, (label, data) in enumerate(seeds):
        with open(os.path.join(folder, f"{i:02d}-{label}"), "wb") as f:
            f.write(data)


def nmea(body):
    s = 0
    for c in body.encode():
        s ^= c
    return f"${body}*{s:02X}\r\n".encode()


EMPTY = b"\xff\x00"
FAIL = b"\xff\x01"
TWO = b"\xff\x02"


def pause(p):
    return b"\xff\x03" + bytes([p])


def s_record(kind, address, data):
    alen = {"0": 2, "1": 2, "2": 3, "3": 4, "5": 2, "7": 4, "8": 3, "9": 2}[kind]
    body = address.to_bytes(alen, "big") + bytes(data)
    count = len(body) + 1
    checksum = (~(count + sum(body))) & 0xFF
    return f"S{kind}{count:02X}{body.hex().upper()}{checksum:02X}\r\n".encode()


# ---- version reader: header (flags, phase), then read events ----
gga = nmea("GPGGA,120000.000,4807.038,N,01131.000,E,1,08,0.9,545.4,M,46.9,M,,0000")
version = nmea("PSRFTXT,Version:2.4.13.03.10-B7A1")
write("version_reader", [
    ("v-form-read", bytes([0x20, 0]) + b"12,M,,0000*18\r\n" + gga + version),
    ("v-form-poll", bytes([0x21, 10]) + gga + version),
    ("m-form", bytes([0x40, 0]) + b"$MODULE 1.2-x\r\n"),
    ("no-colon-then-version", bytes([0x20, 0]) + b"$PSRFTXT,Very long day\r\n" + version),
    ("no-dash", bytes([0x20, 0]) + b"$PSRFTXT,Version:4.4\r\n"),
    ("silence", bytes([0x20, 200])),
    ("silence-poll-wrap", bytes([0x23, 250]) + EMPTY * 3),
    ("chatter-then-late-version", bytes([0xE0, 0]) + gga * 20 + EMPTY * 8 + version),
    ("read-fails", bytes([0x20, 0]) + b"$GP" + FAIL),
    ("two-bytes", bytes([0x20, 0]) + b"$GP" + TWO),
    ("pause", bytes([0x20, 0]) + b"$PSRFTXT,Vers" + pause(95) + b"ion:1.0-2\r\n"),
    ("long-line", bytes([0x20, 0]) + b"$M" + b"x" * 298 + b"\n" + b"$M" + b"y" * 297 + b"\n"),
    ("port-closed", bytes([0x1C, 0]) + version),
])

# ---- acknowledgement reader: header (limit/byte time, phase, flags), then read events ----
write("ack_reader", [
    ("sa", bytes([0x10, 0, 0]) + b"SA\r\n"),
    ("s5", bytes([0x10, 0, 0]) + b"S5\r\n"),
    ("se", bytes([0x10, 0, 0]) + b"SE\r\n"),
    ("long-refusal", bytes([0x10, 0, 0]) + b"SE:3 -- bad S-Record\r\n"),
    ("ignored-then-sa", bytes([0x23, 7, 0]) + b"S3\r\nOK\r\n\r\nSAB\r\nxxSA\r\n"),
    ("junk-before", bytes([0x10, 0, 0]) + b"$GPGGA,1\xa0\xa2S5\r\n"),
    ("silence-limit-2", bytes([0x02, 100, 0]) + EMPTY * 2),
    ("silence-wrap", bytes([0x03, 250, 1])),
    ("300-without-lf", bytes([0x05, 0, 0]) + b"x" * 299 + b"SA\r\n"),
    ("read-fails", bytes([0x10, 0, 0]) + b"S" + FAIL),
    ("two-bytes", bytes([0x10, 0, 0]) + b"S" + TWO),
    ("pause", bytes([0x01, 0, 0]) + b"S" + pause(20) + b"A\r\n"),
    ("no-port", bytes([0x10, 0, 6])),
])

# ---- record reader: header (flags, k, choice count), choices, then the file ----
shipped = (s_record("0", 0, b"HDR") + s_record("3", 0, range(16)) + s_record("3", 16, range(16, 28))
           + s_record("7", 0, b""))
write("record_reader", [
    ("file-accepted", bytes([0, 0, 0]) + shipped),
    ("file-mixed-answers", bytes([0, 0, 3, 1, 6, 7]) + shipped),
    ("file-refused", bytes([0, 0, 2, 0, 2]) + shipped),
    ("file-silence", bytes([0, 0, 2, 0, 3]) + shipped),
    ("loop-accepted", bytes([1, 0, 0]) + shipped),
    ("loop-silence", bytes([5, 0, 1, 3]) + shipped),
    ("loop-write-faults", bytes([1, 0, 2, 4, 5]) + shipped + shipped),
    ("no-end-record", bytes([0, 0, 0]) + s_record("0", 0, b"HDR") + s_record("1", 0x10, b"ab")),
    ("lower-case-count", bytes([1, 0, 0]) + b"S1" + b"0a" + b"0000" + b"00" * 8 + b"F5\r\n" + s_record("9", 0, b"")),
    ("largest-record", bytes([1, 0, 0]) + s_record("3", 0, bytes(142)) + s_record("7", 0, b"")),
    ("count-94", bytes([1, 0, 0]) + b"S394" + b"00" * 149 + b"\r\n"),
    ("lf-only", bytes([0, 0, 0]) + s_record("0", 0, b"HDR").replace(b"\r\n", b"\n") + s_record("7", 0, b"")),
    ("file-read-fails", bytes([0x30, 3, 0]) + shipped),
    ("file-short-read", bytes([0x38, 2, 0]) + shipped),
    ("no-file", bytes([1, 0xFF, 0]) + shipped),
    ("no-port", bytes([1, 0xFE, 0]) + shipped),
])

# ---- sim loader: header, then the bytes the host writes ----
loader_image = b"dlgsp2 loader SA\r\nSE:3 -- bad S-Record\r\n" + bytes(range(256))
upload = b"S\x00" + len(loader_image).to_bytes(4, "big") + loader_image + b"\x00\x00\x00\x00"
records = (s_record("0", 0, b"HDR") + s_record("3", 0, b"VERSION=9.9;" + bytes(4))
           + s_record("3", 0x10, range(16)) + s_record("3", 0x40, b"\xaa\xbb") + s_record("7", 0, b""))
write("sim_loader", [
    ("upload-and-records", bytes([0]) + b"junk S\x01S" + upload + records),
    ("running-records", bytes([1]) + records),
    ("running-s8-end", bytes([1]) + s_record("1", 0x100, b"abc") + s_record("8", 0, b"")),
    ("running-s9-end-s2", bytes([1]) + s_record("2", 0x10000, b"xyz") + s_record("5", 1, b"") + s_record("9", 0, b"")),
    ("refusals", bytes([1 | 2 | (2 << 2)]) + records),
    ("descending", bytes([1]) + s_record("3", 0x20, b"ab") + s_record("3", 0x10, b"cd") + s_record("7", 0, b"")),
    ("lf-only-and-empty-lines", bytes([1]) + b"\r\n\n" + s_record("1", 0, b"a").replace(b"\r\n", b"\n")
     + s_record("1", 2, b"b") + s_record("9", 0, b"")),
    ("end-without-data", bytes([1]) + s_record("0", 0, b"HDR") + s_record("7", 0, b"")),
    ("empty-data-record", bytes([1]) + s_record("3", 0x100, b"") + s_record("7", 0, b"")),
    ("overlong", bytes([1]) + b"S3" + b"0" * 700 + b"\r\n" + s_record("1", 0, b"a") + s_record("9", 0, b"")),
    ("upload-rejected-then-taken", bytes([0]) + b"S\x00\x00\x00\x00\x00" + b"S\x00\x00\x00\x00\x02ab\x00\x00\x01\x00"
     + b"S\x00\x00\x00\x00\x02ab\x00\x00\x00\x00" + records),
    ("lower-case", bytes([1]) + s_record("1", 0, b"\xab").lower().replace(b"s", b"S") + s_record("9", 0, b"")),
])
