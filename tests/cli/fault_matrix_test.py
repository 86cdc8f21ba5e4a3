#!/usr/bin/env python3
"""Every command that changes a programmer, with a fault at an early, a middle
and a late transfer: the cable pulled, a page write answering 0xFF, a page
failing its compare. Each run must end non-zero with its message; afterwards
the programmer must list cleanly, every listed slot must hold a whole program
(the old or the new one, or an empty slot) whose header and flash checksums
hold, and a failed copy must leave no file.

An interrupted firmware update must end non-zero too; afterwards a forced
update repairs the programmer and its programs are still there.

A PRG file whose chain of programs is damaged (a header that does not
balance, a next slot of 0 or beyond the storage), plain or sealed, is refused
by `load` and `prg info` naming the slot, and the programmer is left as it
was.

Usage: fault_matrix_test.py DRUMLO_CLI MAKE_FIRMWARE [KIND...]
"""
import hashlib
import json
import os
import shutil
import subprocess
import sys
import tempfile

from cryptography.hazmat.primitives.ciphers.aead import AESGCM

CLI = os.path.abspath(sys.argv[1])
MAKE_FIRMWARE = os.path.abspath(sys.argv[2])
KINDS = sys.argv[3:] or ["8way-v1", "portable", "keyfob"]
# Type code and firmware version of each kind, for the forced repair.
FIRMWARE = {"8way-v1": ("2", "C1"), "portable": ("5", "82"), "keyfob": ("4", "13")}
# Bytes of storage and of a page (the unit of a next-slot address) per kind.
STORAGE = {"8way-v1": (0x200000, 512), "portable": (0x800000, 256), "keyfob": (0x10000, 256)}
ONE_SLOT = ("keyfob",)
DEVICE = "ATmega328/A/P/PA"
FAULTS = ["unplug-at", "status-ff-at", "compare-fail-at"]
WRITE_FAILED = "Verify Failure During Load - Please Try Again"

failures = []


def fail(text):
    failures.append(text)
    print("FAIL: " + text)


def intel_hex(data, base=0):
    """Intel HEX text of data, 16 bytes a record."""
    lines = []
    for at in range(0, len(data), 16):
        row = data[at:at + 16]
        addr = base + at
        rec = bytes([len(row), (addr >> 8) & 0xFF, addr & 0xFF, 0]) + row
        lines.append(":" + rec.hex().upper() + "%02X" % (-sum(rec) & 0xFF))
    lines.append(":00000001FF")
    return "\r\n".join(lines) + "\r\n"


def run(work, target, *args, stdin=None):
    return subprocess.run([CLI, "--programmer", target, *args], cwd=work, capture_output=True,
                          text=True, input=stdin, timeout=300)


def target(kind, state, options=()):
    return "virtual:" + ",".join([kind, *options]) + ":" + state


def read_prg(path):
    """The image of a plain PRG file as a dict of address -> byte."""
    image = {}
    base = 0
    for line in open(path):
        line = line.strip()
        if not line.startswith(":"):
            continue
        rec = bytes.fromhex(line[1:])
        count, addr, kind = rec[0], (rec[1] << 8) | rec[2], rec[3]
        if kind == 4:
            base = ((rec[4] << 8) | rec[5]) << 16
        elif kind == 0:
            for i in range(count):
                image[base + addr + i] = rec[4 + i]
    return image


# The flash data each program is built from, by description.
PROGRAM_DATA = {}


