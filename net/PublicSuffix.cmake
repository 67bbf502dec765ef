# SPDX-FileCopyrightText: 2026 Kelvaro developers
# SPDX-License-Identifier: GPL-3.0-or-later
# Turns the public suffix list (Debian's publicsuffix: public_suffix_list.dat) into a C++
# table for builds without libpsl (the Windows core).
#   cmake -DLIST=public_suffix_list.dat -DOUTPUT=PublicSuffixList.cpp -P PublicSuffix.cmake
# A rule is a line's text up to its first blank; "//" lines are comments.
if(NOT EXISTS "${LIST}")
  message(FATAL_ERROR "No public suffix list at ${LIST} (Debian: publicsuffix)")
endif()
# Only rule lines: no comment, blank or empty line (so no ";" from a comment splits a rule).
file(STRINGS "${LIST}" lines REGEX "^[^/ \t]" ENCODING UTF-8)
set(body "")
set(count 0)
foreach(line IN LISTS lines)
  string(REGEX REPLACE "[ \t].*$" "" rule "${line}")
  if(rule MATCHES "[\"\\\\]")
    message(FATAL_ERROR "Unexpected rule in ${LIST}: ${rule}")
  endif()
  string(APPEND body "    \"${rule}\",\n")
  math(EXPR count "${count} + 1")
endforeach()
if(count LESS 1000)
  message(FATAL_ERROR "${LIST} holds only ${count} rules")
endif()
file(WRITE "${OUTPUT}"
"// Generated from ${LIST} by net/PublicSuffix.cmake; do not edit.
#include <cstddef>
#include <string_view>

namespace kelvaro::net {

extern const std::string_view kPublicSuffixList[] = {
${body}};
extern const std::size_t kPublicSuffixListSize = ${count};

}  // namespace kelvaro::net
")
