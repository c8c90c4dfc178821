// CPU and peak memory of reading the files a person already has and of
// matching them to the listed activities: an archive shaped like the
// account export (two nested parts beside a summary document), made with
// the tests' FIT encoder, holding N activity files (one session, a record a
// second, a lap every ten minutes) and N non-activity files (monitoring).
// Each step runs in a process of its own, so that its peak is its own:
//
//   1. the bytes alone: every member of every part read as the reading
//      reads them (the same caps, the same temporary file), and nothing done
//      with them;
//   2. the reading: local::read_given, which also tells every file;
//   3. the matching of N listed activities (starts cut to the minute,
//      lengths a few seconds off, in another order) to the files found.
//
// Prints the CPU and peak memory of each and the CPU per activity file that
// the reading adds to the bytes alone.
//
//     kestrix_local_files_bench [activities=10000] [records per activity=1000]

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include <zip.h>

#include "../tests/unit/fit/fit_encoder.hpp"
#include "local/archive_stack.hpp"
#include "local/matching.hpp"
#include "local/reading.hpp"

namespace {

namespace fs = std::filesystem;
using namespace kestrix::testing_support;  // NOLINT(google-build-using-namespace)

constexpr std::int64_t FIT_EPOCH = 631065600;
constexpr std::int64_t FIRST_START = 1600000000;

std::int64_t start_of(int activity) {
    return FIRST_START + std::int64_t{activity} * 3 * 3600 + (activity * 37) % 59;
}

std::string activity_file(int activity, int records) {
    const std::int64_t start = start_of(activity) - FIT_EPOCH;
    FitEncoder fit;
    fit.define(0, 0, {{0, 1, ENUM}, {1, 2, UINT16}, {2, 2, UINT16}, {3, 4, UINT32Z}, {4, 4, UINT32}});
    fit.message(0, {4, 1, 3113, 3987654321LL, start});
    fit.define(1, 20,
               {{253, 4, UINT32},
                {0, 4, SINT32},
                {1, 4, SINT32},
                {2, 2, UINT16},
                {3, 1, UINT8},
                {5, 4, UINT32},
                {6, 2, UINT16}});
    fit.define(2, 19, {{253, 4, UINT32}, {2, 4, UINT32}, {7, 4, UINT32}, {9, 4, UINT32}});
    for (int i = 0; i < records; ++i) {
        fit.message(1, {start + i, 491094191 + 37 * i, -101580000 + 53 * i, 3236 + i % 40, 130 + i % 30,
                        290 * i, 2900 + i % 100});
        if ((i + 1) % 600 == 0) fit.message(2, {start + i, start + i - 599, 600000, 174000});
    }
    fit.define(3, 18, {{253, 4, UINT32}, {2, 4, UINT32}, {7, 4, UINT32}, {5, 1, ENUM}});
    fit.message(3, {start + records, start, std::int64_t{records} * 1000, 1});
    return fit.file();
}

// A day's monitoring: file_id of type 32 and its messages.
std::string monitoring_file(int day) {
    const std::int64_t start = FIRST_START + std::int64_t{day} * 86400 - FIT_EPOCH;
    FitEncoder fit;
    fit.define(0, 0, {{0, 1, ENUM}, {1, 2, UINT16}, {4, 4, UINT32}});
    fit.message(0, {32, 1, start});
    fit.define(1, 55, {{253, 4, UINT32}, {2, 4, UINT32}, {5, 1, ENUM}, {3, 4, UINT32}});
    for (int i = 0; i < 500; ++i) fit.message(1, {start + i * 60, 10 * i, 6, 3 * i});
    return fit.file();
}

// An archive at path of the members made by make(0..count-1), or of given bytes.
void write_archive(const std::string& path, int count,
                   const std::function<std::pair<std::string, std::string>(int)>& make) {
    std::vector<std::string> keep;  // libzip reads the buffers when it closes the archive
    keep.reserve(static_cast<std::size_t>(count));
    int error = 0;
    zip_t* zip = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &error);
    for (int i = 0; i < count; ++i) {
        auto [name, bytes] = make(i);
        keep.push_back(std::move(bytes));
        zip_source_t* source = zip_source_buffer(zip, keep.back().data(), keep.back().size(), 0);
        zip_file_add(zip, name.c_str(), source, ZIP_FL_ENC_UTF_8);
    }
    if (zip_close(zip) != 0) {
        std::cerr << "cannot write " << path << '\n';
        std::exit(1);
    }
}

void make_export(const fs::path& folder, int activities, int records) {
    const int per_part = activities / 2;
    for (int part = 0; part < 2; ++part) {
        const std::string path = (folder / ("part" + std::to_string(part + 1) + ".zip")).string();
        write_archive(path, 2 * per_part, [&](int i) {
            const int n = part * per_part + i / 2;
            if (i % 2 == 0)
                return std::make_pair("user@example.com_" + std::to_string(n) + ".fit",
                                      activity_file(n, records));
            return std::make_pair("user@example.com_m" + std::to_string(n) + ".fit", monitoring_file(n));
        });
    }
    const std::string parts = "DI_CONNECT/DI-Connect-Uploaded-Files/";
    int error = 0;
    zip_t* zip = zip_open((folder / "Garmin_Download.zip").c_str(), ZIP_CREATE | ZIP_TRUNCATE, &error);
    static const std::string summary = "[]";
    zip_file_add(zip, "DI_CONNECT/DI-Connect-Fitness/user_0_summarizedActivities.json",
                 zip_source_buffer(zip, summary.data(), summary.size(), 0), ZIP_FL_ENC_UTF_8);
    for (int part = 0; part < 2; ++part) {
        const std::string name = parts + "UploadedFiles_0-_Part" + std::to_string(part + 1) + ".zip";
        const std::string path = (folder / ("part" + std::to_string(part + 1) + ".zip")).string();
        zip_file_add(zip, name.c_str(), zip_source_file(zip, path.c_str(), 0, -1), ZIP_FL_ENC_UTF_8);
    }
    zip_close(zip);
    fs::remove(folder / "part1.zip");
    fs::remove(folder / "part2.zip");
}

