#pragma once
// Plain records to and from JSON. A record lists its stored fields once with
// Boost.Describe, in declaration order, and that order is the order written:
//
//   struct UserRank { std::string Name; int Level = 0; long long Score = 0; };
//   BOOST_DESCRIBE_STRUCT(UserRank, (), (Name, Level, Score))
//
//   std::string text = engine::json::toJson(rank);          // {"Name":"…","Level":3,"Score":10}
//   UserRank back = engine::json::fromJson<UserRank>(text);
//
// Supported field types: bool, integers, floating point, std::string, enums
// (as their integer), json::Value, std::vector of any of these, and other
// described records. Reading is lenient about presence (a missing or null
// member keeps the field's default, unknown members are ignored) and strict
// about type (a number in a text field is an error naming the member's path).
#include <boost/describe/members.hpp>
#include <boost/describe/modifiers.hpp>
#include <boost/mp11/algorithm.hpp>
#include <cmath>
#include <concepts>
#include <limits>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "engine/json/json.h"

namespace engine::json {

template <class T>
concept Record = boost::describe::has_describe_members<T>::value && std::is_class_v<T>;

namespace detail {

inline std::string kindName(const Value& v) {
    switch (v.kind()) {
        case boost::json::kind::null:
            return "null";
        case boost::json::kind::bool_:
            return "a boolean";
        case boost::json::kind::int64:
        case boost::json::kind::uint64:
        case boost::json::kind::double_:
            return "a number";
        case boost::json::kind::string:
            return "text";
        case boost::json::kind::array:
            return "an array";
        case boost::json::kind::object:
            return "an object";
    }
    return "something else";
}

[[noreturn]] inline void mismatch(const std::string& path, std::string_view wanted,
                                  const Value& v) {
    throw JsonError((path.empty() ? std::string("value") : path) + ": expected " +
                    std::string(wanted) + ", found " + kindName(v));
}

template <class I>
I readInteger(const Value& v, const std::string& path) {
    using L = std::numeric_limits<I>;
    if (v.is_int64()) {
        long long x = v.get_int64();
        if constexpr (std::is_signed_v<I>) {
            if (x >= (long long)L::min() && x <= (long long)L::max()) return I(x);
        } else {
            if (x >= 0 && (unsigned long long)x <= (unsigned long long)L::max()) return I(x);
        }
    } else if (v.is_uint64()) {
        unsigned long long x = v.get_uint64();
        if (x <= (unsigned long long)L::max()) return I(x);
    } else if (v.is_double()) {
        double d = v.get_double();
        if (std::trunc(d) == d && d >= double(L::min()) && d <= double(L::max())) return I(d);
        if (std::trunc(d) != d) mismatch(path, "a whole number", v);
    } else {
        mismatch(path, "a whole number", v);
    }
    throw JsonError((path.empty() ? std::string("value") : path) + ": number out of range");
}

}  // namespace detail

// ---- writing

inline Value toValue(const Value& v) { return v; }
inline Value toValue(bool b) { return Value(b); }
inline Value toValue(const std::string& s) { return Value(s); }
inline Value toValue(std::string_view s) { return Value(s); }
inline Value toValue(const char* s) { return Value(s); }
template <class T>
requires(std::is_arithmetic_v<T> && !std::is_same_v<T, bool>) Value toValue(T x) {
    if constexpr (std::is_floating_point_v<T>)
        return Value(double(x));
    else if constexpr (std::is_signed_v<T>)
        return Value(static_cast<std::int64_t>(x));
    else
        return Value(static_cast<std::uint64_t>(x));
}
template <class T>
requires std::is_enum_v<T> Value toValue(T x) {
    return toValue(static_cast<std::underlying_type_t<T>>(x));
}
template <Record T>
Value toValue(const T& record);
template <class T>
Value toValue(const std::vector<T>& items) {
    Array a;
    a.reserve(items.size());
    for (const auto& item : items) a.push_back(toValue(item));
    return a;
}
template <Record T>
Value toValue(const T& record) {
    Object o;
    using Members = boost::describe::describe_members<T, boost::describe::mod_public>;
    boost::mp11::mp_for_each<Members>([&](auto m) { o[m.name] = toValue(record.*m.pointer); });
    return o;
}

// ---- reading (into an existing value; `path` names it in errors)

inline void readValue(const Value& v, Value& out, const std::string&) { out = v; }
inline void readValue(const Value& v, bool& out, const std::string& path) {
    if (!v.is_bool()) detail::mismatch(path, "a boolean", v);
    out = v.get_bool();
}
inline void readValue(const Value& v, std::string& out, const std::string& path) {
    if (!v.is_string()) detail::mismatch(path, "text", v);
    out = std::string(v.get_string());
}
template <class T>
requires(std::is_arithmetic_v<T> &&
         !std::is_same_v<T, bool>) void readValue(const Value& v, T& out, const std::string& path) {
    if constexpr (std::is_floating_point_v<T>) {
        if (!v.is_number()) detail::mismatch(path, "a number", v);
        out = T(v.to_number<double>());
    } else {
        out = detail::readInteger<T>(v, path);
    }
}
template <class T>
requires std::is_enum_v<T>
void readValue(const Value& v, T& out, const std::string& path) {
    std::underlying_type_t<T> raw{};
    readValue(v, raw, path);
    out = static_cast<T>(raw);
}
template <Record T>
void readValue(const Value& v, T& out, const std::string& path);
template <class T>
void readValue(const Value& v, std::vector<T>& out, const std::string& path) {
    if (!v.is_array()) detail::mismatch(path, "an array", v);
    const auto& a = v.get_array();
    std::vector<T> items(a.size());
    for (size_t i = 0; i < a.size(); ++i) {
        if (a[i].is_null()) continue;
        readValue(a[i], items[i], path + "[" + std::to_string(i) + "]");
    }
    out = std::move(items);
}
template <Record T>
void readValue(const Value& v, T& out, const std::string& path) {
    if (!v.is_object()) detail::mismatch(path, "an object", v);
    const auto& o = v.get_object();
    using Members = boost::describe::describe_members<T, boost::describe::mod_public>;
    boost::mp11::mp_for_each<Members>([&](auto m) {
        auto it = o.find(m.name);
        if (it == o.end() || it->value().is_null()) return;
        readValue(it->value(), out.*m.pointer,
                  path.empty() ? std::string(m.name) : path + "." + m.name);
    });
}

// Builds a T from a JSON value; throws JsonError naming the first member that does not fit.
template <class T>
T fromValue(const Value& v) {
    T out{};
    readValue(v, out, "");
    return out;
}

// The record as JSON text, fields in declaration order.
template <class T>
std::string toJson(const T& record, bool prettyPrint = false) {
    return serialize(toValue(record), prettyPrint);
}

// Reads a T from JSON text; throws JsonError for text that is not JSON or does not fit T.
template <class T>
T fromJson(std::string_view text) {
    return fromValue<T>(parse(text));
}

// Overwrites the fields present in the text; on any error `target` is left
// exactly as it was and the error is returned (empty text = success).
template <class T>
std::string fromJsonOverwrite(std::string_view text, T& target) {
    try {
        T copy = target;
        readValue(parse(text), copy, "");
        target = std::move(copy);
        return {};
    } catch (const JsonError& e) {
        return e.what();
    }
}

}  // namespace engine::json
