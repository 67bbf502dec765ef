# Page scanners on large generated pages, beside the step-by-step transcription and one
# plain search pass over the same text.
add_executable(scan_bench ${CMAKE_CURRENT_LIST_DIR}/scan_bench.cpp ${CMAKE_CURRENT_LIST_DIR}/HeapCount.cpp)
target_link_libraries(scan_bench PRIVATE kelvaro_scan benchmark::benchmark)
target_include_directories(scan_bench PRIVATE ${PROJECT_SOURCE_DIR})
