# SPDX-FileCopyrightText: 2026 Kelvaro developers
# SPDX-License-Identifier: GPL-3.0-or-later
# Page scanners on large generated pages, beside their rules read step by step and one pass
# of the fastest search over the same text. scan_bench_heap counts every heap block, for the
# memory figures only: the counting slows each allocation, so its times are not the figures.
add_executable(scan_bench ${CMAKE_CURRENT_LIST_DIR}/scan_bench.cpp)
add_executable(scan_bench_heap ${CMAKE_CURRENT_LIST_DIR}/scan_bench.cpp ${CMAKE_CURRENT_LIST_DIR}/HeapCount.cpp)
target_compile_definitions(scan_bench_heap PRIVATE KELVARO_BENCH_HEAP)
foreach(target scan_bench scan_bench_heap)
  target_link_libraries(${target} PRIVATE kelvaro_scan kelvaro_pages benchmark::benchmark)
  target_include_directories(${target} PRIVATE ${PROJECT_SOURCE_DIR})
endforeach()
