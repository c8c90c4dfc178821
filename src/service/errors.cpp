#include "service/errors.hpp"

#include <utility>

namespace kestrix::service {

HttpError::HttpError(long status, std::string reason, Headers headers, Origin where)
    : Failure("HTTP Error " + std::to_string(status) + ": " + reason, where),
      status_(status),
      reason_(std::move(reason)),
      headers_(std::move(headers)) {}

}  // namespace kestrix::service
