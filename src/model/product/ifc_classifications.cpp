/*
 * Fills classifications and the references to them from STEP records or from the model cache, and
 * follows a reference up to its classification. Texts are pooled, so they are shared pointers that
 * can be compared and hashed by address. Each write_cache has a read_cache that takes the same
 * blocks and fields in the same order, base class first. A definitions reader, once installed,
 * runs at the end of building a classification from a record and not when one is restored from the
 * cache.
 */
#include "model/product/ifc_classifications.h"

#include "model/registry/ifc_entity_registry.h"

#include "core/kv_buff.h"
#include "core/strings_pool.h"
#include "platform/unicode_string.h"
#include "step/generated/ifc_entity_types.h"
#include "step/step_entity.h"
#include "step/step_reader_state.h"

#include <cstdio>
#include <utility>

namespace {

constexpr int schema_ifc2x3 = 1;

// IFC2X3 dates are IfcCalendarDate records (day, month, year).
Pooled_Text calendar_date_text(const Step_Entity& record, uint32_t i) {
    // A missing date, or a reference to another type of record, gives an empty text and not null.
    const Step_Entity* date = record.get_referenced_record(i);
    if (date == nullptr || date->type_code != IfcCalendarDate) return current_strings_pool->add(u"");
    char text[48];
    // The attributes are printed in reverse to get year first: day 5, month 3, year 2009 becomes
    // "2009-03-05".
    std::snprintf(text, sizeof text, "%04d-%02d-%02d", date->get_integer(2), date->get_integer(1),
                  date->get_integer(0));
    return current_strings_pool->add(UnicodeString::ascii(text));
}

UnicodeString text_or_empty(Pooled_Text text) {
    return UnicodeString(text == nullptr ? u"" : text);
}

// Each entry holds at least its two 16-bit counts, so a count beyond that is a lie.
void read_item_texts(KvBuff& block, Classification_Item_Map& items) {
    const uint32_t count = block.read_uint_or(0);
    // With 40 bytes left, at most 10 entries are believed; the check stops a damaged count before
    // the loop starts.
    if (count > block.remaining() / 4) throw KvReadException();
    for (uint32_t j = 0; j < count; ++j) {
        // The key is read into a local first because an assignment evaluates its right side before
        // its left, which would take the value's bytes as the key. A repeated key keeps its last
        // value.
        Pooled_Text key = read_pooled_text(block);
        items[key] = read_pooled_text(block);
    }
}

Classification_Definitions_Reader& definitions_reader() {
    // A function-local static is built on first use, so a reader can be installed even while other
    // globals are still being initialized.
    static Classification_Definitions_Reader reader;
    return reader;
}

} // namespace

void set_classification_definitions_reader(Classification_Definitions_Reader reader) {
    definitions_reader() = std::move(reader);
}

Ifc_Classification::Ifc_Classification() = default;

Ifc_Classification::Ifc_Classification(const Step_Entity& record) : Ifc_Node(record) {
    Source = pooled_or_null(record.get_string(0));
    Edition = pooled_or_null(record.get_string(1));
    // Later schemas store the date as plain text, while the older ones refer to a date record that
    // has to be formatted.
    EditionDate = current_schema <= schema_ifc2x3 ? calendar_date_text(record, 2)
                                                  : pooled_or_null(record.get_string(2));
    Name = pooled_or_null(record.get_string(3));
    // Records with fewer than five attributes leave Description and Location null.
    if (record.param_count() >= 5) {
        Description = pooled_or_null(record.get_string(4));
        Location = pooled_or_null(record.get_string(5));
    }
    build_caption();
    // Runs last, so the reader finds the texts and the caption already filled in. An empty
    // function tests false and is skipped.
    if (const Classification_Definitions_Reader& read = definitions_reader()) read(*this);
}

void Ifc_Classification::build_caption() {
    // Missing parts become empty but their separators stay: Name "Codes", no Edition and
    // EditionDate "2015" give "Codes -  - 2015".
    const UnicodeString text =
        text_or_empty(Name) + u" - " + text_or_empty(Edition) + u" - " + text_or_empty(EditionDate);
    caption = current_strings_pool != nullptr ? current_strings_pool->add(text) : nullptr;
}

// After the base data come three blocks: the six texts, the level definition and the item texts.
// The caption is not written, since read_cache rebuilds it from the texts.
void Ifc_Classification::write_cache(KvBuff& record, KvBuff& scratch, int file) {
    Ifc_Node::write_cache(record, scratch, file);
    KvBuff texts;
    for (Pooled_Text text : {Source, Edition, EditionDate, Name, Description, Location})
        texts.write_wstr(text);
    record.write_buffer(texts);
    KvBuff levels;
    levels.write_byte(level_definition.type);
    levels.write_ushort(level_definition.delimiter);
    levels.write_uint(static_cast<uint32_t>(level_definition.attributes.size()));
    for (const auto& [start, length] : level_definition.attributes) {
        levels.write_byte(start);
        levels.write_byte(length);
    }
    record.write_buffer(levels);
    KvBuff items;
    items.write_uint(static_cast<uint32_t>(item_texts.size()));
    for (const auto& [key, value] : item_texts) {
        write_pooled_text(items, key);
        write_pooled_text(items, value);
    }
    record.write_buffer(items);
}

