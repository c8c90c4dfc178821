#include "util/json_reader.hpp"

#include <array>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <string>
#include <utility>
#include <vector>

#include <clocale>
#include <locale.h>

#include "util/files.hpp"

namespace kestrix::util {

namespace {

// The reader works without recursion, so that no nesting depth can exhaust
// the stack: each open object or array is a frame, and a value the caller
// does not keep is checked with no frame target to build into.
struct Frame {
    Json* container;  // nullptr: the container is being skipped
    bool object;
    // Two bits per member name seen so far: a name whose bits are not both
    // set cannot be a repeat, which spares comparing it with every earlier
    // name of an object of sixty members.
    std::array<std::uint64_t, 4> names_seen{};
};

// Where a name leaves its two bits.
std::pair<unsigned, unsigned> name_bits(std::string_view name) {
    std::uint64_t hash = name.size() * 0x9E3779B97F4A7C15ULL;
    if (!name.empty()) {
        hash ^= static_cast<unsigned char>(name.front()) | static_cast<std::uint64_t>(static_cast<unsigned char>(name.back())) << 8 |
                static_cast<std::uint64_t>(static_cast<unsigned char>(name[name.size() / 2])) << 16;
    }
    hash *= 0xFF51AFD7ED558CCDULL;
    return {static_cast<unsigned>(hash >> 56), static_cast<unsigned>((hash >> 48) & 0xFF)};
}

bool has_bit(const std::array<std::uint64_t, 4>& bits, unsigned bit) { return (bits[bit / 64] >> (bit % 64)) & 1U; }
void set_bit(std::array<std::uint64_t, 4>& bits, unsigned bit) { bits[bit / 64] |= std::uint64_t{1} << (bit % 64); }

// True when none of the eight bytes ends a plain run of a string: no quote,
// no backslash, no control character, and nothing of 0x80 or above (which
// the byte-wise way checks as UTF-8).
bool plain_word(std::uint64_t word) {
    constexpr std::uint64_t ones = 0x0101010101010101ULL;
    constexpr std::uint64_t highs = 0x8080808080808080ULL;
    const auto any_zero = [](std::uint64_t x) { return (x - ones) & ~x & highs; };
    const std::uint64_t stops = any_zero(word ^ (ones * '"')) | any_zero(word ^ (ones * '\\')) |
                                ((word - ones * 0x20) & ~word & highs) | (word & highs);
    return stops == 0;
}

class Reader {
public:
    Reader(std::string_view text, MemberFilter keep)
        : p_(text.data()), end_(text.data() + text.size()), keep_(keep) {}

    std::optional<Json> read() {
        if (end_ - p_ >= 1 && static_cast<unsigned char>(*p_) == 0xEF) {
            if (end_ - p_ < 3 || static_cast<unsigned char>(p_[1]) != 0xBB ||
                static_cast<unsigned char>(p_[2]) != 0xBF) {
                return std::nullopt;
            }
            p_ += 3;
        }
        Json root;
        if (!read_all(&root)) return std::nullopt;
        skip_blanks();
        if (p_ != end_) return std::nullopt;
        return root;
    }

private:
    void skip_blanks() {
        while (p_ != end_ && (*p_ == ' ' || *p_ == '\n' || *p_ == '\r' || *p_ == '\t')) ++p_;
    }

    bool take(char c) {
        skip_blanks();
        if (p_ == end_ || *p_ != c) return false;
        ++p_;
        return true;
    }

    bool literal(std::string_view word) {
        if (static_cast<std::size_t>(end_ - p_) < word.size() || std::memcmp(p_, word.data(), word.size()) != 0) {
            return false;
        }
        p_ += word.size();
        return true;
    }

    // One value into slot (nullptr: check only), then everything up to the
    // end of the outermost container it opens.
    bool read_all(Json* slot) {
        for (;;) {
            skip_blanks();
            if (p_ == end_) return false;
            const char c = *p_;
            if (c == '{' || c == '[') {
                ++p_;
                const bool object = c == '{';
                if (slot != nullptr) *slot = object ? Json::object() : Json::array();
                frames_.push_back({slot, object});
                skip_blanks();
                if (p_ != end_ && *p_ == (object ? '}' : ']')) {
                    ++p_;
                    frames_.pop_back();
                } else {
                    slot = object ? member_slot() : element_slot();
                    if (object && !key_ok_) return false;
                    continue;
                }
            } else if (!scalar(slot)) {
                return false;
            }
            // The value is complete: close containers and find the next slot.
            for (;;) {
                if (frames_.empty()) return true;
                const Frame frame = frames_.back();
                skip_blanks();
                if (p_ == end_) return false;
                if (*p_ == ',') {
                    ++p_;
                    slot = frame.object ? member_slot() : element_slot();
                    if (frame.object && !key_ok_) return false;
                    break;
                }
                if (*p_ != (frame.object ? '}' : ']')) return false;
                ++p_;
                frames_.pop_back();
            }
        }
    }

