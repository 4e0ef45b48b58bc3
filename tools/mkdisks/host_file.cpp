// Reads a host file whole.
#include "tools/mkdisks/host_file.h"

#include <fstream>
#include <iterator>

namespace mkdisks {

// Loads a whole file in binary mode, replacing what the vector held; a failed open or a read error
// gives -1 and a message.
int read_host_file(const std::string& path, bytes* out, std::string* error) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        *error = "cannot read " + path;
        return -1;
    }
    out->assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    if (in.bad()) {
        *error = "cannot read " + path;
        return -1;
    }
    return 0;
}

}  // namespace mkdisks
