#!/usr/bin/env python3
"""Writes src/devices/device_rows.inc, the device table of drumlo.

Facts come from two sources on the developer's machine (neither is needed to
build or test drumlo, which compiles the generated file):
  * avrdude's part list (/etc/avrdude.conf): signatures, flash, EEPROM and page
    sizes, Xmega boot sections;
  * avr-libc's device headers, read through `avr-gcc -E -dD`: fuse bit
    layouts and factory defaults of the classic devices.
The rules below add what neither carries (interfaces, flags, timings, text
lists, the loader's own conventions) and the few datasheet values neither has.

    sudo apt-get install avr-libc avrdude gcc-avr
    tools/gen_device_table.py > src/devices/device_rows.inc
"""
import re
import subprocess
import sys

# ---------------------------------------------------------------- fact sources


def avrdude_parts(path="/etc/avrdude.conf"):
    text = "\n".join(l.split("#")[0] for l in open(path).read().split("\n"))
    parts = {}
    for m in re.finditer(r'\npart(\s+parent\s+"([^"]+)")?\s*\n(.*?)\n;', text, re.S):
        d = {"parent": m.group(2), "mem": {}}

        def mem(mm):
            md = dict((k, v.strip()) for k, v in re.findall(r"(\w+)\s*=\s*([^;]*);", mm.group(2)))
            d["mem"][mm.group(1)] = md
            return ""

        body = re.sub(r'memory\s+"([^"]+)"(.*?)\n\s*;', mem, m.group(3), flags=re.S)
        for k, v in re.findall(r"(\w+)\s*=\s*([^;]*);", body):
            d[k] = v.strip()
        parts[d.get("id", "").strip('"')] = d

    def resolve(pid):
        d = parts[pid]
        if not d["parent"]:
            return d
        r = dict(resolve(d["parent"]))
        r["mem"] = {k: dict(v) for k, v in r["mem"].items()}
        for k, v in d.items():
            if k == "mem":
                for mk, mv in v.items():
                    r["mem"].setdefault(mk, {}).update(mv)
            elif k != "parent":
                r[k] = v
        return r

    out = {}
    for pid in parts:
        r = resolve(pid)
        out[r.get("desc", "").strip('"')] = r
    return out


def num(s):
    return int(str(s).strip("()").rstrip("UL"), 0)


def libc_facts(mcu):
    res = subprocess.run(["avr-gcc", "-mmcu=" + mcu, "-E", "-dD", "-x", "c", "-"],
                         input="#include <avr/io.h>\n", capture_output=True, text=True)
    if res.returncode:
        return None
    defs, order = {}, []
    for line in res.stdout.split("\n"):
        m = re.match(r"#define (\w+)\s*(.*)", line)
        if m:
            defs[m.group(1)] = m.group(2).strip()
            order.append(m.group(1))

    def ev(expr):
        e = expr
        for _ in range(10):
            e2 = re.sub(r"\b(FUSE_\w+)\b", lambda m: "(" + defs[m.group(1)] + ")" if m.group(1) in defs else m.group(0), e)
            if e2 == e:
                break
            e = e2
        e = e.replace("(unsigned char)", "")
        e = re.sub(r"_BV\((\d+)\)", r"(1<<\1)", e)
        return eval(e) & 0xFF

    fuses, cur = [], {}
    for name in order:
        if re.match(r"FUSE_\w+$", name) and "_BV" in defs[name]:
            cur[int(re.search(r"_BV\((\d+)\)", defs[name]).group(1))] = name[5:]
        elif re.match(r"([LHE]?FUSE)_DEFAULT$", name):
            fuses.append((name[0] if name[0] in "LHE" else "L", cur, ev(defs[name])))
            cur = {}
    return {"fuses": fuses}


# ------------------------------------------------------------------ constants

LETTER = {
    "CKSEL0": "A", "CKSEL1": "B", "CKSEL2": "C", "RSTDISBL": "D", "RSTDSBL": "D", "CKSEL3": "F",
    "OCDEN": "G", "BODEN": "H", "BODLEVEL": "I", "INTCAP": "J", "SPIEN": "K", "RCEN": "L",
    "FSTRT": "M", "BOOTRST": "N", "BOOTSZ0": "O", "BOOTSZ1": "P", "EESAVE": "Q", "SUT0": "R",
    "SUT1": "S", "SUT": "R", "CKSEL": "A", "JTAGEN": "Z", "CKOPT": "!", "M103C": "$", "WDTON": "+",
    "S8515C": "a", "S8535C": "b", "PLLCK": "c", "M161C": "d", "CKDIV8": "e", "CKOUT": "f",
    "BODLEVEL0": "g", "BODLEVEL1": "h", "BODLEVEL2": "i", "SPMEN": "j", "SELFPRGEN": "j",
    "DWEN": "k", "PSC2RB": "l", "PSC1RB": "m", "PSC0RB": "n", "PSCRV": "o", "HWBE": "p",
    "PSCRB": "r", "PSCRVA": "s", "PSCRVB": "t", "BODPD1": "u", "BODPD0": "v", "BODACT1": "w",
    "BODACT0": "x", "ULPOSCSEL2": "y", "ULPOSCSEL1": "z", "ULPOSCSEL0": "%", "CFD": "^",
    # combined start-up/clock fields of the newer headers
    "SUT_CKSEL0": "A", "SUT_CKSEL1": "B", "SUT_CKSEL2": "C", "SUT_CKSEL3": "F",
    "SUT_CKSEL4": "R", "SUT_CKSEL5": "S",
}

CMD = {  # write, read
    "L": ("ACA0XX??", "5000XX??"),
    "H": ("ACA8XX??", "5808XX??"),
    "E": ("ACA4XX??", "5008XX??"),
    "LOCK": ("ACFFXX??", "5800XX??"),
}
OLD_LOCK = ("AC??XXXX", "58XXXX??")

# Device-level interface sets
S_AT90 = "{ka_isp, ka_eisp, ka_ispupd, ka_usbavr}"
S_ISP = "{ka_isp, ka_eisp, ka_usbavr, ka_ISPU}"
S_JTAG = "{ka_jtag, ka_isp, ka_eisp, ka_ISPU}"
S_JTAG_USB = "{ka_jtag, ka_isp, ka_eisp, ka_usbavr, ka_ISPU}"

# ------------------------------------------------------------------ text lists


def lines(*ls, trailing=False):
    return "\\r\\n".join(ls) + ("\\r\\n" if trailing else "")


def boot(words, pages):
    return lines(*["%s : %d Words - %d Pages" % (v, words * f, pages * f)
                   for v, f in (("11", 1), ("10", 2), ("01", 4), ("00", 8))])


def crystal(desc, top):
    ranges = ["0.4 - 0.9 MHz", "0.9 - 3.0 MHz", "3.0 - 8.0 MHz", top]
    out = []
    for i, r in enumerate(ranges):
        for j in (0, 1):
            out.append("%s : %s %s" % (format(8 + 2 * i + j, "04b"), desc, r))
    return out


