#pragma once
// The CSV text form and the file it goes to. Every record reaches the file
// with one write the moment it is complete, so rows already written survive a
// crash or an interrupt.

#include <span>
#include <string>
#include <string_view>

namespace kestrix::csv {

// One CSV record: every field in double quotes (the empty one too), a double
// quote inside a field written twice, everything else (commas and line
// breaks included) unchanged, fields joined by "," and the record ended by
// exactly one CR LF.
std::string csv_record(std::span<const std::string> fields);

// Appends the record of csv_record to out.
void append_csv_record(std::string& out, std::span<const std::string> fields);
void append_csv_record(std::string& out, std::span<const std::string_view> fields);

// An open file descriptor that CSV records are appended to. It owns the
// descriptor and closes it on destruction; bytes go out unchanged (no line-end
// translation, no byte-order mark).
class CsvOutput {
public:
    // Opens path for appending, creating it when missing, never through a
    // symbolic link (util::open_for_appending). Raises OsError naming the
    // path and the reason.
    static CsvOutput append_to(const std::string& path);

    // Takes over an open descriptor; name appears in failure messages.
    CsvOutput(int fd, std::string name) noexcept;
    ~CsvOutput();
    CsvOutput(CsvOutput&& other) noexcept;
    CsvOutput& operator=(CsvOutput&& other) noexcept;
    CsvOutput(const CsvOutput&) = delete;
    CsvOutput& operator=(const CsvOutput&) = delete;

    // Writes all bytes, retrying short and interrupted writes. Raises
    // OsError naming the file and the reason when the system refuses.
    void write(std::string_view bytes);

    // Closes the descriptor now; raises OsError when closing reports a
    // failure (a late write error). Does nothing when already closed.
    void close();

    const std::string& name() const noexcept { return name_; }
    // The open descriptor (-1 once closed), for syncing and cutting back.
    int fd() const noexcept { return fd_; }

private:
    int fd_;
    std::string name_;
};

}  // namespace kestrix::csv
