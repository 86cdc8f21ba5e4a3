#pragma once
// The remembered setup of the main window in one INI format: "setting.ini"
// in the data folder, and profiles (".prj") saved and loaded on the user's
// command. Also the import of fob files (".fob"), a foreign format whose
// fuse options are converted into fuse values.

#include <stdexcept>
#include <string>
#include <string_view>

#include "files/ini_file.h"
#include "forms/program_setup.h"

namespace drumlo::app {

// Section of every settings and profile key.
inline constexpr std::string_view kSettingsSection = "ProgSettings";

// What "setting.ini" keeps beside the setup: the window's own preferences.
// Profiles do not carry them, so loading a profile leaves them alone.
struct WindowPreferences {
    // The program grid's font as the toolkit describes it; empty for the
    // window's own font.
    std::string listFont;
    // The main window's size and place as the toolkit saves them (one line
    // of text); empty where the window has not been closed yet.
    std::string windowPlacement;
};
inline constexpr std::string_view kListFontKey = "ListFont";
inline constexpr std::string_view kWindowPlacementKey = "WindowPlacement";

// The preferences a document holds; missing keys give the defaults.
WindowPreferences readPreferences(const files::IniFile& ini);
// Writes the preferences that differ from the defaults (a file that never
// had them keeps none).
void writePreferences(files::IniFile& ini, const WindowPreferences& preferences);

// Writes every settings key into the document (other keys stay).
void writeSettings(files::IniFile& ini, const forms::ProgramSetup& setup);
// A stored value that cannot stand for what its key holds ("LowFuse: 'ZZ'
// is not a valid fuse value").
class BadSetting : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

// Throws BadSetting for the first stored value that cannot be read; nothing
// is applied.
void checkSettings(const files::IniFile& ini);

// Applies a settings document to the window; `programFolder` is where the
// file fields start when there are no stored settings (`ini` null). Throws
// BadSetting for a value that cannot be read (checkSettings tells first).
void applySettings(const files::IniFile* ini, forms::ProgramSetup& setup,
                   const std::string& programFolder);

// Writes the settings into the file, keeping the keys it already holds
// that are not ours, and the window's preferences when given. On failure
// tells "Error creating Settings File" with the file name and answers false.
bool saveSettingsFile(const std::string& fileName, forms::ProgramSetup& setup,
                      const WindowPreferences* preferences = nullptr);
// Reads and applies the file; a missing file gives the fresh-start setup.
// An unreadable file, or one with a value that cannot be read, is reported
// as an error (file name and key) and also gives the fresh start. The
// window's preferences are read into `preferences` when given; they keep
// their defaults when the file is missing or unreadable.
void loadSettingsFile(const std::string& fileName, forms::ProgramSetup& setup,
                      const std::string& programFolder = {},
                      WindowPreferences* preferences = nullptr);

// Reads and applies a file the user chose. Throws files::FileLoadError when
// it is missing or unreadable and BadSetting for a value that cannot be read;
// nothing is applied then.
void readSettingsFile(const std::string& fileName, forms::ProgramSetup& setup,
                      const std::string& programFolder = {});

// Imports a fob file. Throws std::invalid_argument when the current fuse
// texts are not hexadecimal, files::FileLoadError when the file cannot be read.
void readFobFile(const std::string& fileName, forms::ProgramSetup& setup);
void readFob(const files::IniFile& fob, forms::ProgramSetup& setup);

}  // namespace drumlo::app
