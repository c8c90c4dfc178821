#include "fit/reader.hpp"

#include <array>
#include <cmath>
#include <cstring>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "fit/file_header.hpp"

namespace kestrix::fit {

namespace {

// Global message numbers and the base types of the FIT profile.
enum Message : std::uint16_t {
    FILE_ID = 0,
    SESSION = 18,
    LAP = 19,
    RECORD = 20,
    DEVICE_INFO = 23,
    HR = 132,
    TIMESTAMP_CORRELATION = 162,
};
constexpr std::uint8_t TIMESTAMP_FIELD = 253;

enum Base : std::uint8_t {
    ENUM = 0,
    SINT8 = 1,
    UINT8 = 2,
    SINT16 = 3,
    UINT16 = 4,
    SINT32 = 5,
    UINT32 = 6,
    STRING = 7,
    FLOAT32 = 8,
    FLOAT64 = 9,
    UINT8Z = 10,
    UINT16Z = 11,
    UINT32Z = 12,
    BYTE = 13,
    SINT64 = 14,
    UINT64 = 15,
    UINT64Z = 16,
};

std::size_t base_size(std::uint8_t base) {
    switch (base) {
        case SINT16:
        case UINT16:
        case UINT16Z:
            return 2;
        case SINT32:
        case UINT32:
        case FLOAT32:
        case UINT32Z:
            return 4;
        case FLOAT64:
        case SINT64:
        case UINT64:
        case UINT64Z:
            return 8;
        default:
            return 1;
    }
}

struct FieldDef {
    std::uint8_t number = 0;
    std::uint8_t size = 0;
    std::uint8_t base = 0;  // the base type number, without the endian flag
};

struct Definition {
    bool defined = false;
    bool big_endian = false;
    std::uint16_t global = 0;
    std::vector<FieldDef> fields;  // those of size 0 dropped: they hold nothing
    std::size_t size = 0;          // of a data message, developer fields included
};

// One field's bytes in a data message, with how to read them.
// Trivial, so that the slots of a message cost nothing until they are set.
struct Field {
    const char* data;
    std::size_t size;
    std::uint8_t base;
    bool big_endian;

    std::string_view bytes() const { return {data, size}; }

    std::size_t count() const { return size / base_size(base); }

    std::uint64_t bits(std::size_t index) const {
        const std::size_t width = base_size(base);
        std::uint64_t value = 0;
        for (std::size_t i = 0; i < width; ++i) {
            const auto byte =
                static_cast<std::uint8_t>(data[index * width + (big_endian ? i : width - 1 - i)]);
            value = (value << 8) | byte;
        }
        return value;
    }

