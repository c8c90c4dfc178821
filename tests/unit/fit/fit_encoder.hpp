/*
 * Builds FIT files in memory as byte strings, so that a test can state field by field what a
 * reader will meet. Calls append to one growing buffer in the order they are made, and file() then
 * puts the header before a copy of that buffer and the checksum after it. A local type has to be
 * defined before a message uses it, because the message takes its field sizes from the remembered
 * definition. The chosen byte order applies to the definitions' global numbers and to scalar
 * values, while header sizes and checksums are little-endian in either case.
 */
#pragma once
// A small FIT writer for the tests: definitions and data messages in either
// byte order, compressed-timestamp headers, developer fields, and the file
// header and checksum around them.

#include <cstdint>
#include <string>
#include <variant>
#include <vector>

namespace kestrix::testing_support {

// Base types of the FIT protocol, with the endian flag where it has one.
enum FitBase : std::uint8_t {
    ENUM = 0x00,
    SINT8 = 0x01,
    UINT8 = 0x02,
    SINT16 = 0x83,
    UINT16 = 0x84,
    SINT32 = 0x85,
    UINT32 = 0x86,
    UINT32Z = 0x8C,
    BYTE = 0x0D,
    FLOAT32 = 0x88,
};

struct FitField {
    std::uint8_t number;
    std::uint8_t size;
    std::uint8_t base;
};

// A scalar (written in the field's size) or the field's raw bytes.
using FitValue = std::variant<std::int64_t, std::string>;

// Takes four bits at a time, the low half of each byte first, so a table of 16 entries is enough.
// Passing an earlier result as crc continues a checksum over further bytes.
inline std::uint16_t fit_crc(const std::string& bytes, std::uint16_t crc = 0) {
    static constexpr std::uint16_t TABLE[16] = {0x0000, 0xCC01, 0xD801, 0x1400, 0xF001, 0x3C00,
                                                0x2800, 0xE401, 0xA001, 0x6C00, 0x7800, 0xB401,
                                                0x5000, 0x9C01, 0x8801, 0x4400};
    for (const char c : bytes) {
        const auto byte = static_cast<std::uint8_t>(c);
        std::uint16_t tmp = TABLE[crc & 0xF];
        crc = static_cast<std::uint16_t>(((crc >> 4) & 0x0FFF) ^ tmp ^ TABLE[byte & 0xF]);
        tmp = TABLE[crc & 0xF];
        crc = static_cast<std::uint16_t>(((crc >> 4) & 0x0FFF) ^ tmp ^ TABLE[(byte >> 4) & 0xF]);
    }
    return crc;
}

class FitEncoder {
public:
    explicit FitEncoder(bool big_endian = false) : big_endian_(big_endian) {}

    void define(std::uint8_t local, std::uint16_t global, std::vector<FitField> fields,
                std::vector<std::uint8_t> developer_sizes = {}) {
        const bool developer = !developer_sizes.empty();
        // Bit 0x40 marks a definition and 0x20 says that a developer section follows. The local
        // type is not masked, so it has to stay within 0-15, which is also the range of
        // definitions_.
        data_ += static_cast<char>(0x40 | (developer ? 0x20 : 0) | local);
        data_ += '\0';
        data_ += static_cast<char>(big_endian_ ? 1 : 0);
        put(global, 2);
        data_ += static_cast<char>(fields.size());
        for (const auto& field : fields) {
            data_ += static_cast<char>(field.number);
            data_ += static_cast<char>(field.size);
            data_ += static_cast<char>(field.base);
        }
        if (developer) {
            data_ += static_cast<char>(developer_sizes.size());
            for (std::size_t i = 0; i < developer_sizes.size(); ++i) {
                data_ += static_cast<char>(i);
                data_ += static_cast<char>(developer_sizes[i]);
                data_ += '\0';
            }
        }
        definitions_[local] = std::move(fields);
    }

    void message(std::uint8_t local, const std::vector<FitValue>& values, const std::string& developer = "") {
        data_ += static_cast<char>(local);
        body(local, values, developer);
    }

    // A data message with a compressed-timestamp header (local types 0-3).
    void compressed(std::uint8_t local, std::uint8_t time_offset, const std::vector<FitValue>& values) {
        // The local type has two bits here: type 1 with offset 0x1E gives 0x80 | 0x20 | 0x1E =
        // 0xBE. A type above 3 would spill out of them.
        data_ += static_cast<char>(0x80 | (local << 5) | (time_offset & 0x1F));
        body(local, values, "");
    }

    void raw(const std::string& bytes) { data_ += bytes; }

    // The whole file: a 14-byte header, the messages, the checksum.
    std::string file() const {
        std::string header;
        header += static_cast<char>(14);
        header += static_cast<char>(0x20);
        header += little(2132, 2);
        // The size counts the messages alone, without the 14 header bytes and the closing
        // checksum.
        header += little(data_.size(), 4);
        header += ".FIT";
        // Covers the 12 bytes written so far; the closing checksum then runs over the header with
        // this one in it.
        header += little(fit_crc(header), 2);
        const std::string body = header + data_;
        return body + little(fit_crc(body), 2);
    }

    static std::string little(std::uint64_t value, std::size_t size) {
        std::string out;
        for (std::size_t i = 0; i < size; ++i) out += static_cast<char>((value >> (8 * i)) & 0xFF);
        return out;
    }

private:
    void put(std::uint64_t value, std::size_t size) {
        const std::string bytes = little(value, size);
        data_ += big_endian_ ? std::string(bytes.rbegin(), bytes.rend()) : bytes;
    }

    void body(std::uint8_t local, const std::vector<FitValue>& values, const std::string& developer) {
        const auto& fields = definitions_[local];
        for (std::size_t i = 0; i < fields.size(); ++i) {
            // Raw bytes go out as they are, with no check against the field's size and no change
            // of byte order. Too few values make at() throw.
            if (const auto* bytes = std::get_if<std::string>(&values.at(i))) {
                data_ += *bytes;
            } else {
                put(static_cast<std::uint64_t>(std::get<std::int64_t>(values.at(i))), fields[i].size);
            }
        }
        data_ += developer;
    }

    bool big_endian_;
    std::vector<FitField> definitions_[16];
    std::string data_;
};

}  // namespace kestrix::testing_support
