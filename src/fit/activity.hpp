#pragma once
// What a FIT activity file says about a recorded activity, in the units the
// device's own SDK gives: scaled values as 32-bit floats (but a lap's times
// and distance, see Lap), counts as integers, times as FIT seconds (since 1989-12-31T00:00:00Z, or since the
// device's power-on below FIRST_DATE).

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace kestrix::fit {

// Seconds from 1970-01-01 to the FIT epoch, 1989-12-31T00:00:00Z.
inline constexpr std::int64_t FIT_EPOCH_UNIX = 631065600;
// FIT times below this count seconds since the device was switched on.
inline constexpr std::uint32_t FIRST_DATE = 0x10000000;

// One record message. Kept small (32 bytes): a hostile file may hold one per
// two bytes, and the reader's memory must stay a small multiple of the file.
struct Record {
    enum Has : std::uint16_t {
        has_position = 1 << 0,
        has_altitude = 1 << 1,
        has_distance = 1 << 2,
        has_speed = 1 << 3,
        has_heart_rate = 1 << 4,
        has_cadence = 1 << 5,
        has_power = 1 << 6,
        has_temperature = 1 << 7,
    };
    std::uint32_t time = 0;
    std::int32_t lat = 0;  // semicircles
    std::int32_t lon = 0;
    float altitude = 0;  // m, the enhanced altitude when the record has one
    float distance = 0;  // m
    float speed = 0;     // m/s, the enhanced speed when the record has one
    std::uint16_t power = 0;
    std::uint16_t has = 0;
    std::uint8_t heart_rate = 0;
    std::uint8_t cadence = 0;
    std::int8_t temperature = 0;

    bool holds(Has field) const { return (has & field) != 0; }
};

// One lap message: the lap's totals as the device summed them. The times and
// the distance are the raw value divided by the scale as a double, which is
// what the service writes (3448.443 s, not the float's 3448.443115234375).
struct Lap {
    std::uint32_t start_time = 0;
    std::optional<double> total_timer_time;  // s
    std::optional<double> total_elapsed_time;
    std::optional<double> total_distance;  // m
    std::optional<std::uint32_t> total_cycles;
    std::optional<std::uint16_t> total_calories;
    std::optional<float> avg_speed;  // m/s, the enhanced form when given
    std::optional<float> max_speed;
    std::optional<std::uint8_t> avg_heart_rate;
    std::optional<std::uint8_t> max_heart_rate;
    std::optional<std::uint8_t> avg_cadence;
    std::optional<std::uint8_t> max_cadence;
    std::optional<std::uint16_t> avg_power;
    std::optional<std::uint16_t> max_power;
};

// One session message's times: a multisport file holds one per leg and
// transition, in file order.
struct Session {
    std::uint32_t start_time = 0;
    std::optional<double> total_elapsed_time;  // s, the raw value divided by its scale of 1000
};

// One beat-rate value of a heart-rate strap's stored data (hr messages).
struct HeartBeat {
    double time = 0;  // FIT seconds, with the fraction of the event timestamp
    std::uint8_t bpm = 0;
};

struct Activity {
    std::optional<std::uint16_t> manufacturer;       // file_id
    std::optional<std::uint16_t> product;            // file_id
    std::optional<std::uint32_t> serial_number;      // file_id
    std::optional<float> software_version;           // the creator's device_info
    std::optional<std::uint8_t> file_type;           // file_id: 4 is an activity
    std::optional<std::uint32_t> time_created;       // file_id
    std::optional<std::uint8_t> sport;               // the first session's
    std::optional<std::int64_t> system_time_offset;  // FIT time minus power-on time
    std::vector<Record> records;                     // in file order
    std::vector<Lap> laps;                           // in file order
    std::vector<Session> sessions;                   // in file order
    std::vector<HeartBeat> beats;                    // in file order
};

// How far a reading got.
enum class Outcome {
    complete,   // every part read to its end
    truncated,  // the file ends inside a part: what came before is kept
    refused,    // no FIT file, or one past a cap: nothing is to be used
};

struct Reading {
    Outcome outcome = Outcome::complete;
    std::string reason;  // why it was truncated or refused; empty when complete
    Activity activity;
};

}  // namespace kestrix::fit
