#include "csv/title_case.hpp"

#include <algorithm>
#include <cstdint>
#include <vector>

#include <unicode/bytestream.h>
#include <unicode/casemap.h>
#include <unicode/stringoptions.h>
#include <unicode/uchar.h>

#include "util/errors.hpp"
#include "util/utf8.hpp"

namespace kestrix::csv {

namespace {

// One code point of the text and where its bytes lie; an ill-formed byte
// sequence has a negative code point.
struct CodePoint {
    UChar32 c;
    std::size_t begin;
    std::size_t end;
};

std::vector<CodePoint> code_points(std::string_view text) {
    std::vector<CodePoint> out;
    out.reserve(text.size());
    std::size_t at = 0;
    while (at < text.size()) {
        const std::size_t begin = at;
        const UChar32 c = util::next_code_point(text, at);
        out.push_back({c, begin, at});
    }
    return out;
}

bool is_cased(UChar32 c) {
    return c >= 0 && u_hasBinaryProperty(c, UCHAR_CASED) != 0;
}

bool is_case_ignorable(UChar32 c) {
    return c >= 0 && u_hasBinaryProperty(c, UCHAR_CASE_IGNORABLE) != 0;
}

constexpr UChar32 CAPITAL_SIGMA = 0x03A3;
constexpr std::string_view SMALL_SIGMA = "\xcf\x83";
constexpr std::string_view FINAL_SIGMA = "\xcf\x82";

// The one context-dependent lower-case mapping outside language-specific
// rules: a capital sigma after a cased letter becomes the final sigma unless
// a cased letter follows it, case-ignorable characters skipped. Mapping one
// character at a time would lose that context, so it is decided here over
// the whole text.
bool ends_word(const std::vector<CodePoint>& points, std::size_t sigma) {
    std::size_t next = sigma + 1;
    while (next < points.size() && is_case_ignorable(points[next].c)) ++next;
    return next == points.size() || !is_cased(points[next].c);
}

void check(UErrorCode status, std::string_view text) {
    if (U_FAILURE(status)) {
        throw Failure("cannot change the case of \"" + std::string(text) + "\": " + u_errorName(status));
    }
}

std::string ascii_title_case(std::string_view text) {
    std::string out(text);
    bool previous_cased = false;
    for (char& c : out) {
        const bool lower = c >= 'a' && c <= 'z';
        const bool upper = c >= 'A' && c <= 'Z';
        if (lower && !previous_cased) c = static_cast<char>(c - 'a' + 'A');
        if (upper && previous_cased) c = static_cast<char>(c - 'A' + 'a');
        previous_cased = lower || upper;
    }
    return out;
}

}  // namespace

std::string title_case(std::string_view text) {
    // Type keys are ASCII in practice, where the cased characters are the
    // letters and the mappings are one to one.
    if (std::all_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; }))
        return ascii_title_case(text);

    const std::vector<CodePoint> points = code_points(text);
    std::string out;
    out.reserve(text.size() + 8);
    icu::StringByteSink<std::string> sink(&out);
    bool previous_cased = false;
    for (std::size_t i = 0; i < points.size(); ++i) {
        const CodePoint& point = points[i];
        const std::string_view bytes = text.substr(point.begin, point.end - point.begin);
        UErrorCode status = U_ZERO_ERROR;
        if (point.c < 0) {
            out.append(bytes);
        } else if (!previous_cased) {
            // Titlecase exactly this one character: no word breaks, no search
            // for the first cased letter.
            icu::CaseMap::utf8ToTitle("", U_TITLECASE_WHOLE_STRING | U_TITLECASE_NO_BREAK_ADJUSTMENT, nullptr,
                                      icu::StringPiece(bytes.data(), static_cast<std::int32_t>(bytes.size())),
                                      sink, nullptr, status);
        } else if (point.c == CAPITAL_SIGMA) {
            out.append(ends_word(points, i) ? FINAL_SIGMA : SMALL_SIGMA);
        } else {
            icu::CaseMap::utf8ToLower("", 0,
                                      icu::StringPiece(bytes.data(), static_cast<std::int32_t>(bytes.size())),
                                      sink, nullptr, status);
        }
        check(status, text);
        previous_cased = is_cased(point.c);
    }
    return out;
}

}  // namespace kestrix::csv
