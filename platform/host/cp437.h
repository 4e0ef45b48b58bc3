// Code page 437 glyphs as Unicode, and UTF-8 for the screen dumps.
#pragma once

#include <cstdint>
#include <string>

namespace host {

// The glyph a text-mode display shows for a character; 0 shows as a blank.
char32_t cp437_to_unicode(std::uint8_t character);
// The code page 437 character that shows a glyph, or -1 when there is none.
int unicode_to_cp437(char32_t glyph);
void append_utf8(std::string& out, char32_t glyph);
// Decodes one UTF-8 sequence at text[*at] and moves past it; -1 when malformed.
long decode_utf8(const std::string& text, std::size_t* at);

}  // namespace host