def slot_contents(work, kind, state):
    """(descriptions, damaged) of the programmer as a fault-free copy reads
    it: every listed slot's header must balance and, for a program, its
    flash data must be the data it was built from (blank up to a whole
    device page) and give the stored flash checksum."""
    listing = run(work, target(kind, state), "list", "--json")
    if listing.returncode != 0:
        return None, "list failed: " + listing.stderr
    slots = json.loads(listing.stdout)
    names = [s["description"] for s in slots["slots"]]
    if not names:
        return names, ""
    prg = os.path.join(work, "check.prg")
    if os.path.exists(prg):
        os.remove(prg)
    copy = run(work, target(kind, state), "copy", prg, "--yes", stdin="\n")
    if copy.returncode != 0:
        return names, "copy failed: " + copy.stderr
    image = read_prg(prg)
    for s in slots["slots"]:
        header = bytes.fromhex(s["header"])
        if sum(header[:238 if header[230] & 1 else 234]) % 256 != 0:
            return names, "slot %d header does not balance" % s["slot"]
        if s["emptySlot"]:
            continue
        # The first keyfob's image starts with its EEPROM header; its data
        # start the DataFlash, 240 bytes on, as a slot's data follow its header.
        start = s["thisaddr"] * STORAGE[kind][1]
        length = int.from_bytes(header[87:90], "little")
        if kind not in ("portable", "keyfob"):
            length *= 128  # device pages of the ATmega328
        flash = bytes(image.get(start + 240 + i, 0xFF) for i in range(length))
        data = PROGRAM_DATA.get(s["description"], b"")
        if flash != data + b"\xff" * (length - len(data)):
            return names, "slot %d (%s) holds other data than its program's" % (
                s["slot"], s["description"])
        if (sum(flash) + header[142]) % 256 != 0:
            return names, "slot %d (%s) holds data its flash checksum does not match" % (
                s["slot"], s["description"])
    return names, ""


def prepare(work, kind):
    """A programmer with three programs and the files the commands use."""
    state = os.path.join(work, kind + ".state")
    small = bytes(range(256)) * 2
    big = bytes((i * 7 + 3) & 0xFF for i in range(6144))
    # The whole flash of the device: the first keyfob writes its whole slot,
    # so only a program this long puts a middle fault among its data.
    full = bytes((i * 5 + 1) & 0xFF for i in range(32768))
    for name, data in (("small.hex", small), ("big.hex", big), ("full.hex", full)):
        with open(os.path.join(work, name), "w") as f:
            f.write(intel_hex(data))
    PROGRAM_DATA.clear()
    PROGRAM_DATA.update({name: small for name in old_programs(kind)})
    PROGRAM_DATA.update({name: big for name in loaded_programs(kind)})
    PROGRAM_DATA["New"] = full if kind in ONE_SLOT else big
    for name in old_programs(kind):
        r = run(work, target(kind, state), "add", "--device", DEVICE, "--flash", "small.hex",
                "--description", name, "--yes")
        if r.returncode != 0:
            sys.exit("cannot prepare %s: %s" % (kind, r.stderr))
    # A PRG of two programs (one on a one-slot programmer) to load over them.
    other = os.path.join(work, kind + "-other.state")
    for name in loaded_programs(kind):
        run(work, target(kind, other), "add", "--device", DEVICE, "--flash", "big.hex",
            "--description", name, "--yes")
    r = run(work, target(kind, other), "copy", "load.prg", "--yes", stdin="\n")
    if r.returncode != 0:
        sys.exit("cannot prepare load.prg: " + r.stderr)
    subprocess.run([MAKE_FIRMWARE, os.path.join(work, "new.upd"), FIRMWARE[kind][1]], check=True)
    return state


def repair_firmware(work, kind, state):
    """A forced update, the programmer type named: what a programmer left
    without firmware needs. Answers an error text or ''."""
    r = run(work, target(kind, state), "update-firmware", "--force", "--type", FIRMWARE[kind][0],
            "--file", "new.upd", "--yes")
    return "" if r.returncode == 0 else "forced repair failed: " + r.stderr


def old_programs(kind):
    return ["One"] if kind in ONE_SLOT else ["One", "Two", "Three"]


def loaded_programs(kind):
    return ["Loaded"] if kind in ONE_SLOT else ["Loaded1", "Loaded2"]


def commands(kind):
    """command, its arguments, and the slot lists a run may leave (old, new,
    or in between where the command writes slot after slot; None: see
    allowed_after)."""
    old = old_programs(kind)
    add = ["add", "--device", DEVICE, "--flash", "big.hex", "--description", "New", "--yes"]
    copy = ("copy", ["copy", "out.prg", "--yes"], [old])
    load = ("load", ["load", "load.prg", "--yes", "--no-erase"], None)
    update = ("update-firmware", ["update-firmware", "--file", "new.upd", "--yes"], [old])
    if kind in ONE_SLOT:
        # The first keyfob's one program is replaced whole; until its data
        # are written and read back its header reads as no program.
        add[add.index("big.hex")] = "full.hex"
        return [("add", add, [old, ["New"], []]), copy, load, update]
    return [
        ("add", add, [old, old + ["New"]]),
        ("replace", ["replace", "2", "--device", DEVICE, "--flash", "big.hex", "--description",
                     "New", "--yes"], [old, ["One", "New", "Three"], ["One", "Empty", "Three"]]),
        ("delete", ["delete", "2", "--yes"], [old, ["One", "Empty", "Three"]]),
        ("erase", ["erase", "--yes"], None),
        copy, load, update,
    ]


