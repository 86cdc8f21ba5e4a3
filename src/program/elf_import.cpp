/*
 * Imports an ELF file, or a hex text with section marker lines, into the program setup. An ELF
 * file is first turned into Intel HEX by an avr-objcopy found beside the program or on PATH;
 * SectionSplitter then divides the lines into flash, fuse, lock, signature, EEPROM, user row and
 * boot row parts. Fuse, lock and signature records go straight into the setup's data, while line
 * sections are written as files in the data folder and recorded or loaded from there. The
 * splitter's phase names the step a failure happened in, and a failed split or save clears the
 * recorded ELF file.
 */
#include "program/elf_import.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <deque>
#include <filesystem>
#include <stdexcept>
#include <string_view>
#include <system_error>
#include <vector>

#include "common/hex_digit.h"
#include "devices/device.h"
#include "devices/fuse_bits.h"
#include "files/file_io.h"
#include "files/file_loader.h"
#include "files/line_source.h"
#include "forms/program_setup.h"
#include "fuses/fuse_editor.h"
#include "platform/environment.h"
#include "platform/process.h"
#include "platform/utf8_path.h"
#include "program/path_text.h"

namespace drumlo::program {
namespace {

namespace fs = std::filesystem;

// Each section starts with one of these lines, matched as the whole line in exactly this letter
// case; readHexLines has already cut trailing blanks.
constexpr std::string_view kEepromMarker = ":02000004008179";
constexpr std::string_view kFuseMarker = ":02000004008278";
constexpr std::string_view kLockMarker = ":02000004008377";
constexpr std::string_view kSignatureMarker = ":02000004008476";
constexpr std::string_view kUserMarker = ":02000004008575";
constexpr std::string_view kBootMarker = ":02000004008674";
// Every section, flash included, runs until the next marker or this end record.
constexpr std::string_view kEndRecord = ":00000001FF";

#ifdef _WIN32
constexpr const char* kObjcopyName = "avr-objcopy.exe";
#else
constexpr const char* kObjcopyName = "avr-objcopy";
#endif

bool isMarker(std::string_view line) {
    return line == kEepromMarker || line == kFuseMarker || line == kLockMarker ||
           line == kSignatureMarker || line == kUserMarker || line == kBootMarker;
}

// A failure inside the split; the phase name reaches the user.
struct SplitError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

int hexDigit(char c) {
    // A bad digit throws SplitError, so a damaged record ends the import under the current phase
    // name.
    const int v = hexDigitValue(c);
    if (v < 0) throw SplitError("not a hex digit");
    return v;
}

// A data record of the text: its byte count and its data bytes as the two
// hex characters each is written with.
struct DataRecord {
    int count = 0;
    std::vector<std::string> bytes;
};

DataRecord parseRecord(const std::string& line) {
    // Layout as read: ':' first, the byte count in characters 1 and 2, data from character 9, two
    // characters a byte. A count of 03 needs at least 15 characters and reads characters 9 to 14;
    // whatever follows the data, the checksum included, is not checked.
    if (line.size() < 9 || line[0] != ':') throw SplitError("not a record");
    DataRecord r;
    r.count = hexDigit(line[1]) * 16 + hexDigit(line[2]);
    if (line.size() < 9 + 2 * static_cast<std::size_t>(r.count)) throw SplitError("short record");
    for (int k = 0; k < r.count; ++k) {
        std::string b = line.substr(9 + 2 * static_cast<std::size_t>(k), 2);
        hexDigit(b[0]);
        hexDigit(b[1]);
        // Bytes are kept in upper case, so the signature compare does not depend on how the
        // converter wrote them.
        for (auto& c : b) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        r.bytes.push_back(std::move(b));
    }
    return r;
}

std::string upper(std::string_view s) {
    std::string r(s);
    for (auto& c : r) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return r;
}

// Runs the converter with an argument vector, never through a shell, so no
// file name can change what runs. Answers false when it could not start.
bool runConverter(const std::string& program, const std::string& input, const std::string& output) {
    // The converter gets -O, ihex, the input and the output as four separate words.
    return platform::runProgram(program, {"-O", "ihex", input, output});
}

// The split text and what it found.
class SectionSplitter {
  public:
    // data_ refers to setup.data() for the splitter's whole life; the lines are moved in and used
    // up by split.
    SectionSplitter(forms::ProgramSetup& setup, std::deque<std::string> lines)
        : setup_(setup), data_(setup.data()), lines_(std::move(lines)) {}

