// The strict reference's tree of one of our JSON elements, for the tests that compare
// our reading and writing with it (nlohmann-json, tests only).
#pragma once

#include "crash64/json.h"

#include <nlohmann/json.hpp>

#include <vector>

inline nlohmann::json reference_tree(const json::jelement& e) {
    switch (e.type) {
    case json::jelement::type_object: {
        const auto& o = static_cast<const json::jobject&>(e);
        nlohmann::json out = nlohmann::json::object();
        std::vector<UnicodeString> keys;
        o.get_properties(keys);
        for (const auto& k : keys)
            out[k.to_utf8()] = reference_tree(*o.find(k));
        return out;
    }
    case json::jelement::type_array: {
        const auto& a = static_cast<const json::jarray&>(e);
        nlohmann::json out = nlohmann::json::array();
        for (std::size_t i = 0; i < a.size(); ++i)
            out.push_back(reference_tree(a.at(i)));
        return out;
    }
    case json::jelement::type_string:
        return static_cast<const json::jvalue&>(e).text().to_utf8();
    case json::jelement::type_null:
        return nullptr;
    default:
        return nlohmann::json::parse(static_cast<const json::jvalue&>(e).text().to_utf8(), nullptr, false);
    }
}