    // The element's value, or none when it is the base type's invalid value
    // or the field is too small to hold it.
    std::optional<double> number(std::size_t index = 0) const {
        if (index >= count()) return std::nullopt;
        const std::uint64_t u = bits(index);
        switch (base) {
            case ENUM:
            case UINT8:
            case BYTE:
                return u == 0xFF ? std::nullopt : std::optional<double>(static_cast<double>(u));
            case UINT16:
                return u == 0xFFFF ? std::nullopt : std::optional<double>(static_cast<double>(u));
            case UINT32:
                return u == 0xFFFFFFFFU ? std::nullopt : std::optional<double>(static_cast<double>(u));
            case UINT64:
                return u == ~std::uint64_t{0} ? std::nullopt : std::optional<double>(static_cast<double>(u));
            case UINT8Z:
            case UINT16Z:
            case UINT32Z:
            case UINT64Z:
                return u == 0 ? std::nullopt : std::optional<double>(static_cast<double>(u));
            case SINT8:
                return u == 0x7F ? std::nullopt : std::optional<double>(static_cast<std::int8_t>(u));
            case SINT16:
                return u == 0x7FFF ? std::nullopt : std::optional<double>(static_cast<std::int16_t>(u));
            case SINT32:
                return u == 0x7FFFFFFF ? std::nullopt : std::optional<double>(static_cast<std::int32_t>(u));
            case SINT64:
                return u == 0x7FFFFFFFFFFFFFFFU
                           ? std::nullopt
                           : std::optional<double>(static_cast<double>(static_cast<std::int64_t>(u)));
            case FLOAT32: {
                if (u == 0xFFFFFFFFU) return std::nullopt;
                const auto narrow = static_cast<std::uint32_t>(u);
                float value = 0;
                std::memcpy(&value, &narrow, sizeof value);
                return std::isfinite(value) ? std::optional<double>(value) : std::nullopt;
            }
            case FLOAT64: {
                double value = 0;
                std::memcpy(&value, &u, sizeof value);
                return std::isfinite(value) ? std::optional<double>(value) : std::nullopt;
            }
            default:
                return std::nullopt;
        }
    }
};

// The field numbers that the messages read here use, each given a slot.
constexpr std::array<std::uint8_t, 25> NEEDED = {0,  1,  2,  3,  4,  5,  6,  7,  8,  9,   10,  11, 13,
                                                 14, 15, 16, 17, 18, 19, 20, 73, 78, 110, 111, 253};

// Each field number's slot, or -1 when no message here needs the field.
constexpr std::array<int, 256> slot_table() {
    std::array<int, 256> slots{};
    for (auto& slot : slots) slot = -1;
    for (std::size_t i = 0; i < NEEDED.size(); ++i) slots[NEEDED[i]] = static_cast<int>(i);
    return slots;
}
constexpr std::array<int, 256> SLOTS = slot_table();

// The needed fields of one data message; only those marked present are set.
struct Fields {
    std::uint32_t present = 0;
    std::array<Field, NEEDED.size()> field;
};

// A whole number within [low, high], or none.
template <typename T>
std::optional<T> whole(const std::optional<double>& value) {
    if (!value || *value < static_cast<double>(std::numeric_limits<T>::min()) ||
        *value > static_cast<double>(std::numeric_limits<T>::max())) {
        return std::nullopt;
    }
    return static_cast<T>(*value);
}

// A scaled value as the profile gives it, (raw / scale - offset) as a 32-bit
// float, when the raw value lies within the range of the field's type in the
// profile (Raw), whatever base type the file chose: a 64-bit float of 1e300
// is left out as an invalid value is, never turned into an infinity.
template <typename Raw>
std::optional<float> scaled(const std::optional<double>& raw, double scale, double offset = 0) {
    if (!raw || *raw < static_cast<double>(std::numeric_limits<Raw>::min()) ||
        *raw > static_cast<double>(std::numeric_limits<Raw>::max())) {
        return std::nullopt;
    }
    return static_cast<float>(*raw / scale - offset);
}

// A heart rate in beats a minute. 0 is left out like the invalid value: the
// GPX and TCX schemas start at 1.
std::optional<std::uint8_t> beats_per_minute(const std::optional<double>& value) {
    const auto bpm = whole<std::uint8_t>(value);
    return bpm == std::uint8_t{0} ? std::nullopt : bpm;
}

// A whole raw value divided by its scale, as a double.
std::optional<double> exact_scaled(const std::optional<std::uint32_t>& raw, double scale) {
    if (!raw) return std::nullopt;
    return *raw / scale;
}

// The enhanced form of a value when the message has it, else the plain one.
std::optional<float> enhanced(const std::optional<float>& wide, const std::optional<float>& plain) {
    return wide ? wide : plain;
}

// The n-th of the 12-bit values packed little-endian into the bytes.
std::uint32_t packed12(std::string_view bytes, std::size_t n) {
    const std::size_t bit = n * 12;
    const std::size_t at = bit / 8;
    const auto low = static_cast<std::uint8_t>(bytes[at]);
    const auto high = static_cast<std::uint8_t>(bytes[at + 1]);
    const std::uint32_t both = low | (std::uint32_t{high} << 8);
    return (both >> (bit % 8)) & 0xFFF;
}

// The value of an accumulated component: the running total whose low bits
// are the new value, rolled over when they went down.
std::uint32_t accumulate(std::uint32_t total, std::uint32_t value, std::uint32_t mask) {
    return total + ((value - (total & mask)) & mask);
}

class Decoder {
public:
    Decoder(Activity& activity, const RecordVisitor* visit, bool records_only)
        : activity_(activity), visit_(visit), records_only_(records_only) {}