    // Set before each step; importElfFile shows it when a step throws.
    std::string phase = "Start Load";
    bool fusesFound = false;
    bool lockFound = false;
    std::vector<std::string> flash, eeprom, user, boot;

    // Each round collects flash lines, then takes sections in a fixed order. Another order still
    // works: if a fuse marker follows the EEPROM section, collect stops at it, the round ends, and
    // the next round finds no flash lines and goes straight to fuseSection. Text without a final
    // end record throws out of lines in whatever phase was running.
    void split() {
        while (!lines_.empty()) {
            phase = "Flash Load";
            while (!isMarker(current()) && current() != kEndRecord) flash.push_back(take());
            if (current() == kFuseMarker) fuseSection();
            if (!lines_.empty() && current() == kLockMarker) lockSection();
            if (!lines_.empty() && current() == kSignatureMarker) signatureSection();
            if (!lines_.empty() && current() == kEepromMarker) collect("EEPROM Load", eeprom);
            if (!lines_.empty() && current() == kUserMarker) collect("User Row Load", user);
            if (!lines_.empty() && current() == kBootMarker) collect("Boot Row Load", boot);
            // The end record is consumed so the next round starts after it; lines after it add to
            // flash.
            if (!lines_.empty() && current() == kEndRecord) take();
        }
    }

  private:
    // The first remaining line; running out of lines here is the error of
    // the phase in progress (a text without its end record).
    const std::string& current() const {
        if (lines_.empty()) throw SplitError("out of lines");
        return lines_.front();
    }
    std::string take() {
        std::string l = current();
        lines_.pop_front();
        return l;
    }

    void collect(const char* name, std::vector<std::string>& list) {
        phase = name;
        // The marker itself is dropped; the end record is left for split to consume.
        take();
        while (!isMarker(current()) && current() != kEndRecord) list.push_back(take());
    }

    void fuseSection() {
        // Only the one record after the marker is read. A UPDI setup needs exactly 9 bytes and
        // throws WrongFuseCount otherwise; an Xmega needs at least 6; other devices take 1 to 3 as
        // low, high and extended. A count outside those ranges returns without fusesFound, which
        // later brings in the default fuses.
        phase = "Fuses Load";
        take();
        const DataRecord r = parseRecord(take());
        const auto* device = setup_.device();
        const auto hw = setup_.settings().interfaceKind;
        const auto& b = r.bytes;
        if (hw == devices::Interface::Updi) {
            if (r.count != 9) {
                throw WrongFuseCount{};
            }
            for (std::size_t i = 0; i < 9; ++i) data_.updiFuses[i] = fuseFromText(b[i]);
            fusesFound = true;
        } else if (device != nullptr &&
                   device->hasFlag(devices::InterfaceSet{hw},
                                   devices::DeviceFlags{devices::DeviceFlag::Xmega})) {
            if (r.count < 6) return;
            data_.extFuse3 = fuseFromText(b[0]);
            data_.extFuse2 = fuseFromText(b[1]);
            data_.lowFuse = fuseFromText(b[2]);
            data_.highFuse = fuseFromText(b[4]);
            data_.extFuse = fuseFromText(b[5]);
            // With 7 bytes the last one replaces the extFuse3 taken from byte 0.
            if (r.count == 7) data_.extFuse3 = fuseFromText(b[6]);
            // Through the editor's page, so that each value fits its layout.
            auto& editor = setup_.fuseEditor();
            // The fields are set before loadFuseValues, and each byte the editor's page has is
            // then read back from it as bit text; a byte it lacks keeps the record's value, and
            // with no page all keep theirs.
            editor.loadDevice(*device, hw);
            editor.loadFuseValues();
            using fuses::FuseByte;
            const std::pair<FuseByte, FuseValue*> bytes[] = {
                {FuseByte::Low, &data_.lowFuse},   {FuseByte::High, &data_.highFuse},
                {FuseByte::Ext, &data_.extFuse},   {FuseByte::Ext2, &data_.extFuse2},
                {FuseByte::Ext3, &data_.extFuse3},
            };
            if (editor.page() != nullptr) {
                for (const auto& [which, field] : bytes) {
                    if (editor.hasByte(which)) {
                        *field = fuseFromText(devices::bitTextToHex(editor.pageValue(which)));
                    }
                }
            }
            fusesFound = true;
        } else {
            if (r.count < 1 || r.count > 3) return;
            data_.lowFuse = fuseFromText(b[0]);
            // Example: a 2-byte record sets the low and high fuse and leaves the extended fuse as
            // it was.
            if (r.count >= 2) data_.highFuse = fuseFromText(b[1]);
            if (r.count == 3) data_.extFuse = fuseFromText(b[2]);
            fusesFound = true;
        }
    }