    Json* element_slot() {
        Json* array = frames_.back().container;
        if (array == nullptr) return nullptr;
        auto& elements = array->get_ref<Json::array_t&>();
        elements.emplace_back();
        return &elements.back();
    }

    // Reads `"name":` and gives where the member's value goes; key_ok_ says
    // whether the name and colon were there.
    Json* member_slot() {
        key_ok_ = false;
        skip_blanks();
        if (p_ == end_ || *p_ != '"') return nullptr;
        ++p_;
        if (!string_body(key_)) return nullptr;
        if (!take(':')) return nullptr;
        key_ok_ = true;
        Frame& frame = frames_.back();
        if (frame.container == nullptr) return nullptr;
        if (keep_ != nullptr && !keep_(frames_.size(), key_)) return nullptr;
        auto& members = frame.container->get_ref<Json::object_t&>();
        const auto [first_bit, second_bit] = name_bits(key_);
        if (has_bit(frame.names_seen, first_bit) && has_bit(frame.names_seen, second_bit)) {
            for (auto& member : members) {
                if (member.first == key_) return &member.second;  // the last value wins, in the first place
            }
        }
        set_bit(frame.names_seen, first_bit);
        set_bit(frame.names_seen, second_bit);
        members.emplace_back(std::move(key_), nullptr);
        return &members.back().second;
    }

    bool scalar(Json* slot) {
        switch (*p_) {
            case '"': {
                ++p_;
                std::string text;
                if (!string_body(text)) return false;
                if (slot != nullptr) *slot = std::move(text);
                return true;
            }
            case 't':
                if (!literal("true")) return false;
                if (slot != nullptr) *slot = true;
                return true;
            case 'f':
                if (!literal("false")) return false;
                if (slot != nullptr) *slot = false;
                return true;
            case 'n':
                if (!literal("null")) return false;
                if (slot != nullptr) *slot = nullptr;
                return true;
            default: return number(slot);
        }
    }

    static int hex_digit(char c) {
        if (c >= '0' && c <= '9') return c - '0';
        if (c >= 'a' && c <= 'f') return c - 'a' + 10;
        if (c >= 'A' && c <= 'F') return c - 'A' + 10;
        return -1;
    }

    bool hex4(unsigned& code) {
        if (end_ - p_ < 4) return false;
        code = 0;
        for (int i = 0; i < 4; ++i) {
            const int digit = hex_digit(p_[i]);
            if (digit < 0) return false;
            code = code * 16 + static_cast<unsigned>(digit);
        }
        p_ += 4;
        return true;
    }

    static void append_utf8(std::string& out, unsigned code) {
        if (code < 0x80) {
            out += static_cast<char>(code);
        } else if (code < 0x800) {
            out += static_cast<char>(0xC0 | (code >> 6));
            out += static_cast<char>(0x80 | (code & 0x3F));
        } else if (code < 0x10000) {
            out += static_cast<char>(0xE0 | (code >> 12));
            out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (code & 0x3F));
        } else {
            out += static_cast<char>(0xF0 | (code >> 18));
            out += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
            out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (code & 0x3F));
        }
    }

