/*
 * Remembers in the state folder until when signing in should be left alone. note_cool_down writes
 * a small JSON note and cool_down_until reads it back through noted_end; both get the file name
 * from cool_down_name, so they must be given the same domain and user name. An empty user name
 * stands for the whole domain.
 */
#include "service/saved/cool_down.hpp"

#include "util/errors.hpp"
#include "util/json.hpp"
#include "util/json_reader.hpp"
#include "util/log.hpp"

namespace kestrix::service {

namespace {

constexpr auto WITHOUT_RETRY_AFTER = std::chrono::hours(1);

// The end a note's text holds, or nothing when it holds none.
std::optional<WallTime> noted_end(std::string_view text, const std::string& user_name) {
    const std::optional<Json> document = util::read_json(text);
    if (!document || !document->is_object()) return std::nullopt;
    const auto user = document->find("user_name");
    const auto until = document->find("until");
    // The name inside the note must match as well as the file name. The type is tested before get,
    // so get meets only strings.
    if (user == document->end() || !user->is_string() || user->get<std::string>() != user_name)
        return std::nullopt;
    if (until == document->end() || !until->is_string()) return std::nullopt;
    return from_utc_text(until->get<std::string>());
}

}  // namespace

std::string cool_down_name(std::string_view domain, std::string_view user_name) {
    return state_file_name("cool-down", domain, user_name, ".json");
}

WallTime cool_down_end(std::string_view retry_after, WallTime now) {
    const std::optional<WallTime> asked = retry_after_end(retry_after, now);
    // An end that is missing or already reached gives one hour from now: at 12:00, an asked end of
    // 11:59 becomes 13:00.
    return asked && *asked > now ? *asked : now + WITHOUT_RETRY_AFTER;
}

void note_cool_down(const StateFolder& state, std::string_view domain, const std::string& user_name,
                    WallTime until) {
    // noted_end reads back only user_name and until; the other members do not affect the result.
    Json note = {{"version", 1}, {"user_name", user_name}, {"domain", domain}, {"until", utc_text(until)}};
    if (user_name.empty()) {
        note["applies_to"] =
            "every account of the domain: the service's firewall blocked this network address";
    }
    try {
        // Failing to save the note is only logged, so it does not replace the sign-in error the
        // caller may be handling.
        state.write(cool_down_name(domain, user_name), note.dump(2) + "\n");
    } catch (const Failure& failure) {
        log::warning("The sign-in cool-down could not be noted: {}", failure.what());
    }
}

std::optional<WallTime> cool_down_until(const StateFolder& state, std::string_view domain,
                                        const std::string& user_name, WallTime now) {
    const std::string name = cool_down_name(domain, user_name);
    const std::optional<std::string> text = state.read(name);
    if (!text) return std::nullopt;
    try {
        const std::optional<WallTime> until = noted_end(*text, user_name);
        // Broken JSON, another user's name and an unreadable end all arrive here alike.
        if (!until) {
            log::warning("{} is not used: it is no sign-in cool-down note; it is moved aside to {}",
                         state.file(name), state.set_aside(name));
            return std::nullopt;
        }
        // An end equal to now counts as over, and the note is deleted.
        if (*until > now) return until;
        state.remove(name);
    } catch (const OsError& failure) {
        log::warning("{}", failure.what());
    }
    // Reached after an expired note or an OsError; trouble with removing or moving the file thus
    // does not hold up a sign-in.
    return std::nullopt;
}

}  // namespace kestrix::service
