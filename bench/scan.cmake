# Page scanners on large generated pages, beside their rules read step by step and one pass
# of the fastest search over the same text.
include(${PROJECT_SOURCE_DIR}/tests/support/support.cmake)
add_executable(scan_bench ${CMAKE_CURRENT_LIST_DIR}/scan_bench.cpp ${CMAKE_CURRENT_LIST_DIR}/HeapCount.cpp)
target_link_libraries(scan_bench PRIVATE kelvaro_scan kelvaro_testsupport benchmark::benchmark)
target_include_directories(scan_bench PRIVATE ${PROJECT_SOURCE_DIR})
