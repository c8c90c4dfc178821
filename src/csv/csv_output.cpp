/*
 * Builds records in memory and hands bytes to an owned file descriptor. The append_csv_record
 * overloads and csv_record share one template, so quoting is the same in all of them. In CsvOutput
 * the value -1 stands for closed: close and moving from an object set it, and the destructor,
 * write and close test for it before they use the descriptor.
 */
#include "csv/csv_output.hpp"

#include <cerrno>
#include <cstring>
#include <utility>

#include <unistd.h>

#include "util/errors.hpp"
#include "util/files.hpp"

namespace kestrix::csv {

namespace {

// The error number comes in by value, since building the message could change errno.
[[noreturn]] void raise_os_error(const char* action, const std::string& name, int error) {
    throw OsError(std::string("cannot ") + action + " " + name + ": " + std::strerror(error));
}

template <typename Text>
void append_record(std::string& out, std::span<const Text> fields) {
    bool first = true;
    for (const auto& field : fields) {
        if (!first) out += ',';
        first = false;
        out += '"';
        const std::string_view text(field);
        std::size_t from = 0;
        for (auto quote = text.find('"'); quote != std::string_view::npos; quote = text.find('"', from)) {
            // Copies up to and including the quote, then adds the second one: a"b becomes "a""b".
            out.append(text, from, quote + 1 - from);
            out += '"';
            from = quote + 1;
        }
        out.append(text, from);
        out += '"';
    }
    out += "\r\n";
}

}  // namespace

void append_csv_record(std::string& out, std::span<const std::string> fields) {
    append_record(out, fields);
}

void append_csv_record(std::string& out, std::span<const std::string_view> fields) {
    append_record(out, fields);
}

std::string csv_record(std::span<const std::string> fields) {
    std::string record;
    append_csv_record(record, fields);
    return record;
}

CsvOutput CsvOutput::append_to(const std::string& path) {
    return CsvOutput(util::open_for_appending(path, 0666, path, "export folder"), path);
}

CsvOutput::CsvOutput(int fd, std::string name) noexcept : fd_(fd), name_(std::move(name)) {}

CsvOutput::~CsvOutput() {
    // A failure is not reported here; call close first to learn of a late write error.
    if (fd_ >= 0) ::close(fd_);
}

CsvOutput::CsvOutput(CsvOutput&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)), name_(std::move(other.name_)) {}

CsvOutput& CsvOutput::operator=(CsvOutput&& other) noexcept {
    if (this != &other) {
        if (fd_ >= 0) ::close(fd_);
        fd_ = std::exchange(other.fd_, -1);
        name_ = std::move(other.name_);
    }
    return *this;
}

void CsvOutput::write(std::string_view bytes) {
    if (fd_ < 0) raise_os_error("write to", name_, EBADF);
    util::write_all(fd_, bytes, name_);
}

void CsvOutput::close() {
    if (fd_ < 0) return;
    // fd_ is reset before the system call, so that after a failure the destructor does not close a
    // number that may meanwhile belong to another file.
    const int fd = std::exchange(fd_, -1);
    // On Linux the descriptor is gone even when close fails, so no retry.
    if (::close(fd) != 0) raise_os_error("close", name_, errno);
}

}  // namespace kestrix::csv
