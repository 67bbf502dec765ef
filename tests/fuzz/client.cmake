# SPDX-FileCopyrightText: 2026 Kelvaro developers
# SPDX-License-Identifier: GPL-3.0-or-later
# libFuzzer target for the whole client over a scripted peer (clang, -DKELVARO_FUZZ=ON).
add_executable(net_client_fuzz ${CMAKE_CURRENT_LIST_DIR}/ClientFuzz.cpp)
target_compile_options(net_client_fuzz PRIVATE -fsanitize=fuzzer,address,undefined)
target_link_options(net_client_fuzz PRIVATE -fsanitize=fuzzer,address,undefined)
target_link_libraries(net_client_fuzz PRIVATE kelvaro_net)