    bool stopped() const { return stopped_; }
    // Why the file is refused when it passes a cap on what is kept of it, else empty.
    const std::string& refusal() const { return refusal_; }

    // Reads one part's data messages; false when they end early, with the reason.
    bool read_part(std::string_view data, std::string& reason) {
        for (auto& definition : definitions_) definition = Definition{};
        std::size_t at = 0;
        while (at < data.size() && !stopped_) {
            const auto header = static_cast<std::uint8_t>(data[at++]);
            std::optional<std::uint32_t> time;
            std::uint8_t local = header & 0x0F;
            if ((header & 0x80) != 0) {
                local = (header >> 5) & 0x03;
                const std::uint32_t offset = header & 0x1F;
                std::uint32_t next = (last_time_ & ~std::uint32_t{0x1F}) + offset;
                if (offset < (last_time_ & 0x1F)) next += 0x20;
                last_time_ = next;
                time = next;
            } else if ((header & 0x40) != 0) {
                if (!define(data, at, local, (header & 0x20) != 0, reason)) return false;
                continue;
            }
            const Definition& definition = definitions_[local];
            if (!definition.defined) {
                reason = "a data message of an undefined local type";
                return false;
            }
            if (data.size() - at < definition.size) {
                reason = "the file ends inside a message";
                return false;
            }
            decode(definition, data.substr(at, definition.size), time);
            at += definition.size;
        }
        return true;
    }

    // Turns the strap's event times into FIT times, once every part is read.
    void finish() {
        if (!anchor_) {
            activity_.beats.clear();
            return;
        }
        for (auto& beat : activity_.beats) {
            const double since = static_cast<double>(static_cast<std::int64_t>(beat.time) -
                                                     static_cast<std::int64_t>(anchor_->second));
            beat.time = anchor_->first + since / 1024.0;
        }
    }

private:
    bool define(std::string_view data, std::size_t& at, std::uint8_t local, bool developer,
                std::string& reason) {
        if (data.size() - at < 5) {
            reason = "the file ends inside a definition";
            return false;
        }
        Definition definition;
        definition.defined = true;
        definition.big_endian = data[at + 1] == 1;
        const auto a = static_cast<std::uint8_t>(data[at + 2]);
        const auto b = static_cast<std::uint8_t>(data[at + 3]);
        definition.global = definition.big_endian ? static_cast<std::uint16_t>((a << 8) | b)
                                                  : static_cast<std::uint16_t>((b << 8) | a);
        const std::size_t fields = static_cast<std::uint8_t>(data[at + 4]);
        at += 5;
        if (data.size() - at < fields * 3) {
            reason = "the file ends inside a definition";
            return false;
        }
        for (std::size_t i = 0; i < fields; ++i, at += 3) {
            const FieldDef field{static_cast<std::uint8_t>(data[at]), static_cast<std::uint8_t>(data[at + 1]),
                                 static_cast<std::uint8_t>(static_cast<std::uint8_t>(data[at + 2]) & 0x1F)};
            definition.size += field.size;
            if (field.size > 0) definition.fields.push_back(field);
        }
        if (developer) {
            if (data.size() - at < 1) {
                reason = "the file ends inside a definition";
                return false;
            }
            const std::size_t extra = static_cast<std::uint8_t>(data[at++]);
            if (data.size() - at < extra * 3) {
                reason = "the file ends inside a definition";
                return false;
            }
            for (std::size_t i = 0; i < extra; ++i, at += 3)
                definition.size += static_cast<std::uint8_t>(data[at + 1]);
        }
        if (definition.size > data.size() - at) {
            reason = "a definition whose fields run past the end of the file";
            return false;
        }
        definitions_[local] = std::move(definition);
        return true;
    }

