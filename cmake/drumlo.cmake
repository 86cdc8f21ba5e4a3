# drumlo_library(NAME SOURCES... [DEPS ...]): one static library per source
# folder, with the project's warnings and `src/` as its include root.
function(drumlo_library name)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS" ${ARGN})
  add_library(${name} STATIC ${ARG_SOURCES})
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR}/src)
  target_link_libraries(${name} PUBLIC ${ARG_DEPS} PRIVATE drumlo_warnings)
endfunction()

# drumlo_test(NAME SOURCES... DEPS ...): a GoogleTest executable whose cases
# CTest discovers one by one.
function(drumlo_test name)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR}/tests)
  target_link_libraries(${name} PRIVATE ${ARG_DEPS} drumlo_test_support GTest::gtest GTest::gmock GTest::gtest_main drumlo_warnings)
  gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60
    PROPERTIES ENVIRONMENT "DRUMLO_DATA_DIR=${CMAKE_CURRENT_BINARY_DIR}/${name}_data")
endfunction()

# drumlo_test_ft2232h(NAME COMMAND...): runs a test once more with the
# virtual programmers' interface chip an FT2232H (the default is the D, whose
# small buffers are the harder case), in a data folder of its own. The label
# lets the sanitizer run leave the repeats out: they run the same code paths.
function(drumlo_test_ft2232h name)
  add_test(NAME ${name}.ft2232h COMMAND ${ARGN})
  set_tests_properties(${name}.ft2232h PROPERTIES LABELS repeat ENVIRONMENT
    "DRUMLO_VIRTUAL_CHIP=H;DRUMLO_DATA_DIR=${CMAKE_CURRENT_BINARY_DIR}/${name}_ft2232h_data;QT_QPA_PLATFORM=offscreen")
endfunction()

# drumlo_test_libftdi(NAME COMMAND...): runs a test once more with every
# virtual programmer reached through the real USB backend: LibFtdiDriver and
# Debian's unmodified libftdi on the USB model of an FT2232D at full speed.
# A repeat like the FT2232H ones.
function(drumlo_test_libftdi name)
  add_test(NAME ${name}.libftdi COMMAND ${ARGN})
  set_tests_properties(${name}.libftdi PROPERTIES LABELS repeat ENVIRONMENT
    "DRUMLO_VIRTUAL_USB=libftdi;DRUMLO_DATA_DIR=${CMAKE_CURRENT_BINARY_DIR}/${name}_libftdi_data;QT_QPA_PLATFORM=offscreen")
endfunction()

# drumlo_soname(VAR LIBRARY_FILE): the shared-object name the dynamic loader
# knows LIBRARY_FILE by ("libftdi1.so.2"), for libraries opened at run time.
function(drumlo_soname var file)
  get_filename_component(real "${file}" REALPATH)
  execute_process(COMMAND ${CMAKE_OBJDUMP} -p "${real}" OUTPUT_VARIABLE dump RESULT_VARIABLE rc)
  string(REGEX MATCH "SONAME +([^\n ]+)" found "${dump}")
  if(NOT rc EQUAL 0 OR NOT CMAKE_MATCH_1)
    message(FATAL_ERROR "Cannot read the shared-object name of ${file}")
  endif()
  set(${var} "${CMAKE_MATCH_1}" PARENT_SCOPE)
endfunction()
