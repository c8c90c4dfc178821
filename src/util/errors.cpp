#include "util/errors.hpp"

#include <filesystem>
#include <new>
#include <system_error>

#include <fmt/format.h>

namespace kestrix {

Failure::Failure(const std::string& message, Origin where) : std::runtime_error(message), where_(where) {}

GarminException::GarminException(const std::string& message, std::exception_ptr cause, Origin where)
    : Failure(message, where), cause_(std::move(cause)) {}

DocumentError::DocumentError(const std::string& message, Origin where)
    : GarminException(message, nullptr, where) {}

std::string failure_kind(const std::exception& failure) {
    if (const auto* own = dynamic_cast<const Failure*>(&failure)) return own->kind();
    if (dynamic_cast<const std::filesystem::filesystem_error*>(&failure)) return "OSError";
    if (dynamic_cast<const std::system_error*>(&failure)) return "OSError";
    if (dynamic_cast<const std::bad_alloc*>(&failure)) return "MemoryError";
    return "Error";
}

std::string describe_failure(const std::exception& failure) {
    return failure_kind(failure) + ": " + failure.what();
}

namespace {

void append_trace(std::string& out, const std::exception& failure) {
    out += describe_failure(failure);
    if (const auto* own = dynamic_cast<const Failure*>(&failure)) {
        const auto& at = own->where();
        out += fmt::format("\n  raised in {} ({}:{})", at.function, at.file, at.line);
    }
    if (const auto* garmin = dynamic_cast<const GarminException*>(&failure); garmin && garmin->cause()) {
        try {
            std::rethrow_exception(garmin->cause());
        } catch (const std::exception& cause) {
            out += "\ncaused by ";
            append_trace(out, cause);
        } catch (...) {
            out += "\ncaused by an unknown failure";
        }
    }
}

}  // namespace

void for_each_cause(const std::exception& failure, const std::function<void(const std::exception&)>& visit) {
    visit(failure);
    const auto* garmin = dynamic_cast<const GarminException*>(&failure);
    if (garmin == nullptr || !garmin->cause()) return;
    try {
        std::rethrow_exception(garmin->cause());
    } catch (const std::exception& cause) {
        for_each_cause(cause, visit);
    } catch (...) {
    }
}

std::string failure_trace(const std::exception& failure) {
    std::string out;
    append_trace(out, failure);
    return out;
}

}  // namespace kestrix
