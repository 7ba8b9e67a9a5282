#pragma once
// JSON arrays wrapped as an object with the one member "Items" — the form the
// ranking service replies in: {"Items":[{…},{…}]}.
#include <string>
#include <string_view>
#include <vector>

#include "engine/json/json_record.h"

namespace engine::json {

struct JsonHelper {
    // The elements of the "Items" array; empty when the object has no "Items"
    // (or it is null). Throws JsonError for text that is not such an object or
    // whose elements do not fit T.
    template <class T>
    static std::vector<T> FromJson(std::string_view json) {
        Value root = parse(json);
        if (!root.is_object()) detail::mismatch("", "an object with \"Items\"", root);
        const auto* items = root.get_object().if_contains("Items");
        std::vector<T> out;
        if (!items || items->is_null()) return out;
        readValue(*items, out, "Items");
        return out;
    }

    // {"Items":[…]} compactly.
    template <class T>
    static std::string ToJson(const std::vector<T>& array) {
        return ToJson(array, false);
    }

    // {"Items":[…]}, indented when prettyPrint.
    template <class T>
    static std::string ToJson(const std::vector<T>& array, bool prettyPrint) {
        Object wrapper;
        wrapper["Items"] = toValue(array);
        return serialize(wrapper, prettyPrint);
    }
};

}  // namespace engine::json
