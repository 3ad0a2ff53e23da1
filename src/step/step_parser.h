// The parser of entity records: turns the prepared text of one "#n=NAME(...);"
// record into its Step_Entity with typed parameters.
#pragma once

#include "step/step_entity.h"
#include "step/step_tokenizer.h"

#include <cstdint>
#include <string>
#include <vector>

// Lists nested deeper than this fail the record instead of recursing on.
constexpr int step_max_list_depth = 100;

// The holder that carries one raw record from the reading thread to a parsing
// thread. Holders are recycled, so their text keeps its capacity.
struct Make_Entity {
    Make_Entity() { text.reserve(1024); }

    Step_Entity* record = nullptr; // from the record pool; none for a record without "#"
    uint32_t record_number = 0;    // records read before this one (line number of messages)
    std::string text;              // the prepared record (see Ifc_Buffered_File::read_record)
};

// The parser state of one parsing thread: its tokenizer and one parameter vector
// per nesting depth, reused from record to record. (Kept per thread rather than
// per holder: ten thousand holders wait in the ring.)
class Step_Parser {
public:
    Step_Parser();

    // Parses the holder's text into holder.record and returns it; nullptr after
    // setting the reader's error text (when still empty) to the reason followed
    // by the record text. Any thread, one parser per thread: uses the constant
    // tables, the locked id renumbering and the locked parameter arena.
    Step_Entity* parse_entity_record(Make_Entity& holder);

    // Reads a parameter list up to (not including) its closing ")"; the items go
    // to the parameter arena. False on a syntax error.
    bool parse_param_list(Step_Param_List& out, int depth);
    // Appends the parameters up to the next "," or ")"; false on a syntax error.
    bool parse_param(std::vector<Step_Param>& params, int depth);

    Step_Tokenizer tokenizer;

private:
    bool parse_typed_value(std::vector<Step_Param>& params, int depth);
    bool parse_enum_value(std::vector<Step_Param>& params);
    bool append_reference(std::vector<Step_Param>& params);

    std::vector<std::vector<Step_Param>> scratch_;
};

// The record text up to its first string marker, for messages.
UnicodeString step_record_text_for_message(const std::string& text);
