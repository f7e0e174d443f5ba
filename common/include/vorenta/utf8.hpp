// UTF-8 as every part of the program reads it: the engine for the document's strings, the sync
// server for what people type, the host for request paths. Well-formed means RFC 3629: no
// overlong forms, no surrogates, nothing above U+10FFFF.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace vorenta {

/// Length of the well-formed sequence at the start of `text`, or 0 when there is none (empty
/// text, a stray continuation byte, an overlong form, a surrogate, a code point past U+10FFFF, a
/// sequence cut short).
std::size_t utf8SequenceLength(std::string_view text);

/// The code point at `i`, moving `i` past it; -1 (and `i` unchanged) for an invalid sequence.
long decodeUtf8At(std::string_view text, std::size_t& i);

bool isValidUtf8(std::string_view text);

/// Unicode code points in valid UTF-8 text (the lead bytes, so cheap).
std::size_t codePointCount(std::string_view text);

/// The text with every byte that starts no well-formed sequence replaced by U+FFFD.
std::string replaceInvalidUtf8(std::string_view text);

}  // namespace vorenta
