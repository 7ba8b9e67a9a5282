#include "server/treedb/sorted_text.h"

#include <bit>
#include <charconv>
#include <cstdint>
#include <cstring>

#include "server/treedb/path.h"
#include "server/treedb/value_tree.h"

namespace treedb {

namespace {
namespace json = boost::json;

// Reads one value of `text` from `at`, checking it against `v`; `at` ends past it.
class SortedTextCheck {
  public:
    explicit SortedTextCheck(std::string_view text) : text_(text) {}
    bool whole(const json::value& v) { return value(v) && at_ == text_.size(); }

  private:
    bool value(const json::value& v) {
        switch (v.kind()) {
            case json::kind::object:
                return object(v.get_object());
            case json::kind::string:
                return string(v.get_string());
            case json::kind::int64:
                return integer(v.get_int64());
            case json::kind::uint64:
                return integer(v.get_uint64());
            case json::kind::double_:
                return decimal(v.get_double());
            case json::kind::bool_:
                return literal(v.get_bool() ? "true" : "false");
            case json::kind::null:
                return literal("null");
            default:
                return false;  // arrays are written by the library's serializer
        }
    }

    bool object(const json::object& o) {
        if (!take('{')) return false;
        std::string_view last;
        bool first = true;
        for (auto& kv : o) {
            if (!first && !take(',')) return false;
            std::string_view key = kv.key();
            // Strictly in children order: the order the answer sorts them into, and no key twice.
            if (!first &&
                !(mayBeInteger(last) || mayBeInteger(key) ? keyLess(last, key) : last < key))
                return false;
            if (!string(key) || !take(':') || !value(kv.value())) return false;
            last = key;
            first = false;
        }
        return take('}');
    }

    // A string that needs no escape, as the text has it. The text is JSON: a control character
    // in it is escaped, so a string without a backslash has none.
    bool string(std::string_view s) {
        if (!take('"')) return false;
        if (text_.size() - at_ < s.size() + 1 || text_.compare(at_, s.size(), s) != 0 ||
            text_[at_ + s.size()] != '"')
            return false;
        if (std::memchr(s.data(), '\\', s.size()) || std::memchr(s.data(), '"', s.size()))
            return false;
        at_ += s.size() + 1;
        return true;
    }

    template <class Int>
    bool integer(Int n) {
        char digits[24];
        auto end = std::to_chars(digits, digits + sizeof digits, n).ptr;
        return literal(std::string_view(digits, static_cast<size_t>(end - digits)));
    }

    // A decimal written as serializeSorted writes it: the shortest digits that read back the
    // same, in fixed notation where that is no longer than the exponent form, "5.0" for a whole
    // number. Only texts of at most 15 significant digits are taken: any such decimal reads back
    // as the same digits, so checking that `d` is the decimal correctly rounded proves the text.
    bool decimal(double d) {
        size_t i = at_;
        const bool negative = i < text_.size() && text_[i] == '-';
        if (negative) ++i;
        const size_t intStart = i;
        while (i < text_.size() && isDigit(text_[i])) ++i;
        const size_t intEnd = i;
        if (intEnd == intStart || i >= text_.size() || text_[i] != '.') return false;
        if (intEnd - intStart > 1 && text_[intStart] == '0') return false;  // a leading zero
        const size_t fracStart = ++i;
        while (i < text_.size() && isDigit(text_[i])) ++i;
        const size_t fracEnd = i;
        if (fracEnd == fracStart) return false;
        if (i < text_.size() && text_[i] != ',' && text_[i] != '}') return false;  // an exponent
        const bool whole = fracEnd - fracStart == 1 && text_[fracStart] == '0';    // "5.0"
        if (!whole && text_[fracEnd - 1] == '0') return false;                     // "1.50"
        // The significant digits: integer part and fraction ("5.0": the integer part alone).
        const size_t digitsEnd = whole ? intEnd : fracEnd;
        const int fractionDigits = whole ? 0 : static_cast<int>(fracEnd - fracStart);
        uint64_t mantissa = 0;
        int significant = 0, trailingZeros = 0;
        for (size_t k = intStart; k < digitsEnd; ++k) {
            if (k == intEnd) continue;  // the point
            int digit = text_[k] - '0';
            if (significant == 0 && digit == 0) continue;  // leading zeros
            if (digit == 0) {
                ++trailingZeros;
                continue;
            }
            // Zeros held back were inside the digits after all.
            for (; trailingZeros > 0; --trailingZeros) {
                if (++significant > 15) return false;
                mantissa *= 10;
            }
            if (++significant > 15) return false;
            mantissa = mantissa * 10 + static_cast<uint64_t>(digit);
        }
        if (significant == 0) {
            // Zero: "0.0" only (a negative zero is left to the serializer).
            if (negative || !whole || intEnd - intStart != 1 ||
                std::bit_cast<uint64_t>(d) != std::bit_cast<uint64_t>(0.0))
                return false;
            at_ = fracEnd;
            return true;
        }
        // value = mantissa * 10^scale, the mantissa below 2^53: one exact operation rounds it.
        const int scale = trailingZeros - fractionDigits;
        if (scale > 22 || scale < -22) return false;
        // A whole number of more than 15 digits is written with all its exact digits, which
        // the digits sent need not be (819550221996900000.0 is 819550221996899968.0).
        if (scale > 0 && significant + scale > 15) return false;
        static constexpr double kPowers[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                             1e8,  1e9,  1e10, 1e11, 1e12, 1e13, 1e14, 1e15,
                                             1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
        double expected = scale >= 0 ? static_cast<double>(mantissa) * kPowers[scale]
                                     : static_cast<double>(mantissa) / kPowers[-scale];
        if (negative) expected = -expected;
        if (std::bit_cast<uint64_t>(expected) != std::bit_cast<uint64_t>(d)) return false;
        // Fixed notation is written unless the exponent form is shorter (the serializer's ".0"
        // of a whole number does not count).
        const int exponent = significant - 1 + scale;
        const int sign = negative ? 1 : 0;
        const int scientific = sign + significant + (significant > 1 ? 1 : 0) + 2 +
                               (exponent >= 100 || exponent <= -100 ? 3 : 2);
        const int fixed = sign + (scale >= 0      ? significant + scale
                                  : exponent >= 0 ? significant + 1
                                                  : 2 + (-exponent - 1) + significant);
        if (fixed > scientific) return false;
        at_ = fracEnd;
        return true;
    }

    static bool isDigit(char c) { return c >= '0' && c <= '9'; }
    // Keys that read as integers sort apart; they start with a digit or a minus.
    static bool mayBeInteger(std::string_view key) {
        return !key.empty() && (isDigit(key[0]) || key[0] == '-');
    }

    bool literal(std::string_view word) {
        if (text_.compare(at_, word.size(), word) != 0) return false;
        at_ += word.size();
        // A number is whole only when no digit, point or exponent follows.
        if (at_ < text_.size() && text_[at_] != ',' && text_[at_] != '}') return false;
        return true;
    }

    bool take(char c) {
        if (at_ >= text_.size() || text_[at_] != c) return false;
        ++at_;
        return true;
    }

    std::string_view text_;
    size_t at_ = 0;
};
}  // namespace

bool isSortedText(std::string_view text, const boost::json::value& value) {
    return SortedTextCheck(text).whole(value);
}

std::string sortedTextOf(std::string_view text, const boost::json::value& value) {
    return isSortedText(text, value) ? std::string(text) : serializeSorted(value);
}

}  // namespace treedb
