/*
 * Splits a multipart/form-data body into its parts in one forward pass. `parseMultipartForm` takes
 * the boundary from the Content-Type through `parameter`, then goes from delimiter to delimiter,
 * reading each part's headers and cutting out its content. The first fault ends the pass with no
 * parts at all. Part contents are views, so the request body must outlive the result.
 */
#include "server/ranking/multipart_form.h"

#include <algorithm>
#include <cctype>

namespace ranking {

namespace {

std::string lower(std::string_view s) {
    std::string out(s);
    std::transform(out.begin(), out.end(), out.begin(),
                   [](unsigned char c) { return char(std::tolower(c)); });
    return out;
}

std::string_view trim(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
    return s;
}

// The value of parameter `key` in a header value such as `form-data; name="a"; filename="b"`.
std::optional<std::string> parameter(std::string_view header, std::string_view key) {
    // `at` is the position of the ';' before the next parameter. Names are lowered before they are
    // compared, so `key` must be given in lower case.
    size_t at = header.find(';');
    while (at != std::string_view::npos) {
        std::string_view rest = header.substr(at + 1);
        size_t next = std::string_view::npos;
        size_t eq = rest.find('=');
        if (eq == std::string_view::npos) return std::nullopt;
        std::string name = lower(trim(rest.substr(0, eq)));
        std::string_view value = trim(rest.substr(eq + 1));
        std::string out;
        if (!value.empty() && value.front() == '"') {
            size_t i = 1;
            for (; i < value.size() && value[i] != '"'; ++i) {
                // A backslash makes the next character literal, so an escaped quote does not end
                // the value.
                if (value[i] == '\\' && i + 1 < value.size()) ++i;
                out += value[i];
            }
            if (i >= value.size()) return std::nullopt;  // unterminated quote
            // Searched from the closing quote, so a ';' inside the quotes does not split the
            // value.
            size_t semi = value.find(';', i);
            // `value` is a view into `header`, so the pointer difference turns its offset into a
            // header position. In `form-data; name="a"; filename="b"` the value of `name` starts
            // at 16 and its ';' is 3 further on, which gives 19.
            next = semi == std::string_view::npos ? std::string_view::npos
                                                  : size_t(value.data() + semi - header.data());
        } else {
            size_t semi = value.find(';');
            out = std::string(trim(value.substr(0, semi)));
            next = semi == std::string_view::npos ? std::string_view::npos
                                                  : size_t(value.data() + semi - header.data());
        }
        if (name == key) return out;
        at = next;
    }
    return std::nullopt;
}

}  // namespace

std::optional<std::vector<FormPart>> parseMultipartForm(std::string_view contentType,
                                                        std::string_view body, std::string* error) {
    auto fail = [&](const char* why) -> std::optional<std::vector<FormPart>> {
        if (error) *error = why;
        return std::nullopt;
    };
    if (lower(trim(contentType.substr(0, contentType.find(';')))) != "multipart/form-data")
        return fail("the body must be multipart/form-data");
    auto boundary = parameter(contentType, "boundary");
    // A usable boundary has 1 to 200 characters; an empty one would make every "--" a delimiter.
    if (!boundary || boundary->empty() || boundary->size() > 200)
        return fail("the multipart body has no boundary");
    const std::string delimiter = "--" + *boundary;
    // The line break before a delimiter belongs to the delimiter, so it is not part of the content
    // before it.
    const std::string separator = "\r\n" + delimiter;

    // The body must open with the delimiter itself; text ahead of the first part is refused.
    if (body.substr(0, delimiter.size()) != delimiter)
        return fail("the multipart body is malformed");
    size_t at = delimiter.size();
    std::vector<FormPart> parts;
    for (;;) {
        // `at` stands just after a delimiter here and cannot exceed the body's size, which substr
        // requires. What follows must be "--" for the end or a line break for another part; bytes
        // after the closing "--" are not looked at.
        if (body.substr(at, 2) == "--") return parts;  // the closing delimiter
        if (body.substr(at, 2) != "\r\n") return fail("the multipart body is malformed");
        at += 2;
        size_t headersEnd = body.find("\r\n\r\n", at);
        if (headersEnd == std::string_view::npos) return fail("the multipart body is cut short");
        FormPart part;
        bool named = false;
        std::string_view headers = body.substr(at, headersEnd - at);
        while (!headers.empty()) {
            size_t eol = headers.find("\r\n");
            std::string_view line = headers.substr(0, eol);
            headers = eol == std::string_view::npos ? std::string_view() : headers.substr(eol + 2);
            size_t colon = line.find(':');
            if (colon == std::string_view::npos) return fail("a multipart header is malformed");
            std::string name = lower(trim(line.substr(0, colon)));
            std::string_view value = trim(line.substr(colon + 1));
            if (name == "content-disposition") {
                if (lower(trim(value.substr(0, value.find(';')))) != "form-data")
                    return fail("a multipart part is not form-data");
                auto fieldName = parameter(value, "name");
                if (!fieldName) return fail("a multipart part has no name");
                part.name = *fieldName;
                named = true;
                // An empty file name still marks the part as a file, since only the presence of
                // the parameter counts.
                if (auto file = parameter(value, "filename")) {
                    part.fileName = *file;
                    part.isFile = true;
                }
            } else if (name == "content-type") {
                part.contentType = std::string(value);
            }
        }
        if (!named) return fail("a multipart part has no name");
        // Skips the four bytes of the blank line that ends the headers.
        size_t bodyStart = headersEnd + 4;
        size_t bodyEnd = body.find(separator, bodyStart);
        if (bodyEnd == std::string_view::npos) return fail("the multipart body is cut short");
        part.body = body.substr(bodyStart, bodyEnd - bodyStart);
        parts.push_back(std::move(part));
        // Moves past the whole separator, to where the top of the loop expects "--" or a line
        // break.
        at = bodyEnd + separator.size();
    }
}

}  // namespace ranking
