/*
 * Runs STEP text through a character-by-character state machine whose state lives in members, so a
 * name, string or comment may be split between two pieces. An '=' outside parentheses starts a
 * name, the name decides whether the record counts, and the closing ';' adds its totals to the
 * map. For example, "#5=IFCRELAGGREGATES('x',$,$,$,#1,(#2,#3));" adds one record and three
 * references.
 */
#include "project/detail/model_relations.h"

namespace detail {

namespace {

bool name_char(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_';
}

char upper(char c) {
    return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

} // namespace

void Relation_Counter::operator()(std::string_view piece) {
    for (const char c : piece)
        take(c);
}

void Relation_Counter::end_record() {
    if (in_relation_) {
        auto kind = kinds_.find(name_);
        // Once the map is full a new type is dropped, while types already in it go on counting.
        if (kind == kinds_.end() && kinds_.size() < model_relation_kinds_most)
            kind = kinds_.emplace(name_, Relation_Kind{}).first;
        if (kind != kinds_.end()) {
            ++kind->second.records;
            kind->second.references += references_;
        }
    }
    in_relation_ = false;
    references_ = 0;
    name_.clear();
}

void Relation_Counter::take(char c) {
    if (in_comment_) {
        in_comment_ = !(after_star_ && c == '/');
        after_star_ = c == '*';
        return;
    }
    if (in_string_) {
        // Two apostrophes are one inside the string: the second opens it again.
        in_string_ = c != '\'';
        return;
    }
    // Both marks hold for the very next character only, so they are copied and cleared before any
    // branch.
    const bool after_slash = after_slash_;
    const bool after_hash = after_hash_;
    after_slash_ = after_hash_ = false;
    if (after_slash && c == '*') {
        in_comment_ = true;
        after_star_ = false;
        return;
    }
    if (reading_name_) {
        if (name_char(c)) {
            // A longer name is no relation's: it is kept one byte too long, which none matches.
            if (name_.size() <= model_relation_name_most_bytes) name_ += upper(c);
            return;
        }
        if ((c == ' ' || c == '\r' || c == '\n' || c == '\t') && name_.empty()) return;
        // The character that ended the name goes on to the switch, so its '(' still raises the
        // depth.
        reading_name_ = false;
        in_relation_ = name_.size() <= model_relation_name_most_bytes && name_.starts_with("IFCREL");
    }
    switch (c) {
    case '\'':
        in_string_ = true;
        break;
    case '/':
        after_slash_ = true;
        break;
    case '#':
        after_hash_ = true;
        break;
    case '(':
        ++depth_;
        break;
    case ')':
        // The depth is unsigned: a stray ')' at zero would wrap it.
        if (depth_ > 0) --depth_;
        break;
    case '=':
        if (depth_ == 0) {
            name_.clear();
            reading_name_ = true;
            in_relation_ = false;
            references_ = 0;
        }
        break;
    case ';':
        if (depth_ == 0) end_record();
        break;
    default:
        // Only the digit right after '#' counts, so "#12" is one reference.
        if (after_hash && in_relation_ && depth_ > 0 && c >= '0' && c <= '9') ++references_;
    }
}

} // namespace detail