LISTS = {
    "BOD_A": lines("111 : BOD disabled", "110 : 1.8v", "101 : 2.7v", "100 : 4.3v", trailing=True),
    "BOD_13": lines("11 : BOD disabled", "10 : 1.8v", "01 : 2.7v", "00 : 4.3v", trailing=True),
    "BOD_CAN": lines("111 : BOD disabled", "110 : 4.1v", "101 : 4.0v", "100 : 3.9v", "011 : 3.8v",
                     "010 : 2.7v", "001 : 2.6v", "000 : 2.5v", trailing=True),
    "BOD_PWM": lines("111 : BOD disabled", "110 : 4.5v", "101 : 2.7v", "100 : 4.3v", "011 : 4.4v",
                     "010 : 4.2v", "001 : 2.8v", "000 : 2.6v", trailing=True),
    "BOD_USB": lines("111 : BOD disabled", "110 : 2.0v", "101 : 2.2v", "100 : 2.4v", "011 : 2.6v",
                     "010 : 3.4v", "001 : 3.5v", "000 : 4.3v", trailing=True),
    "BOD_RFA1": lines("111 : BOD disabled", "110 : 1.8v", "101 : 1.9v", "100 : 2.0v", "011 : 2.2v",
                      "010 : 2.3v", "001 : 2.4v", "000 : 2.6v", trailing=True),
    "BOD_XMEGA": lines(*["%s : %.1fv" % (format(7 - i, "03b"), 1.6 + 0.2 * i) for i in range(8)],
                       trailing=True),
    "ULP": lines("111 : 32KHz", "110 : 64KHz", "101 : 128KHz", "100 : 256KHz", "011 : 512KHz",
                 trailing=True),
    "WDT": lines("0000 : 8ms", "0001 : 16ms", "0010 : 32ms", "0011 : 64ms", "0100 : 0.125 s",
                 "0101 : 0.25 s", "0110 : 0.5 s", "0111 : 1.0 s", "1000 : 2.0 s", "1001 : 4.0 s",
                 "1010 : 8.0 s", "1011 : RESERVED", "1100 : RESERVED", "1101 : RESERVED",
                 "1110 : RESERVED", "1111 : RESERVED", trailing=True),
    "BOOT_128_2": boot(128, 2),
    "BOOT_128_4": boot(128, 4),
    "BOOT_256_4": boot(256, 4),
    "BOOT_512_4": boot(512, 4),
    "CLK_328": lines(
        "0000 : External Clock", "0010 : Calibrated Internal RC Oscillator 7.3 - 8.1 MHz",
        "0011 : Internal 128kHz RC Oscillator", "0100 : Low Frequency Crystal Oscillator",
        "0101 : Low Frequency Crystal Oscillator", "0110 : Full Swing Crystal Oscillator",
        "0111 : Full Swing Crystal Oscillator",
        "1000 : Low Power Crystal Oscillator 0.4 - 0.9 MHz",
        "1001 : Low Power Crystal Oscillator 0.4 - 0.9 MHz",
        "1010 : Low Power Crystal Oscillator 0.9 - 3.0 MHz",
        "1011 : Low Power Crystal Oscillator 0.9 - 3.0 MHz",
        "1100 : Low Power Crystal Oscillator 3.0 - 8.0 MHz",
        "1101 : Low Power Crystal Oscillator 3.0 - 8.0 MHz",
        "1110 : Low Power Crystal Oscillator 8.0 - 16.0 MHz",
        "1111 : Low Power Crystal Oscillator 8.0 - 16.0 MHz"),
    "CLK_PB": lines(
        "0000 : External Clock", "0010 : Calibrated Internal RC Oscillator 7.3 - 8.1 MHz",
        "0011 : Internal 128kHz RC Oscillator", "0100 : Low Frequency Crystal Oscillator",
        "0101 : Low Frequency Crystal Oscillator",
        *crystal("Low Power Crystal Oscillator", "8.0 - 16.0 MHz")),
    "CLK_13": lines("00 : External Clock", "01 : Calibrated Internal RC Oscillator 4.8MHz",
                    "10 : Calibrated Internal RC Oscillator 9.6MHz",
                    "11 : 128kHz Internal Oscillator"),
    "CLK_OLDMEGA": lines(
        "0000 : External Clock", "0001 : Calibrated Internal RC Oscillator 1MHz",
        "0010 : Calibrated Internal RC Oscillator 2MHz",
        "0011 : Calibrated Internal RC Oscillator 4MHz",
        "0100 : Calibrated Internal RC Oscillator 8MHz",
        "0101 : External RC Oscillator 0.1 - 0.9 MHz",
        "0110 : External RC Oscillator 0.9 - 3.0 MHz",
        "0111 : External RC Oscillator 3.0 - 8.0 MHz",
        "1000 : External RC Oscillator 8.0 - 12.0 MHz",
        "1001 : External Low Frequency Crystal",
        *crystal("External Crystal/Ceramic Resonator", "8.0 MHz -")[2:]),
    "CLK_TINY26": lines(
        "0000 : External Clock", "0001 : High Frequency PLL Clock",
        "0010 : Calibrated Internal RC Oscillator 2MHz",
        "0011 : Calibrated Internal RC Oscillator 4MHz",
        "0100 : Calibrated Internal RC Oscillator 8MHz",
        "0101 : External RC Oscillator 0.1 - 0.9 MHz",
        "0110 : External RC Oscillator 0.9 - 3.0 MHz",
        "0111 : External RC Oscillator 3.0 - 8.0 MHz",
        "1000 : External RC Oscillator 8.0 - 12.0 MHz",
        "1001 : External Low Frequency Crystal",
        *crystal("External Crystal/Ceramic Resonator", "8.0 MHz -")[2:]),
    "CLK_169": lines(
        "0000 : External Clock", "0010 : Calibrated Internal RC Oscillator 8MHz",
        "0110 : External Low Frequency Crystal", "0111 : External Low Frequency Crystal",
        *crystal("External Crystal/Ceramic Resonator", "8.0 MHz -")),
    "CLK_TINYX5": lines(
        "0000 : External Clock", "0001 : High Frequency PLL Clock",
        "0010 : Calibrated Internal RC Oscillator 8MHz",
        "0011 : ATtiny15 Compatibility Mode 6.4MHz", "0100 : Internal 128kHz Oscillator",
        "0110 : Low Frequency Crystal Oscillator",
        *crystal("Crystal Oscillator/Ceramic Resonator", "8.0 MHz -")),
    "CLK_TINYX4": lines(
        "0000 : External Clock", "0010 : Calibrated Internal RC Oscillator 8MHz",
        "0100 : Internal 128kHz Oscillator", "0110 : Low Frequency Crystal Oscillator",
        *crystal("Crystal Oscillator/Ceramic Resonator", "8.0 MHz -")),
    "CLK_TINY2313": lines(
        "0000 : External Clock", "0010 : Calibrated Internal RC Oscillator 4MHz",
        "0100 : Calibrated Internal RC Oscillator 8MHz", "0110 : Internal 128kHz Oscillator",
        *crystal("Crystal Oscillator/Ceramic Resonator", "8.0 MHz -")),
    "CLK_TINYX61": lines(
        "0000 : External Clock", "0001 : High Frequency PLL Clock",
        "0010 : Calibrated Internal RC Oscillator 8MHz", "0011 : Internal 128kHz Oscillator",
        "0100 : Low Frequency Crystal Oscillator", "0101 : Low Frequency Crystal Oscillator",
        *crystal("Crystal Oscillator/Ceramic Resonator", "8.0 MHz -")),
    "CLK_TINY87": lines(
        "0000 : External Clock", "0010 : Calibrated Internal RC Oscillator 8MHz",
        "0011 : Internal 128kHz Oscillator", "0100 : Low Frequency Crystal Oscillator",
        "0101 : Low Frequency Crystal Oscillator",
        *crystal("Crystal Oscillator/Ceramic Resonator", "8.0 MHz -")),
    "CLK_TINY43U": lines("0000 : External Clock", "0010 : Calibrated Internal RC Oscillator 8MHz",
                         "0100 : Internal 128kHz Oscillator"),
    "CLK_TINY48": lines("00 : External Clock", "10 : Calibrated Internal RC Oscillator 8MHz",
                        "11 : Internal 128kHz Oscillator"),
    "CLK_TINY828": lines("00 : External Clock", "10 : Calibrated Internal RC Oscillator 8MHz",
                         "11 : Internal 32kHz Ultra Low Power Oscillator"),
    "CLK_TINY1634": lines(
        "0000 : External Clock", "0010 : Calibrated Internal RC Oscillator 8MHz",
        "0100 : Internal 32kHz Ultra Low Power Oscillator",
        *crystal("Crystal Oscillator/Ceramic Resonator", "8.0 MHz -")),
    "CLK_PWM": lines(
        "0000 : External Clock", "0001 : PLL Clock from External Clock",
        "0010 : Calibrated Internal RC Oscillator 8MHz",
        "0011 : PLL Clock from Internal RC Oscillator",
        *crystal("Crystal Oscillator/Ceramic Resonator", "8.0 MHz -")),
    "CLK_USB": lines(
        "0000 : External Clock", "0010 : Calibrated Internal RC Oscillator 8MHz",
        *crystal("Low Power Crystal Oscillator", "8.0 - 16.0 MHz")),
    "CLK_RFA1": lines(
        "0000 : External Clock", "0010 : Calibrated Internal RC Oscillator 8MHz",
        "0011 : Internal 128kHz RC Oscillator", "0110 : Low Frequency Crystal Oscillator",
        "0111 : Low Frequency Crystal Oscillator", "1110 : Transceiver Crystal Oscillator 16MHz",
        "1111 : Transceiver Crystal Oscillator 16MHz"),
    "CLK_406": lines("0 : 32kHz Crystal Oscillator", "1 : Calibrated Fast RC Oscillator"),
    "CLK_TINY12": lines(
        "0000 : External Clock (Startup time 1.8v=3.6ms+6 CK, 2.7v=4.2ms+6 CK)",
        "0001 : External Clock (Startup time 1.8v=57ms+6 CK, 2.7v=67ms+6 CK)",
        "0010 : Internal RC Oscillator (Startup time 1.8v=6 CK, 2.7v=6 CK)",
        "0011 : Internal RC Oscillator (Startup time 1.8v=3.6ms+6 CK, 2.7v=4.2ms+6 CK)",
        "0100 : Internal RC Oscillator (Startup time 1.8v=57ms+6 CK, 2.7v=67ms+6 CK)",
        "0101 : External RC Oscillator (Startup time 1.8v=18 CK, 2.7v=18 CK)",
        "0110 : External RC Oscillator (Startup time 1.8v=3.6ms+18 CK, 2.7v=4.2ms+18 CK)",
        "0111 : External RC Oscillator (Startup time 1.8v=57ms+18 CK, 2.7v=67ms+18 CK)",
        "1000 : External Low-frequency Crystal (Startup time 1.8v=57ms+1K CK, 2.7v=67ms+1K CK)",
        "1001 : External Low-frequency Crystal (Startup time 1.8v=57ms+32K CK, 2.7v=67ms+32K CK)",
        "1010 : External Crystal/Ceramic Resonator (Startup time 1.8v=3.6ms+1K CK, 2.7v=4.2ms+1K CK)",
        "1011 : External Crystal/Ceramic Resonator (Startup time 1.8v=57ms+1K CK, 2.7v=67ms+1K CK)",
        "1100 : External Crystal/Ceramic Resonator (Startup time 1.8v=3.6ms+16K CK, 2.7v=4.2ms+16K CK)",
        "1101 : External Crystal/Ceramic Resonator (Startup time 1.8v=57ms+16K CK, 2.7v=67ms+16K CK)",
        "1110 : External Crystal/Ceramic Resonator (Startup time 1.8v=3.6ms+1K CK, 2.7v=4.2ms+1K CK)",
        "1111 : External Crystal/Ceramic Resonator (Startup time 1.8v=1K CK, 2.7v=1K CK)"),
    "CLK_TINY28": lines(
        "0000 : External Clock", "0001 : External Clock", "0010 : Internal RC Oscillator",
        "0011 : Internal RC Oscillator", "0100 : Internal RC Oscillator",
        "0101 : External RC Oscillator", "0110 : External RC Oscillator",
        "0111 : External RC Oscillator", "1000 : External Low-frequency Crystal",
        "1001 : External Low-frequency Crystal", "1010 : External Crystal/Ceramic Resonator",
        "1011 : External Crystal/Ceramic Resonator", "1100 : External Crystal/Ceramic Resonator",
        "1101 : External Crystal/Ceramic Resonator", "1110 : External Crystal/Ceramic Resonator",
        "1111 : External Crystal/Ceramic Resonator"),
    "CLK_TINY15": lines("00 : Internal RC Oscillator (Startup 256 CK + 18 CK, very fast rising power)",
                        "01 : Internal RC Oscillator (Startup 256 CK + 18 CK + 4 ms)",
                        "10 : Internal RC Oscillator (Startup 16K CK + 18 CK + 64 ms)",
                        "11 : Internal RC Oscillator (Startup 16K CK + 18 CK + 128 ms)"),
    "CLK_4433": lines("000 : External Clock (Slowly Rising Power)",
                      "001 : External Clock (BOD Enabled)",
                      "010 : Crystal Oscillator (Slowly Rising Power)",
                      "011 : Crystal Oscillator (Fast Rising Power)",
                      "100 : Crystal Oscillator (BOD Enabled)",
                      "101 : Ceramic Resonator (Slowly Rising Power)",
                      "110 : Ceramic Resonator (Fast Rising Power)",
                      "111 : Ceramic Resonator (BOD Enabled)"),
    "CLK_161": lines("000 : External Clock", "001 : External Clock",
                     "010 : Crystal Oscillator (Slowly Rising Power)",
                     "011 : Crystal Oscillator (Fast Rising Power)",
                     "100 : Crystal Oscillator (BOD Enabled)",
                     "101 : Ceramic Resonator (Slowly Rising Power)",
                     "110 : Ceramic Resonator (Fast Rising Power)",
                     "111 : Ceramic Resonator (BOD Enabled)"),
    "CLK_163": lines(
        "0000 : External Clock", "0001 : External Clock",
        "0010 : Internal RC Oscillator 1MHz", "0011 : Internal RC Oscillator 1MHz",
        "0100 : Internal RC Oscillator 1MHz", "0101 : External RC Oscillator",
        "0110 : External RC Oscillator", "0111 : External RC Oscillator",
        "1000 : External RC Oscillator", "1001 : External Low Frequency Crystal",
        "1010 : External Crystal/Ceramic Resonator", "1011 : External Crystal/Ceramic Resonator",
        "1100 : External Crystal/Ceramic Resonator", "1101 : External Crystal/Ceramic Resonator",
        "1110 : External Crystal/Ceramic Resonator", "1111 : External Crystal/Ceramic Resonator"),
}