void Ifc_Classification::read_cache(KvBuff& record, KvBuff& scratch) {
    Ifc_Node::read_cache(record, scratch);
    record.read_buffer(scratch);
    for (Pooled_Text* text : {&Source, &Edition, &EditionDate, &Name, &Description, &Location})
        *text = read_interned_wstr(scratch);
    build_caption();
    // The last two blocks are optional: a record that ends after the texts leaves the level
    // definition and item texts as they were.
    if (record.remaining() > 0 && record.read_buffer(scratch)) {
        level_definition.type = scratch.read_byte();
        level_definition.delimiter = scratch.read_ushort();
        const uint32_t count = scratch.read_uint();
        // Each level takes two bytes, so 10 remaining bytes allow at most 5 levels.
        if (count > scratch.remaining() / 2) throw KvReadException();
        level_definition.attributes.clear();
        for (uint32_t j = 0; j < count; ++j) {
            // Read into a local because the order in which function arguments are evaluated is not
            // fixed; two reads inside the call could swap start and length.
            const uint8_t start = scratch.read_byte();
            level_definition.attributes.emplace_back(start, scratch.read_byte());
        }
    }
    if (record.remaining() > 0 && record.read_buffer(scratch)) read_item_texts(scratch, item_texts);
}

Ifc_External_Reference::Ifc_External_Reference(const Step_Entity& record) : Ifc_Node(record) {
    Location = pooled_or_null(record.get_string(0));
    Identification = pooled_or_null(record.get_string(1));
    Name = pooled_or_null(record.get_string(2));
}

void Ifc_External_Reference::write_cache(KvBuff& record, KvBuff& scratch, int file) {
    Ifc_Node::write_cache(record, scratch, file);
    Kv_Record_Block block;
    block.write_wstr(Location);
    block.write_wstr(Identification);
    block.write_wstr(Name);
    record.write_buffer(block);
}

void Ifc_External_Reference::read_cache(KvBuff& record, KvBuff& scratch) {
    Ifc_Node::read_cache(record, scratch);
    record.read_buffer(scratch);
    Location = read_interned_wstr(scratch);
    Identification = read_interned_wstr(scratch);
    Name = read_interned_wstr(scratch);
}

Ifc_Classification_Reference::Ifc_Classification_Reference(const Step_Entity& record)
    : Ifc_External_Reference(record) {
    // The base constructor has taken attributes 0 to 2, so this class continues at 3.
    ReferencedSource = entity_of_attribute(record, 3);
    if (record.param_count() >= 5) Description = pooled_or_null(record.get_string(4));
}

void Ifc_Classification_Reference::renumber(Ifc_Entity_Table& target, Ifc_Entity_Table& source) {
    // The source is handled before the reference itself, so what is referred to goes ahead of what
    // refers to it.
    renumber_entity(ReferencedSource, target, source);
    Ifc_Node::renumber(target, source);
}

void Ifc_Classification_Reference::write_cache(KvBuff& record, KvBuff& scratch, int file) {
    // The source's own record is dealt with before this one; this record then ends with a block
    // holding just the source's id, which read_cache turns back into a pointer.
    write_referenced_entity(ReferencedSource, scratch, file);
    Ifc_External_Reference::write_cache(record, scratch, file);
    Kv_Record_Block block;
    block.write_uint(cache_id_of(ReferencedSource));
    record.write_buffer(block);
}

void Ifc_Classification_Reference::read_cache(KvBuff& record, KvBuff& scratch) {
    Ifc_External_Reference::read_cache(record, scratch);
    record.read_buffer(scratch);
    ReferencedSource = entity_by_cached_id(scratch.read_uint_or(0));
    // The remembered classification belonged to the previous source, so it is dropped and looked
    // up again on demand.
    classification_ = nullptr;
}

// Walks up the ReferencedSource pointers and remembers a hit in the reference it was called on,
// not in those passed on the way. A failed walk is not remembered, so the next call repeats it.
Ifc_Classification* Ifc_Classification_Reference::find_classification() {
    if (classification_ != nullptr) return classification_;
    Ifc_Node* step = ReferencedSource;
    // A chain of references that loops back would never end: a chain longer than the
    // model can hold distinct references is a cycle.
    for (int hops = 0; step != nullptr && hops < max_reference_depth; ++hops) {
        // For a reference whose source is a second reference that points to a classification, hop
        // 0 looks at the second reference and hop 1 finds the classification.
        if (step->type_code == IfcClassification) {
            classification_ = dynamic_cast<Ifc_Classification*>(step);
            return classification_;
        }
        const auto* parent = dynamic_cast<const Ifc_Classification_Reference*>(step);
        // An entity that is neither a classification nor a reference ends the chain, and the
        // result is null.
        step = parent == nullptr ? nullptr : parent->ReferencedSource;
    }
    return nullptr;
}
