// Peak memory and CPU of making GPX and TCX from large and hostile FIT files,
// each conversion in a process of its own so that its peak is its own: a
// run of 4,000,000 records (61 MiB, near the reader's cap), records whose
// times go back and forth over a strap's many beats (the heart-rate merge's
// worst order), and records of two bytes each (compressed timestamps), which
// make the largest files per input byte. Prints, per file and format: the
// FIT's size, the written file's size (or what was kept instead), the peak
// resident memory and what it adds to the FIT's size, and the CPU time in all
// and per 10,000 records. Each file is converted under the program's caps
// (a file past them is kept as it came, ".fit") and, where it is larger than
// they admit, with them lifted, which measures the writers themselves.
//
//     kestrix_fit_memory_bench             # every case
//     kestrix_fit_memory_bench long        # the cases whose name holds "long"

#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "../tests/unit/fit/fit_encoder.hpp"
#include "bench_conversion.hpp"
#include "util/files.hpp"

namespace {

namespace fs = std::filesystem;
using namespace kestrix::testing_support;  // NOLINT(google-build-using-namespace)

constexpr std::int64_t START = 1781170200 - 631065600;

// 16 bytes a record: time, position, altitude and heart rate; a lap every
// 10,000 records, the laps last as devices write them.
std::string long_run(int records) {
    FitEncoder fit;
    fit.define(0, 0, {{2, 2, UINT16}, {3, 4, UINT32Z}});
    fit.message(0, {3113, 3987654321LL});
    fit.define(2, 20, {{253, 4, UINT32}, {0, 4, SINT32}, {1, 4, SINT32}, {2, 2, UINT16}, {3, 1, UINT8}});
    for (int i = 0; i < records; ++i) {
        fit.message(2, {START + i, 491094191 + 37 * (i % 100000), -101580000 + 53 * (i % 100000),
                        3236 + i % 40, 130 + i % 30});
    }
    fit.define(3, 19, {{253, 4, UINT32}, {2, 4, UINT32}, {8, 4, UINT32}, {9, 4, UINT32}, {11, 2, UINT16}});
    for (int lap = 0; lap < records / 10000; ++lap) {
        fit.message(3, {START + lap * 10000 + 9999, START + lap * 10000, 10000000, 2900000, 800});
    }
    return fit.file();
}

// Records without heart rate whose times jump back to the start every other
// record, and a chained strap file of many beats: a merge that searches
// again from the first beat for every step back costs records x beats.
std::string back_and_forth(int records, int beat_messages) {
    FitEncoder fit;
    fit.define(0, 20, {{253, 4, UINT32}, {5, 4, UINT32}});
    for (int i = 0; i < records; ++i) fit.message(0, {START + (i % 2 == 0 ? i : 0), 100 * i});
    FitEncoder strap;
    strap.define(0, 132, {{253, 4, UINT32}, {0, 2, UINT16}, {9, 4, UINT32}, {6, 1, UINT8}});
    strap.message(0, {START, 0, 0, 100});
    // Eight beats a message, each a quarter second after the one before (256 event units).
    strap.define(1, 132, {{10, 12, BYTE}, {6, 8, UINT8}});
    unsigned event = 0;
    for (int m = 0; m < beat_messages; ++m) {
        std::string packed(12, '\0');
        std::string bpm;
        for (unsigned k = 0; k < 8; ++k) {
            event += 256;
            const unsigned value = event & 0xFFF;
            const unsigned bit = 12 * k;
            packed[bit / 8] = static_cast<char>(static_cast<unsigned char>(packed[bit / 8]) |
                                                ((value << (bit % 8)) & 0xFF));
            packed[bit / 8 + 1] = static_cast<char>(static_cast<unsigned char>(packed[bit / 8 + 1]) |
                                                    ((value << (bit % 8)) >> 8));
            bpm += static_cast<char>(100 + (static_cast<unsigned>(m) + k) % 60);
        }
        strap.message(1, {packed, bpm});
    }
    return fit.file() + strap.file();
}

// Records of two bytes: a compressed-timestamp header and a heart rate, each
// a second after the one before; every one is a TCX trackpoint.
std::string two_byte_records(std::size_t bytes) {
    FitEncoder fit;
    fit.define(0, 20, {{253, 4, UINT32}, {3, 1, UINT8}});
    fit.message(0, {START, 120});
    fit.define(0, 20, {{3, 1, UINT8}});
    for (std::size_t i = 0; i < (bytes - 32) / 2; ++i) {
        fit.compressed(0, static_cast<std::uint8_t>((START + 1 + static_cast<std::int64_t>(i)) & 0x1F),
                       {120});
    }
    return fit.file();
}

// Records out of time order, each with a position: the TCX sorts them in memory.
std::string shuffled(int records) {
    FitEncoder fit;
    fit.define(0, 20, {{253, 4, UINT32}, {0, 4, SINT32}, {1, 4, SINT32}, {5, 4, UINT32}});
    for (int i = 0; i < records; ++i) {
        const int t = static_cast<int>((static_cast<long long>(i) * 7919) % records);
        fit.message(0, {START + t, 491094191 + 37 * t, -101580000 + 53 * t, 290 * t});
    }
    return fit.file();
}

struct Case {
    std::string name;
    std::function<std::string()> make;
    std::size_t records;
    bool lift = false;  // also converted with the caps lifted
};

std::string peak_rss_kib() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.starts_with("VmHWM:")) {
            std::istringstream fields(line.substr(6));
            std::string kib;
            fields >> kib;
            return kib;
        }
    }
    return "0";
}

