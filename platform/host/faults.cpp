// Planned failures of file operations, so that tests can walk a rewrite
// through every point where a full disk, a locked file or a kill can meet it.
#include "platform/host/faults.h"

#include <fcntl.h>
#include <signal.h>
#include <stdlib.h>
#include <unistd.h>

#include <mutex>
#include <sstream>
#include <vector>

#include "platform/dos.h"
#include "platform/host/paths.h"
#include "platform/host/session.h"

namespace host {

namespace {

// One entry of the plan. It fires when the operation, the upper-case name and the running count
// match, and the program as well when one is given; planned_fault then answers with its result.
struct planned {
    fault_operation operation;
    std::string name;  // upper case
    long count;
    int result;
    std::string program;  // empty: every program
};

struct fault_plan {
    bool loaded = false;
    std::vector<planned> entries;
    // DOS_FAULT_TRACE: every counted operation is appended there, so that a
    // test can plan a fault at each point a run passes.
    std::string trace_file;
    // Operations seen so far, per operation and name.
    std::vector<std::pair<std::pair<fault_operation, std::string>, long>> seen;
};

// Shared by the threads of the process: set_fault_plan and planned_fault take plan_lock before
// they touch it, and trace_operation reads it while its caller holds that lock.
fault_plan plan;
// The archive program writes files on several threads.
std::mutex plan_lock;

// Cuts the text at ';' and each piece at blanks, so "write a.txt 2 disk-full" becomes write,
// A.TXT, 2 and dos::error_disk_full. The first bad entry ends the parse with -1 and a reason; null
// text is an empty plan.
int parse_plan(const char* text, std::vector<planned>* out, std::string* error) {
    out->clear();
    std::string all = text ? text : "";
    std::stringstream entries(all);
    std::string entry;
    while (std::getline(entries, entry, ';')) {
        std::istringstream words(entry);
        std::string operation, name, result;
        long count = 0;
        if (!(words >> operation)) continue;  // an empty entry
        std::string program, extra;
        // Four words must be there, the third a number from 1 up. A fifth is the program, and a
        // sixth makes the entry invalid.
        if (!(words >> name >> count >> result) || (words >> program && words >> extra) || count < 1) {
            *error = "fault plan entry \"" + entry + "\" is not OPERATION NAME N RESULT [PROGRAM]";
            return -1;
        }
        // The name is folded to match the folded name in planned_fault. The program stays as
        // written, so its case counts.
        planned p{fault_operation::create, upper_ascii(name), count, 0, program};
        if (operation == "create") p.operation = fault_operation::create;
        else if (operation == "write") p.operation = fault_operation::write;
        else if (operation == "close") p.operation = fault_operation::close;
        else if (operation == "rename") p.operation = fault_operation::rename;
        else if (operation == "delete") p.operation = fault_operation::remove;
        else {
            *error = "unknown operation \"" + operation + "\" in the fault plan";
            return -1;
        }
        if (result == "disk-full") p.result = dos::error_disk_full;
        else if (result == "access-denied") p.result = dos::error_access_denied;
        else if (result == "write-protect") p.result = dos::error_write_protect;
        else if (result == "kill") p.result = fault_kill;
        else {
            *error = "unknown result \"" + result + "\" in the fault plan";
            return -1;
        }
        out->push_back(p);
    }
    return 0;
}

}  // namespace

int set_fault_plan(const char* text, std::string* error) {
    std::vector<planned> entries;
    std::string ignored;
    // Parsed into a local list and outside the lock, so that a bad plan leaves the one in force
    // and its counters as they were.
    if (parse_plan(text, &entries, error ? error : &ignored) != 0) return -1;
    std::lock_guard<std::mutex> hold(plan_lock);
    plan.entries = std::move(entries);
    plan.seen.clear();
    // Keeps planned_fault from reading DOS_FAULTS over this plan on its first call.
    plan.loaded = true;
    return 0;
}

const char* operation_word(fault_operation operation) {
    switch (operation) {
    case fault_operation::create: return "create";
    case fault_operation::write: return "write";
    case fault_operation::close: return "close";
    case fault_operation::rename: return "rename";
    default: return "delete";
    }
}

void trace_operation(fault_operation operation, const std::string& name, long count) {
    std::string line = std::string(program_name()) + " " + operation_word(operation) + " " + name + " " +
                       std::to_string(count) + "\n";
    // Opened for appending at each call, so that several processes can add to one trace. When it
    // cannot be opened the operation goes on untraced.
    int fd = open(plan.trace_file.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
    if (fd < 0) return;
    ssize_t written = write(fd, line.data(), line.size());
    (void)written;
    close(fd);
}

// With "write A.TXT 2 disk-full" the first write of A.TXT gets 0, the second the error and the
// third 0 again, because the count has moved past 2.
int planned_fault(fault_operation operation, const std::string& dos_name) {
    std::lock_guard<std::mutex> hold(plan_lock);
    if (!plan.loaded) {
        plan.loaded = true;
        std::string error;
        // A plan that cannot be read plans nothing; tests check their plans.
        if (const char* text = getenv("DOS_FAULTS")) parse_plan(text, &plan.entries, &error);
        if (const char* trace = getenv("DOS_FAULT_TRACE")) plan.trace_file = trace;
    }
    if (plan.entries.empty() && plan.trace_file.empty()) return 0;
    std::string name = upper_ascii(dos_name);
    long count = 0;
    for (auto& seen : plan.seen) {
        if (seen.first.first == operation && seen.first.second == name) {
            count = ++seen.second;
            break;
        }
    }
    // Stored counts start at 1, so 0 means that this operation and name were not met before.
    if (count == 0) {
        plan.seen.push_back({{operation, name}, 1});
        count = 1;
    }
    if (!plan.trace_file.empty()) trace_operation(operation, name, count);
    // Of two entries that match the same count, the first in the plan wins.
    for (const planned& p : plan.entries)
        if (p.operation == operation && p.name == name && p.count == count &&
            (p.program.empty() || p.program == program_name()))
            return p.result;
    return 0;
}

void kill_process_now() {
    // SIGKILL cannot be caught, so no exit handler runs and no stdio buffer is flushed; callers
    // that want data on the host file flush it first.
    raise(SIGKILL);
    _exit(137);
}

}  // namespace host