    // The text after an opening quote, up to and past the closing one.
    bool string_body(std::string& out) {
        out.clear();
        for (;;) {
            // A run of plain characters goes over in one piece.
            const char* run = p_;
            bool wide = false;
            for (;;) {
                while (end_ - p_ >= 8) {
                    std::uint64_t word = 0;
                    std::memcpy(&word, p_, sizeof word);
                    if (!plain_word(word)) break;
                    p_ += 8;
                }
                if (p_ == end_) break;
                const auto byte = static_cast<unsigned char>(*p_);
                if (byte == '"' || byte == '\\' || byte < 0x20) break;
                wide |= byte >= 0x80;
                ++p_;
            }
            const std::string_view plain(run, static_cast<std::size_t>(p_ - run));
            if (wide && !is_valid_utf8(plain)) return false;
            out.append(plain);
            if (p_ == end_) return false;
            const char c = *p_++;
            if (c == '"') return true;
            if (c != '\\') return false;  // a control character
            if (p_ == end_) return false;
            switch (*p_++) {
                case '"': out += '"'; break;
                case '\\': out += '\\'; break;
                case '/': out += '/'; break;
                case 'b': out += '\b'; break;
                case 'f': out += '\f'; break;
                case 'n': out += '\n'; break;
                case 'r': out += '\r'; break;
                case 't': out += '\t'; break;
                case 'u': {
                    unsigned code = 0;
                    if (!hex4(code)) return false;
                    if (code >= 0xDC00 && code <= 0xDFFF) return false;  // a low surrogate alone
                    if (code >= 0xD800 && code <= 0xDBFF) {
                        unsigned low = 0;
                        if (end_ - p_ < 2 || p_[0] != '\\' || p_[1] != 'u') return false;
                        p_ += 2;
                        if (!hex4(low) || low < 0xDC00 || low > 0xDFFF) return false;
                        code = 0x10000 + ((code - 0xD800) << 10) + (low - 0xDC00);
                    }
                    append_utf8(out, code);
                    break;
                }
                default: return false;
            }
        }
    }

    static bool is_digit(char c) { return c >= '0' && c <= '9'; }

    // A number by the grammar of JSON; its kind as nlohmann gives it.
    bool number(Json* slot) {
        const char* start = p_;
        const bool negative = *p_ == '-';
        if (negative) ++p_;
        if (p_ == end_ || !is_digit(*p_)) return false;
        std::uint64_t magnitude = 0;
        bool overflow = false;
        if (*p_ == '0') {
            ++p_;
        } else {
            while (p_ != end_ && is_digit(*p_)) {
                const auto digit = static_cast<std::uint64_t>(*p_ - '0');
                if (magnitude > (std::numeric_limits<std::uint64_t>::max() - digit) / 10) overflow = true;
                magnitude = magnitude * 10 + digit;
                ++p_;
            }
        }
        bool fractional = false;
        if (p_ != end_ && *p_ == '.') {
            ++p_;
            if (p_ == end_ || !is_digit(*p_)) return false;
            while (p_ != end_ && is_digit(*p_)) ++p_;
            fractional = true;
        }
        if (p_ != end_ && (*p_ == 'e' || *p_ == 'E')) {
            ++p_;
            if (p_ != end_ && (*p_ == '+' || *p_ == '-')) ++p_;
            if (p_ == end_ || !is_digit(*p_)) return false;
            while (p_ != end_ && is_digit(*p_)) ++p_;
            fractional = true;
        }
        if (!fractional && !overflow) {
            if (!negative) {
                if (slot != nullptr) *slot = static_cast<std::uint64_t>(magnitude);
                return true;
            }
            constexpr auto most_negative = static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()) + 1;
            if (magnitude <= most_negative) {
                if (slot != nullptr) {
                    *slot = magnitude == most_negative ? std::numeric_limits<std::int64_t>::min()
                                                       : -static_cast<std::int64_t>(magnitude);
                }
                return true;
            }
        }
        double value = 0;
        if (!floating_point(start, p_, value)) return false;
        if (slot != nullptr) *slot = value;
        return true;
    }

    // Correctly rounded like strtod in the "C" locale; a value too large for
    // a double makes the text no JSON, as it does for nlohmann.
    static bool floating_point(const char* first, const char* last, double& value) {
        const auto [at, error] = std::from_chars(first, last, value);
        if (error == std::errc() && at == last) return true;
        static const locale_t c_locale = newlocale(LC_ALL_MASK, "C", nullptr);
        const std::string token(first, last);
        value = strtod_l(token.c_str(), nullptr, c_locale);
        return std::isfinite(value);
    }

    const char* p_;
    const char* const end_;
    MemberFilter keep_;
    std::vector<Frame> frames_;
    std::string key_;
    bool key_ok_ = false;
};

}  // namespace

std::optional<Json> read_json(std::string_view text, MemberFilter keep) { return Reader(text, keep).read(); }

}  // namespace kestrix::util
