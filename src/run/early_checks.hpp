#pragma once
// The values of the command line that only a later step reads, checked before
// the run asks the service anything: a mistake there would otherwise cost a
// sign-in, and the service blocks an account that signs in too often.

#include "util/args.hpp"

namespace kestrix::run {

// Raises the failure the later step would raise, with the same kind: for a
// count that is neither "all" nor a whole number, the list's ValueError; for
// a column template that is no regular file, cannot be read or is not UTF-8,
// the reading's failure, naming the file and saying what to give instead.
// The dates and formats are checked as the command line is parsed, and the
// --exclude file is read before this.
void check_before_any_request(const Args& args);

}  // namespace kestrix::run
