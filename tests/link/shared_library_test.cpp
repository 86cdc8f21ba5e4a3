/*
 * Checks that SharedLibrary errors name what could not be found. A missing file throws
 * LibraryError naming the file. strlen binds from libc and gives 6 for "drumlo". An absent symbol
 * throws naming both the symbol and the library.
 */
#include "common/shared_library.h"

#include <gtest/gtest.h>

#include <cstring>

namespace drumlo::common {
namespace {

TEST(SharedLibrary, AMissingLibraryOrFunctionIsNamedInTheError) {
    try {
        SharedLibrary missing("libdrumlo-absent.so.9");
        FAIL() << "loaded a library that does not exist";
    } catch (const LibraryError& e) {
        EXPECT_NE(std::strstr(e.what(), "libdrumlo-absent.so.9"), nullptr) << e.what();
    }
    const SharedLibrary c("libc.so.6");
    decltype(&std::strlen) length = nullptr;
    // bind fills the function pointer passed as its first argument.
    c.bind(length, "strlen");
    EXPECT_EQ(length("drumlo"), 6u);
    try {
        c.bind(length, "drumlo_no_such_function");
        FAIL() << "bound a function that does not exist";
    } catch (const LibraryError& e) {
        EXPECT_NE(std::strstr(e.what(), "drumlo_no_such_function"), nullptr) << e.what();
        EXPECT_NE(std::strstr(e.what(), "libc.so.6"), nullptr) << e.what();
    }
}

}  // namespace
}  // namespace drumlo::common
