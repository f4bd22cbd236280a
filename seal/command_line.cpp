#include "seal/command_line.h"

#include <cstring>
#include <vector>

const option seal_long_options[] = {
    {"output", required_argument, nullptr, 'o'},
    {"payload", no_argument, nullptr, option_payload},
    {"stub", required_argument, nullptr, option_stub},
    {"method", required_argument, nullptr, option_method},
    {"keyword-file", required_argument, nullptr, option_keyword_file},
    {"target", required_argument, nullptr, option_target},
    {"image", required_argument, nullptr, option_image},
    {"list", no_argument, nullptr, 'l'},
    {"test", no_argument, nullptr, 't'},
    {"extract", no_argument, nullptr, 'x'},
    {"directory", required_argument, nullptr, 'C'},
    {"overwrite", no_argument, nullptr, option_overwrite},
    {"any-program", no_argument, nullptr, option_any_program},
    {"verbose", no_argument, nullptr, 'v'},
    {"help", no_argument, nullptr, 'h'},
    {"version", no_argument, nullptr, 'V'},
    {nullptr, 0, nullptr, 0},
};

const char seal_short_options[] = ":o:ltxC:vhV";

void restart_options()
{
    opterr = 0;
    optind = 0; // glibc: start over, reading the environment again
}

bool asks_for_reading(int argc, char** argv)
{
    // getopt_long moves the operands behind the options; it does so on a
    // copy here, so that the real reading sees the arguments as given.
    std::vector<char*> copy(argv, argv + argc);
    copy.push_back(nullptr);
    restart_options();
    bool reading = false;
    int code;
    while ((code = getopt_long(argc, copy.data(), seal_short_options, seal_long_options, nullptr)) != -1) {
        reading = reading || code == 'l' || code == 't' || code == 'x';
    }
    restart_options();
    return reading;
}

std::string option_name(int code)
{
    if (code > 0 && code < 256 && std::strchr(seal_short_options + 1, code) != nullptr) {
        return std::string("-") + static_cast<char>(code);
    }
    for (const option* entry = seal_long_options; entry->name != nullptr; ++entry) {
        if (entry->val == code) {
            return std::string("--") + entry->name;
        }
    }
    return "?";
}

namespace {

// The long option of an argument "--name" or "--name=value", when getopt
// took it for one: its code, else 0.
int long_option_code(const char* argument, std::string& name)
{
    if (std::strncmp(argument, "--", 2) != 0) {
        return 0;
    }
    name.assign(argument, std::strcspn(argument, "="));
    for (const option* entry = seal_long_options; entry->name != nullptr; ++entry) {
        if (std::strncmp(entry->name, name.c_str() + 2, name.size() - 2) == 0) {
            return entry->val;
        }
    }
    return 0;
}

} // namespace

std::string refused_option_message(int result, char** argv)
{
    // A long option always moves optind past its own argument; a short one
    // in the middle of a group does not, so optopt names it.
    std::string name;
    int code = long_option_code(argv[optind - 1], name);
    bool long_one = optopt == 0 || (code != 0 && code == optopt);
    if (!long_one) {
        name = std::string("-") + static_cast<char>(optopt);
    }
    if (result == ':') {
        return "option '" + name + "' needs an argument";
    }
    if (long_one && optopt != 0) {
        return "option '" + name + "' takes no argument";
    }
    return "unknown option '" + name + "'";
}
