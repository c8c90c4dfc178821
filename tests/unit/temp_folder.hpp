#pragma once
// A fresh, empty folder for one test, below the system's temporary folder and
// named after the test file's subject and the process. It is removed with
// everything in it on every way out of the test.

#include <filesystem>
#include <string>
#include <string_view>
#include <system_error>

#include <unistd.h>

namespace kestrix::testing_support {

class TempFolder {
public:
    explicit TempFolder(std::string_view subject)
        : path_(std::filesystem::temp_directory_path() /
                ("kestrix-" + std::string(subject) + "-" + std::to_string(::getpid()))) {
        std::filesystem::remove_all(path_);
        std::filesystem::create_directories(path_);
    }
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;
    ~TempFolder() {
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }

    const std::filesystem::path& path() const noexcept { return path_; }

private:
    std::filesystem::path path_;
};

}  // namespace kestrix::testing_support
