/*
 * Turns JSON text into a value tree and a tree back into text. Both parse functions go through
 * parseOrExplain, which feeds the whole text to Boost.JSON's parser; the parser reports each piece
 * to ExactHandler, whose value stack assembles the tree from the leaves up. They differ only in
 * how a failure reaches the caller. Writing is a recursive walk that appends to one string, with
 * numberText deciding how doubles look.
 */
#include "engine/json/json.h"

#include <boost/json/basic_parser_impl.hpp>
#include <boost/json/value_stack.hpp>
#include <charconv>
#include <cmath>

namespace engine::json {

namespace {

// Builds values as Boost.JSON's own parser does, except that doubles are read
// again from their text with from_chars: Boost.JSON 1.81 may round the last
// bit differently, and a stored double must read back exactly.
struct ExactHandler {
    static constexpr std::size_t max_object_size = boost::json::object::max_size();
    static constexpr std::size_t max_array_size = boost::json::array::max_size();
    static constexpr std::size_t max_key_size = boost::json::string::max_size();
    static constexpr std::size_t max_string_size = boost::json::string::max_size();
    using ec_t = boost::system::error_code;
    using sv = boost::json::string_view;

    boost::json::value_stack st;
    // Collects the text of a number that arrives in pieces. It must be empty again after each
    // number, or the old digits would be put in front of the next double.
    std::string number;

