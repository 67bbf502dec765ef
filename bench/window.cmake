# SPDX-FileCopyrightText: 2026 Kelvaro developers
# SPDX-License-Identifier: GPL-3.0-or-later
# The window's refresh and search run, offscreen, against a friend site that nginx serves.
# window_bench_heap is the same program with every heap block counted, for the memory figures
# only: the counting slows each allocation, so nothing is timed there.
if(KELVARO_GUI)
  add_executable(window_bench ${CMAKE_CURRENT_LIST_DIR}/window_bench.cpp)
  target_link_libraries(window_bench PRIVATE kelvaro_ui)
  add_executable(window_bench_heap ${CMAKE_CURRENT_LIST_DIR}/window_bench.cpp ${CMAKE_CURRENT_LIST_DIR}/HeapCount.cpp)
  target_compile_definitions(window_bench_heap PRIVATE KELVARO_BENCH_HEAP)
  target_link_libraries(window_bench_heap PRIVATE kelvaro_ui)
endif()
