#pragma once
// Telling whether a JSON text a client sent is already the text the database answers with, so
// the answer can repeat those bytes instead of writing the value out again.
#include <boost/json.hpp>
#include <string>
#include <string_view>

namespace treedb {

// True when `text` is exactly serializeSorted(value): no white space, members in children
// order, strings without escapes, numbers as serializeSorted writes them. `text` is JSON that
// parsed, and `value` what it parsed to or its normal form. False says only "not known to be":
// arrays, escapes, exponents, decimals of more than 15 digits and the like are left to
// serializeSorted.
bool isSortedText(std::string_view text, const boost::json::value& value);

// serializeSorted(value), taken from `text` when isSortedText(text, value).
std::string sortedTextOf(std::string_view text, const boost::json::value& value);

}  // namespace treedb
