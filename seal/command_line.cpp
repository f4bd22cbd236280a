#include "seal/command_line.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>
#include <vector>

#include "archive/archive.h"
#include "archive/seal_error.h"
#include "extractor/payload.h"

const option seal_long_options[] = {
    {"output", required_argument, nullptr, 'o'},
    {"payload", no_argument, nullptr, option_payload},
    {"stub", required_argument, nullptr, option_stub},
    {"method", required_argument, nullptr, option_method},
    {"keyword-file", required_argument, nullptr, option_keyword_file},
    {"target", required_argument, nullptr, option_target},
    {"image", required_argument, nullptr, option_image},
    {"dos-names", no_argument, nullptr, option_dos_names},
    {"jobs", required_argument, nullptr, option_jobs},
    {"list", no_argument, nullptr, 'l'},
    {"test", no_argument, nullptr, 't'},
    {"extract", no_argument, nullptr, 'x'},
    {"directory", required_argument, nullptr, 'C'},
    {"overwrite", no_argument, nullptr, option_overwrite},
    {"any-program", no_argument, nullptr, option_any_program},
    {"salvage", no_argument, nullptr, option_salvage},
    {"verbose", no_argument, nullptr, 'v'},
    {"help", no_argument, nullptr, 'h'},
    {"version", no_argument, nullptr, 'V'},
    {nullptr, 0, nullptr, 0},
};

// The leading colon makes getopt return ':' for a missing argument and '?' for other refusals;
// refused_option_message depends on that difference. A colon after a letter means that the option
// takes an argument.
const char seal_short_options[] = ":o:ltxC:vhV";

void restart_options()
{
    // Keeps getopt from printing its own messages, since refused_option_message words them.
    opterr = 0;
    optind = 0; // glibc: start over, reading the environment again
}

// Using the full option tables rather than searching for "-l" keeps option arguments apart from
// options: in "seal -o -l a.txt" the "-l" is the output's name, so the answer is false.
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
        // Refusals (':' and '?') are passed over here without a message; the scan goes on to the
        // end.
        reading = reading || code == 'l' || code == 't' || code == 'x';
    }
    // optind now counts through the copy, so it is reset before anyone reads the real arguments.
    restart_options();
    return reading;
}

// Gives the short form where there is one, whichever was typed: --directory comes back as "-C",
// while a code with no letter is looked up in the long table.
std::string option_name(int code)
{
    // strchr would find the string's end for code 0, and it narrows its argument to a char, so a
    // code of 256 or more could pass for a letter; the range test keeps both out.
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
    // Cuts off "=value", so "--bogus=1" leaves "--bogus" in name. The name is set even when no
    // entry matches, because the message for an unknown option quotes it.
    name.assign(argument, std::strcspn(argument, "="));
    for (const option* entry = seal_long_options; entry->name != nullptr; ++entry) {
        // Compares only as many letters as were typed, since getopt_long accepts shortened names:
        // "--out" compares "out" with the start of "output" and gives 'o'. The first entry that
        // fits wins, so the table's order counts.
        if (std::strncmp(entry->name, name.c_str() + 2, name.size() - 2) == 0) {
            return entry->val;
        }
    }
    return 0;
}

} // namespace

// Takes getopt's ':' or '?' as result and the argv it was reading. It first settles whether a long
// or a short option was refused, then picks one of three messages from result and optopt.
std::string refused_option_message(int result, char** argv)
{
    // A long option always moves optind past its own argument; a short one
    // in the middle of a group does not, so optopt names it.
    std::string name;
    // The argument before optind may be an earlier one. In "seal --verbose -zq", 'z' is refused
    // while optind still points at "-zq", so this looks at "--verbose" and gets 'v'; that differs
    // from optopt, and the option is named "-z".
    int code = long_option_code(argv[optind - 1], name);
    // glibc sets optopt to 0 for a long option that it does not know or finds ambiguous, and to
    // the entry's code for one that it knows but refuses.
    bool long_one = optopt == 0 || (code != 0 && code == optopt);
    if (!long_one) {
        name = std::string("-") + static_cast<char>(optopt);
    }
    if (result == ':') {
        return "option '" + name + "' needs an argument";
    }
    // A known long option refused with '?' was given a value it does not take: "--list=5" leaves
    // 'l' in optopt and "--list" in name.
    if (long_one && optopt != 0) {
        return "option '" + name + "' takes no argument";
    }
    return "unknown option '" + name + "'";
}

static_assert(dos_largest_image == 524288 && largest_image == 2147483647 &&
                  largest_member(four_size_bytes) == 4294967295U && largest_member(three_size_bytes) == 16777215,
              "the limits that seal_usage_text gives");

