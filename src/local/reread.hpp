#pragma once
// Reading a found file's bytes again by its locator, to write them out.

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "local/found_file.hpp"
#include "local/limits.hpp"

namespace kestrix::local {

struct RereadFailure {
    std::size_t which;   // index into the locators
    std::string reason;  // "<where>: <reason>", as a warning of the reading says it
};

// Reads each located file whole, under the caps of the first reading, and
// calls visit with its index in `where` and its bytes (valid only during the
// call). The files are read grouped by their given path and the chain of
// archives that holds them, so each nested archive is opened once however
// many files it holds, and with the same temporary file and memory bounds
// as read_given. A file that cannot be read, or whose archive no longer has
// a member of the stored name at the stored index (the archive changed), is
// a failure given back, and the rest are read on.
std::vector<RereadFailure> read_each(const std::vector<Locator>& where, const std::string& temporary_folder,
                                     const std::function<void(std::size_t, std::string_view)>& visit,
                                     const ReadLimits& limits = {});

// One file's bytes: read_each for one locator, its failure raised as a
// Failure with the failure's text.
std::string read_again(const Locator& where, const std::string& temporary_folder,
                       const ReadLimits& limits = {});

}  // namespace kestrix::local
