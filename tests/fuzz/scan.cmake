# SPDX-FileCopyrightText: 2026 Kelvaro developers
# SPDX-License-Identifier: GPL-3.0-or-later
# The scanners under libFuzzer, checked against their rules read step by step.
add_executable(scan_fuzz ${CMAKE_CURRENT_LIST_DIR}/ScanFuzz.cpp)
target_link_libraries(scan_fuzz PRIVATE kelvaro_scan)
target_include_directories(scan_fuzz PRIVATE ${PROJECT_SOURCE_DIR})
target_compile_options(scan_fuzz PRIVATE -fsanitize=fuzzer)
target_link_options(scan_fuzz PRIVATE -fsanitize=fuzzer)

# Seeds from the page library (tools/pages): scan_fuzz_seeds <corpus folder>.
add_executable(scan_fuzz_seeds ${PROJECT_SOURCE_DIR}/tests/support/WriteScanSeeds.cpp)
target_link_libraries(scan_fuzz_seeds PRIVATE kelvaro_pages)
