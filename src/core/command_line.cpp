/*
 * Splits a command line into words and keeps the program's arguments for lookup. Both
 * set_program_arguments overloads refill one process-wide list, from argv or by running the
 * tokeniser over a copy, then rebuild the pointer array that the lookups walk. Nothing is locked,
 * so the arguments must be set before other code reads them.
 */
#include "core/command_line.h"

#include "platform/unicode_string.h"

#include <string>
#include <vector>

namespace {

struct Tokeniser_State {
    char16_t* cursor = nullptr;
    char16_t* patched = nullptr; // where a zero stands in for the character after a word
    char16_t saved = 0;
    // Decides what ends the current word, and whether the next call steps over the closing quote.
    bool quoted = false;
};

Tokeniser_State tokeniser;

struct Program_Arguments {
    std::vector<std::u16string> words;
    std::vector<const char16_t*> pointers{nullptr};

    // Must run after the last change to words: a growing vector moves its strings, and short
    // strings hold their characters inside themselves, so pointers taken earlier would dangle.
    void rebuild() {
        pointers.clear();
        for (const std::u16string& w : words)
            pointers.push_back(w.c_str());
        pointers.push_back(nullptr);
    }
};

Program_Arguments& arguments() {
    static Program_Arguments args;
    return args;
}

bool is_blank(char16_t c) {
    return c == u' ' || c == u'\t';
}

} // namespace

char16_t* split_command_line(char16_t* text) {
    Tokeniser_State& t = tokeniser;
    if (text != nullptr) {
        t = Tokeniser_State{text};
    } else if (t.patched != nullptr) {
        *t.patched = t.saved;
        // The restored character is the closing quote; left in place, it would be taken for the
        // opening quote of the next word.
        if (t.quoted && t.saved == u'"') ++t.cursor;
        t.patched = nullptr;
    }
    if (t.cursor == nullptr) return nullptr;
    while (is_blank(*t.cursor))
        ++t.cursor;
    if (*t.cursor == u'\0') return nullptr;
    t.quoted = *t.cursor == u'"';
    if (t.quoted) ++t.cursor;
    char16_t* word = t.cursor;
    while (*t.cursor != u'\0' && (t.quoted ? *t.cursor != u'"' : !is_blank(*t.cursor)))
        ++t.cursor;
    // At the end of the text nothing is patched and the cursor stays on the terminator, so the
    // next call returns null.
    if (*t.cursor != u'\0') {
        t.patched = t.cursor;
        t.saved = *t.cursor;
        *t.cursor = u'\0';
    }
    return word;
}

void set_program_arguments(int argc, const char* const* argv) {
    Program_Arguments& args = arguments();
    args.words.clear();
    for (int i = 0; i < argc && argv != nullptr && argv[i] != nullptr; ++i)
        args.words.push_back(UnicodeString::from_utf8(argv[i]).str());
    args.rebuild();
}

void set_program_arguments(std::u16string_view command_line) {
    Program_Arguments& args = arguments();
    args.words.clear();
    std::u16string copy(command_line);
    for (char16_t* word = split_command_line(copy.data()); word != nullptr;
         word = split_command_line(nullptr))
        args.words.emplace_back(word);
    tokeniser = Tokeniser_State{}; // it pointed into the local copy
    args.rebuild();
}

int program_argument_count() {
    return static_cast<int>(arguments().words.size());
}

const char16_t* const* program_arguments() {
    return arguments().pointers.data();
}

bool has_command_line_switch(std::u16string_view text) {
    const char16_t* const* args = program_arguments();
    for (int i = 1; i < program_argument_count(); ++i)
        if (text == args[i]) return true;
    return false;
}

const char16_t* command_line_value(std::u16string_view name) {
    const char16_t* const* args = program_arguments();
    for (int i = 1; i < program_argument_count(); ++i)
        if (name == args[i]) return i + 1 < program_argument_count() ? args[i + 1] : nullptr;
    return nullptr;
}