    bool on_document_begin(ec_t&) { return true; }
    bool on_document_end(ec_t&) { return true; }
    bool on_object_begin(ec_t&) { return true; }
    bool on_object_end(std::size_t n, ec_t&) {
        // The n members already lie on the stack as keys and values; this replaces them with one
        // object, which is why the begin callbacks have nothing to do.
        st.push_object(n);
        return true;
    }
    bool on_array_begin(ec_t&) { return true; }
    bool on_array_end(std::size_t n, ec_t&) {
        st.push_array(n);
        return true;
    }
    bool on_key_part(sv s, std::size_t, ec_t&) {
        // Parts gather on the stack until push_key or push_string adds the last piece and closes
        // the text.
        st.push_chars(s);
        return true;
    }
    bool on_key(sv s, std::size_t, ec_t&) {
        st.push_key(s);
        return true;
    }
    bool on_string_part(sv s, std::size_t, ec_t&) {
        st.push_chars(s);
        return true;
    }
    bool on_string(sv s, std::size_t, ec_t&) {
        st.push_string(s);
        return true;
    }
    bool on_number_part(sv s, ec_t&) {
        number.append(s.data(), s.size());
        return true;
    }
    bool on_int64(std::int64_t i, sv, ec_t&) {
        number.clear();
        st.push_int64(i);
        return true;
    }
    bool on_uint64(std::uint64_t u, sv, ec_t&) {
        number.clear();
        st.push_uint64(u);
        return true;
    }
    bool on_double(double d, sv s, ec_t&) {
        number.append(s.data(), s.size());
        double exact = d;
        auto res = std::from_chars(number.data(), number.data() + number.size(), exact);
        // If from_chars reports an error, such as a value out of range, the parser's own reading
        // is stored.
        st.push_double(res.ec == std::errc{} ? exact : d);
        number.clear();
        return true;
    }
    bool on_bool(bool b, ec_t&) {
        st.push_bool(b);
        return true;
    }
    bool on_null(ec_t&) {
        st.push_null();
        return true;
    }
    bool on_comment_part(sv, ec_t&) { return true; }
    bool on_comment(sv, ec_t&) { return true; }
};

std::optional<Value> parseOrExplain(std::string_view text, std::string& error) {
    if (text.find_first_not_of(" \t\r\n") == std::string_view::npos) {
        error = "invalid JSON: the text is empty";
        return std::nullopt;
    }
    boost::json::basic_parser<ExactHandler> parser(boost::json::parse_options{});
    // The value stack has to be reset before the first push.
    parser.handler().st.reset();
    boost::system::error_code ec;
    // The false says that no more text follows, so a document cut short, such as [1, is an error
    // here instead of a wait for more.
    size_t used = parser.write_some(false, text.data(), text.size(), ec);
    // The parser stops after one complete document; in [1] 2 it leaves the 2 unread, which is
    // turned into an error here.
    if (!ec && used < text.size()) ec = boost::json::error::extra_data;
    if (ec) {
        error = "invalid JSON at offset " + std::to_string(used) + ": " + ec.message();
        return std::nullopt;
    }
    return parser.handler().st.release();
}

void appendString(std::string& out, std::string_view s) {
    static const char* hex = "0123456789abcdef";
    out += '"';
    // The unsigned type matters: with a signed char, bytes from 0x80 up would be negative and fall
    // into the control character branch below. This way UTF-8 sequences are copied unchanged.
    for (unsigned char c : s) {
        switch (c) {
            case '"':
                out += "\\\"";
                break;
            case '\\':
                out += "\\\\";
                break;
            case '\b':
                out += "\\b";
                break;
            case '\f':
                out += "\\f";
                break;
            case '\n':
                out += "\\n";
                break;
            case '\r':
                out += "\\r";
                break;
            case '\t':
                out += "\\t";
                break;
            default:
                if (c < 0x20) {
                    out += "\\u00";
                    out += hex[c >> 4];
                    out += hex[c & 15];
                } else {
                    out += char(c);
                }
        }
    }
    out += '"';
}

void newline(std::string& out, bool pretty, int depth) {
    if (!pretty) return;
    out += '\n';
    out.append(size_t(depth) * 4, ' ');
}

// Recurses once per nesting level. The depth is the level of the container's closing bracket and
// its elements go one deeper, so with indenting an element at depth 1 starts after four spaces.
void write(std::string& out, const Value& v, bool pretty, int depth) {
    switch (v.kind()) {
        case boost::json::kind::null:
            out += "null";
            break;
        case boost::json::kind::bool_:
            out += v.get_bool() ? "true" : "false";
            break;
        case boost::json::kind::int64:
            out += std::to_string(v.get_int64());
            break;
        case boost::json::kind::uint64:
            out += std::to_string(v.get_uint64());
            break;
        case boost::json::kind::double_:
            out += numberText(v.get_double());
            break;
        case boost::json::kind::string:
            appendString(out, v.get_string());
            break;
        case boost::json::kind::array: {
            const auto& a = v.get_array();
            if (a.empty()) {
                out += "[]";
                break;
            }
            out += '[';
            for (size_t i = 0; i < a.size(); ++i) {
                if (i) out += ',';
                newline(out, pretty, depth + 1);
                write(out, a[i], pretty, depth + 1);
            }
            newline(out, pretty, depth);
            out += ']';
            break;
        }
        case boost::json::kind::object: {
            const auto& o = v.get_object();
            if (o.empty()) {
                out += "{}";
                break;
            }
            out += '{';
            bool first = true;
            for (const auto& member : o) {
                if (!first) out += ',';
                first = false;
                newline(out, pretty, depth + 1);
                appendString(out, member.key());
                out += pretty ? ": " : ":";
                write(out, member.value(), pretty, depth + 1);
            }
            newline(out, pretty, depth);
            out += '}';
            break;
        }
    }
}

}  // namespace

Value parse(std::string_view text) {
    std::string error;
    auto v = parseOrExplain(text, error);
    if (!v) throw JsonError(error);
    return std::move(*v);
}

std::optional<Value> tryParse(std::string_view text, std::string* error) {
    std::string why;
    auto v = parseOrExplain(text, why);
    if (!v && error) *error = why;
    return v;
}

std::string serialize(const Value& value, bool prettyPrint) {
    std::string out;
    write(out, value, prettyPrint, 0);
    return out;
}

std::string numberText(double value) {
    if (!std::isfinite(value)) return "null";
    char buf[64];
    // Without a precision, to_chars writes the fewest digits that read back as the same double,
    // which fits well within 64 characters.
    auto res = std::to_chars(buf, buf + sizeof buf, value);
    std::string s(buf, res.ptr);
    // 3.0 comes out as 3 and gets .0 added, or it would be read back as an integer; 0.5 and 1e+30
    // already show that they are doubles.
    if (s.find_first_of(".e") == std::string::npos) s += ".0";
    return s;
}

}  // namespace engine::json
