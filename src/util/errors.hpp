#pragma once
// The program's own failure types. Every failure that ends a run travels as an
// exception to the entry point, which reports its kind and message.

#include <exception>
#include <functional>
#include <stdexcept>
#include <string>

namespace kestrix {

// Where in the program a failure was raised. Filled in at the throw site by
// the default arguments (the compiler built-ins work with every tool we use,
// unlike std::source_location under clang-tidy 14).
struct Origin {
    const char* file = __builtin_FILE();
    int line = __builtin_LINE();
    const char* function = __builtin_FUNCTION();
};

// Base of the program's own failures. It remembers where it was raised so that
// a failure record in the log can name its origin.
class Failure : public std::runtime_error {
public:
    explicit Failure(const std::string& message, Origin where = {});

    const Origin& where() const noexcept { return where_; }
    // The kind shown to the user in front of the message.
    virtual const char* kind() const noexcept { return "Error"; }

private:
    Origin where_;
};

// Problems with the service: answers that cannot be used, data that does not
// hang together. May carry the failure that caused it.
class GarminException : public Failure {
public:
    explicit GarminException(const std::string& message, std::exception_ptr cause = nullptr,
                             Origin where = {});

    const std::exception_ptr& cause() const noexcept { return cause_; }
    const char* kind() const noexcept override { return "GarminException"; }

private:
    std::exception_ptr cause_;
};

// Calls `visit` with the failure, then with the failure that caused it, and
// so on down the causes that GarminExceptions carry.
void for_each_cause(const std::exception& failure, const std::function<void(const std::exception&)>& visit);

// A document the service sent that cannot be used: no JSON, or a member that
// the program relies on missing or of another kind.
class DocumentError : public GarminException {
public:
    explicit DocumentError(const std::string& message, Origin where = {});
    const char* kind() const noexcept override { return "DocumentError"; }
};

// A value given to the program that it cannot use, such as a count that is
// no whole number.
class ValueError : public Failure {
public:
    using Failure::Failure;
    const char* kind() const noexcept override { return "ValueError"; }
};

// A file or directory operation or a process start that the system refused.
class OsError : public Failure {
public:
    using Failure::Failure;
    const char* kind() const noexcept override { return "OSError"; }
};

// Standard input ended where a line was expected.
class EndOfInput : public Failure {
public:
    using Failure::Failure;
    const char* kind() const noexcept override { return "EOFError"; }
};

// The kind of any failure as shown to the user: the program's own kinds by
// name, library failures by what they are.
std::string failure_kind(const std::exception& failure);

// "<kind>: <message>", the form in which a run-ending failure is reported.
std::string describe_failure(const std::exception& failure);

// Kind, text and origin of a failure and of every cause attached to it, one
// line each; the trace of a failure record in the log.
std::string failure_trace(const std::exception& failure);

}  // namespace kestrix
