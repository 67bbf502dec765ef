#pragma once
// A response body's bytes as text, by the charset its Content-Type names.

#include <string>
#include <string_view>

#include "text/Text.h"

namespace kelvaro::net {

// The charset parameter of a Content-Type value, lower case, unquoted; "" when none.
std::string CharsetOf(std::string_view contentType);

// UTF-8 (malformed sequences become U+FFFD), ISO-8859-1, or any charset iconv knows;
// none named, or one without a decoder, reads as ISO-8859-1.
Text DecodeBody(std::string_view bytes, std::string_view contentType);

}  // namespace kelvaro::net
