/*
 * Registers "doctor", which runs doctor::examine against the programmer target and prints the
 * report either as lines or as one JSON object. Only the target "usb" or "usb:ADDRESS" is
 * accepted. The text after "usb:" becomes the setup's address, which is empty for plain "usb". The
 * examination runs inside runProgrammerCommand with a pacer chosen by whether the USB backend is
 * modelled. A failed report ends the process with exit code 1.
 */
#include "cli/doctor_command.h"

#include <CLI/CLI.hpp>
#include <iostream>
#include <memory>
#include <string>

#include "app/data_folder.h"
#include "cli/cli_support.h"
#include "cli/programmer_commands.h"
#include "doctor/usb_doctor.h"
#include "platform/terminal.h"
#include "sim/usb_backend.h"

namespace drumlo::cli {

namespace {

// Steps in the Ok state become "ok", Failed becomes "failed", and any other state becomes
// "skipped".
void printJson(const doctor::Report& report) {
    JsonWriter w;
    w.beginObject();
    w.key("ok").value(report.ok());
    w.key("address").value(report.address);
    w.key("steps").beginArray();
    for (const doctor::Step& s : report.steps) {
        w.beginObject();
        w.key("name").value(s.name);
        w.key("result").value(s.state == doctor::StepState::Ok       ? "ok"
                              : s.state == doctor::StepState::Failed ? "failed"
                                                                     : "skipped");
        w.key("found").beginArray();
        for (const std::string& f : s.found) w.value(f);
        w.endArray();
        w.key("advice").value(s.advice);
        w.endObject();
    }
    w.endArray();
    w.endObject();
    std::cout << w.str() << '\n';
}

// Returns 0 when the report is ok and 1 otherwise. The report is filled in inside the
// runProgrammerCommand lambda through a captured reference.
int runDoctor(bool json) {
    const std::string& target = programmerTarget();
    if (target != "usb" && !target.starts_with("usb:")) {
        throw CommandFailed("doctor checks a USB interface; " + target +
                            " has none (use --programmer usb or usb:ADDRESS)");
    }
    doctor::Report report;
    runProgrammerCommand([&] {
        const sim::UsbBackend usb = sim::usbBackend();
        // The identification's pauses: real ones, or the modelled bus's
        // clock, which keeps time without waiting.
        std::unique_ptr<link::Pacer> pacer;
        if (usb.modelled) {
            pacer = std::make_unique<link::VirtualPacer>();
        } else {
            pacer = std::make_unique<link::SystemPacer>();
        }
        // Progress is shown only for text output with stderr on a terminal, so JSON and redirected
        // output get no carriage returns.
        const bool showProgress = !json && platform::isTerminal(platform::StandardStream::Error);
        // substr(4) drops the "usb:" prefix. 64 * 1024 matches the 64 KB loopback soak named in
        // the help text.
        doctor::DoctorSetup setup{usb.library,
                                  usb.clock,
                                  *pacer,
                                  target == "usb" ? std::string() : target.substr(4),
                                  doctor::standardUdevRules(),
                                  link::LinkEnvironment{settingsFolder(), app::dataFolder()},
                                  64 * 1024,
                                  {}};
        // One line, written over: padded with blanks rather than erased by
        // an escape sequence, which a Windows console may show as text.
        std::size_t shown = 0;
        // Returns to the line start and writes the new text. When it is shorter than the previous
        // one, blanks cover the rest and the text is written again so the cursor ends after it.
        // Example: after 20 characters, a 5-character text gets 15 blanks.
        const auto overwrite = [&shown](const std::string& text) {
            std::cerr << '\r' << text;
            if (text.size() < shown)
                std::cerr << std::string(shown - text.size(), ' ') << '\r' << text;
            std::cerr << std::flush;
            shown = text.size();
        };
        if (showProgress) setup.onProgress = overwrite;
        report = doctor::examine(setup);
        // An empty text blanks the progress line before the report is printed.
        if (showProgress) overwrite("");
    });
    if (json) {
        printJson(report);
    } else {
        for (const std::string& line : report.lines()) std::cout << line << '\n';
    }
    return report.ok() ? 0 : 1;
}

}  // namespace

void addDoctorCommand(CLI::App& app) {
    auto* doctor = app.add_subcommand(
        "doctor",
        "Check the USB path to the programmer step by step: FTDI devices on the bus, the udev "
        "rule and access, a kernel driver or program holding the interface (on Windows: the "
        "D2XX driver, the interfaces it lists, a program holding one), its EEPROM, MPSSE, a 64 "
        "KB loopback soak at the fastest and slowest clock, and the programmer's "
        "identification. Each step prints OK or what to do; exit code 1 when one failed");
    // fallthrough lets options the subcommand does not know, such as the parent's --programmer, be
    // given after "doctor".
    doctor->fallthrough();
    auto json = std::make_shared<bool>(false);
    doctor->add_flag("--json", *json, "Print one JSON object");
    // A failed check exits directly with the report's code rather than throwing. Stdout is flushed
    // first so the report is complete.
    doctor->callback([json] {
        const int code = runDoctor(*json);
        if (code != 0) {
            std::cout.flush();
            std::exit(code);
        }
    });
}

}  // namespace drumlo::cli