    void decode(const Definition& definition, std::string_view bytes, std::optional<std::uint32_t> time) {
        // Only the fields that some message here needs are looked at, each
        // once: the work is linear in the message's size.
        Fields fields;
        std::size_t at = 0;
        for (const auto& field : definition.fields) {
            const int slot = SLOTS[field.number];
            if (slot >= 0) {
                fields.present |= std::uint32_t{1} << slot;
                fields.field[static_cast<std::size_t>(slot)] =
                    Field{bytes.data() + at, field.size, field.base, definition.big_endian};
            }
            at += field.size;
        }
        const auto get = [&](std::uint8_t number) -> std::optional<Field> {
            const int slot = SLOTS[number];
            if (slot < 0 || (fields.present & (std::uint32_t{1} << slot)) == 0) return std::nullopt;
            return fields.field[static_cast<std::size_t>(slot)];
        };
        const auto value = [&](std::uint8_t number) -> std::optional<double> {
            const auto field = get(number);
            return field ? field->number() : std::nullopt;
        };
        if (const auto stamp = whole<std::uint32_t>(value(TIMESTAMP_FIELD))) {
            last_time_ = *stamp;
            time = *stamp;
        }
        if (records_only_ && definition.global != RECORD) return;
        switch (definition.global) {
            case FILE_ID:
                if (!file_id_seen_) {
                    file_id_seen_ = true;
                    activity_.manufacturer = whole<std::uint16_t>(value(1));
                    activity_.product = whole<std::uint16_t>(value(2));
                    activity_.serial_number = whole<std::uint32_t>(value(3));
                    activity_.file_type = whole<std::uint8_t>(value(0));
                    activity_.time_created = whole<std::uint32_t>(value(4));
                }
                break;
            case DEVICE_INFO:
                if (!activity_.software_version && whole<std::uint8_t>(value(0)) == std::uint8_t{0}) {
                    activity_.software_version = scaled<std::uint16_t>(value(5), 100);
                }
                break;
            case SESSION:
                if (!activity_.sport) activity_.sport = whole<std::uint8_t>(value(5));
                session(value);
                break;
            case TIMESTAMP_CORRELATION: {
                const auto system = whole<std::uint32_t>(value(1));
                if (time && system && !activity_.system_time_offset) {
                    activity_.system_time_offset = std::int64_t{*time} - std::int64_t{*system};
                }
                break;
            }
            case LAP:
                lap(value);
                break;
            case RECORD:
                // A record of no bytes would let a hostile file make one per byte.
                if (!bytes.empty()) record(value, get, time);
                break;
            case HR:
                heart_rate(value, get, time);
                break;
            default:
                break;
        }
    }

    void refuse(std::string reason) {
        refusal_ = std::move(reason);
        stopped_ = true;
    }

    template <typename Value>
    void lap(const Value& value) {
        const auto start = whole<std::uint32_t>(value(2));
        if (!start) return;
        Lap lap;
        lap.start_time = *start;
        lap.total_elapsed_time = exact_scaled(whole<std::uint32_t>(value(7)), 1000);
        lap.total_timer_time = exact_scaled(whole<std::uint32_t>(value(8)), 1000);
        lap.total_distance = exact_scaled(whole<std::uint32_t>(value(9)), 100);
        lap.total_cycles = whole<std::uint32_t>(value(10));
        lap.total_calories = whole<std::uint16_t>(value(11));
        lap.avg_speed =
            enhanced(scaled<std::uint32_t>(value(110), 1000), scaled<std::uint16_t>(value(13), 1000));
        lap.max_speed =
            enhanced(scaled<std::uint32_t>(value(111), 1000), scaled<std::uint16_t>(value(14), 1000));
        lap.avg_heart_rate = beats_per_minute(value(15));
        lap.max_heart_rate = beats_per_minute(value(16));
        lap.avg_cadence = whole<std::uint8_t>(value(17));
        lap.max_cadence = whole<std::uint8_t>(value(18));
        lap.avg_power = whole<std::uint16_t>(value(19));
        lap.max_power = whole<std::uint16_t>(value(20));
        if (activity_.laps.size() == MAX_LAPS) {
            refuse("more than " + std::to_string(MAX_LAPS) + " laps");
            return;
        }
        activity_.laps.push_back(lap);
    }

