# SPDX-FileCopyrightText: 2026 Kelvaro developers
# SPDX-License-Identifier: GPL-3.0-or-later
# Fetching pages that nginx serves: our client (fetch_once, one fetch per process) against
# curl, both exec'd afresh by the small driver net_bench; make_page writes the pages.
add_executable(fetch_once ${CMAKE_CURRENT_LIST_DIR}/fetch_once.cpp)
target_link_libraries(fetch_once PRIVATE kelvaro_net)
add_executable(net_bench ${CMAKE_CURRENT_LIST_DIR}/net_bench.cpp)
add_dependencies(net_bench fetch_once)
add_library(kelvaro_bench_pages STATIC ${CMAKE_CURRENT_LIST_DIR}/FriendPages.cpp)
target_include_directories(kelvaro_bench_pages PUBLIC ${PROJECT_SOURCE_DIR})
target_link_libraries(kelvaro_bench_pages PUBLIC kelvaro_pages)
add_executable(make_page ${CMAKE_CURRENT_LIST_DIR}/make_page.cpp)
target_link_libraries(make_page PRIVATE kelvaro_bench_pages kelvaro_text)