# ------------------------------------------------------------------ flags

F_ISP_NEW = "poll readfuses writefuses readlock writelock sckfix calibration pagewrite extfuses highfuses eepagewrite waitready"
F_TINY_NEW = "poll readfuses writefuses readlock writelock sckfix calibration pagewrite extfuses highfuses eepagewrite"
F_OLDMEGA = "poll readfuses writefuses readlock writelock sckfix pagewrite highfuses calbytes"
F_XMEGA = F_ISP_NEW + " xmega extfuses2 extfuses3"
F_AT90 = "poll readfuses writefuses readlock writelock sckfix AT90"


def flags(text, plus="", minus=""):
    fl = text.split() + plus.split()
    return [f for f in fl if f not in minus.split()]


# ------------------------------------------------------------------ devices
# (name, libc mcu, avrdude description) for the classic devices, registration order.
CLASSIC = [
    ("ATtiny12", "attiny12", "ATtiny12"), ("ATtiny15", "attiny15", "ATtiny15"),
    ("ATtiny22", "attiny22", None), ("ATtiny26", "attiny26", "ATtiny26"),
    ("ATtiny28", "attiny28", "ATtiny28"), ("AT90S1200", "at90s1200", "AT90S1200"),
    ("AT90S2313", "at90s2313", "AT90S2313"), ("AT90S2323", "at90s2323", None),
    ("AT90S2343", "at90s2343", "AT90S2343"), ("AT90S2333", "at90s2333", "AT90S2333"),
    ("AT90S4433", "at90s4433", "AT90S4433"), ("AT90S4414", "at90s4414", "AT90S4414"),
    ("AT90S8535", "at90s8535", "AT90S8535"), ("AT90S8515", "at90s8515", "AT90S8515"),
    ("ATmega8", "atmega8", "ATmega8"), ("ATmega8515", "atmega8515", "ATmega8515"),
    ("ATmega8535", "atmega8535", "ATmega8535"), ("ATmega32", "atmega32", "ATmega32"),
    ("ATmega16", "atmega16", "ATmega16"), ("ATmega103", "atmega103", "ATmega103"),
    ("ATmega323", "atmega323", None), ("ATmega64", "atmega64", "ATmega64"),
    ("ATmega128", "atmega128", "ATmega128"), ("ATmega161", "atmega161", "ATmega161"),
    ("ATmega163", "atmega163", "ATmega163"), ("ATmega162", "atmega162", "ATmega162"),
    ("ATmega169", "atmega169", "ATmega169"), ("ATtiny13", "attiny13", "ATtiny13"),
    ("ATtiny2313", "attiny2313", "ATtiny2313"), ("ATtiny4313", "attiny4313", "ATtiny4313"),
    ("ATmega48/P/A/PA", "atmega48", "ATmega48"), ("ATmega48PB", "atmega48pb", "ATmega48PB"),
    ("ATmega88/P/A/PA", "atmega88", "ATmega88"), ("ATmega88PB", "atmega88pb", "ATmega88PB"),
    ("ATmega168/A/P/PA", "atmega168", "ATmega168"), ("ATmega168PB", "atmega168pb", "ATmega168PB"),
    ("ATmega328/A/P/PA", "atmega328p", "ATmega328P"), ("ATmega328PB", "atmega328p", "ATmega328PB"),
    ("ATmega165", "atmega165", "ATmega165"), ("ATmega325", "atmega325", "ATmega325"),
    ("ATmega3250", "atmega3250", "ATmega3250"), ("ATmega645", "atmega645", "ATmega645"),
    ("ATmega6450", "atmega6450", "ATmega6450"), ("AT90CAN128", "at90can128", "AT90CAN128"),
    ("TELMOXM162", "atmega162", "ATmega162"), ("TELMOX8515", "at90s8515", "AT90S8515"),
    ("ATmega329", "atmega329", "ATmega329"), ("ATmega3290", "atmega3290", "ATmega3290"),
    ("ATmega649", "atmega649", "ATmega649"), ("ATmega6490", "atmega6490", "ATmega6490"),
    ("ATmega640", "atmega640", "ATmega640"), ("ATmega1280", "atmega1280", "ATmega1280"),
    ("ATmega1281", "atmega1281", "ATmega1281"), ("ATmega128RFA1", "atmega128rfa1", "ATmega128RFA1"),
    ("ATmega2560", "atmega2560", "ATmega2560"), ("ATmega2561", "atmega2561", "ATmega2561"),
    ("ATtiny25", "attiny25", "ATtiny25"), ("ATtiny45", "attiny45", "ATtiny45"),
    ("ATtiny85", "attiny85", "ATtiny85"), ("AT90PWM2/3", "at90pwm2", "AT90PWM2"),
    ("ATmega164", "atmega164a", "ATmega164P"), ("ATmega324/A/P", "atmega324p", "ATmega324P"),
    ("ATmega324PA", "atmega324pa", "ATmega324PA"), ("ATmega324PB", "atmega324pa", "ATmega324PB"),
    ("ATmega644", "atmega644", "ATmega644"), ("ATmega406", "atmega406", "ATmega406"),
    ("ATtiny24", "attiny24", "ATtiny24"), ("ATtiny44", "attiny44", "ATtiny44"),
    ("ATtiny84", "attiny84", "ATtiny84"), ("AT90CAN32", "at90can32", "AT90CAN32"),
    ("AT90CAN64", "at90can64", "AT90CAN64"), ("AT90PWM316", "at90pwm316", "AT90PWM316"),
    ("ATtiny261", "attiny261", "ATtiny261"), ("ATtiny1634", "attiny1634", "ATtiny1634"),
    ("ATtiny441", "attiny441", "ATtiny441"), ("ATtiny828", "attiny828", "ATtiny828"),
    ("ATtiny841", "attiny841", "ATtiny841"), ("ATtiny461", "attiny461", "ATtiny461"),
    ("ATtiny861", "attiny861", "ATtiny861"), ("ATtiny87", "attiny87", "ATtiny87"),
    ("ATtiny167", "attiny167", "ATtiny167"), ("ATtiny48", "attiny48", "ATtiny48"),
    ("ATtiny88", "attiny88", "ATtiny88"), ("ATtiny43U", "attiny43u", "ATtiny43U"),
    ("ATmega16M1", "atmega16m1", None), ("ATmega32M1", "atmega32m1", "ATmega32M1"),
    ("ATmega32C1", "atmega32c1", None), ("ATmega64M1", "atmega64m1", "ATmega64M1"),
    ("ATmega64C1", "atmega64c1", None), ("ATmega8U2", "atmega8u2", "ATmega8U2"),
    ("ATmega16U2", "atmega16u2", "ATmega16U2"), ("ATmega32U2", "atmega32u2", "ATmega32U2"),
    ("ATmega16U4", "atmega16u4", "ATmega16U4"), ("ATmega32U4", "atmega32u4", "ATmega32U4"),
    ("ATmega32U6", "atmega32u6", None), ("AT90USB646", "at90usb646", "AT90USB646"),
    ("AT90USB1286", "at90usb1286", "AT90USB1286"), ("AT90USB82", "at90usb82", "AT90USB82"),
    ("AT90USB162", "at90usb162", "AT90USB162"), ("ATmega1284", "atmega1284", "ATmega1284"),
]

