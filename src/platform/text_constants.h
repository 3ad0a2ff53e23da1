// Short texts the program joins other texts with, kept in one place instead of
// repeating the literals.
#pragma once

// UTF-16 texts ending in a null, each a single array program-wide because inline gives the
// constants external linkage.
inline constexpr char16_t str_space[] = u" ";
inline constexpr char16_t str_colon[] = u":";
inline constexpr char16_t str_colon_space[] = u": ";
inline constexpr char16_t str_semicolon_space[] = u"; ";
inline constexpr char16_t str_open_paren[] = u"(";
inline constexpr char16_t str_close_paren[] = u")";
// Two code units and the null: std::size gives 3, the text's length is 2.
inline constexpr char16_t str_crlf[] = u"\r\n";
inline constexpr char16_t str_percent[] = u"%";
inline constexpr char16_t str_tab[] = u"\t";
inline constexpr char16_t str_pipe[] = u"|";
// The dash is the ASCII hyphen, with its spaces included, so the texts joined need none of their
// own.
inline constexpr char16_t str_spaced_dash[] = u" - ";
inline constexpr char16_t str_quote[] = u"\"";
inline constexpr char16_t str_equals[] = u"=";
inline constexpr char16_t str_spaced_equals[] = u" = ";
inline constexpr char16_t str_comma[] = u",";
inline constexpr char16_t str_asterisk[] = u"*";
inline constexpr char16_t str_dollar[] = u"$";
inline constexpr char16_t str_hash[] = u"#";
