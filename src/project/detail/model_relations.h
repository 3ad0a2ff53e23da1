// The relations a model's STEP text holds, counted by type over the text piece by piece as it is
// inflated: what a relations dump of the model can list, checked before the dump reaches the disk.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <string_view>

namespace detail {

// Of one type of relation ("IFCRELAGGREGATES"): its records, and the references ("#" and digits)
// inside them.
struct Relation_Kind {
    std::uint64_t records = 0;
    std::uint64_t references = 0;
};

// By the type's name in capitals.
using Model_Relations = std::map<std::string, Relation_Kind, std::less<>>;

// The types kept: IFC has some fifty types of relation, each named in fewer than 64 bytes. Records
// of more types, or of longer names, are counted in none: no dump's line can name them.
constexpr std::size_t model_relation_kinds_most = 128;
constexpr std::size_t model_relation_name_most_bytes = 64;

// Sees a model's text piece by piece and counts the records of a type "IFCREL..." (any case) and
// the references inside each; strings and comments are passed over, a record ends at its ';'
// outside parentheses. A complex instance ("#5=(IFCRELAGGREGATES(...)IFCROOT(...));") counts in
// none: the STEP reader loads no such record (it expects an entity name after the '='), so no dump
// can list it, and counting it would let a crafted dump pass for relations the model never gives.
class Relation_Counter {
public:
    void operator()(std::string_view piece);
    const Model_Relations& kinds() const { return kinds_; }

private:
    void take(char c);
    void end_record();

    Model_Relations kinds_;
    std::string name_; // the type name being read after '=', in capitals
    bool reading_name_ = false;
    bool in_relation_ = false;     // inside a record of a type "IFCREL..."
    std::uint64_t references_ = 0; // of the relation record being read
    std::uint64_t depth_ = 0;
    bool in_string_ = false;
    bool in_comment_ = false;
    bool after_slash_ = false;
    bool after_star_ = false;
    bool after_hash_ = false;
};

} // namespace detail
