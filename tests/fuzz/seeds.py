#!/usr/bin/env python3
"""Writes the fuzz targets' seed corpora: python3 seeds.py OUT (one folder per target)."""
import os
import struct
import sys


def frame(mode, padding, rest):
    return bytes([mode]) + struct.pack(">H", padding) + rest


SEEDS = {
    "frame_fuzz": [
        frame(1, 0, b'{"op":"status","lang":"de"}'),
        frame(1, 0, b'{"op":"text","token":null,"value":"hi"}'),
        frame(1, 0, b"null"),
        frame(1, 0, b""),
        frame(1, 16400, b'{"op":"text","value":"a"}'),  # above 131,072 bytes: refused
        frame(1, 16400, b'{"op":"audio","value":"AAAA"}'),  # above 131,072 bytes: handled
        frame(1, 16400, b'{"op":"audio","value":"AAAA'),  # unterminated
        frame(2, 3, b'{"op":"status"}'),
        frame(2, 40, b'{"op":"status"}'),
        frame(3, 0, b"\x00\x00\x00\x1b"),
        frame(3, 0, b"\x00\x5b\x8d\x80"),
        frame(0, 0, b"\x00\x5b\x8d\x80"),  # 6,000,000 announced, nothing sent
        frame(0, 0, b"\x00\x00\x00\x1c" + bytes(28)),
        frame(0, 0, b"\xff\xff\xff\xff"),
    ],
    "message_fuzz": [
        b'{"op":"status","lang":"de"}',
        b'{"op":"text","token":null}',
        b"null",
        b"{}",
        b' \t\r\n{ "a" : "b" , "a" : "c" } \n',
        b'{"op":"begin","op":"key"}',
        b'{"v":"\\u00e9\\ud83d\\ude00\\n\\"\\\\\\/\\b\\f\\r\\t"}',
        "{\"v\":\"汉字 \U0001F600\"}".encode(),
        b"\xef\xbb\xbf{}",
        b'{"op":"status"}\x00tail',
        b'{"op":5}',
        b'{"op":["text"]}',
        b'{"op":{"a":"b"}}',
        b'{"op":"\\ud800"}',
        b'{"op":"\xed\xa0\x80"}',
        b'{"op":"status"} x',
        b'{"op":"aud\\u0069o"}',
    ],
    "base64_fuzz": [b"", b"QQ==", b"QUI=", b"QUJD", b"QR==", b"Q===", b"QUJD\n", b"////"],
    "keys_fuzz": [
        b"CTRL+C", b"ctrl+shift+z", b"cmd+tab", b"CMD+SHIFT+TAB", b"DELETE", b"CMD+DELETE",
        b"CTRL", b"CTRL+", b"CTRL + C", b"CTRL+ALT+SHIFT+CMD+OPTION+A", b"", b"+" * 64,
        b"CTRL+CTRL+C", b"F7", b"OPTION+=", b"SHIFT+-",
    ],
    "text_events_fuzz": [
        b"hello", b"a\r\nb", "\U0001F600".encode(), b"a\rb", b"\x07", b"\t\n", b"\xff\xfe", b"\xed\xa0\x80",
        "汉字".encode(), b"CTRL+C",
    ],
    "engine_request_fuzz": [
        b"\x10\x00" + bytes(64),
        b"\x03\x05hello" + struct.pack("<4h", 0, 32767, -32768, 1),
        b"\x00\x00\x01",
        b"\x00\xc9" + b"p" * 201,
        b"\x00\xc8" + b"p" * 200,
        b"\x3f\x00" + bytes(2100),
        b"\x00",
    ],
}


def main():
    out = sys.argv[1]
    for target, seeds in SEEDS.items():
        folder = os.path.join(out, target)
        os.makedirs(folder, exist_ok=True)
        for i, seed in enumerate(seeds):
            with open(os.path.join(folder, "seed-%02d" % i), "wb") as f:
                f.write(seed)


if __name__ == "__main__":
    main()
