#!/usr/bin/env python3
"""Writes the known-answer files of the recovery backup tests with Python's own hashlib and hmac, so the
C++ codec is checked against an implementation it shares nothing with. Run from this folder."""
import base64
import hashlib
import hmac
import json

SCHEMA = "zelvo-seed-backup/v1"


def derive(password: bytes, salt: bytes, iterations: int) -> bytes:
    return hashlib.pbkdf2_hmac("sha256", password, salt, iterations, 64)


def keystream_xor(data: bytes, key: bytes, nonce: bytes) -> bytes:
    out = bytearray()
    counter = 0
    while len(out) < len(data):
        block = hmac.new(key, nonce + counter.to_bytes(4, "big"), hashlib.sha256).digest()
        out.extend(block)
        counter += 1
    return bytes(a ^ b for a, b in zip(data, out))


def backup(phrase: str, iterations: int, password: str, salt: bytes, nonce: bytes) -> str:
    keys = derive(password.encode(), salt, iterations)
    ciphertext = keystream_xor(phrase.encode(), keys[:32], nonce)
    mac_input = SCHEMA.encode() + (iterations & 0xFFFFFFFF).to_bytes(4, "big") + salt + nonce + ciphertext
    tag = hmac.new(keys[32:], mac_input, hashlib.sha256).digest()
    b64 = lambda b: base64.b64encode(b).decode()
    doc = {"schema": SCHEMA, "kdf": "pbkdf2-hmac-sha256", "iterations": iterations, "salt": b64(salt),
           "nonce": b64(nonce), "ciphertext": b64(ciphertext), "mac": b64(tag)}
    return json.dumps(doc, separators=(",", ":"))


PHRASE = "abandon ability able about above absent absorb abstract absurd abuse access accident"
salt = bytes(range(16))
nonce = bytes(range(0xA0, 0xB0))
with open("recovery_backup_golden.zelvobak", "w") as f:
    f.write(backup(PHRASE, 1000, "correct horse battery", salt, nonce))

long_password = "p" * 80  # longer than an HMAC block: hashed first
vectors = {
    "keys": derive(b"correct horse battery", salt, 1000).hex(),
    "keysLongPassword": derive(long_password.encode(), bytes(range(32)), 3).hex(),
    "keystream": keystream_xor(bytes(range(70)), bytes(range(32)), nonce).hex(),
}
with open("recovery_backup_vectors.txt", "w") as f:
    for name, value in vectors.items():
        f.write(f"{name} {value}\n")
