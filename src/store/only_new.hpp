#pragma once
// Passing over the activities exported before (--only-new).

#include <string>
#include <unordered_set>
#include <vector>

#include "catalogue/actions.hpp"

namespace kestrix::store {

// The ids of the activities exported into directory before: those in its
// download record that also have a data file somewhere below it (so one whose
// data file was deleted is exported again, and one written under another
// prefix, description suffix or subdirectory is not). An unusable record
// counts as holding none.
std::unordered_set<std::string> exported_before(const std::string& directory);

// Gives each item to download ('d') whose activity id's number text is in
// `exported` the action 'p' (present): it is passed over without a request.
void mark_exported_before(std::vector<catalogue::ActionItem>& actions,
                          const std::unordered_set<std::string>& exported);

}  // namespace kestrix::store