def allowed_after(kind, command, expected, names):
    if expected is not None:
        return names in expected
    old = old_programs(kind)
    if command == "erase":
        # An erase that stops early leaves the slots it did not reach.
        return names == old[:len(names)]
    # A load: the older programs, none (the first header not yet in), or
    # the loaded ones; never loaded ones with older ones behind them.
    return names in (old, [], loaded_programs(kind))


def calibrate(work, kind, baseline, args):
    state = os.path.join(work, "calibrate.state")
    shutil.copy(baseline, state)
    counts = os.path.join(work, "counts.txt")
    r = run(work, target(kind, state, ["counts=" + counts]), *args, stdin="\n")
    if r.returncode != 0:
        sys.exit("%s %s fails without a fault: %s" % (kind, args[0], r.stderr))
    values = dict(line.strip().split("=") for line in open(counts) if "=" in line)
    return int(values["transfers"]), int(values["page-writes"])


def changed_prg(text, changes):
    """A plain PRG text with the image bytes at the given addresses changed
    and every record's checksum made right again."""
    lines, base, done = [], 0, set()
    for line in text.splitlines():
        if line.startswith(":"):
            rec = bytearray(bytes.fromhex(line[1:]))
            count, addr, kind = rec[0], (rec[1] << 8) | rec[2], rec[3]
            if kind == 4:
                base = ((rec[4] << 8) | rec[5]) << 16
            elif kind == 0:
                for i in range(count):
                    if base + addr + i in changes:
                        rec[4 + i] = changes[base + addr + i]
                        done.add(base + addr + i)
                rec[-1] = -sum(rec[:-1]) & 0xFF
                line = ":" + rec.hex().upper()
        lines.append(line)
    assert done == set(changes), "a changed byte has no record"
    return "\r\n".join(lines) + "\r\n"


def sealed_prg(text, password):
    """The sealed form of a plain PRG text, at the lowest scrypt cost the
    reader takes: the magic line, then scrypt's log2 N, r and p, the salt,
    the GCM nonce, the ciphertext and the tag in hex."""
    head = bytes([10, 1, 1]) + os.urandom(16 + 12)
    key = hashlib.scrypt(password.encode(), salt=head[3:19], n=1 << 10, r=1, p=1, dklen=32)
    magic = b"DRUMLO SEALED PRG 1"
    sealed = AESGCM(key).encrypt(head[19:31], text.encode("latin-1"), magic + head)
    return magic.decode() + "\r\n" + (head + sealed).hex().upper() + "\r\n"