    void lockSection() {
        phase = "Lock Byte Load";
        take();
        const DataRecord r = parseRecord(take());
        if (r.bytes.empty()) throw SplitError("no lock byte");
        // Kept from the tool chain's habit: 0x5C is taken as 0xC5.
        const FuseValue lock = fuseFromText(r.bytes[0]);
        data_.lockBits = lock == 0x5C ? FuseValue{0xC5} : lock;
        lockFound = true;
    }

    void signatureSection() {
        phase = "Device ID Load";
        take();
        // Record bytes AB, CD give found CDAB, which matches a device signature whose characters 2
        // to 5 read CDAB in any case. Only the first two signatures of at least 6 characters are
        // tried; with no device chosen the check is skipped, and a mismatch only warns while the
        // import goes on.
        const DataRecord r = parseRecord(take());
        if (r.bytes.size() < 2) throw SplitError("short signature");
        // Stored last byte first.
        const std::string found = r.bytes[1] + r.bytes[0];
        const auto* device = setup_.device();
        if (device == nullptr) return;
        const auto& sigs = device->signatures();
        bool matches = false;
        for (std::size_t i = 0; i < sigs.size() && i < 2 && !matches; ++i) {
            matches = sigs[i].size() >= 6 && upper(sigs[i].substr(2, 4)) == found;
        }
        if (!matches) {
            setup_.prompt().tell(PromptKind::Warning,
                                 "ELF FILE LOAD\rDevice ID in ELF file is " +
                                     setup_.deviceNameBySignature("1E" + found) + "\r" +
                                     "This Does Not Match Selected Device " + device->name());
        }
    }

  public:
    // A UPDI fuse record of the wrong length: its own message.
    struct WrongFuseCount {};