XMEGA = """ATxmega64A1U ATxmega128A1U ATxmega64A3U ATxmega128A3U ATxmega192A3U ATxmega256A3U
ATxmega256A3BU ATxmega16A4U ATxmega32A4U ATxmega64A4U ATxmega128A4U ATxmega64A1 ATxmega128A1
ATxmega64A3 ATxmega128A3 ATxmega192A3 ATxmega256A3 ATxmega256A3B ATxmega16A4 ATxmega32A4
ATxmega64A4 ATxmega128A4 ATxmega64B1 ATxmega128B1 ATxmega64B3 ATxmega128B3 ATxmega32C3
ATxmega64C3 ATxmega128C3 ATxmega192C3 ATxmega256C3 ATxmega384C3 ATxmega16C4 ATxmega32C4
ATxmega32D3 ATxmega64D3 ATxmega128D3 ATxmega192D3 ATxmega256D3 ATxmega384D3 ATxmega16D4
ATxmega32D4 ATxmega64D4 ATxmega128D4 ATxmega8E5 ATxmega16E5 ATxmega32E5""".split()

TPI = "ATtiny104 ATtiny102 ATtiny4 ATtiny5 ATtiny9 ATtiny10 ATtiny20 ATtiny40".split()

UPDI = """ATtiny202 ATtiny402 ATtiny204 ATtiny404 ATtiny804 ATtiny1604 ATtiny807 ATtiny1607
ATtiny406 ATtiny806 ATtiny1606 ATtiny214 ATtiny414 ATtiny814 ATtiny417 ATtiny817 ATtiny416
ATtiny816 ATtiny212 ATtiny412 ATtiny1614 ATtiny1616 ATtiny1617 ATtiny3216 ATtiny3217
ATmega3208 ATmega3209 ATmega4808 ATmega4809 ATmega1609 ATmega1608 ATmega809 ATmega808
ATtiny1624 ATtiny1626 ATtiny1627 ATtiny824 ATtiny826 ATtiny827 ATtiny424 ATtiny426 ATtiny427
ATtiny3224 ATtiny3226 ATtiny3227""".split()

UPDI_TINY0 = "ATtiny204 ATtiny404 ATtiny804 ATtiny1604 ATtiny807 ATtiny1607 ATtiny406 ATtiny806 ATtiny1606".split()
UPDI_TINY1 = ("ATtiny214 ATtiny414 ATtiny814 ATtiny417 ATtiny817 ATtiny416 ATtiny816 ATtiny212 "
              "ATtiny412 ATtiny1614 ATtiny1616 ATtiny1617").split()

AVRDX = """AVR128DA32 AVR128DA28 AVR128DA48 AVR128DA64 AVR32DA32 AVR32DA28 AVR32DA48 AVR64DA28
AVR64DA32 AVR64DA48 AVR64DA64 AVR128DB32 AVR128DB28 AVR128DB48 AVR128DB64 AVR64DB28 AVR64DB32
AVR64DB48 AVR64DB64 AVR32DB28 AVR32DB32 AVR32DB48 AVR64DD28 AVR64DD32 AVR64DD14 AVR64DD20
AVR32DD32 AVR32DD28 AVR32DD20 AVR32DD14 AVR16DD28 AVR16DD32 AVR16DD20 AVR16DD14 AVR64EA28
AVR64EA32 AVR64EA48 AVR32EA28 AVR32EA32 AVR32EA48 AVR16EA28 AVR16EA32 AVR16EA48 AVR16EB14
AVR16EB20 AVR16EB28 AVR16EB32""".split()

# Facts neither source carries (datasheet figures).
MISSING = {
    # name: (signature, flash, eeprom, flash page, eeprom page, boot)
    "ATxmega32C3": ("1E9549", 32768, 1024, 256, 32, 4096),
    "ATxmega32D3": ("1E954A", 32768, 1024, 256, 32, 4096),
    "AVR16EB14": ("1E9441", 16384, 512, 64, 8, 0),
    "AVR16EB20": ("1E9440", 16384, 512, 64, 8, 0),
    "AVR16EB28": ("1E943F", 16384, 512, 64, 8, 0),
    "AVR16EB32": ("1E943E", 16384, 512, 64, 8, 0),
}

TWO_SIGS = {
    "ATmega103": "1E0101", "ATmega169": "1E9411", "ATmega48/P/A/PA": "1E920A",
    "ATmega88/P/A/PA": "1E930F", "ATmega168/A/P/PA": "1E940B", "ATmega328/A/P/PA": "1E9514",
    "ATmega165": "1E9407", "ATmega325": "1E950D", "ATmega3250": "1E950E", "ATmega645": "1E960D",
    "ATmega6450": "1E960E", "ATmega329": "1E950B", "ATmega3290": "1E950C", "ATmega649": "1E960B",
    "ATmega6490": "1E960C", "AT90PWM2/3": "1E9383", "ATmega164": "1E940F",
    "ATmega324/A/P": "1E9515", "ATmega644": "1E960A", "ATmega1284": "1E9705",
}
FIRST_SIG = {"ATtiny22": "1E9103", "AT90S2323": "1E9102", "ATmega323": "1E9501",
             "ATmega165": "1E9410", "ATmega164": "1E940A", "ATmega16M1": "1E9484",
             "ATmega32C1": "1E9586", "ATmega64C1": "1E9686", "ATmega32U6": "1E9588"}

JTAG_USB = ("ATmega323 ATmega162 ATmega169 ATmega165 ATmega325 ATmega3250 ATmega645 ATmega6450 "
            "AT90CAN128 AT90CAN32 AT90CAN64 TELMOXM162").split()
JTAG_CLASSIC = ("ATmega32 ATmega16 ATmega64 ATmega128 ATmega329 ATmega3290 ATmega649 ATmega6490 "
                "ATmega640 ATmega1280 ATmega1281 ATmega128RFA1 ATmega2560 ATmega2561 ATmega164 "
                "ATmega324/A/P ATmega324PA ATmega324PB ATmega644 ATmega16U4 ATmega32U4 ATmega32U6 "
                "AT90USB646 AT90USB1286 ATmega1284").split()
AT90S = "AT90S1200 AT90S2313 AT90S2323 AT90S2343 AT90S2333 AT90S4433 AT90S4414 AT90S8535 AT90S8515 TELMOX8515".split()

