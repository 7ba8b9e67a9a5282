#pragma once
// The project's JSON layer, on Boost.JSON: parsing with an error that says
// what is wrong and where, and writing compact or indented text with doubles
// in their shortest round-trip form (a whole double keeps its ".0", so it
// reads back as a double).
#include <boost/json/value.hpp>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

namespace engine::json {

using Value = boost::json::value;
using Object = boost::json::object;
using Array = boost::json::array;

// Raised for text that is not JSON or that does not fit the requested type.
class JsonError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

// Parses JSON text; throws JsonError naming the problem and its byte offset.
Value parse(std::string_view text);
// Parses JSON text; nullopt (and *error set, when given) when it is not JSON.
std::optional<Value> tryParse(std::string_view text, std::string* error = nullptr);
// Writes the value compactly, or indented by four spaces per level when prettyPrint.
std::string serialize(const Value& value, bool prettyPrint = false);
// The JSON text of one double: shortest round-trip digits, "null" for NaN and infinities.
std::string numberText(double value);

}  // namespace engine::json