    template <typename Value>
    void session(const Value& value) {
        const auto start = whole<std::uint32_t>(value(2));
        if (!start) return;
        if (activity_.sessions.size() == MAX_SESSIONS) {
            refuse("more than " + std::to_string(MAX_SESSIONS) + " sessions");
            return;
        }
        activity_.sessions.push_back({*start, exact_scaled(whole<std::uint32_t>(value(7)), 1000)});
    }

    template <typename Value, typename Get>
    void record(const Value& value, const Get& get, std::optional<std::uint32_t> time) {
        Record record;
        const auto lat = whole<std::int32_t>(value(0));
        const auto lon = whole<std::int32_t>(value(1));
        if (lat && lon) {
            record.lat = *lat;
            record.lon = *lon;
            record.has |= Record::has_position;
        }
        if (const auto altitude =
                enhanced(scaled<std::uint32_t>(value(78), 5, 500), scaled<std::uint16_t>(value(2), 5, 500))) {
            record.altitude = *altitude;
            record.has |= Record::has_altitude;
        }
        std::optional<float> speed =
            enhanced(scaled<std::uint32_t>(value(73), 1000), scaled<std::uint16_t>(value(6), 1000));
        std::optional<float> distance = scaled<std::uint32_t>(value(5), 100);
        if (const auto packed = get(8); packed && packed->size >= 3) {
            // 12 bits of speed (1/100 m/s), then 12 accumulated bits of distance (1/16 m).
            const std::uint32_t speed_bits = packed12(packed->bytes(), 0);
            const std::uint32_t distance_bits = packed12(packed->bytes(), 1);
            if (!speed) speed = static_cast<float>(speed_bits / 100.0);
            distance_total_ = accumulate(distance_total_, distance_bits, 0xFFF);
            if (!distance) distance = static_cast<float>(distance_total_ / 16.0);
        }
        if (speed) {
            record.speed = *speed;
            record.has |= Record::has_speed;
        }
        if (distance) {
            record.distance = *distance;
            record.has |= Record::has_distance;
        }
        if (const auto hr = beats_per_minute(value(3))) {
            record.heart_rate = *hr;
            record.has |= Record::has_heart_rate;
        }
        if (const auto cadence = whole<std::uint8_t>(value(4))) {
            record.cadence = *cadence;
            record.has |= Record::has_cadence;
        }
        if (const auto power = whole<std::uint16_t>(value(7))) {
            record.power = *power;
            record.has |= Record::has_power;
        }
        if (const auto temperature = whole<std::int8_t>(value(13))) {
            record.temperature = *temperature;
            record.has |= Record::has_temperature;
        }
        // A record without a time cannot be placed on a track.
        if (!time) return;
        record.time = *time;
        if (visit_ == nullptr) {
            activity_.records.push_back(record);
        } else if (!(*visit_)(record)) {
            stopped_ = true;
        }
    }

    template <typename Value, typename Get>
    void heart_rate(const Value& value, const Get& get, std::optional<std::uint32_t> time) {
        std::vector<std::uint32_t> events;
        if (const auto full = get(9)) {
            for (std::size_t i = 0; i < full->count(); ++i) {
                const auto event = whole<std::uint32_t>(full->number(i));
                if (!event) break;
                event_total_ = *event;
                events.push_back(*event);
            }
        } else if (const auto packed = get(10)) {
            const std::size_t count = packed->size * 8 / 12;
            for (std::size_t i = 0; i < count && (i * 12) / 8 + 1 < packed->size; ++i) {
                event_total_ = accumulate(event_total_, packed12(packed->bytes(), i), 0xFFF);
                events.push_back(event_total_);
            }
        }
        if (events.empty()) return;
        if (time && !anchor_) {
            double fraction = 0;
            if (const auto part = whole<std::uint16_t>(value(0))) {
                fraction = *part / 32768.0;
            } else if (const auto part256 = whole<std::uint8_t>(value(1))) {
                fraction = *part256 / 256.0;
            }
            anchor_.emplace(static_cast<double>(*time) + fraction, events.front());
        }
        const auto bpm = get(6);
        if (!bpm) return;
        for (std::size_t i = 0; i < events.size() && i < bpm->count(); ++i) {
            if (const auto beat = beats_per_minute(bpm->number(i))) {
                // The raw event time for now; finish() makes it a FIT time.
                if (activity_.beats.size() == MAX_BEATS) {
                    refuse("more than " + std::to_string(MAX_BEATS) + " heart-rate values");
                    return;
                }
                activity_.beats.push_back(HeartBeat{static_cast<double>(events[i]), *beat});
            }
        }
    }