JTAG2561 = ("ATmega169 ATmega165 ATmega325 ATmega3250 ATmega6450 AT90CAN128 ATmega329 ATmega3290 "
            "ATmega649 ATmega6490 ATmega640 ATmega1280 ATmega1281 ATmega2560 ATmega2561 ATmega164 "
            "ATmega324/A/P ATmega324PA ATmega324PB ATmega644 AT90CAN32 AT90CAN64 ATmega8U2 "
            "ATmega16U2 ATmega32U2 ATmega16U4 ATmega32U4 ATmega32U6 AT90USB646 AT90USB1286 "
            "AT90USB82 AT90USB162 ATmega1284").split()

PROGRAMMER_ID = {"ATtiny12": 116, "ATtiny15": 118, "ATtiny22": 114, "AT90S2323": 114,
                 "AT90S2343": 114, "ATtiny28": 113, "AT90S2333": 113, "AT90S4433": 113,
                 "AT90S1200": 117, "AT90S8515": 117, "TELMOX8515": 117, "AT90S2313": 32,
                 "AT90S4414": 40, "AT90S8535": 80, "ATmega103": 80}

CAL4 = ("ATtiny26 ATmega8 ATmega8515 ATmega8535 ATmega32 ATmega16 ATmega64 ATmega128 ATtiny1634 "
        "ATtiny441 ATtiny828 ATtiny841").split()
CAL0 = ["ATtiny22", "ATmega103", "TELMOX8515"] + AT90S

# Lists per classic device: (boot, clock, BOD)
LIST_OF = {}


def set_lists(names, boot_, clock, bod):
    for n in names.split():
        LIST_OF[n] = (boot_, clock, bod)


set_lists("ATtiny12", None, "CLK_TINY12", None)
set_lists("ATtiny28", None, "CLK_TINY28", None)
set_lists("ATtiny15", None, "CLK_TINY15", None)
set_lists("AT90S2333 AT90S4433", None, "CLK_4433", None)
set_lists("ATmega161", None, "CLK_161", None)
set_lists("ATtiny26", None, "CLK_TINY26", None)
set_lists("ATmega8 ATmega8515 ATmega8535", "BOOT_128_4", "CLK_OLDMEGA", None)
set_lists("ATmega16", "BOOT_128_2", "CLK_OLDMEGA", None)
set_lists("ATmega32", "BOOT_256_4", "CLK_OLDMEGA", None)
set_lists("ATmega64 ATmega128", "BOOT_512_4", "CLK_OLDMEGA", None)
set_lists("ATmega163", "BOOT_128_2", "CLK_163", None)
set_lists("ATmega323", "BOOT_256_4", "CLK_163", None)
set_lists("ATmega406", "BOOT_256_4", "CLK_406", None)
set_lists("ATmega162 TELMOXM162 ATmega169 ATmega165", "BOOT_128_2", "CLK_169", "BOD_A")
set_lists("ATmega325 ATmega3250 ATmega329 ATmega3290", "BOOT_256_4", "CLK_169", "BOD_A")
set_lists("ATmega645 ATmega6450 ATmega649 ATmega6490", "BOOT_512_4", "CLK_169", "BOD_A")
set_lists("AT90CAN128 AT90CAN32 AT90CAN64", "BOOT_512_4", "CLK_169", "BOD_CAN")
set_lists("ATmega13", None, None, None)
set_lists("ATtiny13", None, "CLK_13", "BOD_13")
set_lists("ATtiny2313 ATtiny4313", None, "CLK_TINY2313", "BOD_A")
set_lists("ATmega48/P/A/PA", None, "CLK_328", "BOD_A")
set_lists("ATmega48PB", None, "CLK_PB", "BOD_A")
set_lists("ATmega88/P/A/PA", "BOOT_128_4", "CLK_328", "BOD_A")
set_lists("ATmega88PB", "BOOT_128_4", "CLK_PB", "BOD_A")
set_lists("ATmega168/A/P/PA", "BOOT_128_2", "CLK_328", "BOD_A")
set_lists("ATmega168PB", "BOOT_128_2", "CLK_PB", "BOD_A")
set_lists("ATmega328/A/P/PA", "BOOT_256_4", "CLK_328", "BOD_A")
set_lists("ATmega328PB ATmega324PB", "BOOT_256_4", "CLK_PB", "BOD_A")
set_lists("ATmega640 ATmega1280 ATmega1281 ATmega2560 ATmega2561 ATmega644 ATmega1284", "BOOT_512_4", "CLK_328", "BOD_A")
set_lists("ATmega128RFA1", "BOOT_512_4", "CLK_RFA1", "BOD_RFA1")
set_lists("ATmega164", "BOOT_128_2", "CLK_328", "BOD_A")
set_lists("ATmega324/A/P ATmega324PA", "BOOT_256_4", "CLK_328", "BOD_A")
set_lists("ATtiny25 ATtiny45 ATtiny85", None, "CLK_TINYX5", "BOD_A")
set_lists("ATtiny24 ATtiny44 ATtiny84", None, "CLK_TINYX4", "BOD_A")
set_lists("ATtiny261 ATtiny461 ATtiny861", None, "CLK_TINYX61", "BOD_A")
set_lists("ATtiny87 ATtiny167", None, "CLK_TINY87", "BOD_A")
set_lists("ATtiny48 ATtiny88", None, "CLK_TINY48", "BOD_A")
set_lists("ATtiny43U", None, "CLK_TINY43U", "BOD_A")
set_lists("ATtiny1634 ATtiny441 ATtiny841", None, "CLK_TINY1634", "BOD_A")
set_lists("ATtiny828", "BOOT_128_4", "CLK_TINY828", "BOD_A")
set_lists("AT90PWM2/3", "BOOT_128_4", "CLK_PWM", "BOD_PWM")
set_lists("AT90PWM316 ATmega16M1 ATmega32M1 ATmega32C1", "BOOT_256_4", "CLK_PWM", "BOD_PWM")
set_lists("ATmega64M1 ATmega64C1", "BOOT_512_4", "CLK_PWM", "BOD_PWM")
set_lists("ATmega8U2 ATmega16U2 ATmega32U2 AT90USB82 AT90USB162 ATmega16U4 ATmega32U4 ATmega32U6",
          "BOOT_256_4", "CLK_USB", "BOD_USB")
set_lists("AT90USB646 AT90USB1286", "BOOT_512_4", "CLK_USB", "BOD_USB")

# Classic profiles: (flags, erase, flash, eeprom)
PROFILE = {}


def set_profile(names, fl, t):
    for n in names.split():
        PROFILE[n] = (fl, t)


set_profile("ATmega329 ATmega3290 ATmega649 ATmega6490 ATmega640 ATmega1280 ATmega1281 "
            "ATmega128RFA1 ATmega164 ATmega324/A/P ATmega324PA ATmega324PB ATmega644 ATtiny24 "
            "ATtiny44 ATtiny84 ATmega8U2 ATmega16U2 ATmega32U2 ATmega16U4 ATmega32U4 ATmega32U6 "
            "AT90USB646 AT90USB1286 AT90USB82 AT90USB162 ATmega1284",
            flags(F_ISP_NEW, "jtagbytefix"), (9, 5, 9))
set_profile("ATmega169 ATmega165 ATmega325 ATmega3250 ATmega645 ATmega6450 AT90CAN128 AT90CAN32 "
            "AT90CAN64", flags(F_ISP_NEW, "jtagbytefix"), (9, 5, 10))
set_profile("ATmega2560 ATmega2561", flags(F_ISP_NEW, "jtagbytefix extendedaddress"), (9, 5, 9))
set_profile("ATmega162 ATtiny2313 ATtiny4313 ATmega48/P/A/PA ATmega48PB ATmega88/P/A/PA "
            "ATmega88PB ATmega168/A/P/PA ATmega168PB ATmega328/A/P/PA ATmega328PB TELMOXM162 "
            "ATtiny25 ATtiny45 ATtiny85 AT90PWM2/3 AT90PWM316 ATmega16M1 ATmega32M1 ATmega32C1 "
            "ATmega64M1 ATmega64C1", flags(F_ISP_NEW), (9, 5, 9))
set_profile("ATtiny13", flags(F_ISP_NEW, minus="extfuses"), (9, 5, 9))
set_profile("ATtiny261 ATtiny461 ATtiny861 ATtiny87 ATtiny167 ATtiny48 ATtiny88 ATtiny43U",
            flags(F_TINY_NEW), (9, 5, 9))
