# SPDX-FileCopyrightText: 2026 Kelvaro developers
# SPDX-License-Identifier: GPL-3.0-or-later
# Decoding a large page without the socket: the UTF-8 reader's fast path beside its
# reference, and the body decoders with and without a Content-Length; the fast paths beside
# their plain forms on friend pages of the page library.
add_executable(decode_bench ${CMAKE_CURRENT_LIST_DIR}/decode_bench.cpp)
target_link_libraries(decode_bench PRIVATE kelvaro_net kelvaro_pages benchmark::benchmark)
