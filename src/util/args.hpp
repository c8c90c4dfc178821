#pragma once
// The argument record: the parsed command-line options, one field per long
// option. Made once by the command-line parser and never changed afterwards;
// every layer reads it.

#include <optional>
#include <string>
#include <vector>

namespace kestrix {

struct Args {
    int verbosity = 0;
    std::optional<std::string> username;
    std::optional<std::string> password;
    std::string count = "1";  // "all" or a number of activities, checked where it is used
    std::optional<std::string> external;
    std::optional<std::string> args;
    std::string format = "gpx";  // one of "gpx", "tcx", "original", "json"
    std::string directory;       // the export directory
    std::optional<std::string> subdir;
    std::optional<std::string> logpath;
    bool unzip = false;
    bool originaltime = false;
    std::optional<long long> desc;  // 0 or below: no length limit
    std::string template_;          // path of the column template
    int fileprefix = 0;
    long long start_activity_no = 1;
    std::optional<std::string> exclude;
    // Folders and ZIP archives of activity files the person already has, read
    // before the downloads so that a matched activity needs none.
    std::vector<std::string> from_files;
    // A browser's service ticket, or the address that carries it; secret. "-"
    // asks for it at the sign-in.
    std::optional<std::string> ticket;
    bool ticket_on_command_line = false;  // the ticket itself was an option's value, open to other users
    bool remember = false;                // save the sign-in for later runs
    bool sign_out = false;                // remove saved sign-ins and end
    // Seconds from the start of one request for data to the next; with more
    // than 0, the service's refusals are waited out instead of ending the run.
    std::optional<double> pace;
    double max_wait = 120;  // minutes that those waits may add up to in one run
    // Absent when not given: pass over the activities exported before.
    std::optional<bool> only_new;
    // Local dates "YYYY-MM-DD" (real calendar dates, since not after until):
    // the list holds only the activities that started in this range.
    std::optional<std::string> since;
    std::optional<std::string> until;
    bool api_key = false;  // ask for the Personal API key; its value never comes from the command line
    // Not an option: set by the driver when the run takes the key route, whose
    // data requests go to another host.
    bool key_route = false;
    // Absent when not given: a failed activity ends the run (the key route
    // goes on past it by default).
    std::optional<bool> keep_going;
    // On the key route, fetch every activity's details (a second request per
    // activity) instead of making its row from the list's summary.
    bool with_details = false;
    bool dry_run = false;       // sign in and list, say what a run would do, write nothing
    bool quiet = false;         // the console shows only errors
    bool list_columns = false;  // print the columns a template can name, and end
    // Standard output carries JSON lines only; --json sets quiet too.
    bool json = false;
    // The config file to read instead of the default one; --no-config reads none.
    std::optional<std::string> config;
    bool no_config = false;
    // Not an option: the config file whose options were read, or "".
    std::string config_file;
};

}  // namespace kestrix