set_profile("ATtiny1634 ATtiny441 ATtiny828 ATtiny841", flags(F_TINY_NEW), (9, 5, 4))
set_profile("ATtiny26 ATmega8 ATmega8515 ATmega8535", flags(F_OLDMEGA), (9, 5, 9))
set_profile("ATmega32", flags(F_OLDMEGA), (9, 5, 10))
set_profile("ATmega16", flags(F_OLDMEGA, "m16fusefix"), (9, 5, 9))
set_profile("ATmega64", flags("poll readfuses writefuses readlock writelock sckfix pagewrite extfuses highfuses calbytes"), (9, 5, 16))
set_profile("ATmega128", flags("poll readfuses writefuses readlock writelock sckfix pagewrite extfuses highfuses calbytes"), (9, 5, 9))
set_profile("ATmega406", flags("poll readfuses writefuses readlock writelock sckfix calibration pagewrite highfuses"), (9, 5, 9))
set_profile("ATmega323", flags("readfuses writefuses readlock writelock sckfix calibration pagewrite highfuses"), (32, 16, 4))
set_profile("ATmega163", flags("poll readfuses writefuses readlock writelock sckfix pagewrite highfuses"), (32, 16, 4))
set_profile("ATmega161", flags("poll readfuses writefuses readlock writelock sckfix pagewrite"), (28, 14, 28))
set_profile("ATmega103", flags("poll readfuses writefuses readlock writelock sckfix pagewrite nopollpage AT90"), (112, 56, 10))
set_profile("ATtiny22 AT90S2323 AT90S2343 AT90S4433", flags(F_AT90), (18, 9, 9))
set_profile("AT90S2333", flags(F_AT90, minus="AT90"), (18, 9, 9))
set_profile("AT90S8535", flags(F_AT90), (18, 9, 10))
set_profile("AT90S2313 AT90S4414", flags("poll writelock sckfix AT90"), (18, 9, 9))
set_profile("AT90S8515", flags("poll writelock sckfix AT90"), (18, 3, 3))
set_profile("TELMOX8515", flags("poll writelock sckfix"), (18, 9, 9))
set_profile("AT90S1200", flags("writelock AT90"), (19, 9, 9))
set_profile("ATtiny12", flags("poll readfuses writefuses writelock sckfix calibration lowvoltageerase AT90"), (50, 5, 5))
set_profile("ATtiny15", flags("poll readfuses writefuses writelock sckfix calibration AT90"), (9, 5, 9))

# Empty-set first records: (flags, timings); ATtiny28 has only this record.
EMPTY_FIRST = {
    "ATtiny12": (flags("writefuses readlock writelock calibration"), (7, 4, 7)),
    "ATtiny15": (flags("writefuses readlock writelock calibration"), (9, 5, 9)),
    "ATtiny22": (flags("writefuses readlock writelock"), (50, 5, 5)),
    "AT90S2323": (flags("readfuses writefuses readlock writelock"), (50, 5, 5)),
    "AT90S2343": (flags("readfuses writefuses readlock writelock"), (50, 5, 5)),
    "AT90S2333": (flags("readfuses writefuses readlock writelock AT90"), (50, 5, 5)),
    "AT90S4433": (flags("readfuses writefuses readlock writelock AT90"), (50, 5, 5)),
    "ATtiny28": (flags("writefuses readlock writelock calibration AT90"), (50, 5, 5)),
}

# The oldest devices: fuse layouts written for the instruction that carries
# the data in its second byte. (pattern, read pattern, write, read, default)
OLD_FUSES = {
    "ATtiny12": ("IHKDFCBA", "IHKDFCBA", "ACA0XX??", "5000XX??", None),
    "ATtiny15": ("IHKD11BA", "IHKD11BA", "ACA0XX??", "5000XX??", None),
    "ATtiny22": ("1011111L", "K11111UL", "AC??XXXX", "58XXXX??", "10111111"),
    "AT90S2343": ("1011111L", "K11111UL", "AC??XXXX", "58XXXX??", "10111111"),
    "AT90S2323": ("1011111M", "K11111UM", "AC??XXXX", "58XXXX??", "10111111"),
    "AT90S8535": ("1011111M", "K11111UM", "AC??XXXX", "58XXXX??", "10111111"),
    "AT90S2333": ("101IHCBA", "11KIHCBA", "AC??XXXX", "50XXXX??", "10111010"),
    "AT90S4433": ("101IHCBA", "11KIHCBA", "AC??XXXX", "50XXXX??", "10111010"),
    "ATtiny28": ("111JFCBA", "111JFCBA", "ACA0XX??", "5000XX??", None),
    "ATmega103": ("1011Q1SR", "11Q1SR11", "AC??XXXX", "50XXXX??", "10111110"),
}
OLD_LOCK_DEVICES = set(AT90S) | {"ATtiny12", "ATtiny15", "ATtiny22", "ATtiny28", "ATmega103"}
LOCK_E0 = set("ATmega8 ATmega8515 ATmega8535 ATmega32 ATmega16 ATmega64 ATmega128".split())
# Devices whose BOD levels below 100 are reserved: BODLEVEL2 stays 1.
BOD8 = set(n for n, l in LIST_OF.items() if l[2] in ("BOD_CAN", "BOD_PWM", "BOD_USB", "BOD_RFA1"))

PAGE = {}
for n in "ATtiny12 ATtiny15 ATtiny28".split():
    PAGE[n] = "Tftiny1011"
for n in "AT90S2333 AT90S4433".split():
    PAGE[n] = "Tftiny2"
for n in "ATtiny22 AT90S2323 AT90S2343 AT90S8535".split():
    PAGE[n] = "Tf8535tiny22"
PAGE["ATmega103"] = "Tfmega103"
for n in "ATmega323 ATmega161 ATmega163".split():
    PAGE[n] = "Tfmega83163"
BASE_PAGE_CLASSIC = set("AT90S1200 AT90S2313 AT90S4414 AT90S8515 TELMOX8515".split())

# ------------------------------------------------------------------ builders


def bits8(v):
    return format(v, "08b")


def pattern_of(bits, name, fix_bod2):
    p = ""
    for b in range(7, -1, -1):
        n = bits.get(b)
        if n is None:
            p += "1"
        elif n == "BODLEVEL2" and fix_bod2:
            p += "1"
        else:
            if n not in LETTER:
                sys.exit("no letter for %s of %s" % (n, name))
            p += LETTER[n]
    return p


def fuse_row(sw, sr, cw, cr, dflt):
    return 'fuseRow("%s", "%s", "%s", "%s", "%s")' % (sw, sr, cw, cr, dflt)


def xread(p, keep_last=0):
    """Read pattern of a byte whose unimplemented bits read undefined."""
    out = list(p)
    for i, c in enumerate(out):
        if c != "1":
            break
        if i < 8 - keep_last:
            out[i] = "x"
    return "".join(out)


X8 = {"ATmega48/P/A/PA", "ATmega48PB", "ATmega88/P/A/PA", "ATmega88PB", "ATmega168/A/P/PA",
      "ATmega168PB", "ATmega328/A/P/PA", "ATmega328PB"}


def classic_fuses(name, mcu, fl):
    """Fuse, lock, ext and high rows of a classic device."""
    rows = {}
    f = libc_facts(mcu) if mcu else None
    fuses = f["fuses"] if f else []
    fix = name not in BOD8
    if name in OLD_FUSES:
        sw, sr, cw, cr, d = OLD_FUSES[name]
        if d is None:
            d = bits8(fuses[0][2])
        rows["fuses"] = fuse_row(sw, sr, cw, cr, d)
    elif "writefuses" in fl:
        by = {k: (bits, dflt) for k, bits, dflt in fuses}
        # Per-device corrections of the header data (datasheet layouts).
        if name in ("ATtiny48", "ATtiny88"):
            by["L"] = ({7: "CKDIV8", 6: "CKOUT", 5: "SUT1", 4: "SUT0", 1: "CKSEL1", 0: "CKSEL0"}, by["L"][1])
        if name == "ATtiny828":
            by["L"] = ({7: "CKDIV8", 6: "CKOUT", 5: "SUT1", 4: "SUT0", 1: "CKSEL1", 0: "CKSEL0"}, by["L"][1])
        if name in ("ATmega328PB", "ATmega324PB"):
            e = dict(by["E"][0]); e[3] = "CFD"
            by["E"] = (e, 0xF7)
        if name == "ATmega161":
            by["L"] = by.pop("L")
        lbits, ldef = by["L"]
        p = pattern_of(lbits, name, fix)
        rows["fuses"] = fuse_row(p, p, *CMD["L"], bits8(ldef))
        if "H" in by and "highfuses" in fl:
            hb, hd = by["H"]
            p = pattern_of(hb, name, fix)
            rows["high"] = fuse_row(p, p, *CMD["H"], bits8(hd))
        if "extfuses" in fl:
            eb, ed = by["E"]
            p = pattern_of(eb, name, fix)
            rd = xread(p, keep_last=3) if name in X8 else p
            if name in X8 and "i" not in p and "h" in p and p.endswith("hg"):
                rd = "xxxxx1hg"
            rows["ext"] = fuse_row(p, rd, *CMD["E"], bits8(ed))
        if name == "ATmega406":
            rows["ext"] = "kEmptyFuse"
    # lock byte
    if name in OLD_LOCK_DEVICES:
        read = "11111UT1" if name in ("ATtiny12", "ATtiny15") else "TU111111"
        rows["lock"] = fuse_row("11111UT1", read, *OLD_LOCK, "11111111")
    else:
        boot_locks = mcu and f is not None and any(True for _ in [0]) and name not in (
            "ATtiny13 ATtiny2313 ATtiny4313 ATtiny26 ATmega48/P/A/PA ATmega48PB ATtiny25 ATtiny45 "
            "ATtiny85 ATtiny24 ATtiny44 ATtiny84 ATtiny261 ATtiny461 ATtiny861 ATtiny87 ATtiny167 "
            "ATtiny48 ATtiny88 ATtiny43U ATtiny1634 ATtiny441 ATtiny841").split()
        p = "11YXWVUT" if boot_locks else "111111UT"
        cw = "ACE0XX??" if name in LOCK_E0 else CMD["LOCK"][0]
        rows["lock"] = fuse_row(p, xread(p), cw, CMD["LOCK"][1], "11111111")
    return rows