const char seal_usage_text[] = "Usage: seal [OPTION]... -o OUTPUT FILE...\n"
                               "  or:  seal --image=IMAGE [--stub=PATH | --target=TARGET] -o OUTPUT\n"
                               "  or:  seal -l|-t|-x [OPTION]... ARCHIVE\n"
                               "Seal FILEs into OUTPUT, a self-extracting archive: a copy of unseal that\n"
                               "asks for the keyword and writes the files into its current directory.\n"
                               "\n"
                               "  -o, --output=OUTPUT       the file to write, which must not exist yet\n"
                               "      --overwrite           replace OUTPUT if it exists (only once the new\n"
                               "                            one is complete)\n"
                               "      --payload             write only the enciphered archive image, for\n"
                               "                            building unseal with -DUNSEAL_PAYLOAD=OUTPUT\n"
                               "      --stub=PATH           the unseal to copy, of either target (default:\n"
                               "                            the stub of --target, found as shown below)\n"
                               "      --target=TARGET       linux (default) or windows or dos: the stub\n"
                               "                            to copy; windows and dos also check that\n"
                               "                            member names are names of that system\n"
                               "      --dos-names           for DOS, seal each file whose name DOS does not\n"
                               "                            take under the DOS name suggested for it\n"
                               "      --image=IMAGE         put IMAGE, an archive image enciphered already\n"
                               "                            (by --payload), into the stub as it is, once\n"
                               "                            it reads back with the keyword and its names\n"
                               "                            suit the stub's system\n"
                               "      --method=METHOD       auto (default: -lh1-, or -lh0- where storing is\n"
                               "                            smaller), lh0 (store) or lh1 (compress)\n"
                               "      --keyword-file=FILE   take the keyword from the first line of FILE\n"
                               "      --jobs=N              pack and check up to N members at once (default:\n"
                               "                            one a core); the archive is the same for every N\n"
                               "  -v, --verbose             list each member as it is sealed or extracted\n"
                               "  -h, --help                show this help and exit\n"
                               "  -V, --version             show the version and exit\n"
                               "\n"
                               "Each FILE is stored under its name as given, which must be relative and\n"
                               "is converted to Shift_JIS with '\\' between directories; a directory stands\n"
                               "for the regular files below it, in the order of their names (symbolic\n"
                               "links below it are left out). unseal makes the directories that names\n"
                               "need. Members are limited to 4294967295 bytes for Linux and Windows,\n"
                               "16777215 for DOS, and the whole archive image to 2147483647 bytes for\n"
                               "Linux and Windows, 524288 for DOS (run with 560 KiB free).\n"
                               "\n"
                               "The keyword is asked for twice on a terminal, or else read from the first\n"
                               "line of --keyword-file or of standard input; it is never taken from the\n"
                               "command line: 1 to 78 bytes, no carriage return, 0x1A or NUL. For Linux\n"
                               "its bytes are used as typed. For DOS and Windows it is converted into the\n"
                               "Shift_JIS (code page 932) that a Japanese DOS or Windows user types (an\n"
                               "ASCII keyword stays as it is, as any Windows console types it): from\n"
                               "UTF-8, unless the locale is Shift_JIS; a keyword that is not UTF-8 keeps\n"
                               "its bytes, and one with a character that code page 932 lacks is refused.\n"
                               "Reading a DOS or Windows self-extractor or an image tries the keyword as\n"
                               "given, then that form.\n"
                               "\n"
                               "A DOS stub (an MZ executable) makes a DOS self-extractor, which stores only\n"
                               "the used part of the payload area. Its member names must be DOS names:\n"
                               "each component 8.3, counted in bytes (a full-width character is two), of\n"
                               "characters DOS accepts, and no device name. Each name that is not is\n"
                               "refused with a DOS name for it, which --dos-names takes instead.\n"
                               "A Windows stub (a PE executable) makes a Windows self-extractor, its image\n"
                               "after the program. Its member names must be names Windows writes as they\n"
                               "are: no device name, no trailing dot or blank, none of \"*:<>?| or control\n"
                               "bytes, and no two that differ only in the case of letters.\n"
                               "\n"
                               "Reading an archive, which is never run: ARCHIVE is a self-extractor (for\n"
                               "Linux, Windows or DOS) or an image from --payload; the keyword is asked\n"
                               "for once.\n"
                               "  -l, --list                list the members: sizes, ratio, method, date\n"
                               "  -t, --test                decode every member and check its CRC\n"
                               "  -x, --extract             check every member, then write them all\n"
                               "  -C, --directory=DIR       extract into DIR (default: the current one),\n"
                               "                            making the directories that names need\n"
                               "      --overwrite           replace existing files; else they are kept\n"
                               "      --salvage             from a damaged archive, write the members that\n"
                               "                            check and not the others (status 1)\n"
                               "      --any-program         read the image of a file whose program is not\n"
                               "                            seal's unseal, which tells nothing about what\n"
                               "                            running that file does\n"
                               "A self-extractor is read only when its program is seal's own unseal, this\n"
                               "release's or an earlier one's, so that what seal lists is what running it\n"
                               "writes; a file cut short is told as such.\n"
                               "Exit status: 0 when all is well, 1 for a failure (a wrong keyword, a\n"
                               "damaged archive, a member not extracted), 2 for a wrong command line.\n"
                               "\n"
                               "The keyword cipher only keeps out a casual reader: anyone who has the\n"
                               "archive can recover its contents without the keyword. For secrets, use\n"
                               "real encryption (gpg, age) on the files before sealing them.\n";

