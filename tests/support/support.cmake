# The test-page library: friend pages and inventory documents built from tables of rows, in
# the site's markup, plus the helpers the scanner tests, fuzzers and benchmarks share. The
# demo site and the benchmarks build without the tests, so each includes this file itself;
# the guard makes one target of it.
include_guard(GLOBAL)
add_library(kelvaro_testsupport STATIC ${CMAKE_CURRENT_LIST_DIR}/Pages.cpp)
target_include_directories(kelvaro_testsupport PUBLIC ${PROJECT_SOURCE_DIR})
target_link_libraries(kelvaro_testsupport PUBLIC kelvaro_scan kelvaro_text)
