// XML output primitives: one output at a time, process-wide and unlocked (GUI
// thread only). Use in the order xml_write_to_buffer or xml_write_to_string, any number
// of xml_printf / xml_write_escaped / xml_put_char, then xml_write_end. The
// output belongs to the caller and must outlive the writing.
#pragma once

#include <string>
#include <string_view>

class KvBuff;

// Makes the output current and writes the declaration with the current
// encoding's name. A KvBuff has no way to be emptied, so its output is appended
// to what it holds: pass a fresh buffer. A string is emptied first.
void xml_write_to_buffer(KvBuff& buffer);
void xml_write_to_string(std::string& out);
void xml_write_begin();
void xml_printf(const char* format, ...) __attribute__((format(printf, 1, 2)));
// Escapes " & ' < >, leaves out carriage returns, and passes every other byte
// unchanged (encoding "none") or through the Windows-1250 to ISO-8859-2 table.
// A null text writes nothing.
void xml_write_escaped(const char* text);
void xml_write_escaped(std::string_view text);
void xml_put_char(char c);
void xml_put_text(std::string_view text);
// Detaches the output; later writes go nowhere.
void xml_write_end();
