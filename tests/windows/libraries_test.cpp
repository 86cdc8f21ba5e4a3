// Libraries opened at run time on Windows: found by name, bound by function
// name, and, when missing, an error that says which library and where it
// comes from (these tests run where neither driver nor libcrypto is).

#include <gtest/gtest.h>

#include <string>

#include "cipher/aes_ctr.h"
#include "cipher/crypto_library.h"
#include "common/shared_library.h"
#include "link/d2xx_library.h"
#include "link/link_errors.h"
#include "sim/usb_backend.h"

namespace drumlo::testing {
namespace {

// Substring search, so each check below needs the error message only to mention a name somewhere,
// not to match a whole text.
bool contains(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

TEST(WindowsLibraries, SystemLibraryBindsAndMissingOnesAreNamed) {
    const common::SharedLibrary kernel("kernel32.dll");
    // A pointer with GetTickCount64's signature; bind looks the function up by name and fills this
    // pointer, so the call below goes into kernel32 itself.
    unsigned long long(__stdcall * ticks)() = nullptr;
    kernel.bind(ticks, "GetTickCount64");
    // Milliseconds since the system started are above zero on any running machine, so a positive
    // result shows the bound pointer reaches the real function.
    EXPECT_GT(ticks(), 0u);
    try {
        // A name the library lacks must throw LibraryError naming both the function and the
        // library; reaching the FAIL line would mean bind returned without complaint.
        kernel.bind(ticks, "DrumloNoSuchFunction");
        FAIL() << "bound a function that does not exist";
    } catch (const common::LibraryError& e) {
        EXPECT_TRUE(contains(e.what(), "DrumloNoSuchFunction")) << e.what();
        EXPECT_TRUE(contains(e.what(), "kernel32.dll")) << e.what();
    }
    try {
        // Loading happens in the constructor, so a missing library throws before the FAIL line can
        // run.
        const common::SharedLibrary missing("drumlo-absent.dll");
        FAIL() << "loaded a library that does not exist";
    } catch (const common::LibraryError& e) {
        EXPECT_TRUE(contains(e.what(), "drumlo-absent.dll")) << e.what();
    }
}

TEST(WindowsLibraries, MissingD2xxDriverSaysWhereTheDriverComesFrom) {
    try {
        // These tests run where no driver is installed, so this must throw ProgrammerError whose
        // text names both the 32- and 64-bit file names and the page to get them from.
        link::d2xxLibrary();
        FAIL() << "found a D2XX driver";
    } catch (const link::ProgrammerError& e) {
        const std::string text = e.what();
        EXPECT_TRUE(text.starts_with("The FTDI D2XX driver is not installed")) << text;
        EXPECT_TRUE(contains(text, "ftd2xx.dll")) << text;
        EXPECT_TRUE(contains(text, "ftd2xx64.dll")) << text;
        EXPECT_TRUE(contains(text, "D2XX drivers page")) << text;
    }
    // The backend name stays "D2XX" even with no driver present, while the version text carries
    // the same not-installed message instead of a number.
    EXPECT_EQ(sim::usbLibraryName(), "D2XX");
    EXPECT_TRUE(sim::usbLibraryVersion().starts_with("The FTDI D2XX driver is not installed"));
}

TEST(WindowsLibraries, MissingLibcryptoSaysWhatToPutWhere) {
    try {
        // With no libcrypto present, the error must name the DLL, say it goes beside the program
        // and point to the Windows readme.
        cipher::crypto();
        FAIL() << "found libcrypto";
    } catch (const cipher::CipherError& e) {
        const std::string text = e.what();
        EXPECT_TRUE(contains(text, "libcrypto-3-x64.dll")) << text;
        EXPECT_TRUE(contains(text, "beside the program")) << text;
        EXPECT_TRUE(contains(text, "README-Windows.txt")) << text;
    }
}

}  // namespace
}  // namespace drumlo::testing