def chain_mutations(kind, header):
    """(name, byte changes of the first slot's header, words of the refusal):
    a header that does not balance, and, where programs form a chain, a next
    slot of 0 or beyond the storage with the header balanced again."""
    cases = [("checksum", {6: header[6] ^ 0x20}, "Slot 1: the header's checksum is wrong")]
    if kind in ONE_SLOT:
        return cases
    sum_at = 237 if header[230] & 1 else 233
    storage, page = STORAGE[kind]
    for name, nxt, words in (("next 0", 0, "does not lie behind the slot"),
                             ("next beyond", storage // page + 512, "lies outside the storage")):
        changed = bytearray(header)
        changed[0:2] = nxt.to_bytes(2, "little")
        changed[sum_at] = -sum(changed[:sum_at]) & 0xFF
        cases.append((name, {i: changed[i] for i in (0, 1, sum_at)},
                      "Slot 1: the next-slot address %d %s" % (nxt, words)))
    return cases


def chain_cases(work, kind, baseline):
    """A PRG whose chain is damaged, plain and sealed: `prg info` and `load`
    end non-zero naming the slot, and the programmer keeps its programs."""
    text = open(os.path.join(work, "load.prg"), newline="").read()
    image = read_prg(os.path.join(work, "load.prg"))
    header = bytes(image.get(i, 0xFF) for i in range(240))
    with open(os.path.join(work, "pw.txt"), "w") as f:
        f.write("pw\n")
    sealed_whole = os.path.join(work, "whole-sealed.prg")
    with open(sealed_whole, "w", newline="") as f:
        f.write(sealed_prg(text, "pw"))
    r = subprocess.run([CLI, "prg", "info", sealed_whole, "--password-file", "pw.txt"], cwd=work,
                       capture_output=True, text=True, timeout=60)
    if r.returncode != 0:
        fail("%s: an undamaged sealed PRG is refused: %s" % (kind, r.stderr.strip()))
    cases = 0
    for name, changes, words in chain_mutations(kind, header):
        damaged = changed_prg(text, changes)
        for form, content, password in (("plain", damaged, []),
                                        ("sealed", sealed_prg(damaged, "pw"),
                                         ["--password-file", "pw.txt"])):
            cases += 1
            case = "%s PRG %s (%s)" % (kind, name, form)
            prg = os.path.join(work, "damaged.prg")
            with open(prg, "w", newline="") as f:
                f.write(content)
            info = subprocess.run([CLI, "prg", "info", prg, *password], cwd=work,
                                  capture_output=True, text=True, timeout=60)
            if info.returncode == 0 or words not in info.stderr:
                fail("%s: prg info ended %d: %s" % (case, info.returncode, info.stderr.strip()))
            state = os.path.join(work, "case.state")
            shutil.copy(baseline, state)
            before = open(state, "rb").read()
            r = run(work, target(kind, state), "load", prg, "--yes", "--no-erase", *password)
            if r.returncode == 0 or words not in r.stderr:
                fail("%s: load ended %d: %s" % (case, r.returncode, r.stderr.strip()))
            if open(state, "rb").read() != before:
                fail(case + ": the programmer was written")
    return cases


def main():
    work = tempfile.mkdtemp()
    os.environ["DRUMLO_DATA_DIR"] = os.path.join(work, "data")
    try:
        cases = 0
        for kind in KINDS:
            baseline = prepare(work, kind)
            for command, args, expected in commands(kind):
                transfers, writes = calibrate(work, kind, baseline, args)
                for fault in FAULTS:
                    total = transfers if fault == "unplug-at" else writes
                    if total < 3:
                        continue  # the command makes no page writes to fail
                    points = [("early", max(1, total // 10)), ("middle", total // 2),
                              ("late", total * 9 // 10 if fault == "unplug-at" else total)]
                    if command == "load" and fault == "unplug-at":
                        # Between the first header and the list read after:
                        # where older programs behind the loaded ones go.
                        points.append(("end", total - total // 30))
                    for when, n in points:
                        cases += 1
                        name = "%s %s %s=%d (%s)" % (kind, command, fault, n, when)
                        state = os.path.join(work, "case.state")
                        shutil.copy(baseline, state)
                        out = os.path.join(work, "out.prg")
                        if os.path.exists(out):
                            os.remove(out)
                        r = run(work, target(kind, state, ["%s=%d" % (fault, n)]), *args,
                                stdin="\n")
                        if r.returncode == 0:
                            fail(name + ": ended with 0")
                            continue
                        if not r.stderr.strip():
                            fail(name + ": no message")
                        if fault != "unplug-at" and command in ("add", "replace", "delete") \
                                and WRITE_FAILED not in r.stderr:
                            fail(name + ": message " + r.stderr.strip())
                        if command == "copy" and os.path.exists(out):
                            fail(name + ": a failed copy left a file")
                        if command == "update-firmware":
                            if "Completed!" in r.stderr:
                                fail(name + ": 'Completed!' shown for a failed update")
                            repaired = repair_firmware(work, kind, state)
                            if repaired:
                                fail(name + ": " + repaired)
                                continue
                        names, damage = slot_contents(work, kind, state)
                        if damage:
                            fail(name + ": " + damage)
                        elif not allowed_after(kind, command, expected, names):
                            fail("%s: slots afterwards %s" % (name, names))
            cases += chain_cases(work, kind, baseline)
        print("%d cases, %d failures" % (cases, len(failures)))
    finally:
        shutil.rmtree(work, ignore_errors=True)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
