#!/usr/bin/env python3
"""Every command that changes a programmer, with a fault at an early, a middle
and a late transfer: the cable pulled, a page write answering 0xFF, a page
failing its compare. Each run must end non-zero with its message; afterwards
the programmer must list cleanly, every listed slot must hold a whole program
(the old or the new one, or an empty slot) whose header and flash checksums
hold, and a failed copy must leave no file.

An interrupted firmware update must end non-zero too; afterwards a forced
update repairs the programmer and its programs are still there.

Usage: fault_matrix_test.py DRUMLO_CLI MAKE_FIRMWARE [KIND...]
"""
import json
import os
import shutil
import subprocess
import sys
import tempfile

CLI = os.path.abspath(sys.argv[1])
MAKE_FIRMWARE = os.path.abspath(sys.argv[2])
KINDS = sys.argv[3:] or ["8way-v1", "portable"]
# Type code and firmware version of each kind, for the forced repair.
FIRMWARE = {"8way-v1": ("2", "C1"), "portable": ("5", "82")}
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


def slot_contents(work, kind, state):
    """(descriptions, damaged) of the programmer as a fault-free copy reads
    it: every listed slot's header must balance and, for a program, its
    flash data must give the stored flash checksum."""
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
        start = s["thisaddr"] * (256 if kind == "portable" else 512)
        length = int.from_bytes(header[87:90], "little")
        if kind != "portable":
            length *= 128  # device pages of the ATmega328
        flash = bytes(image.get(start + 240 + i, 0xFF) for i in range(length))
        if (sum(flash) + header[142]) % 256 != 0:
            return names, "slot %d (%s) holds data its flash checksum does not match" % (
                s["slot"], s["description"])
    return names, ""


def prepare(work, kind):
    """A programmer with three programs and the files the commands use."""
    state = os.path.join(work, kind + ".state")
    with open(os.path.join(work, "small.hex"), "w") as f:
        f.write(intel_hex(bytes(range(256)) * 2))
    with open(os.path.join(work, "big.hex"), "w") as f:
        f.write(intel_hex(bytes((i * 7 + 3) & 0xFF for i in range(6144))))
    for name in ["One", "Two", "Three"]:
        r = run(work, target(kind, state), "add", "--device", DEVICE, "--flash", "small.hex",
                "--description", name, "--yes")
        if r.returncode != 0:
            sys.exit("cannot prepare %s: %s" % (kind, r.stderr))
    # A PRG of two programs to load over the three.
    other = os.path.join(work, kind + "-other.state")
    for name in ["Loaded1", "Loaded2"]:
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


# command, its arguments, the slot lists a run may leave (old, new, or in
# between where the command writes slot after slot), and the messages its
# faults end with.
OLD = ["One", "Two", "Three"]
COMMANDS = [
    ("add", ["add", "--device", DEVICE, "--flash", "big.hex", "--description", "New", "--yes"],
     [OLD, OLD + ["New"]]),
    ("replace", ["replace", "2", "--device", DEVICE, "--flash", "big.hex", "--description",
                 "New", "--yes"], [OLD, ["One", "New", "Three"], ["One", "Empty", "Three"]]),
    ("delete", ["delete", "2", "--yes"], [OLD, ["One", "Empty", "Three"]]),
    ("erase", ["erase", "--yes"], None),
    ("copy", ["copy", "out.prg", "--yes"], [OLD]),
    ("load", ["load", "load.prg", "--yes", "--no-erase"], None),
    ("update-firmware", ["update-firmware", "--file", "new.upd", "--yes"], [OLD]),
]


def allowed_after(command, expected, names):
    if expected is not None:
        return names in expected
    if command == "erase":
        # An erase that stops early leaves the slots it did not reach.
        return names == OLD[:len(names)]
    # A load: the older programs, the loaded ones, or the loaded chain cut
    # short before one of its headers went in.
    return names == OLD or names in (["Loaded1"], ["Loaded1", "Loaded2"], []) or names[:1] == ["Loaded1"]


def calibrate(work, kind, baseline, args):
    state = os.path.join(work, "calibrate.state")
    shutil.copy(baseline, state)
    counts = os.path.join(work, "counts.txt")
    r = run(work, target(kind, state, ["counts=" + counts]), *args, stdin="\n")
    if r.returncode != 0:
        sys.exit("%s %s fails without a fault: %s" % (kind, args[0], r.stderr))
    values = dict(line.strip().split("=") for line in open(counts) if "=" in line)
    return int(values["transfers"]), int(values["page-writes"])


def main():
    work = tempfile.mkdtemp()
    os.environ["DRUMLO_DATA_DIR"] = os.path.join(work, "data")
    try:
        cases = 0
        for kind in KINDS:
            baseline = prepare(work, kind)
            for command, args, expected in COMMANDS:
                transfers, writes = calibrate(work, kind, baseline, args)
                for fault in FAULTS:
                    total = transfers if fault == "unplug-at" else writes
                    if total < 3:
                        continue  # the command makes no page writes to fail
                    for when, n in (("early", max(1, total // 10)), ("middle", total // 2),
                                    ("late", total * 9 // 10 if fault == "unplug-at" else total)):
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
                        elif not allowed_after(command, expected, names):
                            fail("%s: slots afterwards %s" % (name, names))
        print("%d cases, %d failures" % (cases, len(failures)))
    finally:
        shutil.rmtree(work, ignore_errors=True)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