def empty_first_record(name, mcu):
    """The record with no interfaces that older devices carry first: it is
    never selected; its fuse texts are kept as the table has always had them."""
    f = libc_facts(mcu)
    sw, sr = OLD_FUSES[name][0], OLD_FUSES[name][1]
    d = OLD_FUSES[name][4] or bits8(f["fuses"][0][2])
    return {"fuses": fuse_row(sw, sw, d, "58XXXX??", "11111111"),
            "lock": fuse_row("11111UT1", "TU111111", "AC??XXXX", "58XXXX??", "11111111")}


# The C++ names of interfaces, flags and fuse pages, by the short names this
# script uses.
INTERFACE_NAMES = {'jtag': 'Jtag', 'isp': 'Isp', 'eisp': 'Eisp', 'ispupd': 'IspUpdate', 'usbavr': 'UsbAvr', 'usb2uart': 'UsbToUart', 'ISPU': 'IspU', 'tdi': 'Tpi', 'pdi': 'Pdi', 'updi': 'Updi', 'updi_avr': 'UpdiAvr'}
FLAG_NAMES = {'poll': 'Poll', 'readfuses': 'ReadFuses', 'writefuses': 'WriteFuses', 'readlock': 'ReadLock', 'writelock': 'WriteLock', 'sckfix': 'SckFix', 'calibration': 'Calibration', 'lowvoltageerase': 'LowVoltageErase', 'pagewrite': 'PageWrite', 'extfuses': 'ExtFuses', 'nopollpage': 'NoPollPage', 'highfuses': 'HighFuses', 'fusebyte4': 'FuseByte4', 'extendedaddress': 'ExtendedAddress', 'jtagbytefix': 'JtagByteFix', 'calbytes': 'CalBytes', '89Sold': 'At89SOld', '89Snew': 'At89SNew', 'm16fusefix': 'M16FuseFix', 'eepagewrite': 'EepromPageWrite', 'waitready': 'WaitReady', 'AT90': 'At90', 'xmega': 'Xmega', 'extfuses2': 'ExtFuses2', 'extfuses3': 'ExtFuses3', 'fuse6': 'Fuse6', 'userId512': 'UserRow512', 'updi': 'Updi', 'crcsrc': 'CrcSource', 'toutdis': 'TimeOutDisable', 'nofuse4': 'NoFuse4', 'rstPinCfg1': 'ResetPinConfig1', 'megaUpdi': 'MegaUpdi', 'rstPinCfg2': 'ResetPinConfig2', 'avr': 'AvrDx', 'series1': 'Series1', 'series2': 'Series2', 'mvsyscfg': 'MvioConfig', 'updiPinCfg': 'UpdiPinConfig', 'OSCHFFRQ': 'OscHfFrequency', 'user64': 'UserRow64', 'needs12v': 'Needs12V', 'bootsave': 'BootSave', 'eseries': 'ESeries', 'eb': 'Eb'}
PAGE_NAMES = {'TBaseFuseForm': 'LockBitsOnly', 'Tatmega128f': 'Mega128', 'Tfmega83163': 'Mega163', 'Tftiny1011': 'Tiny12', 'Tftiny2': 'At90s4433', 'Tf8535tiny22': 'Tiny22', 'Tfmega103': 'Mega103'}


def list_constant(key):
    """BOD_A -> kBodA, CLK_TINYX5 -> kClkTinyx5, BOOT_128_2 -> kBoot128x2."""
    parts = key.split("_")
    out = ""
    for i, part in enumerate(parts):
        if part.isdigit() and i > 0 and parts[i - 1].isdigit():
            out += "x" + part
        else:
            out += part[:1].upper() + part[1:].lower()
    return "k" + out


def cset(s):
    members = [m.strip() for m in s.strip("{}").split(",") if m.strip()]
    return "InterfaceSet{" + ", ".join("Interface::" + INTERFACE_NAMES[m[3:]] for m in members) + "}"


def cflags(fl):
    return "DeviceFlags{" + ", ".join("DeviceFlag::" + FLAG_NAMES[f] for f in fl) + "}"


def record(support, fl, t, nopoll, fuses):
    out = ["{.support = %s," % cset(support),
           "         .flags = %s," % cflags(fl),
           "         .erase = %d, .flash = %d, .eeprom = %d, .pageWrite = 0," % t,
           "         .noPoll = NoPollSet::%s" % nopoll.capitalize()]
    for key, field in (("fuses", "fuses"), ("lock", "lockBits"), ("ext", "extFuses"),
                       ("high", "highFuses"), ("ext2", "extFuses2"), ("ext3", "extFuses3")):
        if key in fuses:
            out[-1] += ","
            out.append("         .%s = %s" % (field, fuses[key]))
    out[-1] += "}"
    return "\n".join(out)


# Devices whose program header departs from the general rule.
HEADER_QUIRKS = {
    "ATtiny22": "LowFuseBit6", "AT90S2323": "LowFuseBit6", "AT90S2343": "LowFuseBit6",
    "AT90S8535": "LowFuseBit6", "ATmega103": "Mega103", "AT90S2333": "LowFuseFiveBits",
    "AT90S4433": "LowFuseFiveBits", "AT90S1200": "At90s1200",
}


def device(d):
    f = ['    {.name = "%s", .programmerId = %d, .support = %s, .calBytes = %d,'
         % (d["name"], d.get("id", 0), cset(d["support"]), d["cal"]),
         "     .flashSize = %d, .bootSize = %d, .eepromSize = %d, .pageSize = %d, .eePageSize = %d,"
         % (d["flash"], d.get("boot", 0), d["eeprom"], d.get("page", 0), d.get("eepage", 0))]
    sigs = '.signature1 = "%s"' % d["sigs"][0]
    if len(d["sigs"]) > 1:
        sigs += ', .signature2 = "%s"' % d["sigs"][1]
    f.append("     .jtag2561 = %s, %s, .page = FusePageKind::%s,"
             % ("true" if d.get("jtag2561") else "false", sigs,
                PAGE_NAMES[d.get("pageClass", "TBaseFuseForm")]))
    if d["name"] in HEADER_QUIRKS:
        f.append("     .quirk = HeaderQuirk::%s," % HEADER_QUIRKS[d["name"]])
    lists = []
    for key, field in (("bootLines", "bootSizeLines"), ("clockLines", "clockSourceLines"),
                       ("bodLines", "bodLevelLines"), ("ulpLines", "ulpFrequencyLines"),
                       ("wdLines", "watchdogPeriodLines")):
        if d.get(key):
            lists.append(".%s = %s" % (field, list_constant(d[key])))
    if lists:
        f.append("     " + ", ".join(lists) + ",")
    recs = d["records"]
    f.append("     .recordCount = %d," % len(recs))
    f.append("     .records = {{" + ",\n                  ".join(r.replace("\n", "\n          ") for r in recs) + "}}},")
    return "\n".join(f)


def sig_text(s):
    return "".join("%02X" % int(x, 16) for x in s.split())


