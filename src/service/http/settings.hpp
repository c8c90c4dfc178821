#pragma once
// Where the service lives and how long a stalled answer is waited for. Read
// once from the environment so that a test, a benchmark or an account in
// China can point the program elsewhere.

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "util/environment.hpp"
#include "util/errors.hpp"

namespace kestrix::service {

// A transfer that moves fewer bytes a second than the transport's low-speed
// limit for this long has stalled and ends as a failed request.
inline constexpr long DEFAULT_STALL_SECONDS = 60;

struct Settings {
    std::string domain;                   // "garmin.com"
    std::string base_url;                 // GARMIN_BASE_URL: every data request starts with it
    std::string di_backend;               // the value of the "di-backend" header
    std::string sso_url;                  // the sign-in service
    std::string diauth_url;               // the token service
    std::string personal_url;             // the Personal API: key exchange and data requests on the key route
    std::string ca_file;                  // trusted roots; empty for the system's bundle
    std::vector<std::string> client_ids;  // tried in turn for the ticket exchange
    long stall_seconds = DEFAULT_STALL_SECONDS;  // KESTRIX_STALL_SECONDS: how long a stall is waited out
};

// A setting that cannot be used, such as an address that is not https://.
class ConfigurationError : public Failure {
public:
    using Failure::Failure;
    const char* kind() const noexcept override { return "ConfigurationError"; }
};

using util::Lookup;

// The settings from the variables that `lookup` gives (KESTRIX_DOMAIN,
// KESTRIX_BASE_URL, KESTRIX_DI_BACKEND, KESTRIX_SSO_URL, KESTRIX_DIAUTH_URL,
// KESTRIX_PERSONAL_URL, KESTRIX_STALL_SECONDS, SSL_CERT_FILE, CURL_CA_BUNDLE),
// with the defaults for the rest. Raises ConfigurationError for an address
// that is not https:// and for a stall time that is not a whole number of
// seconds of 1 or more.
Settings settings_from(const Lookup& lookup);

// The process's settings, read from the environment on first use.
const Settings& settings();

}  // namespace kestrix::service
