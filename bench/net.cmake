# Fetching a large page from a loopback server: our client against curl.
add_executable(net_bench ${CMAKE_CURRENT_LIST_DIR}/net_bench.cpp)
target_link_libraries(net_bench PRIVATE kelvaro_net kelvaro_httpd)
