/*
 * Holds JSON as a tree of owned elements, writes it out and reads it back from text. A tree is
 * written in one layout by two routes: to_string builds a UTF-16 string, while append_to feeds
 * UTF-8 into an http_request and can hand over a file's content as Base64. Objects and arrays own
 * their children and copy them through clone, so changing a copy leaves its source alone. Reading
 * takes two passes on one jparser: scan cuts the text into tokens, then the parse methods consume
 * them by recursive descent, moving cursor_ along. Syntax errors set a flag that the parse
 * functions turn into false, while wrong use of a tree throws.
 */
#include "crash64/json.h"

#include "crash64/json_request.h"
#include "crash64/json_text.h"

#include <algorithm>
#include <cstdio>
#include <stdexcept>

namespace json {
namespace {

void append_utf8(http_request& request, const UnicodeString& text) {
    const impl::Byte_Text bytes = impl::unicode_to_utf8(text);
    request.append_bytes(bytes.bytes.get(), bytes.length);
}

// For fixed ASCII pieces of syntax, which are already valid UTF-8 and need no conversion.
void append_ascii(http_request& request, const char* text) {
    request.append_bytes(text, std::char_traits<char>::length(text));
}

// escape adds no quotes of its own, so they are put on here; append_to writes its quotes
// separately.
UnicodeString quoted(const UnicodeString& text) {
    UnicodeString out(u"\"");
    out += impl::jparser::escape(text);
    out += u'"';
    return out;
}

} // namespace

// ---- jvalue ----

jvalue::jvalue(const char* text) : jelement(type_string) {
    // The text is taken as ANSI and its length is measured up to the terminating zero, so text
    // must not be null.
    impl::ansi_to_unicode(text, std::char_traits<char>::length(text), text_);
}

jvalue::jvalue(const void* bytes, std::int32_t count) : jelement(type_string) {
    // A negative count is treated as zero, since the cast to size_t would otherwise turn it into a
    // huge length.
    impl::to_base64(bytes, count < 0 ? 0 : static_cast<std::size_t>(count), text_, true);
}

jvalue::jvalue(std::chrono::system_clock::time_point when) : jelement(type_string), text_(to_wstring(when)) {}

UnicodeString jvalue::to_wstring(std::chrono::system_clock::time_point when) {
    return impl::date_time_text(when);
}

// Makes a value whose text is written out as it stands: for numbers and booleans neither to_string
// nor append_to quotes or checks it, so the caller has to pass a valid JSON word. The text is
// dropped for null, which is written from a constant.
jvalue jvalue::literal(std::int32_t tag, const UnicodeString& text) {
    jvalue v;
    v.type = tag;
    v.text_ = tag == type_null ? UnicodeString() : text;
    return v;
}

// Keeps the path, not the content, in text_. The file is first opened in append_to; to_string does
// not look at file_ and gives the quoted path.
jvalue jvalue::from_file(const char* path) {
    jvalue v(path);
    v.file_ = true;
    return v;
}

UnicodeString jvalue::to_string() const {
    switch (type) {
    case type_null:
        return u"null";
    case type_string:
        return quoted(text_);
    case type_number:
    case type_boolean:
        return text_;
    default:
        throw std::runtime_error("not supported type for jvalue");
    }
}

void* jvalue::file_open(const char* path) {
    return std::fopen(path, "rb");
}

// Fills buffer with the Base64 text of the next part of the file and returns the number of
// characters written. Zero means the end of the file, a read error, or a capacity below 4.
std::uint64_t jvalue::file_read(void* handle, char* buffer, std::uint64_t capacity) {
    // Whole groups of three bytes, so that the pieces' Base64 texts join into one.
    char raw[3 * 1024];
    // Four characters come from three bytes, so the division rounds down to whole groups: a
    // capacity of 10 gives 10 / 4 * 3 = 6 bytes, which become 8 characters.
    std::uint64_t want = capacity / 4 * 3;
    std::uint64_t written = 0;
    while (want > 0) {
        // Both want and the size of raw are multiples of three, so every chunk asked for is one
        // too, and padding can only arise from a short read.
        const std::size_t chunk = static_cast<std::size_t>(std::min<std::uint64_t>(want, sizeof raw));
        const std::size_t got = std::fread(raw, 1, chunk, static_cast<std::FILE*>(handle));
        if (got == 0) break;
        written += impl::base64_into(raw, got, buffer + written, true);
        want -= got;
        // A short fread means the end of the file or an error. Going on after it would put more
        // text behind a padded group.
        if (got < chunk) break;
    }
    return written;
}

void jvalue::file_close(void* handle) {
    if (handle) std::fclose(static_cast<std::FILE*>(handle));
}

// Writes the same text as to_string, but as UTF-8 straight into the request, so that a large tree
// is not first built as one string. The exception is a value made by from_file, whose content is
// sent instead of its path.
void jvalue::append_to(http_request& request) const {
    switch (type) {
    case type_null:
        append_ascii(request, "null");
        return;
    case type_number:
    case type_boolean:
        append_utf8(request, text_);
        return;
    case type_string:
        break;
    default:
        throw std::runtime_error("not supported type for jvalue");
    }
    append_ascii(request, "\"");
    if (!file_) {
        append_utf8(request, impl::jparser::escape(text_));
    } else {
        // text_ holds the path as Unicode; fopen, here and in file_open, takes the narrow form, so
        // it is converted back.
        const impl::Byte_Text path = impl::unicode_to_ansi(text_);
        std::FILE* f = std::fopen(path.bytes.get(), "rb");
        if (!f) throw std::runtime_error("cannot read file");
        // The -1 stands for a failed fseek, and ftell also returns -1 on failure, so one test
        // covers both. It comes after fclose so that the handle is released before the throw.
        long size = -1;
        if (std::fseek(f, 0, SEEK_END) == 0) size = std::ftell(f);
        std::fclose(f);
        if (size < 0) throw std::runtime_error("cannot read file");
        // The file was opened above only to measure it; the content is read through the three
        // callbacks, by path. The size given is that of the raw file, while file_read delivers
        // Base64: 3072 bytes of file become 4096 characters.
        request.append_resource(std::string(path.bytes.get(), path.length), static_cast<std::uint64_t>(size),
                                &jvalue::file_open, &jvalue::file_read, &jvalue::file_close);
    }
    append_ascii(request, "\"");
}

// ---- jobject ----

jobject::jobject(const jobject& other) : jelement(type_object) {
    *this = other;
}

jobject& jobject::operator=(const jobject& other) {
    if (this == &other) return *this;
    // Cloned first: the source may be one of our own members.
    std::vector<std::pair<UnicodeString, std::unique_ptr<jelement>>> copies;
    for (const auto& [key, element] : other.get_order())
        copies.emplace_back(*key, element->clone());
    // From here on other may be destroyed, when it is a descendant of this object; only copies is
    // used below.
    members_.clear();
    // copies is in the source's order, and set_element hands out rising numbers, so the order
    // carries over. next_number_ is not reset, which does no harm because only the relation
    // between numbers counts.
    for (auto& [key, element] : copies)
        set_element(key, element.release());
    return *this;
}

void jobject::set(const UnicodeString& key, const jelement& element) {
    set_element(key, element.clone());
}

// Takes ownership of element, which must not be null because the lookups and writers dereference
// it. An existing key gets the new element and also a new number, so it moves to the end: setting
// a, b and then a again gives the order b, a.
void jobject::set_element(const UnicodeString& key, jelement* element) {
    // Owned before the table is touched, so the element is freed if inserting the key throws.
    std::unique_ptr<jelement> owned(element);
    Entry& e = members_[key];
    e.element = std::move(owned);
    e.number = next_number_++;
}

bool jobject::has(const UnicodeString& key) const {
    return members_.count(key) != 0;
}

// Tags are tested as bits, so a mask may combine several types; a missing key gives false.
bool jobject::has(const UnicodeString& key, std::int32_t tag_mask) const {
    const auto it = members_.find(key);
    return it != members_.end() && (it->second.element->type & tag_mask) != 0;
}

const jobject::Entry& jobject::entry(const UnicodeString& key) const {
    const auto it = members_.find(key);
    if (it == members_.end()) throw std::runtime_error("cannot find property");
    return it->second;
}

// The lookup that does not throw: null for a missing key. The pointer still belongs to the object
// and ends with the member's replacement or removal.
jelement* jobject::find(const UnicodeString& key) const {
    const auto it = members_.find(key);
    return it == members_.end() ? nullptr : it->second.element.get();
}

std::int32_t jobject::get_type(const UnicodeString& key) const {
    return entry(key).element->type;
}

// Returns the member itself, not a copy, so changes through the reference alter this object even
// though the method is const. A missing key and a wrong type throw with different texts.
jarray& jobject::get_array(const UnicodeString& key) const {
    jelement* e = entry(key).element.get();
    if (e->type != type_array) throw std::runtime_error("property is not array");
    return static_cast<jarray&>(*e);
}

// Gives target a deep copy, unlike get_array. On false target is left as it was.
bool jobject::try_get_array(const UnicodeString& key, jarray& target) const {
    jelement* e = find(key);
    if (!e || e->type != type_array) return false;
    target = static_cast<jarray&>(*e);
    return true;
}

jobject& jobject::get_object(const UnicodeString& key) const {
    jelement* e = entry(key).element.get();
    if (e->type != type_object) throw std::runtime_error("property is not object");
    return static_cast<jobject&>(*e);
}

bool jobject::try_get_object(const UnicodeString& key, jobject& target) const {
    jelement* e = find(key);
    if (!e || e->type != type_object) return false;
    target = static_cast<jobject&>(*e);
    return true;
}

void jobject::get_properties(std::vector<UnicodeString>& keys) const {
    keys.clear();
    for (const auto& [key, element] : get_order())
        keys.push_back(*key);
}

// Members in the order they were last set, which the table itself does not supply. The pointers
// lead into members_, so the result must not be used after members are replaced or removed.
std::vector<std::pair<const UnicodeString*, const jelement*>> jobject::get_order() const {
    std::vector<std::pair<std::int32_t, std::pair<const UnicodeString*, const jelement*>>> numbered;
    numbered.reserve(members_.size());
    for (const auto& [key, e] : members_)
        numbered.push_back({e.number, {&key, e.element.get()}});
    // Each set_element call takes a fresh number, so no ties arise and an unstable sort is enough.
    std::sort(numbered.begin(), numbered.end(),
              [](const auto& a, const auto& b) { return a.first < b.first; });
    std::vector<std::pair<const UnicodeString*, const jelement*>> order;
    order.reserve(numbered.size());
    for (const auto& n : numbered)
        order.push_back(n.second);
    return order;
}

// The layout is { "a" : 1, "b" : 2 } with a comma after each member but the last; an empty object
// gives { }. append_to has to be kept in step with it.
UnicodeString jobject::to_string() const {
    UnicodeString out(u"{");
    const auto order = get_order();
    for (std::size_t i = 0; i < order.size(); ++i) {
        out += u" ";
        out += quoted(*order[i].first);
        out += u" : ";
        out += order[i].second->to_string();
        if (i + 1 < order.size()) out += u',';
    }
    out += u" }";
    return out;
}

// The caller owns the result. Until release the unique_ptr frees the partial copy if cloning a
// member throws.
jelement* jobject::clone() const {
    auto copy = std::make_unique<jobject>();
    for (const auto& [key, element] : get_order())
        copy->set_element(*key, element->clone());
    return copy.release();
}

void jobject::append_to(http_request& request) const {
    append_ascii(request, "{");
    const auto order = get_order();
    for (std::size_t i = 0; i < order.size(); ++i) {
        append_ascii(request, " \"");
        append_utf8(request, impl::jparser::escape(*order[i].first));
        append_ascii(request, "\" : ");
        order[i].second->append_to(request);
        if (i + 1 < order.size()) append_ascii(request, ",");
    }
    append_ascii(request, " }");
}

// ---- jarray ----

jarray::jarray(const jarray& other) : jelement(type_array) {
    *this = other;
}

jarray& jarray::operator=(const jarray& other) {
    if (this == &other) return *this;
    // Every clone is made before elements_ is replaced, so other may be an array nested in this
    // one, and a throwing clone leaves this array unchanged.
    std::vector<std::unique_ptr<jelement>> copies;
    copies.reserve(other.elements_.size());
    for (const auto& e : other.elements_)
        copies.emplace_back(e->clone());
    elements_ = std::move(copies);
    return *this;
}

void jarray::push_back(const jelement& element) {
    // The clone is complete before the vector grows, so element may be one already in this array.
    elements_.emplace_back(element.clone());
}

// Takes ownership of element; push_back is the variant that copies. Here too the pointer must not
// be null, as at dereferences it.
void jarray::push_back_element(jelement* element) {
    elements_.emplace_back(element);
}

void jarray::set_element(std::int32_t index, jelement* element) {
    // Ownership is taken before the range check, so a refused element is freed rather than left to
    // the caller.
    std::unique_ptr<jelement> owned(element);
    if (index < 0 || static_cast<std::size_t>(index) >= elements_.size())
        throw std::out_of_range("idx is out of range");
    elements_[static_cast<std::size_t>(index)] = std::move(owned);
}

void jarray::set(std::int32_t index, const jelement& element) {
    // Checked here as well as in set_element, so that no deep copy is made for an index that will
    // be refused. std::out_of_range is a logic_error: a handler for runtime_error, which at
    // throws, does not catch it.
    if (index < 0 || static_cast<std::size_t>(index) >= elements_.size())
        throw std::out_of_range("idx is out of range");
    set_element(index, element.clone());
}

jelement& jarray::at(std::size_t index) const {
    if (index >= elements_.size()) throw std::runtime_error("index out of range");
    return *elements_[index];
}

jobject& jarray::get_object(std::size_t index) const {
    jelement& e = at(index);
    if (e.type != type_object) throw std::runtime_error("element at index is not object");
    return static_cast<jobject&>(e);
}

bool jarray::try_get_object(std::size_t index, jobject& target) const {
    if (index >= elements_.size() || elements_[index]->type != type_object) return false;
    target = static_cast<jobject&>(*elements_[index]);
    return true;
}

// Laid out as [ 1, 2 ], and [ ] when empty; append_to below writes the same pieces.
UnicodeString jarray::to_string() const {
    UnicodeString out(u"[");
    for (std::size_t i = 0; i < elements_.size(); ++i) {
        out += u" ";
        out += elements_[i]->to_string();
        if (i + 1 < elements_.size()) out += u',';
    }
    out += u" ]";
    return out;
}

void jarray::append_to(http_request& request) const {
    append_ascii(request, "[");
    for (std::size_t i = 0; i < elements_.size(); ++i) {
        append_ascii(request, " ");
        elements_[i]->append_to(request);
        if (i + 1 < elements_.size()) append_ascii(request, ",");
    }
    append_ascii(request, " ]");
}

// ---- parser ----

namespace impl {
namespace {

// The range runs from tab to carriage return, 9 to 13. U+FEFF is not in it, so a byte order mark
// at the start of the text begins a word and makes scan fail.
bool is_space(char16_t c) {
    return c == u' ' || (c >= u'\t' && c <= u'\r');
}
bool is_digit(char16_t c) {
    return c >= u'0' && c <= u'9';
}
bool is_op(char16_t c) {
    return c == u',' || c == u':' || c == u'[' || c == u']' || c == u'{' || c == u'}';
}
int hex_value(char16_t c) {
    if (c >= u'0' && c <= u'9') return c - u'0';
    if (c >= u'a' && c <= u'f') return c - u'a' + 10;
    if (c >= u'A' && c <= u'F') return c - u'A' + 10;
    return -1;
}

// A decimal floating-point number can be read from the word's start.
bool starts_with_number(const std::u16string& w) {
    // An optional sign, then digits on at least one side of an optional point: "-.5" and "5."
    // pass, "-" and "." do not. An exponent is not looked at, as the digits before it already
    // decide.
    std::size_t i = 0;
    if (i < w.size() && (w[i] == u'+' || w[i] == u'-')) ++i;
    bool digits = false;
    while (i < w.size() && is_digit(w[i]))
        ++i, digits = true;
    if (i < w.size() && w[i] == u'.') {
        ++i;
        while (i < w.size() && is_digit(w[i]))
            ++i, digits = true;
    }
    return digits;
}

} // namespace

// Escapes what JSON does not allow bare inside a string and leaves the rest, including non-ASCII
// text and "/", unchanged. Surrogate pairs pass through as two units.
UnicodeString jparser::escape(const UnicodeString& text) {
    std::u16string out;
    out.reserve(static_cast<std::size_t>(text.length()));
    for (const char16_t c : text.view()) {
        switch (c) {
        case u'"':
            out += u"\\\"";
            break;
        case u'\\':
            out += u"\\\\";
            break;
        case 10:
            out += u"\\n";
            break;
        case 8:
            out += u"\\b";
            break;
        case 12:
            out += u"\\f";
            break;
        case 9:
            out += u"\\t";
            break;
        case 13:
            out += u"\\r";
            break;
        default:
            if (c > 31) {
                out += c;
            } else {
                char buffer[8];
                std::snprintf(buffer, sizeof buffer, "\\u%04x", static_cast<unsigned>(c));
                for (const char* p = buffer; *p; ++p)
                    out += static_cast<char16_t>(*p);
            }
        }
    }
    return UnicodeString(std::move(out));
}

const char16_t* jparser::kind_to_string(token_kind kind) {
    switch (kind) {
    case token_string:
        return u"string";
    case token_number:
        return u"number";
    case token_constant:
        return u"constant";
    case token_op:
        return u"op";
    case token_invalid:
        return u"invalid";
    case token_eof:
        return u"eof";
    }
    return u"invalid";
}

token_kind jparser::get_token_kind(const std::u16string& word) {
    if (word == u"null" || word == u"true" || word == u"false") return token_constant;
    return starts_with_number(word) ? token_number : token_invalid;
}

// The flag stays set until the next scan, while an empty diagnostic records no message. Later
// steps may succeed after a failure, so the flag, not the last step, decides: in { "a" 1 } the
// missing colon fails, yet the 1 and the closing brace are still accepted.
void jparser::fail(UnicodeString diagnostic) {
    error_ = true;
    if (!diagnostic.is_empty()) diagnostics_.push_back(std::move(diagnostic));
}

// Turns the collected word into a token and empties the buffer for the next one. On false the
// error is already recorded and scan has to stop.
bool jparser::end_word(std::u16string& word) {
    const token_kind kind = get_token_kind(word);
    if (kind == token_invalid) {
        fail(UnicodeString(u"invalid token: ") + UnicodeString(word));
        return false;
    }
    tokens_.push_back({kind, std::move(word)});
    // A moved-from string has no specified content, so it is cleared before reuse.
    word.clear();
    return true;
}

// Splits the text into tokens_, closed by a token_eof, and resets the parser; it has to run before
// any parse method. The state says what buffer holds: nothing (idle), a string's unescaped
// content, or a bare word. Operators and spaces end a word but are plain content inside a string.
bool jparser::scan(const UnicodeString& text) {
    tokens_.clear();
    set_initial_state();
    enum class State { idle, string, word } state = State::idle;
    std::u16string buffer;
    const std::u16string_view t = text.view();
    for (std::size_t i = 0; i < t.size(); ++i) {
        const char16_t c = t[i];
        if (c == u'"') {
            if (state == State::string) {
                tokens_.push_back({token_string, std::move(buffer)});
                buffer.clear();
                state = State::idle;
            } else {
                // A quote also ends a word, so a word and a string need no space between them to
                // become two tokens.
                if (state == State::word && !end_word(buffer)) return false;
                state = State::string;
            }
        } else if (is_op(c)) {
            if (state == State::string) {
                buffer += c;
            } else {
                if (state == State::word && !end_word(buffer)) return false;
                tokens_.push_back({token_op, std::u16string(1, c)});
                state = State::idle;
            }
        } else if (c == u'\\') {
            if (state == State::idle) return fail({}), false;
            if (state == State::word) return fail(u"unexpected character \\"), false;
            if (i + 1 >= t.size()) return fail(u"unexpected end of file"), false;
            // Stepping over the escaped character here keeps the quote in \" from reaching the
            // branch that ends the string.
            const char16_t e = t[++i];
            switch (e) {
            case u'"':
            case u'/':
            case u'\\':
                buffer += e;
                break;
            case u'b':
                buffer += char16_t(8);
                break;
            case u'f':
                buffer += char16_t(12);
                break;
            case u'n':
                buffer += char16_t(10);
                break;
            case u'r':
                buffer += char16_t(13);
                break;
            case u't':
                buffer += char16_t(9);
                break;
            case u'u': {
                // i stands on the u, so the digits are at i + 1 to i + 4 and the last of them must
                // still be inside the text.
                if (i + 4 >= t.size()) return fail(u"unexpected end of file"), false;
                unsigned value = 0;
                int digits = 0;
                for (; digits < 4 && hex_value(t[i + 1 + digits]) >= 0; ++digits)
                    value = value * 16 + static_cast<unsigned>(hex_value(t[i + 1 + digits]));
                if (digits == 0) return fail(u"unicode conversion failed"), false;
                buffer += static_cast<char16_t>(value);
                // Leaves i on the last digit; the loop's own increment then moves past it.
                i += 4;
                break;
            }
            default:
                return fail(UnicodeString(u"unrecognized escape sequence: \\") + UnicodeString(1, e)), false;
            }
        } else if (is_space(c)) {
            if (state == State::string) {
                buffer += c;
            } else if (state == State::word) {
                // Tested first so that a bad word before a space fails without a message. The
                // end_word call that follows cannot fail, which is why its result is not used.
                if (get_token_kind(buffer) == token_invalid) return fail({}), false;
                end_word(buffer);
                state = State::idle;
            }
        } else {
            buffer += c;
            if (state == State::idle) state = State::word;
        }
    }
    if (state == State::string) return fail(u"missing end of string"), false;
    // A text such as 42 ends inside a word, with no separator to close it, so its last token is
    // made here.
    if (state == State::word && !end_word(buffer)) return false;
    tokens_.push_back({token_eof, {}});
    return true;
}

void jparser::set_initial_state() {
    diagnostics_.clear();
    error_ = false;
    // cursor_ is the index of the last token consumed; -1 means none, so next looks at index 0.
    cursor_ = -1;
    depth_ = 0;
}

const token* jparser::next() const {
    const std::size_t n = static_cast<std::size_t>(cursor_ + 1);
    return n < tokens_.size() ? &tokens_[n] : nullptr;
}

// Consumes the next token only if it matches; a mismatch is no error, which lets callers try
// alternatives. The kind counts as well as the text: a string holding "{" is not the operator.
bool jparser::accept(token_kind kind, const char16_t* text) {
    const token* t = next();
    if (!t || t->kind != kind || (text && t->text != text)) return false;
    ++cursor_;
    return true;
}

// Like accept, but a mismatch is recorded as an error. The cursor then stays where it was.
void jparser::expect(token_kind kind, const char16_t* text) {
    const token* t = next();
    if (!t) return fail(u"unexpected end of file");
    if (t->kind != kind)
        return fail(UnicodeString(u"invalid token <") + kind_to_string(t->kind) + u"> expected <" +
                    kind_to_string(kind) + u">.");
    if (text && t->text != text)
        return fail(UnicodeString(u"invalid token <") + UnicodeString(t->text) + u"> expected <" + text +
                    u">.");
    ++cursor_;
}

jelement* jparser::parse_element() {
    if (accept(token_op, u"{")) return parse_object();
    if (accept(token_op, u"[")) return parse_array();
    return parse_value();
}

// Expects the opening brace to be consumed already. Returns an object even after an error, holding
// what was read so far, so callers need no null check and look at error_ instead. Each way out has
// to undo the depth count.
jobject* jparser::parse_object() {
    auto object = std::make_unique<jobject>();
    // Nested objects and arrays recurse through parse_element, so the limit on depth_ bounds the
    // use of the stack.
    if (++depth_ > max_nesting_depth) {
        fail(u"nesting too deep");
        --depth_;
        return object.release();
    }
    while (!error_ && next() && next()->kind == token_string) {
        ++cursor_;
        const UnicodeString key(tokens_[static_cast<std::size_t>(cursor_)].text);
        expect(token_op, u":");
        // A key that occurs twice keeps its last value, at the place of its last occurrence.
        object->set_element(key, parse_element());
        if (!accept(token_op, u",")) break;
    }
    expect(token_op, u"}");
    --depth_;
    return object.release();
}

jarray* jparser::parse_array() {
    auto array = std::make_unique<jarray>();
    if (++depth_ > max_nesting_depth) {
        fail(u"nesting too deep");
        --depth_;
        return array.release();
    }
    do {
        // Tested at the start of each pass, so it covers the empty array as well as a closing
        // bracket right after a comma.
        if (accept(token_op, u"]")) {
            --depth_;
            return array.release();
        }
        std::unique_ptr<jelement> element(parse_element());
        if (error_) {
            --depth_;
            return array.release();
        }
        array->push_back_element(element.release());
    } while (accept(token_op, u","));
    expect(token_op, u"]");
    --depth_;
    return array.release();
}

// Reads a constant, a number or a string. Numbers and booleans keep the text they were written
// with, so no precision is lost and they are written out again unchanged.
jvalue* jparser::parse_value() {
    const token* t = next();
    if (t && t->kind == token_constant) {
        ++cursor_;
        if (t->text == u"null") return new jvalue(jvalue::literal(jelement::type_null, {}));
        return new jvalue(jvalue::literal(jelement::type_boolean, UnicodeString(t->text)));
    }
    if (t && t->kind == token_number) {
        ++cursor_;
        return new jvalue(jvalue::literal(jelement::type_number, UnicodeString(t->text)));
    }
    expect(token_string);
    const std::u16string text = cursor_ >= 0 && static_cast<std::size_t>(cursor_) < tokens_.size()
                                    ? tokens_[static_cast<std::size_t>(cursor_)].text
                                    : std::u16string();
    return new jvalue(UnicodeString(text));
}

} // namespace impl

// On true the caller owns element; on false it is null, and a partly read tree is freed by the
// unique_ptr.
bool parse(const UnicodeString& text, jelement*& element) {
    element = nullptr;
    impl::jparser p;
    if (!p.scan(text)) return false;
    std::unique_ptr<jelement> read(p.parse_element());
    if (p.error()) return false;
    element = read.release();
    return true;
}

bool parse(const UnicodeString& text, jobject& target) {
    impl::jparser p;
    if (!p.scan(text)) return false;
    // parse_object starts behind the brace, so it is consumed here; a text starting with anything
    // else leaves target untouched.
    if (!p.accept(impl::token_op, u"{")) return false;
    std::unique_ptr<jobject> read(p.parse_object());
    // Copied before the final check, so a later false can leave target holding the part that was
    // read. The eof check makes further tokens after the closing brace an error.
    target = *read;
    p.expect(impl::token_eof);
    return !p.error();
}

bool parse(const UnicodeString& text, jarray& target) {
    impl::jparser p;
    if (!p.scan(text)) return false;
    if (!p.accept(impl::token_op, u"[")) return false;
    std::unique_ptr<jarray> read(p.parse_array());
    target = *read;
    p.expect(impl::token_eof);
    return !p.error();
}

// Goes straight to parse_value, so a text holding an object or array gives false.
bool parse(const UnicodeString& text, jvalue& target) {
    impl::jparser p;
    if (!p.scan(text)) return false;
    std::unique_ptr<jvalue> read(p.parse_value());
    target = *read;
    p.expect(impl::token_eof);
    return !p.error();
}

} // namespace json