namespace {

// The help's last lines: where each target's stub is looked for, from the
// running seal's own directory.
void print_stub_locations()
{
    std::string directory;
    try {
        directory = own_directory();
    } catch (const SealError& error) {
        std::printf("\nStubs: %s\n", error.what());
        return;
    }
    std::printf("\nStubs looked for by this seal, by --target, the first that exists:\n");
    for (const StubKind& target : stub_kinds) {
        std::vector<std::string> paths = stub_candidates(target, directory);
        std::printf("  %-6s %s\n", target.target, paths.front().c_str());
        for (size_t index = 1; index < paths.size(); ++index) {
            std::printf("         %s (in a build tree)\n", paths[index].c_str());
        }
    }
}

// Being noreturn, it lets the cases below that end in a call to it go without a break.
[[noreturn]] void make_usage_error(const std::string& message)
{
    std::fprintf(stderr, "seal: %s\nTry 'seal --help' for more information.\n", message.c_str());
    std::exit(2);
}

constexpr unsigned most_jobs = 1024;

unsigned jobs_count(const char* text)
{
    unsigned count = 0;
    for (const char* digit = text; *digit != '\0'; ++digit) {
        if (*digit < '0' || *digit > '9' || count > most_jobs) {
            count = 0;
            break;
        }
        count = count * 10 + static_cast<unsigned>(*digit - '0');
    }
    if (count == 0 || count > most_jobs) {
        make_usage_error(std::string("--jobs takes a count from 1 to ") + std::to_string(most_jobs) + ", not '" +
                         text + "'");
    }
    return count;
}

} // namespace

unsigned seal_default_jobs()
{
    unsigned cores = std::thread::hardware_concurrency();
    return cores == 0 ? 1 : std::min(cores, most_jobs);
}

MakeOptions parse_make_options(int argc, char** argv)
{
    if (argc <= 1) {
        // Nothing asked: what can be asked.
        std::fputs(seal_usage_text, stderr);
        std::exit(2);
    }
    MakeOptions options;
    restart_options();
    int option;
    while ((option = getopt_long(argc, argv, seal_short_options, seal_long_options, nullptr)) != -1) {
        switch (option) {
        case 'o':
            options.output = optarg;
            break;
        case option_payload:
            options.payload_only = true;
            break;
        case option_stub:
            options.stub = optarg;
            break;
        case option_method: {
            std::string method = optarg;
            if (method == "auto") {
                options.method = MethodChoice::automatic;
            } else if (method == "lh0") {
                options.method = MethodChoice::stored;
            } else if (method == "lh1") {
                options.method = MethodChoice::lh1;
            } else {
                make_usage_error("unknown method '" + method + "' (auto, lh0 or lh1)");
            }
            break;
        }
        case option_keyword_file:
            options.keyword_file = optarg;
            break;
        case option_target:
            options.target = stub_kind_named(optarg);
            if (options.target == nullptr) {
                make_usage_error(std::string("unknown target '") + optarg + "' (" + target_words(" or ") + ")");
            }
            options.target_given = true;
            break;
        case option_image:
            options.image = optarg;
            break;
        case option_dos_names:
            options.dos_names = true;
            break;
        case option_jobs:
            options.jobs = jobs_count(optarg);
            break;
        case 'v':
            options.verbose = true;
            break;
        case 'h':
            std::fputs(seal_usage_text, stdout);
            print_stub_locations();
            std::exit(0);
        case 'V':
            std::puts("seal 1.0");
            std::exit(0);
        case option_overwrite:
            options.overwrite = true;
            break;
        case 'C':
            make_usage_error("option '" + option_name(option) + "' is for -x only");
        case ':':
        case '?':
            make_usage_error(refused_option_message(option, argv));
        default: // -l, -t and -x: a reading command, never parsed here
            make_usage_error("option '" + option_name(option) + "' is for reading an archive");
        }
    }
    for (int index = optind; index < argc; ++index) {
        options.files.emplace_back(argv[index]);
    }
    if (options.output.empty()) {
        make_usage_error("no output named (-o OUTPUT)");
    }
    if (!options.image.empty()) {
        if (!options.files.empty()) {
            make_usage_error("--image takes no FILEs; they are sealed in the image already");
        }
        if (options.payload_only) {
            make_usage_error("--payload has no use with --image");
        }
        if (options.dos_names) {
            make_usage_error("--dos-names has no use with --image");
        }
    } else if (options.files.empty()) {
        make_usage_error("no files to seal");
    }
    if (options.payload_only && !options.stub.empty()) {
        make_usage_error("--stub has no use with --payload");
    }
    return options;
}