def main():
    ad = avrdude_parts()
    devices = []

    for name, mcu, adname in CLASSIC:
        part = ad.get(adname) if adname else None
        f = libc_facts(mcu)
        d = {"name": name}
        if part:
            flash = num(part["mem"]["flash"]["size"])
            eeprom = num(part["mem"].get("eeprom", {}).get("size", "0") or 0)
            page = part["mem"]["flash"].get("page_size")
            eepage = part["mem"].get("eeprom", {}).get("page_size")
            sig = sig_text(part["signature"])
        else:
            res = subprocess.run(["avr-gcc", "-mmcu=" + mcu, "-E", "-dM", "-x", "c", "-"],
                                 input="#include <avr/io.h>\n", capture_output=True, text=True).stdout
            m = dict(re.findall(r"#define (\w+) (.*)", res))
            flash = num(m["FLASHEND"]) + 1
            eeprom = num(m["E2END"]) + 1 if "E2END" in m else 0
            page = m.get("SPM_PAGESIZE")
            eepage = m.get("E2PAGESIZE")
            sig = "".join(m.get("SIGNATURE_%d" % i, "0x00")[2:].upper().zfill(2) for i in range(3))
        sig = FIRST_SIG.get(name, sig)
        d["sigs"] = [sig] + ([TWO_SIGS[name]] if name in TWO_SIGS else [])
        d["flash"], d["eeprom"] = flash, eeprom
        if name in AT90S and name != "TELMOX8515":
            d["page"], d["eepage"] = 1, 0
        elif name in ("ATtiny12", "ATtiny15", "ATtiny22", "ATtiny28", "TELMOX8515"):
            d["page"], d["eepage"] = 0, 0
        else:
            d["page"] = num(page) if page else 0
            d["eepage"] = num(eepage) if eepage and num(eepage) > 1 else 0
        # device-level interfaces
        if name == "ATtiny28":
            sup = "{}"
        elif name == "ATmega406":
            sup = "{ka_jtag}"
        elif name in AT90S:
            sup = "{ka_eisp, ka_ispupd, ka_usbavr}" if name == "AT90S2333" else S_AT90
        elif name in JTAG_USB:
            sup = S_JTAG_USB
        elif name in JTAG_CLASSIC:
            sup = S_JTAG
        else:
            sup = S_ISP
        d["support"] = sup
        rec_sup = sup
        if name == "AT90S2333":
            rec_sup = S_AT90
        elif name == "ATmega64":
            rec_sup = "{ka_jtag, ka_isp, ka_eisp, ka_usbavr, ka_ISPU}"
        elif name in JTAG_USB:
            rec_sup = S_JTAG
        d["id"] = PROGRAMMER_ID.get(name, 0)
        d["cal"] = 4 if name in CAL4 else 2 if name in ("ATtiny2313", "ATtiny4313") else 0 if name in CAL0 else 1
        d["jtag2561"] = name in JTAG2561
        if name in PAGE:
            d["pageClass"] = PAGE[name]
        elif name not in BASE_PAGE_CLASSIC:
            d["pageClass"] = "Tatmega128f"
        if name in LIST_OF:
            b, c, o = LIST_OF[name]
            d["bootLines"], d["clockLines"], d["bodLines"] = b, c, o
        if name in ("ATtiny441", "ATtiny841"):
            d["ulpLines"] = "ULP"
        recs = []
        if name in EMPTY_FIRST:
            fl, t = EMPTY_FIRST[name]
            recs.append(record("{}", fl, t, "none", empty_first_record(name, mcu)))
        if name != "ATtiny28":
            fl, t = PROFILE[name]
            nop = "mega103" if name == "ATmega103" else "none" if name == "AT90S1200" else "classic"
            recs.append(record(rec_sup, fl, t, nop, classic_fuses(name, mcu, fl)))
        d["records"] = recs
        devices.append(d)

    for name in XMEGA:
        part = ad.get(name)
        if part:
            sig = sig_text(part["signature"])
            app = part["mem"]["application"]
            flash, page = num(app["size"]), num(app["page_size"])
            boot = num(part["mem"]["boot"]["size"])
            eeprom = num(part["mem"]["eeprom"]["size"])
        else:
            sig, flash, eeprom, page, _, boot = MISSING[name]
        jtag = any(k in name for k in ("A1", "A3", "B1", "B3"))
        u = name.endswith("U")
        a_row = any(k in name for k in ("A1", "A3", "A4")) and name != "ATxmega128A4"
        e5 = name.endswith("E5")
        fl = flags(F_XMEGA)
        if e5:
            fl = flags(F_XMEGA, "fuse6")
        elif not a_row:
            fl = flags(F_XMEGA, minus="extfuses3")
        if u or name[-2] == "B" or name[-2:] == "B3" or "B1" in name:
            f2 = "1N(111uv"
        elif a_row or name == "ATxmega128A4":
            f2 = ")N1111uv"
        else:
            f2 = "1N1111uv"
        f4, f4d = ("111DSR*Z", "11111110") if jtag else ("111DSR*1", "11111111")
        rows = {
            "fuses": fuse_row(f2, f2, "ACA8XX??", "5808XX??", "11111111"),
            "lock": fuse_row("YXWV/-UT", "YXWV/-UT", "ACFFXX??", "5800XX??", "11111111"),
            "ext": fuse_row("11wxQihg", "11wxQihg", "ACA4XX??", "5008XX??", "11111111"),
            "high": fuse_row(f4, f4, "ACA4XX??", "5008XX??", f4d),
            "ext2": fuse_row("54329876", "54329876", "ACA0XX??", "5000XX??", "10101010"),
        }
        if e5:
            rows["ext3"] = fuse_row("[]111111", "[]111111", "ACA0XX??", "5000XX??", "11111111")
        elif a_row:
            rows["ext3"] = fuse_row("11111111", "11111111", "ACA0XX??", "5000XX??", "00000000")
        sup = "{ka_jtag, ka_pdi}" if jtag else "{ka_pdi}"
        devices.append({"name": name, "support": sup, "cal": 2, "flash": flash, "boot": boot,
                        "eeprom": eeprom, "page": page, "eepage": 32, "sigs": [sig],
                        "pageClass": "Tatmega128f", "bodLines": "BOD_XMEGA", "wdLines": "WDT",
                        "records": [record(sup, fl, (9, 5, 9), "none", rows)]})

    for name in TPI:
        part = ad[name]
        p = "1111jf+D" if name in ("ATtiny102", "ATtiny104") else "11111f+D"
        rows = {"fuses": fuse_row(p, p, "ACA8XX??", "5808XX??", "11111111"),
                "lock": fuse_row("111111UT", "111111UT", "ACFFXX??", "5800XX??", "11111111")}
        devices.append({"name": name, "support": "{ka_tdi}", "cal": 0,
                        "flash": num(part["mem"]["flash"]["size"]), "eeprom": 0, "page": 2,
                        "sigs": [sig_text(part["signature"])], "pageClass": "Tatmega128f",
                        "records": [record("{ka_tdi}", flags("poll readfuses writefuses readlock writelock sckfix pagewrite waitready"), (9, 5, 9), "none", rows)]})

    for name in UPDI + AVRDX:
        part = ad.get(name)
        if part:
            sig = sig_text(part["signature"])
            flash = num(part["mem"]["flash"]["size"])
            page = num(part["mem"]["flash"]["page_size"])
            eeprom = num(part["mem"]["eeprom"]["size"])
        else:
            sig, flash, eeprom, page, _, _ = MISSING[name]
        if name in UPDI:
            if name in ("ATtiny202", "ATtiny402"):
                fl, vals = "updi crcsrc", ("02", "F6", "07")
            elif name in UPDI_TINY0:
                fl, vals = "updi crcsrc nofuse4", ("02", "F6", "07")
            elif name in ("ATtiny3216", "ATtiny3217"):
                fl, vals = "updi crcsrc toutdis series1", ("02", "F6", "07")
            elif name in UPDI_TINY1:
                fl, vals = "updi crcsrc series1", ("02", "F6", "07")
            elif name.startswith("ATmega"):
                fl, vals = "updi crcsrc nofuse4 rstPinCfg1 megaUpdi", ("02", "C8", "07")
            else:
                fl, vals = "updi crcsrc toutdis nofuse4 rstPinCfg2 series2", ("02", "F6", "07")
            dev_sup = rec_sup = "{ka_updi, ka_updi_avr}"
            eepage = 64 if flash >= 32768 else 32
        else:
            fam = name[-4:-2]
            fl, vals = {
                "DA": ("updi crcsrc nofuse4 avr", ("00", "C8", "00")),
                "DB": ("updi crcsrc nofuse4 rstPinCfg1 avr mvsyscfg", ("00", "C8", "10")),
                "DD": ("updi crcsrc nofuse4 rstPinCfg1 avr mvsyscfg updiPinCfg needs12v", ("00", "D8", "10")),
                "EA": ("updi crcsrc nofuse4 rstPinCfg1 avr updiPinCfg OSCHFFRQ user64 needs12v eseries", ("00", "D0", "07")),
                "EB": ("updi crcsrc nofuse4 rstPinCfg1 avr updiPinCfg OSCHFFRQ user64 needs12v bootsave eseries eb", ("00", "D0", "07")),
            }[fam]
            dev_sup, rec_sup = "{ka_updi_avr}", "{ka_updi, ka_updi_avr}"
            eepage = 8 if fam in ("EA", "EB") else 32
        rows = {"fuses": fuse_row("00", "00", *vals)}
        devices.append({"name": name, "support": dev_sup, "cal": 0, "flash": flash,
                        "eeprom": eeprom, "page": page, "eepage": eepage, "sigs": [sig],
                        "records": [record(rec_sup, flags(fl), (9, 5, 9), "none", rows)]})

    print("// Generated by tools/gen_device_table.py from avrdude's part list, avr-libc's")
    print("// device headers and datasheet figures. Edit the generator, not this file.")
    print("// clang-format off")
    print()
    for key, val in LISTS.items():
        print('constexpr std::string_view %s = "%s";' % (list_constant(key), val))
    print()
    print("constexpr std::array<DeviceRow, %d> kDeviceRows = {{" % len(devices))
    for d in devices:
        print(device(d))
    print("}};")
    print("// clang-format on")


if __name__ == "__main__":
    main()