double cpu_seconds() {
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

double peak_mib() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.starts_with("VmHWM:")) return std::stod(line.substr(6)) / 1024;
    }
    return 0;
}

// Runs step in a child process and gives what it printed.
std::string in_child(const std::function<void(std::ostream&)>& step) {
    int fds[2];
    if (::pipe(fds) != 0) std::exit(1);
    std::cout.flush();
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::close(fds[0]);
        std::ostringstream out;
        step(out);
        const std::string text = out.str();
        if (::write(fds[1], text.data(), text.size()) < 0) ::_exit(1);
        ::_exit(0);
    }
    ::close(fds[1]);
    std::string output;
    char buffer[4096];
    for (ssize_t got; (got = ::read(fds[0], buffer, sizeof buffer)) > 0;)
        output.append(buffer, static_cast<std::size_t>(got));
    ::close(fds[0]);
    int status = 0;
    ::waitpid(pid, &status, 0);
    return output;
}

// Every member of every nested part read, as the reading reads them.
std::uint64_t read_bytes_alone(const std::string& archive, const std::string& temporary) {
    kestrix::local::ArchiveStack stack(temporary, {});
    stack.open(archive, fs::file_size(archive));
    std::uint64_t bytes = 0;
    for (std::uint64_t part = 0; part < stack.count(); ++part) {
        const auto entry = stack.entry(part);
        if (!entry || !entry->name.ends_with(".zip")) continue;
        stack.push(part);
        for (std::uint64_t member = 0; member < stack.count(); ++member)
            bytes += stack.read(member, std::uint64_t{64} << 20).size();
        stack.pop();
    }
    return bytes;
}

}  // namespace

int main(int argc, char** argv) {
    const int activities = argc > 1 ? std::stoi(argv[1]) : 10000;
    const int records = argc > 2 ? std::stoi(argv[2]) : 1000;
    const fs::path folder = fs::temp_directory_path() / ("kestrix-local-bench-" + std::to_string(::getpid()));
    fs::create_directories(folder / "export");
    const std::string archive = (folder / "Garmin_Download.zip").string();
    const std::string temporary = (folder / "export").string();

    std::cout << "Making an account export of " << activities << " activity files of " << records
              << " records and " << activities << " monitoring files in two nested parts...\n";
    in_child([&](std::ostream&) { make_export(folder, activities, records); });
    std::printf("archive: %.1f MiB\n\n", static_cast<double>(fs::file_size(archive)) / (1 << 20));

    std::istringstream alone(in_child([&](std::ostream& out) {
        const double before = cpu_seconds();
        const std::uint64_t bytes = read_bytes_alone(archive, temporary);
        out << cpu_seconds() - before << ' ' << peak_mib() << ' ' << bytes;
    }));
    double alone_cpu = 0;
    double alone_peak = 0;
    double unpacked = 0;
    alone >> alone_cpu >> alone_peak >> unpacked;

    std::istringstream reading(in_child([&](std::ostream& out) {
        kestrix::local::Scan scan;
        const double before = cpu_seconds();
        kestrix::local::read_given(archive, temporary, scan);
        const double read_cpu = cpu_seconds() - before;
        std::vector<kestrix::local::Listed> listed;
        for (int i = activities - 1; i >= 0; --i) {
            listed.push_back({std::to_string(i), start_of(i) / 60 * 60, std::int64_t{records} + i % 5});
        }
        const auto wall = std::chrono::steady_clock::now();
        const double match_before = cpu_seconds();
        const auto matches = kestrix::local::match(listed, scan.activities);
        const double match_cpu = cpu_seconds() - match_before;
        const double match_wall =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - wall).count();
        out << read_cpu << ' ' << peak_mib() << ' ' << scan.activities.size() << ' ' << scan.not_activities
            << ' ' << scan.warnings.size() << ' ' << matches.size() << ' ' << match_cpu << ' ' << match_wall;
    }));
    double read_cpu = 0;
    double read_peak = 0;
    std::size_t found = 0;
    std::size_t others = 0;
    std::size_t warnings = 0;
    std::size_t matched = 0;
    double match_cpu = 0;
    double match_wall = 0;
    reading >> read_cpu >> read_peak >> found >> others >> warnings >> matched >> match_cpu >> match_wall;

    std::printf("%-34s %10s %10s\n", "", "CPU s", "peak MiB");
    std::printf("%-34s %10.2f %10.1f   (%.0f MiB unpacked)\n", "the bytes alone", alone_cpu, alone_peak,
                unpacked / (1 << 20));
    std::printf("%-34s %10.2f %10.1f\n", "reading and telling every file", read_cpu, read_peak);
    std::printf("\nactivity files found: %zu, other files: %zu, warnings: %zu\n", found, others, warnings);
    std::printf("CPU per activity file on top of the bytes: %.3f ms (all of the reading: %.3f ms)\n",
                found == 0 ? 0.0 : (read_cpu - alone_cpu) * 1000 / static_cast<double>(found),
                found == 0 ? 0.0 : read_cpu * 1000 / static_cast<double>(found));
    std::printf("matching %d listed activities: %zu matched in %.1f ms CPU (%.1f ms wall)\n", activities,
                matched, match_cpu * 1000, match_wall * 1000);
    std::printf("temporary folder left empty: %s\n", fs::is_empty(folder / "export") ? "yes" : "no");
    fs::remove_all(folder);
    return 0;
}
