// The installer program.
#include <string>
#include <vector>

#include "install/flow/flow.h"
#include "platform/host.h"

int main(int argc, char** argv) {
    std::vector<std::string> args = host::start(argc, argv, "install", "install 1.6");
    std::vector<const char*> vector;
    for (const std::string& argument : args) vector.push_back(argument.c_str());
    vector.push_back(nullptr);
    installer_main(static_cast<int>(args.size()), vector.data());
}
