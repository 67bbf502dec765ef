# SPDX-FileCopyrightText: 2026 Kelvaro developers
# SPDX-License-Identifier: GPL-3.0-or-later
# libFuzzer target for the HTTP response reader (clang, -DKELVARO_FUZZ=ON).
add_executable(net_response_fuzz ${CMAKE_CURRENT_LIST_DIR}/NetResponseFuzz.cpp)
target_compile_options(net_response_fuzz PRIVATE -fsanitize=fuzzer,address,undefined)
target_link_options(net_response_fuzz PRIVATE -fsanitize=fuzzer,address,undefined)
target_link_libraries(net_response_fuzz PRIVATE kelvaro_net)