  private:
    forms::ProgramSetup& setup_;
    // Every value the sections carry is written through this reference into the setup's own
    // configuration.
    ProgramConfig& data_;
    std::deque<std::string> lines_;
};

void forgetElfFile(forms::ProgramSetup& setup) {
    // Clears the recorded ELF file and its field, so a failed import leaves no ELF file chosen.
    setup.data().elfFileLoaded = false;
    setup.data().elfFile.clear();
    setup.filesBox.elfFileField.text.clear();
}

void writeSection(const std::string& path, const std::vector<std::string>& lines) {
    std::string text;
    // Each line gets CR LF, and the section ends with its own end record so it reads as a complete
    // hex file.
    for (const auto& l : lines) text += l + "\r\n";
    text += std::string(kEndRecord) + "\r\n";
    files::writeFileAtomically(path, text);
}

}  // namespace

std::optional<std::string> findObjcopy(const std::string& programFolder) {
    // The folder beside the program is tried first, then each PATH entry in order; the first
    // regular file this user may run wins.
    if (!programFolder.empty()) {
        const fs::path beside = platform::pathFromUtf8(programFolder) / kObjcopyName;
        if (platform::isExecutableFile(beside)) return platform::utf8FromPath(beside);
    }
    const auto path = platform::environmentVariable("PATH");
    if (!path) return std::nullopt;
    std::string_view rest(*path);
    while (true) {
        // Example with ':' as separator: "/usr/bin::/opt/avr/bin" tries /usr/bin, skips the empty
        // middle entry, then /opt/avr/bin. A set but empty PATH is a single empty entry and finds
        // nothing.
        const auto sep = rest.find(platform::kPathListSeparator);
        const std::string_view dir = rest.substr(0, sep);
        // An empty entry would mean the current folder; it is not searched.
        if (!dir.empty()) {
            const fs::path candidate = platform::pathFromUtf8(dir) / kObjcopyName;
            if (platform::isExecutableFile(candidate)) return platform::utf8FromPath(candidate);
        }
        if (sep == std::string_view::npos) break;
        // A trailing separator leaves an empty last entry, which is skipped before the loop ends.
        rest.remove_prefix(sep + 1);
    }
    return std::nullopt;
}

bool hasFuseSections(const std::string& fileName, UserPrompt& prompt) {
    try {
        files::FileLineSource source(fileName);
        std::string_view line;
        while (source.next(line)) {
            // Any fuse, lock, EEPROM, user row or signature marker anywhere in the file makes it
            // one to import by sections.
            if (line == kFuseMarker || line == kLockMarker || line == kEepromMarker ||
                line == kUserMarker || line == kSignatureMarker) {
                return true;
            }
        }
    } catch (const files::FileLoadError&) {
        prompt.tell(PromptKind::Error, "ELF FILE LOAD\r");
    }
    return false;
}

namespace {

// Converts the ELF file to Intel HEX in elfHex; answers the converted file,
// or nothing after telling the user why not.
std::optional<std::string> convertElf(forms::ProgramSetup& setup, const ElfImportPlaces& places,
                                      const std::string& elfHex) {
    ProgramConfig& data = setup.data();
    auto& prompt = setup.prompt();
    // With no ELF file recorded nothing is converted and nothing is told.
    if (data.elfFile.empty()) return std::nullopt;
#ifdef _WIN32
    // The Windows tool chain fails on long paths.
    if (data.elfFile.size() > 58 &&
        prompt.ask(
            PromptKind::Warning,
            "ELF File path length may be too long \r\r" + data.elfFile + "\r\r" + "- Continue?",
            {PromptButton::Yes, PromptButton::No}, PromptButton::Yes) != PromptButton::Yes) {
        return std::nullopt;
    }
#endif
    std::error_code ec;
    const auto converter = findObjcopy(places.programFolder);
    // An absolute name keeps a file called "-something" from being taken as
    // an option of the converter.
    const fs::path absolute = fs::absolute(platform::pathFromUtf8(data.elfFile), ec);
    // If the absolute path cannot be formed, a "./" prefix keeps the name from starting with a
    // dash just the same.
    const std::string input = ec ? "./" + data.elfFile : platform::utf8FromPath(absolute);
    // A missing converter and one that could not start give the same message; only the former adds
    // where it was looked for. The exit code is not read: a failed conversion shows when elfHex,
    // removed beforehand by importElfFile, cannot be read.
    if (!converter || !runConverter(*converter, input, elfHex)) {
        std::string text = "ELF FILE LOAD\rCannot Run AVR-OBJCOPY to convert ELF file";
        if (!converter) {
            text += std::string("\r") + kObjcopyName +
                    " was found neither beside the program nor on the PATH "
                    "(package binutils-avr)";
        }
        prompt.tell(PromptKind::Error, text);
        return std::nullopt;
    }
    return elfHex;
}

// The lines of the hex text that carry something; false after telling the
// user when the file cannot be read or is empty.
bool readHexLines(forms::ProgramSetup& setup, const std::string& source, const std::string& folder,
                  std::deque<std::string>& lines) {
    const ProgramConfig& data = setup.data();
    try {
        files::FileLineSource reader(source);
        std::string_view line;
        while (reader.next(line)) {
            // Blank lines (a trailing one after the end record, say) carry
            // nothing; kept, they would read as flash data with no end.
            while (!line.empty() && (line.back() == ' ' || line.back() == '\t')) {
                // Only trailing spaces and tabs are cut; a line left empty is dropped.
                line.remove_suffix(1);
            }
            if (!line.empty()) lines.emplace_back(line);
        }
    } catch (const files::FileLoadError&) {
        setup.prompt().tell(PromptKind::Error, "ELF FILE LOAD\rCannot Convert File " +
                                                   data.elfFile + "\r" + "to hex file in " +
                                                   folder);
        return false;
    }
    // A file with no non-blank lines is refused here with its own message.
    if (lines.empty()) {
        setup.prompt().tell(PromptKind::Error,
                            "ELF FILE LOAD\rELF Conversion gives empty Hex file \r" + data.elfFile);
        return false;
    }
    return true;
}

void saveUserRow(forms::ProgramSetup& setup, const std::string& file) {
    ProgramConfig& data = setup.data();
    data.userRowFile.clear();
    // The user row buffer is brought to kUserRowSize before the load.
    if (data.userRow.size() != ProgramConfig::kUserRowSize) {
        data.userRow.setSize(ProgramConfig::kUserRowSize);
    }
    // A failed load throws SplitError, so the import fails under the User Save phase.
    if (!setup.loadUserRow(file)) throw SplitError("user row not loaded");
    // Cleared again after the load, so userRowFile stays empty whatever the load left there.
    data.userRowFile.clear();
    data.programUserRow = true;
    setup.filesBox.userRowButton.enabled = false;
    setup.filesBox.userRowStatus.caption = "User Row On";
}

void saveBootRow(forms::ProgramSetup& setup, const std::string& file) {
    ProgramConfig& data = setup.data();
    data.bootRowFile.clear();
    // As with the user row, a failed load throws and the import fails under Boot Row Save.
    if (!setup.loadBootRow(file)) throw SplitError("boot row not loaded");
    data.bootRowFile.clear();
    data.programBootRow = true;
    setup.filesBox.bootRowButton.enabled = false;
    setup.filesBox.bootRowStatus.caption = "On";
}

// Each section the split found goes into its own file in the data folder and
// becomes the program's flash file, EEPROM file, user row or boot row.
void saveSections(forms::ProgramSetup& setup, SectionSplitter& splitter,
                  const std::string& folder) {
    ProgramConfig& data = setup.data();
    // Only sections with lines are written, each phase set before its write so a failure names the
    // section. Flash and EEPROM are recorded as file paths, while user and boot rows are loaded at
    // once.
    if (!splitter.flash.empty()) {
        splitter.phase = "Flash Save";
        writeSection(folder + kFlashSectionName, splitter.flash);
        data.flashFile = folder + kFlashSectionName;
    }
    if (!splitter.eeprom.empty()) {
        splitter.phase = "EEPROM Save";
        writeSection(folder + kEepromSectionName, splitter.eeprom);
        data.eepromFile = folder + kEepromSectionName;
    }
    if (!splitter.user.empty()) {
        splitter.phase = "User Save";
        writeSection(folder + kUserSectionName, splitter.user);
        saveUserRow(setup, folder + kUserSectionName);
    }
    if (!splitter.boot.empty()) {
        splitter.phase = "Boot Row Save";
        writeSection(folder + kBootSectionName, splitter.boot);
        saveBootRow(setup, folder + kBootSectionName);
    }
}

// A file without fuse data gets the device's defaults; a lock value the file
// carries must not be lost to that reset.
void defaultFusesWhenMissing(forms::ProgramSetup& setup, const SectionSplitter& splitter) {
    // The warning covers both a missing fuse record and one with a count out of range, since both
    // leave fusesFound false.
    if (splitter.fusesFound) return;
    ProgramConfig& data = setup.data();
    setup.prompt().tell(PromptKind::Warning,
                        "ELF FILE LOAD\rNo Fuse Data or Wrong Number of Fuses in ELF "
                        "file\rLoading Default Fuses");
    const FuseValue lock = data.lockBits;
    setup.fuseEditor().setDefaultFuseValues();
    if (splitter.lockFound) data.lockBits = lock;
}

}  // namespace

bool importElfFile(forms::ProgramSetup& setup, const ElfImportPlaces& places, bool isHex) {
    ProgramConfig& data = setup.data();
    auto& prompt = setup.prompt();
    const std::string folder = withSeparator(places.dataFolder);
    const std::string elfHex = folder + kElfHexName;

    std::error_code ec;
    // The old converted file goes first, so a conversion that writes nothing leaves no stale file
    // to be read; errors here are ignored through ec.
    fs::remove(platform::pathFromUtf8(elfHex), ec);
    fs::create_directories(platform::pathFromUtf8(folder), ec);

    // A pipe or a device would hold the converter or the reader for ever.
    if (fs::exists(platform::pathFromUtf8(data.elfFile), ec)) {
        try {
            files::openRegularFile(data.elfFile);
        } catch (const files::FileLoadError& e) {
            prompt.tell(PromptKind::Error, std::string("ELF FILE LOAD\r") + e.what());
            return false;
        }
    }
    std::string source = data.elfFile;
    // A hex text is read as it is; an ELF file is read through its converted copy.
    if (!isHex) {
        const auto converted = convertElf(setup, places, elfHex);
        if (!converted) return false;
        source = *converted;
    }
    std::deque<std::string> lines;
    if (!readHexLines(setup, source, folder, lines)) return false;

    SectionSplitter splitter(setup, std::move(lines));
    try {
        // WrongFuseCount is no std::exception, so only this inner catch takes it and gives its own
        // message; every other failure falls to the outer catch.
        try {
            splitter.split();
        } catch (const SectionSplitter::WrongFuseCount&) {
            prompt.tell(PromptKind::Error, "ELF FILE LOAD\rNot correct number of Fuses in " +
                                               data.elfFile + "\r" + "Should be 9");
            forgetElfFile(setup);
            return false;
        }
        saveSections(setup, splitter, folder);
        defaultFusesWhenMissing(setup, splitter);
    } catch (const std::exception&) {
        // Any fault of the split or the writes (a damaged record, a full
        // disk) ends the import with the phase it happened in.
        prompt.tell(PromptKind::Error,
                    "ELF FILE LOAD\rError Loading ELF File\r" + splitter.phase + " Error");
        // Only failures of the split and the saves clear the ELF record; earlier failures leave it
        // set.
        forgetElfFile(setup);
        return false;
    }
    return true;
}

namespace {

// What both buttons do once an import succeeded.
void showImported(forms::ProgramSetup& setup) {
    // Fuse lines are shown for every family; the editor is reloaded only for a non-UPDI family
    // with a device chosen.
    setup.showFuseLines();
    const auto* device = setup.device();
    if (device != nullptr && setup.data().family != Family::Updi) {
        setup.fuseEditor().loadDevice(*device, setup.settings().interfaceKind);
        setup.fuseEditor().loadFuseValues();
    }
}

void takeAsElfFile(forms::ProgramSetup& setup, const std::string& path) {
    ProgramConfig& data = setup.data();
    // The chosen file becomes the ELF record and its folder the next flash folder; flash and
    // EEPROM files are cleared so only what the import finds is set.
    data.elfFile = path;
    data.elfFileLoaded = true;
    const std::string dir = folderOf(path);
    if (!dir.empty()) setup.settings().flashFolder = dir;
    setup.filesBox.elfFileField.text = fileNameOf(path);
    data.flashFile.clear();
    data.eepromFile.clear();
    setup.filesBox.flashFileField.text.clear();
    setup.filesBox.eepromFileField.text.clear();
}

}  // namespace

bool elfFileChosen(forms::ProgramSetup& setup, const ElfImportPlaces& places,
                   const std::string& path) {
    takeAsElfFile(setup, path);
    // Only the extension decides, in any case: "app.Hex" gives ".HEX" and is read as text,
    // "app.elf" is converted.
    const std::string ext = upper(platform::utf8FromPath(platform::pathFromUtf8(path).extension()));
    if (!importElfFile(setup, places, ext == ".HEX")) {
        setup.prompt().tell(PromptKind::Error, "Error opening ELF or MPLAB HEX File\r" + path);
        return false;
    }
    showImported(setup);
    return true;
}

bool reimportRecordedElf(forms::ProgramSetup& setup, const ElfImportPlaces& places) {
    const std::string path = setup.data().elfFile;
    // No recorded file is no failure: the field is cleared and true returned.
    if (path.empty()) {
        setup.filesBox.elfFileField.text.clear();
        return true;
    }
    // The file's own name decides, so that a folder called "hex" does not
    // make an ELF file read as text.
    takeAsElfFile(setup, path);
    // Any file name holding HEX in any case is read as text, such as "app.hex"; the folder part is
    // not looked at.
    if (!importElfFile(setup, places, upper(fileNameOf(path)).find("HEX") != std::string::npos)) {
        setup.prompt().tell(PromptKind::Error, "Error opening ELF or MPLAB HEX File\r" + path);
        return false;
    }
    showImported(setup);
    return true;
}

bool flashFileChosen(forms::ProgramSetup& setup, const ElfImportPlaces& places,
                     const std::string& path) {
    ProgramConfig& data = setup.data();
    // The flash file is recorded first; when the file holds sections, takeAsElfFile clears that
    // record again and the file is imported as hex text.
    data.flashFile = path;
    if (hasFuseSections(path, setup.prompt())) {
        setup.prompt().tell(PromptKind::Information,
                            "File Created by MPLAB\rFile Contains Fuse Data\rOpening as ELF file");
        takeAsElfFile(setup, path);
        if (!importElfFile(setup, places, true)) {
            setup.prompt().tell(PromptKind::Error, "Error opening File\r" + path);
            return false;
        }
        showImported(setup);
        return true;
    }
    // A plain flash file replaces any recorded ELF file.
    setup.setFlashFile(path);
    data.elfFile.clear();
    data.elfFileLoaded = false;
    return true;
}

}  // namespace drumlo::program
