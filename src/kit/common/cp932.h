// Text at the kit's edge: the game's strings are CP932 (Shift-JIS), the kit
// works in UTF-8 and draws code points.
#pragma once

#include <string>

namespace kit {

// Shift-JIS (CP932) bytes to UTF-8. Bytes that are not valid CP932 become
// U+FFFD one byte at a time, so no input can stop the conversion.
std::string cp932_to_utf8(const char* sjis);
// UTF-8 to CP932 (for tests and tools that build game strings); characters
// CP932 lacks become '?'.
std::string utf8_to_cp932(const std::string& utf8);
// Code points of a UTF-8 string; malformed sequences become U+FFFD.
std::u32string utf8_to_codepoints(const std::string& utf8);
// UTF-8 of code points.
std::string codepoints_to_utf8(const std::u32string& cps);

}  // namespace kit
