#include "service/saved/saved_sign_in.hpp"

#include "service/saved/state_folder.hpp"
#include "service/saved/wall_clock.hpp"
#include "util/json.hpp"
#include "util/json_reader.hpp"

namespace kestrix::service {

namespace {

constexpr std::string_view KIND = "sign-in";

std::string time_text(SignInTokens::Time when) {
    return when == SignInTokens::Time{} ? std::string() : utc_text(when);
}

}  // namespace

std::string saved_sign_in_name(std::string_view domain, std::string_view user_name) {
    return state_file_name(KIND, domain, user_name, SAVED_SIGN_IN_SUFFIX);
}

std::string saved_sign_in_lock_name(std::string_view domain, std::string_view user_name) {
    return state_file_name("sign-in-lock", domain, user_name, ".lock");
}

std::string saved_sign_in_prefix(std::string_view domain) {
    if (domain.empty()) return std::string(KIND) + "_";
    return state_file_name(KIND, domain, "", "_");
}

SavedSignIn saved_sign_in_of(const Settings& settings, const std::string& user_name,
                             const SignInTokens& tokens) {
    return {user_name, settings.domain, settings.base_url, settings.sso_url, settings.diauth_url, tokens};
}

std::string saved_sign_in_text(const SavedSignIn& saved) {
    const Json document = {
        {"version", SAVED_SIGN_IN_VERSION},
        {"user_name", saved.user_name},
        {"domain", saved.domain},
        {"hosts",
         {{"base_url", saved.base_url}, {"sso_url", saved.sso_url}, {"diauth_url", saved.diauth_url}}},
        {"client_id", saved.tokens.client_id},
        {"access_token", saved.tokens.access_token},
        {"access_token_ends", time_text(saved.tokens.access_ends)},
        {"refresh_token", saved.tokens.refresh_token},
        {"refresh_token_ends", time_text(saved.tokens.refresh_ends)},
    };
    return document.dump(2) + "\n";
}

std::variant<SavedSignIn, std::string> read_saved_sign_in(std::string_view text) {
    const std::optional<Json> read = util::read_json(text);
    if (!read || !read->is_object()) return std::string("it is no JSON document");
    const Json& document = *read;
    const auto version = document.find("version");
    if (version == document.end() || !version->is_number_integer() ||
        version->get<long long>() != SAVED_SIGN_IN_VERSION) {
        return std::string("it is of another version");
    }
    const auto text_of = [](const Json& object, const char* name) -> std::optional<std::string> {
        const auto member = object.find(name);
        if (member == object.end() || !member->is_string()) return std::nullopt;
        return member->get<std::string>();
    };
    const auto hosts = document.find("hosts");
    if (hosts == document.end() || !hosts->is_object()) return std::string("it lacks the hosts");
    SavedSignIn saved;
    struct Field {
        const Json& object;
        const char* name;
        std::string* into;
    };
    const Field fields[] = {
        {document, "user_name", &saved.user_name},
        {document, "domain", &saved.domain},
        {*hosts, "base_url", &saved.base_url},
        {*hosts, "sso_url", &saved.sso_url},
        {*hosts, "diauth_url", &saved.diauth_url},
        {document, "client_id", &saved.tokens.client_id},
        {document, "access_token", &saved.tokens.access_token},
        {document, "refresh_token", &saved.tokens.refresh_token},
    };
    for (const auto& field : fields) {
        std::optional<std::string> value = text_of(field.object, field.name);
        if (!value || value->empty()) return std::string("it lacks the ") + field.name;
        *field.into = std::move(*value);
    }
    const auto access_ends = from_utc_text(text_of(document, "access_token_ends").value_or(""));
    if (!access_ends) return std::string("it lacks the access token's end");
    saved.tokens.access_ends = *access_ends;
    const std::string refresh_ends = text_of(document, "refresh_token_ends").value_or("");
    if (!refresh_ends.empty()) {
        const auto end = from_utc_text(refresh_ends);
        if (!end) return std::string("its refresh token's end is no time");
        saved.tokens.refresh_ends = *end;
    }
    return saved;
}

std::string settings_mismatch(const SavedSignIn& saved, const Settings& settings) {
    if (saved.domain != settings.domain) return "it belongs to the domain " + saved.domain;
    if (saved.base_url != settings.base_url) return "it belongs to the data host " + saved.base_url;
    if (saved.diauth_url != settings.diauth_url) return "it belongs to the token host " + saved.diauth_url;
    if (saved.sso_url != settings.sso_url) return "it belongs to the sign-in host " + saved.sso_url;
    return "";
}

}  // namespace kestrix::service
