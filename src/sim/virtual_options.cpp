/*
 * Turns text of the form KIND[,OPTION...][:STATEFILE] into VirtualOptions: the state file is cut
 * off at the first colon, the kind is checked against the known kinds, and each comma-separated
 * option is looked up in one table whose rows carry the name, the help argument, the help text and
 * the function that applies it. The same table drives virtualOptionHelp, so parsing and help list
 * the same options. Environment variables fill in afterwards: the chip only where no chip option
 * was given, the USB path whenever DRUMLO_VIRTUAL_USB is libftdi. Any malformed part throws
 * std::invalid_argument.
 */
#include "sim/virtual_options.h"

#include <algorithm>
#include <charconv>
#include <cstdlib>
#include <stdexcept>

namespace drumlo::sim {

namespace {

int parseNumber(std::string_view text, int base, const std::string& option) {
    int value = 0;
    const auto [ptr, ec] = std::from_chars(text.data(), text.data() + text.size(), value, base);
    // The whole text must be digits of the base: empty text and out-of-range values set ec, "12x"
    // leaves ptr short, and a leading minus parses for int, so "-3" is caught by value < 0.
    if (ec != std::errc() || ptr != text.data() + text.size() || value < 0) {
        throw std::invalid_argument("virtual programmer option " + option + ": not a number");
    }
    return value;
}

link::FtdiChip parseChip(std::string_view text) {
    // Only the single letters, in either case; "2232H" is refused.
    if (text == "D" || text == "d") return link::FtdiChip::Ft2232d;
    if (text == "H" || text == "h") return link::FtdiChip::Ft2232h;
    throw std::invalid_argument("virtual programmer chip must be D or H");
}

int parseCount(std::string_view text, const std::string& option) {
    // Only a lowercase prefix switches to hex: "0x1F" gives 31, while "0X1F" fails as decimal at
    // the X.
    if (text.starts_with("0x")) return parseNumber(text.substr(2), 16, option);
    return parseNumber(text, 10, option);
}

// One OPTION or OPTION=VALUE of the text, as the table's rows read it.
struct OptionText {
    std::string name;
    std::string_view value;
    bool hasValue = false;

