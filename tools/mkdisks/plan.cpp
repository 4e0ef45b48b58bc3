// The plan and its checks: layout entries resolved against the product
// scan, file sets against their archives, byte counts within their fields.
#include "tools/mkdisks/plan.h"

#include <fnmatch.h>

#include <algorithm>
#include <set>

#include "tools/mkdisks/names.h"

namespace mkdisks {

namespace {

// The backslash test keeps "DOCS2\A.TXT" from counting as below "DOCS". The size test comes first
// so that path[folder.size()] exists; the folder itself is not below itself.
bool below(const std::string& path, const std::string& folder) {
    return path.size() > folder.size() && path.compare(0, folder.size(), folder) == 0 &&
           path[folder.size()] == '\\';
}

// Whether a layout entry takes a stored path: the file itself, a folder with
// everything below it, or a pattern (* and ?) for the files of one folder.
bool entry_takes(const std::string& entry, const std::string& path) {
    if (entry.find_first_of("*?") == std::string::npos) return path == entry || below(path, entry);
    // A path without a backslash gives npos, and npos + 1 wraps to 0, so the whole text is then
    // the file name.
    std::size_t entry_slash = entry.rfind('\\'), path_slash = path.rfind('\\');
    std::string entry_folder = entry_slash == std::string::npos ? "" : entry.substr(0, entry_slash);
    std::string path_folder = path_slash == std::string::npos ? "" : path.substr(0, path_slash);
    // Folders must be equal, so "DOCS\*.TXT" does not reach into "DOCS\OLD". The match is
    // fnmatch's, not that of DOS: "*.*" takes "README.TXT" but not "README".
    return entry_folder == path_folder &&
           fnmatch(entry.substr(entry_slash + 1).c_str(), path.substr(path_slash + 1).c_str(),
                   FNM_NOESCAPE) == 0;
}

// A covered host file that cannot be stored refuses the whole layout.
int refuse_unusable(const product_index& index, const archive_plan& a, const std::string& entry,
                    std::string* error) {
    for (const product_file& f : index.unusable) {
        // Unusable files have no stored path, so the host path is put into the same shape for
        // comparing: "docs/Long Name.txt" becomes "DOCS\LONG NAME.TXT", which the entry "DOCS"
        // covers. Files that no entry covers refuse nothing.
        std::string host = upper(f.host_path);
        std::replace(host.begin(), host.end(), '/', '\\');
        if (entry == "*" || entry_takes(entry, host)) {
            *error = "archive " + a.name + ": product file " + f.host_path + " " + f.problem;
            return -1;
        }
    }
    return 0;
}

// 0 stays 0, 1 and 2048 give 2048, 2049 gives 4096.
uint64_t round_up_2048(uint64_t size) { return (size + 2047) / 2048 * 2048; }

}  // namespace

int resolve_archives(layout* l, const product_index& index, std::string* error) {
    std::set<std::string> claimed;
    archive_plan* takes_rest = nullptr;
    for (archive_plan& a : l->archives) {
        std::set<std::string> in_archive;
        for (const std::string& entry : a.entries) {
            if (entry == "*") {
                // Repeating "*" within one archive does no harm; only a second archive asking for
                // the rest is refused.
                if (takes_rest && takes_rest != &a) {
                    *error = "archives " + takes_rest->name + " and " + a.name +
                             " both take the rest of the product (*)";
                    return -1;
                }
                takes_rest = &a;
                continue;
            }
            // Must run before the lookup, or an entry naming a file that cannot be stored would be
            // reported as not held by the product instead of with its real problem.
            if (refuse_unusable(index, a, entry, error) != 0) return -1;
            std::vector<std::string> found;
            if (index.files.count(entry)) found.push_back(entry);
            // The map is sorted, so the files found for one entry come in the order of their
            // stored paths, the same on every run.
            for (const auto& [name, file] : index.files)
                if (name != entry && entry_takes(entry, name)) found.push_back(name);
            if (found.empty()) {
                *error = "archive " + a.name + " names " + entry +
                         ", which the product folder does not hold";
                return -1;
            }
            for (const std::string& name : found) {
                claimed.insert(name);
                // Overlapping entries add a file once per archive, but two archives may both name
                // the same file and then both pack it.
                if (in_archive.insert(name).second) a.files.push_back(name);
            }
        }
    }
    if (takes_rest) {
        // The remaining files come after the named ones, wherever "*" stands among the entries.
        archive_plan& a = *takes_rest;
        if (refuse_unusable(index, a, "*", error) != 0) return -1;
        std::set<std::string> in_archive(a.files.begin(), a.files.end());
        for (const auto& [name, file] : index.files)
            if (!claimed.count(name) && in_archive.insert(name).second) a.files.push_back(name);
    }
    // Named entries that found nothing were refused above, so an archive is empty here only if it
    // has no entries, or only "*" with nothing left to take.
    for (const archive_plan& a : l->archives)
        if (a.files.empty()) {
            *error = "archive " + a.name + " holds no file";
            return -1;
        }
    return 0;
}

// Needs the file lists that resolve_archives fills. A set with neither archive nor files is
// allowed: it gets index 0 and, unless the layout gives a figure, 0 required bytes.
int check_sets(const layout& l, const product_index& index, int archive_index[6],
               int64_t set_required[6], std::string* error) {
    for (int i = 0; i < 6; ++i) {
        const set_plan& set = l.sets[i];
        archive_index[i] = 0;
        std::string label = std::string("file set ") + set_names[i];
        if (!set.archive.empty()) {
            archive_index[i] = -1;
            for (std::size_t a = 0; a < l.archives.size(); ++a)
                if (l.archives[a].name == set.archive) archive_index[i] = static_cast<int>(a);
            if (archive_index[i] < 0) {
                *error = label + " names archive " + set.archive + ", which no disk holds";
                return -1;
            }
        } else if (!set.names.empty()) {
            *error = label + " has files but no 'archive'";
            return -1;
        }
        uint64_t total = 0;
        for (const std::string& name : set.names) {
            // The index is valid here, since a set that has names but no archive was refused
            // above.
            const std::vector<std::string>& files = l.archives[archive_index[i]].files;
            if (std::find(files.begin(), files.end(), name) == files.end()) {
                *error = label + " names " + name + ", which archive " + set.archive +
                         " does not hold";
                return -1;
            }
            total += round_up_2048(index.files.at(name).size);
        }
        // The limit is applied only to the computed sum; a figure from the layout replaces the sum
        // and is not checked here.
        if (!set.has_required && total > static_cast<uint64_t>(required_limit)) {
            *error = label + " needs more bytes than the description can hold";
            return -1;
        }
        set_required[i] = set.has_required ? set.required : static_cast<int64_t>(total);
    }
    return 0;
}

int count_required(const layout& l, const product_index& index, int64_t* required,
                   std::string* error) {
    std::set<std::string> packed;
    uint64_t total = 0;
    // A file packed in two archives counts once: 3000 bytes add 4096, not 8192.
    for (const archive_plan& a : l.archives)
        for (const std::string& name : a.files)
            if (packed.insert(name).second) total += round_up_2048(index.files.at(name).size);
    if (!l.has_required && total > static_cast<uint64_t>(required_limit)) {
        *error = "the product needs more bytes than the description can hold";
        return -1;
    }
    *required = l.has_required ? l.required : static_cast<int64_t>(total);
    return 0;
}

}  // namespace mkdisks
