// The parser of entity records: turns the prepared text of one "#n=NAME(...);"
// record into its Step_Entity with typed parameters.
#pragma once

#include "step/detail/file_number_ids.h"
#include "step/detail/reader_texts.h"
#include "step/step_entity.h"
#include "step/step_record_text.h"
#include "step/step_records.h"
#include "step/step_tokenizer.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

// Lists nested deeper than this fail the record instead of recursing on.
constexpr int step_max_list_depth = 100;

// The holder that carries one raw record from the reading thread to a parsing
// thread. Holders are recycled, so their text keeps its capacity.
struct Make_Entity {
    // Most records are far shorter; ten thousand holders of a full ring would otherwise
    // spread over ten megabytes that the reading thread touches page by page.
    Make_Entity() { text.reserve(256); }

    Step_Entity* record = nullptr; // from the record pool; none for a record without "#"
    uint32_t record_number = 0;    // records read before this one (line number of messages)
    std::string text;              // the record as read (see Ifc_Buffered_File::read_record)
};

// Memory that the parameter lists of one parser grow into before they take the heap's
// (Step_Parser::set_scratch_room); taken from its start and never given back.
struct Step_Scratch_Room {
    unsigned char* next = nullptr;
    unsigned char* end = nullptr;
};

// The parameters of one list while it is parsed: a vector's growth without its call per value
// (the values of a record are most of the parser's appends).
class Step_Param_Scratch {
public:
    // Later growth takes room's memory while it lasts; null: the heap's. room outlives this.
    void set_room(Step_Scratch_Room* room) { room_ = room; }
    void clear() { size_ = 0; }
    bool empty() const { return size_ == 0; }
    std::size_t size() const { return size_; }
    const Step_Param* data() const { return items_; }
    void push_back(const Step_Param& p) {
        if (size_ == capacity_) grow();
        items_[size_++] = p;
    }
    // A new value at the end, as Step_Param() leaves it (all zero), to be set in place.
    Step_Param& push() {
        if (size_ == capacity_) grow();
        Step_Param& p = items_[size_++];
        std::memset(static_cast<void*>(&p), 0, sizeof p);
        return p;
    }

private:
    void grow();

    Step_Param* items_ = nullptr; // in owned_ or in the room
    std::unique_ptr<Step_Param[]> owned_;
    Step_Scratch_Room* room_ = nullptr;
    std::size_t size_ = 0;
    std::size_t capacity_ = 0;
};

// The values of the names met last: nearly every record's name (and typed value's) is one met
// shortly before, and a look in a few hot slots costs less than hashing it and probing the
// vocabulary's table.
template <typename Value>
class Step_Name_Memo {
protected:
    // look_up(name), remembered.
    template <typename Look_Up>
    Value find_or_look_up(std::string_view name, Look_Up look_up) {
        if (name.empty() || name.size() > longest) return look_up(name);
        const std::size_t n = name.size();
        Slot& slot = slots_[(n * 7 + static_cast<unsigned char>(name[n - 1]) * 3 +
                             static_cast<unsigned char>(name[n / 2])) & 63];
        if (slot.length == n && std::memcmp(slot.name, name.data(), n) == 0) return slot.value;
        const Value value = look_up(name);
        slot.length = static_cast<std::uint8_t>(n);
        std::memcpy(slot.name, name.data(), n);
        slot.value = value;
        return value;
    }

private:
    static constexpr std::size_t longest = 46;
    struct Slot {
        std::uint8_t length = 0; // 0: empty
        char name[longest];
        Value value{};
    };
    Slot slots_[64];
};

// The entity types of record names.
class Step_Type_Memo : Step_Name_Memo<std::int16_t> {
public:
    // find_ifc_type(name).
    int find(std::string_view name);
};

struct Step_Value_Found {
    int kind;       // param_type_by_name
    int value_type; // value_type_by_name
};

// The names of typed values (IFCLABEL('...')): their parameter kind and value type.
class Step_Value_Memo : Step_Name_Memo<Step_Value_Found> {
public:
    using Found = Step_Value_Found;
    Found find(std::string_view name);
};

// The parser state of one parsing thread: its tokenizer and one parameter vector
// per nesting depth, reused from record to record. (Kept per thread rather than
// per holder: ten thousand holders wait in the ring.)
class Step_Parser {
public:
    // The bounds of one list and of the values of one record (step_record_text.h).
    explicit Step_Parser(std::size_t list_limit = step_list_max_items,
                         std::size_t record_values_limit = step_record_max_values);