    int count() const {
        if (!hasValue)
            throw std::invalid_argument("virtual programmer option " + name + " needs =N");
        return parseCount(value, name);
    }
    int hex(const char* wanted) const {
        if (!hasValue) throw std::invalid_argument(name + " needs " + wanted);
        // Always hex and without prefix: "6001" gives 0x6001, while "0x6001" fails at the x.
        return parseNumber(value, 16, name);
    }
};

// What the text has set so far.
struct Parsed {
    VirtualOptions options;
    // Lets applyEnvironment leave an explicit chip= alone while DRUMLO_VIRTUAL_CHIP may still set
    // the default.
    bool chipChosen = false;
};

struct VirtualOption {
    const char* name;
    const char* argument;  // after '=' in the help; empty for a plain flag
    const char* effect;
    // Rows are applied in the order the text names them, so a repeated value option keeps its last
    // value.
    void (*apply)(Parsed&, const OptionText&);
};

// Options through the USB model imply usb.
VirtualOptions& overUsb(Parsed& p) {
    p.options.throughUsb = true;
    // Returns the options so a USB-only row can set its own field in the same expression.
    return p.options;
}

// Names the faults can be shown with; the README's option table lists the same.
constexpr VirtualOption kOptions[] = {
    {"fw", "N", "firmware reports version N (0x for hex); 255 reads as \"not responding\"",
     [](Parsed& p, const OptionText& t) {
         // Only the low byte is kept: fw=256 becomes 0, fw=0x1FF becomes 255.
         p.options.firmwareVersion = static_cast<std::uint8_t>(t.count() & 0xFF);
     }},
    {"old-firmware", "", "firmware answers the handshake with '?'",
     [](Parsed& p, const OptionText&) { p.options.faults.oldFirmware = true; }},
    {"no-firmware", "", "microcontroller has no running firmware",
     [](Parsed& p, const OptionText&) { p.options.faults.noFirmware = true; }},
    {"no-isp", "", "microcontroller never enters ISP mode",
     [](Parsed& p, const OptionText&) { p.options.faults.noIspAnswer = true; }},
    {"unplugged", "", "no interface listed",
     [](Parsed& p, const OptionText&) { p.options.unpluggedBefore = true; }},
    {"unplug-at", "N", "the cable is pulled at the Nth USB transfer",
     [](Parsed& p, const OptionText& t) { p.options.unplugAtTransfer = t.count(); }},
    {"status-ff-at", "N", "the Nth page write answers 0xFF",
     [](Parsed& p, const OptionText& t) { p.options.faults.statusFFAtWrite = t.count(); }},
    {"compare-fail-at", "N", "the Nth page write fails its compare",
     [](Parsed& p, const OptionText& t) { p.options.faults.compareFailAtWrite = t.count(); }},
    {"read-no-bang-at", "N", "the Nth block read ends without '!'",
     [](Parsed& p, const OptionText& t) { p.options.faults.readWithoutBangAt = t.count(); }},
    {"counts", "FILE",
     "when the run ends, writes the number of USB transfers and page writes served to FILE",
     [](Parsed& p, const OptionText& t) {
         // Both a bare counts and counts= with nothing after it are refused.
         if (!t.hasValue || t.value.empty()) throw std::invalid_argument("counts needs =FILE");
         p.options.countsFile = std::string(t.value);
     }},
    {"flash-id-ff", "", "DataFlash id FF FF",
     [](Parsed& p, const OptionText&) { p.options.faults.flashIdFF = true; }},
    {"flash-id", "MMDD", "any other DataFlash id",
     [](Parsed& p, const OptionText& t) { p.options.faults.flashId = t.hex("=MMDD") & 0xFFFF; }},
    {"variant", "N", "portable variant answer",
     [](Parsed& p, const OptionText& t) { p.options.faults.variant = t.count() & 0xFF; }},
    {"not-binary", "", "8-way DataFlash not in binary-page mode",
     [](Parsed& p, const OptionText&) { p.options.faults.notBinary = true; }},
    {"pid", "6001", "interface with the old product ID",
     [](Parsed& p, const OptionText& t) {
         // The value is read as hex without prefix, so pid=6001 sets 0x6001.
         p.options.productId = static_cast<std::uint16_t>(t.hex("=6001 or =6010"));
     }},
    {"c-no-star", "", "the 8-way firmware answers the end-of-list 'C' without its '*'",
     [](Parsed& p, const OptionText&) { p.options.faults.closeNoStar = true; }},
    {"weak-flash-byte", "ADDR",
     "that byte of the programmer's own microcontroller flash never clears bit 0",
     [](Parsed& p, const OptionText& t) { p.options.faults.weakFlashByte = t.count() + 1; }},
    {"chip", "D|H",
     "the interface chip: FT2232D (the default) or FT2232H; DRUMLO_VIRTUAL_CHIP sets the default",
     [](Parsed& p, const OptionText& t) {
         // A bare chip has an empty value, which parseChip refuses like any other text.
         p.options.chip = parseChip(t.value);
         p.chipChosen = true;
     }},
    {"eeprom", "64|128", "the interface's EEPROM words (64 is the D's default, 128 the H's)",
     [](Parsed& p, const OptionText& t) {
         // count reads hex too, so eeprom=0x40 passes as 64.
         const int words = t.count();
         if (words != 64 && words != 128) {
             throw std::invalid_argument("virtual programmer option eeprom needs =64 or =128");
         }
         p.options.eepromWords = static_cast<std::size_t>(words);
     }},
    {"pid-write-fails", "", "the interface's EEPROM refuses writes",
     [](Parsed& p, const OptionText&) { p.options.chipFaults.productIdWriteFails = true; }},
    {"stray-byte", "", "a stray byte arrives after the purge on every entry into MPSSE mode",
     [](Parsed& p, const OptionText&) { p.options.chipFaults.strayByte = true; }},
    {"usb", "",
     "through the real USB backend on a model of libusb and the interface chip (build tree "
     "only); DRUMLO_VIRTUAL_USB=libftdi makes it the default",
     [](Parsed& p, const OptionText&) { overUsb(p); }},
    {"full-speed", "", "(usb) an FT2232H behind a full-speed hub",
     [](Parsed& p, const OptionText&) { overUsb(p).usb.fullSpeed = true; }},
    {"no-serial", "", "(usb) the interface's EEPROM holds no serial number",
     [](Parsed& p, const OptionText&) { overUsb(p).noSerial = true; }},
    {"no-manufacturer", "", "(usb) the interface's EEPROM holds no manufacturer",
     [](Parsed& p, const OptionText&) { overUsb(p).noManufacturer = true; }},
    {"blank-eeprom", "", "(usb) the interface's EEPROM is blank",
     [](Parsed& p, const OptionText&) { overUsb(p).blankEeprom = true; }},
    {"sio", "", "(usb) ftdi_sio holds the interface",
     [](Parsed& p, const OptionText&) { overUsb(p).usb.kernelDriverBound = true; }},
    {"sio-stuck", "", "(usb) ftdi_sio holds the interface and cannot be detached",
     [](Parsed& p, const OptionText&) {
         // sio-stuck sets both flags, so it implies sio.
         overUsb(p).usb.kernelDriverBound = p.options.usb.kernelDriverStuck = true;
     }},
    {"no-access", "", "(usb) the system refuses access",
     [](Parsed& p, const OptionText&) { overUsb(p).usb.accessDenied = true; }},
    {"busy", "", "(usb) another program holds the interface",
     [](Parsed& p, const OptionText&) { overUsb(p).usb.busy = true; }},
    {"silent", "", "(usb) the interface never answers MPSSE commands",
     [](Parsed& p, const OptionText&) { overUsb(p).usb.silent = true; }},
    {"cancel-at", "N", "(usb) the Nth bulk transfer is cancelled part way",
     [](Parsed& p, const OptionText& t) { overUsb(p).usb.cancelAtBulk = t.count(); }},
    {"cut-eeprom-write", "N", "(usb) the cable is pulled as the Nth EEPROM write is sent",
     [](Parsed& p, const OptionText& t) { overUsb(p).usb.cutAtEepromWrite = t.count(); }},
    {"flip-in", "N", "(usb) every Nth byte to the PC has bit 0 flipped",
     [](Parsed& p, const OptionText& t) { overUsb(p).usb.flipInByte = t.count(); }},
};

const VirtualOption& findOption(const std::string& name) {
    for (const auto& o : kOptions) {
        // Exact, case-sensitive match; a trailing comma, as in KIND, , yields an empty name, which
        // is reported as unknown option "".
        if (name == o.name) return o;
    }
    throw std::invalid_argument("unknown virtual programmer option \"" + name + "\"");
}

OptionText splitOption(std::string_view part) {
    // Only the first '=' splits: in counts=a=b the value is a=b.
    const auto eq = part.find('=');
    OptionText t;
    t.name = std::string(part.substr(0, eq));
    // hasValue tells fw apart from fw=; the latter has an empty value, which parseNumber then
    // refuses.
    t.hasValue = eq != std::string_view::npos;
    if (t.hasValue) t.value = part.substr(eq + 1);
    return t;
}

// What the environment chooses where the text does not.
void applyEnvironment(Parsed& p) {
    if (!p.chipChosen) {
        const char* chosen = std::getenv("DRUMLO_VIRTUAL_CHIP");
        // An empty DRUMLO_VIRTUAL_CHIP is ignored; any value but D or H throws here.
        if (chosen != nullptr && *chosen != 0) p.options.chip = parseChip(chosen);
    }
    if (const char* path = std::getenv("DRUMLO_VIRTUAL_USB");
        path != nullptr && std::string_view(path) == "libftdi") {
        p.options.throughUsb = true;
    }
}

}  // namespace

const BoardKind& requireKind(const std::string& name) {
    const BoardKind* k = findKind(name);
    if (k == nullptr) {
        throw std::invalid_argument("unknown virtual programmer kind \"" + name +
                                    "\" (kinds: " + virtualKindList() + ")");
    }
    return *k;
}

// Names in the order allKinds gives them, joined by ", ".
std::string virtualKindList() {
    std::string out;
    for (const auto& k : allKinds()) {
        if (!out.empty()) out += ", ";
        out += k.name;
    }
    return out;
}

std::string virtualOptionHelp() {
    std::size_t width = 0;
    const auto shown = [](const VirtualOption& o) {
        return *o.argument != 0 ? std::string(o.name) + "=" + o.argument : std::string(o.name);
    };
    // The first pass finds the widest name=ARG; the second pads each name to that width plus two
    // spaces so the effects line up: with width 15, "fw=N" gets 13 spaces.
    for (const auto& o : kOptions) width = std::max(width, shown(o).size());
    std::string out;
    for (const auto& o : kOptions) {
        const std::string name = shown(o);
        out += "  " + name + std::string(width - name.size() + 2, ' ') + o.effect + "\n";
    }
    return out;
}

VirtualOptions parseVirtualTarget(std::string_view text) {
    Parsed p;
    // The first colon splits off the state file, which may itself hold colons: with KIND:a:b the
    // file is a:b.
    const auto colon = text.find(':');
    const std::string_view head = text.substr(0, colon);
    if (colon != std::string_view::npos) {
        p.options.stateFile = std::string(text.substr(colon + 1));
        if (p.options.stateFile.empty()) {
            throw std::invalid_argument("empty virtual programmer state file");
        }
    }
    // Without a comma the kind is the whole head and pos starts past its end, so the option loop
    // does not run.
    const auto kindEnd = std::min(head.find(','), head.size());
    p.options.kind = std::string(head.substr(0, kindEnd));
    // The kind is checked before any option, so an unknown kind is reported even when options are
    // also wrong.
    requireKind(p.options.kind);
    // The <= lets the last option after the final comma be read, and makes a trailing comma yield
    // an empty option.
    for (std::size_t pos = kindEnd + 1; pos <= head.size();) {
        const auto comma = std::min(head.find(',', pos), head.size());
        const OptionText option = splitOption(head.substr(pos, comma - pos));
        findOption(option.name).apply(p, option);
        pos = comma + 1;
    }
    // Runs after the options so that anything the text set wins over the environment.
    applyEnvironment(p);
    VirtualOptions& o = p.options;
    // The chip's usual part is taken only now, after the environment had its say: chip=H without
    // eeprom= gives 128.
    if (o.eepromWords == 0) o.eepromWords = o.chip == link::FtdiChip::Ft2232h ? 128 : 64;
    return std::move(o);
}

}  // namespace drumlo::sim