    Activity& activity_;
    const RecordVisitor* visit_;  // takes the records instead of the activity when set
    bool records_only_;           // no other message is looked at
    bool stopped_ = false;        // the visitor wants no more records, or a cap is passed
    std::string refusal_;
    std::array<Definition, 16> definitions_{};
    std::uint32_t last_time_ = 0;
    std::uint32_t distance_total_ = 0;
    std::uint32_t event_total_ = 0;
    std::optional<std::pair<double, std::uint32_t>> anchor_;  // (FIT time, event time) of one instant
    bool file_id_seen_ = false;
};

std::uint32_t little32(std::string_view bytes, std::size_t at) {
    std::uint32_t value = 0;
    for (std::size_t i = 0; i < 4; ++i)
        value |= std::uint32_t{static_cast<std::uint8_t>(bytes[at + i])} << (8 * i);
    return value;
}

// The header's size when a FIT file header starts at the bytes' beginning, else 0.
std::size_t header_size(std::string_view bytes) {
    return file_header_size(bytes);
}

}  // namespace

bool looks_like_fit(std::string_view bytes) {
    return header_size(bytes) != 0;
}

namespace {

Reading read_parts(std::string_view bytes, const RecordVisitor* visit, bool records_only) {
    Reading reading;
    if (bytes.size() > MAX_FIT_BYTES) {
        reading.outcome = Outcome::refused;
        reading.reason = "the FIT file is larger than 64 MiB";
        return reading;
    }
    if (!looks_like_fit(bytes)) {
        reading.outcome = Outcome::refused;
        reading.reason = "no FIT file";
        return reading;
    }
    Decoder decoder(reading.activity, visit, records_only);
    std::size_t at = 0;
    for (int part = 1;; ++part) {
        if (part > MAX_CHAINED_PARTS) {
            reading = Reading{Outcome::refused, "more than 16 chained FIT files", {}};
            return reading;
        }
        const std::string_view rest = bytes.substr(at);
        const std::size_t header = header_size(rest);
        const std::size_t declared = little32(rest, 4);
        const std::size_t available = rest.size() - header;
        const bool cut = declared > available;
        std::string reason;
        if (!decoder.read_part(rest.substr(header, cut ? available : declared), reason)) {
            reading.outcome = Outcome::truncated;
            reading.reason = reason;
            break;
        }
        if (!decoder.refusal().empty()) return Reading{Outcome::refused, decoder.refusal(), {}};
        if (decoder.stopped()) break;
        if (cut) {
            reading.outcome = Outcome::truncated;
            reading.reason = "the file ends before its data";
            break;
        }
        // The part's two checksum bytes, then perhaps the next file.
        const std::size_t next = header + declared + 2;
        if (next >= rest.size() || !looks_like_fit(rest.substr(next))) break;
        at += next;
    }
    decoder.finish();
    return reading;
}

}  // namespace

Reading read_fit(std::string_view bytes) {
    return read_parts(bytes, nullptr, false);
}

Reading read_fit(std::string_view bytes, const RecordVisitor& visit, bool records_only) {
    return read_parts(bytes, &visit, records_only);
}

}  // namespace kestrix::fit