    // Decodes the strings of the holder's text (prepare_step_record), parses it into
    // holder.record and returns it; nullptr after setting the reader's error text
    // (when still empty) to the reason followed by the start of the record. Any
    // thread, one parser per thread: uses the constant tables, the locked id
    // renumbering, the locked string pool and the locked parameter arena. Throws
    // std::bad_alloc when memory runs out.
    Step_Entity* parse_entity_record(Make_Entity& holder);
    // The same for a record text as the reading thread keeps it (strings raw), which need
    // not be in a holder: record is its storage (none for a record without "#") and
    // record_number names it in messages. The strings are decoded as they are reached.
    Step_Entity* parse_record(std::string_view text, Step_Entity* record, uint32_t record_number);

    // Reads a parameter list up to (not including) its closing ")"; the items go
    // to the parameter arena. False on a syntax error or a bound passed (failure()).
    // A list within a list (depth 2 and on) of plain numbers of one kind (all param_real or all
    // param_integer, no value type) goes there as the bare numbers: list_numbers() tells how the
    // list it gave last holds its items, for Step_Param::set_number_list.
    bool parse_param_list(Step_Param_List& out, int depth);
    List_Numbers list_numbers() const { return list_numbers_; }
    // Appends the parameters up to the next "," or ")"; false as parse_param_list.
    bool parse_param(Step_Param_Scratch& params, int depth);
    // The reader's string pool this parser's thread adds to (step_records.h); 0 unless set.
    void set_string_pool(int pool) { strings_.set_pool(pool); }
    // Memory [begin, end) that the parameter lists grow into before they take the heap's, for as
    // long as this parser lives: a parsing thread's long lists (a file ends with its relations that
    // list every element) grew its fresh heap by a call to the system each, which writes the
    // process's memory map while the other threads' first touches wait for it. No alignment needed.
    void set_scratch_room(void* begin, void* end);
    // Why the last parse failed.
    detail::Reader_Text failure() const { return failure_; }
    // The last record parse_record gave none of was left out and noted (note_left_out_record),
    // which fails no read: its instance number lies past what a record may have.
    bool record_left_out() const { return left_out_; }
    // From now on the ids of the numbers come from ids, which this parser's thread shares with
    // others, counted in a tally of its own; null: from the id map (renumber_step_id).
    void take_ids_from(detail::File_Number_Ids* ids) {
        numbers_ = ids;
        tally_ = {};
    }
    const detail::File_Number_Ids::Tally& tally() const { return tally_; }

    Step_Tokenizer tokenizer;

private:
    bool fail(detail::Reader_Text why) {
        failure_ = why;
        return false;
    }
    bool parse_typed_value(Step_Param_Scratch& params, int depth);
    bool parse_enum_value(Step_Param_Scratch& params);
    bool append_reference(Step_Param_Scratch& params);
    // Appends the number token just read (kind: integer or real); one past its kind's range as
    // out_of_range_value.
    void append_number(Step_Param_Scratch& params, int kind);
    // A number past what its kind holds (a real beyond the doubles, an integer beyond 32 bits):
    // a real that is no number, under tag when its kind holds reals (else a plain real, which no
    // reader of integers takes), and its record noted once with the number as written.
    Step_Param out_of_range_value(uint8_t tag);
    // The token's text as a note keeps it: its start, "..." after a cut.
    std::string kept_token_text() const;
    uint32_t id_of(uint32_t number);
    // p becomes the list parse_param_list gave last, under tag.
    void set_parsed_list(Step_Param& p, uint8_t tag, const Step_Param_List& list) const;

    std::vector<Step_Param_Scratch> scratch_;
    Step_Scratch_Room scratch_room_;
    Step_Type_Memo types_;
    Step_Value_Memo values_by_name_;
    Reader_String_Cache strings_;
    Step_Param_Slab slab_;
    detail::Reader_Text failure_ = detail::Reader_Text::cannot_read_param_list;
    detail::File_Number_Ids* numbers_ = nullptr;
    detail::File_Number_Ids::Tally tally_;
    std::size_t values_ = 0; // values of the record so far
    // The first number of the record past its kind's range, as written (empty: none).
    std::string out_of_range_text_;
    bool out_of_range_reference_ = false; // that number is a reference
    bool left_out_ = false;               // the last record parsed was left out (record_left_out)
    List_Numbers list_numbers_ = List_Numbers::none;
    std::size_t list_limit_;
    std::size_t values_limit_;
};

// The start of a record for messages (about 200 characters), beginning with its
// "#n" when it is an entity record.
UnicodeString step_record_text_for_message(const Make_Entity& holder);
// The same for a record text as the reading thread keeps it; entity: it began with "#".
UnicodeString step_record_text_for_message(std::string_view text, bool entity);
