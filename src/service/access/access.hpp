#pragma once
// The run's access to the service: the HTTPS handle of the requests for data
// with its cookie store, the sign-in client or the key client that gives the
// token they carry, and the pacer they go through. The driver makes one per
// run and passes it down; the catalogue and the export reach it only through
// the HttpCaller that the driver binds to fetch_text and fetch.

#include <exception>
#include <memory>
#include <optional>
#include <string>

#include "service/access/key_client.hpp"
#include "service/access/prompts.hpp"
#include "service/access/sign_in_client.hpp"
#include "service/http/curl_handle.hpp"
#include "service/http/endpoints.hpp"
#include "service/http/settings.hpp"
#include "service/pacing/data_pacer.hpp"
#include "service/pacing/pacing.hpp"
#include "service/saved/state_folder.hpp"
#include "util/args.hpp"

namespace kestrix::service {

// A saved sign-in that the run took up, and what replacing it needs.
struct TakenUpSignIn {
    Args args;
    StateFolder state;
    std::string user_name;
};

class Access {
public:
    // Requests for data are paced by `rules` through `pace_io`. A sign-in
    // asks the person through `prompts`: the password sign-in and its second
    // factor's code, and so also a request for data whose token is refused
    // (took_up). Every request goes through `send`, by default over HTTPS.
    Access(const Settings& settings, const PaceRules& rules, PaceIo pace_io, Prompts prompts,
           SendRequest send = {});
    Access(const Access&) = delete;
    Access& operator=(const Access&) = delete;

    const Settings& settings() const noexcept { return settings_; }
    const Prompts& prompts() const noexcept { return prompts_; }
    SignInClient& sign_in_client() noexcept { return sign_in_; }

    // Takes the key route: from now on requests carry the key's token and
    // data requests go to the Personal API host. The key is exchanged on the
    // first request, or by exchange_key().
    void use_key(std::string key);
    // Exchanges the key now; see KeyClient::exchange.
    void exchange_key();

    // Marks the run's sign-in as taken up from a saved one. When a request for
    // data is then answered 401 because the token is not active (the service
    // ended it early or revoked it), the request is sent once more after
    // answer_rejected_sign_in (way_in.hpp): first the tokens are renewed; a
    // refused renewal, or a renewed token rejected too, gives way to the
    // password sign-in. Beyond that, and without a taken-up sign-in, such an
    // answer stands.
    void took_up(TakenUpSignIn saved);

    // A request for data to url with the route's headers and token, through
    // the pacer; answer_body (http/request.hpp) gives its body or raises. A
    // refused token of a taken-up sign-in may ask through the prompts.
    // ConnectionFailure and ExchangeFailure pass on.
    std::string fetch(const std::string& url);
    // The same, with the body checked to be UTF-8 text.
    std::string fetch_text(const std::string& url);

    // True when `failure` is a refusal after the run's wait budget was spent
    // (data_pacer.hpp): the service is rate-limiting this program.
    bool ended_by_rate_limit(const std::exception& failure) const;
    // The waits of the run's pacer so far.
    WaitTotal waits_so_far() const { return waits_of(pacer_); }

private:
    std::string authorization();
    Answer send_key_exchange(const std::string& url, const std::vector<std::string>& header_lines);
    bool renew_rejected();
    Route route() const noexcept { return key_ ? Route::key : Route::password; }

    const Settings& settings_;
    Prompts prompts_;
    SendRequest send_;
    Pacer pacer_;
    CurlHandle handle_;
    SignInClient sign_in_;
    std::unique_ptr<CurlHandle> key_handle_;
    std::optional<KeyClient> key_;
    std::optional<TakenUpSignIn> taken_up_;
    int rejections_ = 0;  // of the taken-up sign-in's tokens
};

}  // namespace kestrix::service