// The child: converts one FIT file as the key route does and prints
// "<peak KiB> <CPU s> <written bytes> <written extension>".
int convert_one(const std::string& fit_path, const std::string& format, const std::string& out_stem,
                bool lift) {
    const std::string original = kestrix::util::read_file(fit_path);  // as the download holds it
    kestrix::tracks::ConversionCaps caps;
    if (lift) caps = {SIZE_MAX, SIZE_MAX};
    const auto [bytes, extension] = kestrix::bench::convert_to_file(original, format, out_stem, caps);
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    const double cpu = static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
                       static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
    std::cout << peak_rss_kib() << ' ' << cpu << ' ' << bytes << ' ' << extension << '\n';
    return 0;
}

std::string run_child(const std::string& fit_path, const std::string& format, const std::string& out_stem,
                      bool lift) {
    int pipe_fds[2];
    if (::pipe(pipe_fds) != 0) std::exit(1);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pipe_fds[1], 1);
    posix_spawn_file_actions_addclose(&actions, pipe_fds[0]);
    std::string self = fs::read_symlink("/proc/self/exe").string();
    std::string mode = "--one";
    std::string lifted = lift ? "lifted" : "caps";
    std::vector<char*> argv = {self.data(),
                               mode.data(),
                               const_cast<char*>(fit_path.c_str()),
                               const_cast<char*>(format.c_str()),
                               const_cast<char*>(out_stem.c_str()),
                               lifted.data(),
                               nullptr};
    pid_t pid = 0;
    if (posix_spawn(&pid, self.c_str(), &actions, nullptr, argv.data(), environ) != 0) std::exit(1);
    posix_spawn_file_actions_destroy(&actions);
    ::close(pipe_fds[1]);
    std::string output;
    char buffer[256];
    for (ssize_t got; (got = ::read(pipe_fds[0], buffer, sizeof buffer)) > 0;)
        output.append(buffer, static_cast<std::size_t>(got));
    ::close(pipe_fds[0]);
    int status = 0;
    ::waitpid(pid, &status, 0);
    return output;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 6 && std::string(argv[1]) == "--one") {
        return convert_one(argv[2], argv[3], argv[4], std::string(argv[5]) == "lifted");
    }
    const std::string only = argc > 1 ? argv[1] : "";
    const std::vector<Case> cases = {
        {"long run, 4,000,000 records", [] { return long_run(4000000); }, 4000000, true},
        {"back and forth, 100,000 records, 320,000 beats", [] { return back_and_forth(100000, 40000); },
         100000},
        {"two-byte records, 16 MB", [] { return two_byte_records(std::size_t{16} << 20); },
         ((std::size_t{16} << 20) - 32) / 2, true},
        {"two-byte records, 500,000", [] { return two_byte_records(1000030); }, 500000},
        {"out of time order, 500,000 records", [] { return shuffled(500000); }, 500000},
    };
    const fs::path work = fs::temp_directory_path() / ("kestrix-fit-memory-" + std::to_string(::getpid()));
    fs::create_directories(work);
    std::printf("%-46s %6s %6s %8s %13s %9s %9s %7s %11s\n", "FIT file", "format", "caps", "FIT MiB",
                "written MiB", "peak MiB", "peak-FIT", "CPU s", "ms/10k rec");
    for (const auto& c : cases) {
        if (c.name.find(only) == std::string::npos) continue;
        const fs::path fit_path = work / "input.fit";
        {
            const std::string bytes = c.make();
            std::ofstream(fit_path, std::ios::binary) << bytes;
        }
        const double fit_mib = static_cast<double>(fs::file_size(fit_path)) / (1 << 20);
        for (const std::string format : {"gpx", "tcx"}) {
            for (const bool lift : {false, true}) {
                if (lift && !c.lift) continue;
                std::istringstream result(
                    run_child(fit_path.string(), format, (work / "out").string(), lift));
                double peak_kib = 0;
                double cpu = 0;
                double written = 0;
                std::string extension;
                result >> peak_kib >> cpu >> written >> extension;
                const double peak_mib = peak_kib / 1024;
                std::printf("%-46s %6s %6s %8.1f %8.1f %-4s %9.1f %9.1f %7.2f %11.2f\n", c.name.c_str(),
                            format.c_str(), lift ? "lifted" : "on", fit_mib, written / (1 << 20),
                            extension.c_str(), peak_mib, peak_mib - fit_mib, cpu,
                            cpu * 1000 * 10000 / static_cast<double>(c.records));
                std::fflush(stdout);
                fs::remove(work / ("out" + extension));
            }
        }
    }
    fs::remove_all(work);
    return 0;
}
