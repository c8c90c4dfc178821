#include "local/reread.hpp"

#include <algorithm>
#include <filesystem>
#include <numeric>

#include "local/archive_stack.hpp"
#include "util/errors.hpp"
#include "util/files.hpp"

namespace kestrix::local {

namespace {

bool same_step(const MemberStep& a, const MemberStep& b) {
    return a.index == b.index && a.name == b.name;
}

bool locator_before(const Locator& a, const Locator& b) {
    if (a.path != b.path) return a.path < b.path;
    return std::lexicographical_compare(
        a.members.begin(), a.members.end(), b.members.begin(), b.members.end(),
        [](const MemberStep& x, const MemberStep& y) { return x.index < y.index; });
}

class Rereader {
public:
    Rereader(const std::string& temporary_folder, const ReadLimits& limits)
        : stack_(temporary_folder, limits), limits_(limits) {}

    std::string bytes(const Locator& where) {
        if (where.members.empty())
            return util::read_small_file(where.path, limits_.max_file_bytes, "the file");
        if (stack_.depth() == 0 || open_path_ != where.path) {
            stack_.clear();
            chain_.clear();
            open_path_ = where.path;
            stack_.open(where.path, std::filesystem::file_size(where.path));
        }
        const std::size_t archives = where.members.size() - 1;
        std::size_t common = 0;
        while (common < chain_.size() && common < archives &&
               same_step(chain_[common], where.members[common]))
            ++common;
        while (chain_.size() > common) {
            stack_.pop();
            chain_.pop_back();
        }
        for (std::size_t at = common; at < archives; ++at) {
            check(where.members[at]);
            stack_.push(where.members[at].index);
            chain_.push_back(where.members[at]);
        }
        check(where.members.back());
        return stack_.read(where.members.back().index, limits_.max_file_bytes);
    }

    void reset() {
        stack_.clear();
        chain_.clear();
        open_path_.clear();
    }

private:
    void check(const MemberStep& step) const {
        const auto entry = stack_.entry(step.index);
        if (!entry || entry->name != step.name)
            throw Unreadable("the archive has changed since it was read", 0);
    }

    ArchiveStack stack_;
    const ReadLimits& limits_;
    std::string open_path_;
    std::vector<MemberStep> chain_;  // the nested archives open above the given one
};

}  // namespace

std::vector<RereadFailure> read_each(const std::vector<Locator>& where, const std::string& temporary_folder,
                                     const std::function<void(std::size_t, std::string_view)>& visit,
                                     const ReadLimits& limits) {
    std::vector<std::size_t> order(where.size());
    std::iota(order.begin(), order.end(), std::size_t{0});
    std::stable_sort(order.begin(), order.end(),
                     [&](std::size_t a, std::size_t b) { return locator_before(where[a], where[b]); });
    Rereader reader(temporary_folder, limits);
    std::vector<RereadFailure> failures;
    for (const std::size_t which : order) {
        std::string bytes;
        try {
            bytes = reader.bytes(where[which]);
        } catch (const Failure& failure) {
            failures.push_back({which, describe(where[which]) + ": " + failure.what()});
            reader.reset();
            continue;
        } catch (const std::filesystem::filesystem_error& failure) {
            failures.push_back({which, describe(where[which]) + ": " + failure.code().message()});
            reader.reset();
            continue;
        }
        visit(which, bytes);
    }
    return failures;
}

std::string read_again(const Locator& where, const std::string& temporary_folder, const ReadLimits& limits) {
    std::string bytes;
    const auto failures = read_each(
        {where}, temporary_folder, [&](std::size_t, std::string_view read) { bytes = read; }, limits);
    if (!failures.empty()) throw Failure(failures.front().reason);
    return bytes;
}

}  // namespace kestrix::local
