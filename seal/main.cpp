// seal: makes a self-extracting archive that unseal extracts.
#include <cerrno>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "archive/archive.h"
#include "archive/member_names.h"
#include "archive/listing.h"
#include "archive/names.h"
#include "archive/sealing.h"
#include "archive/reader.h"
#include "archive/seal_error.h"
#include "archive/stub.h"
#include "extractor/payload.h"
#include "seal/command_line.h"
#include "seal/input_files.h"
#include "seal/keyword.h"
#include "seal/output.h"
#include "seal/read_command.h"
#include "seal/stub_location.h"

namespace {

static_assert(dos_largest_image == 524288 && largest_image == 2147483647, "the limits that usage_text gives");

const char usage_text[] = "Usage: seal [OPTION]... -o OUTPUT FILE...\n"
                          "  or:  seal --image=IMAGE [--stub=PATH | --target=TARGET] -o OUTPUT\n"
                          "  or:  seal -l|-t|-x [OPTION]... ARCHIVE\n"
                          "Seal FILEs into OUTPUT, a self-extracting archive: a copy of unseal that\n"
                          "asks for the keyword and writes the files into its current directory.\n"
                          "\n"
                          "  -o, --output=OUTPUT       the file to write (replaced only when complete)\n"
                          "      --payload             write only the enciphered archive image, for\n"
                          "                            building unseal with -DUNSEAL_PAYLOAD=OUTPUT\n"
                          "      --stub=PATH           the unseal to copy, of either target (default:\n"
                          "                            the stub of --target, found as shown below)\n"
                          "      --target=TARGET       linux (default) or dos: the stub to copy; dos\n"
                          "                            also checks that member names are DOS names\n"
                          "      --image=IMAGE         put IMAGE, an archive image enciphered already\n"
                          "                            (by --payload), into the stub as it is, once\n"
                          "                            it reads back with the keyword and its names\n"
                          "                            suit the stub's system\n"
                          "      --method=METHOD       auto (default: -lh1-, or -lh0- where storing is\n"
                          "                            smaller), lh0 (store) or lh1 (compress)\n"
                          "      --keyword-file=FILE   take the keyword from the first line of FILE\n"
                          "  -v, --verbose             list each member as it is sealed or extracted\n"
                          "  -h, --help                show this help and exit\n"
                          "  -V, --version             show the version and exit\n"
                          "\n"
                          "Each FILE is stored under its name as given, which must be relative and\n"
                          "is converted to Shift_JIS with '\\' between directories; a directory stands\n"
                          "for the regular files below it, in the order of their names (symbolic\n"
                          "links below it are left out). unseal makes the directories that names\n"
                          "need. Members are limited to 16777215 bytes and the whole archive image\n"
                          "to 2147483647 bytes for Linux, 524288 for DOS (run with 560 KiB free).\n"
                          "\n"
                          "The keyword is asked for twice on a terminal, or else read from the first\n"
                          "line of --keyword-file or of standard input; it is never taken from the\n"
                          "command line. Its bytes are used as they are typed, unconverted, so ASCII\n"
                          "is recommended: 1 to 78 bytes, no carriage return, 0x1A or NUL.\n"
                          "\n"
                          "A DOS stub (an MZ executable) makes a DOS self-extractor, which stores only\n"
                          "the used part of the payload area. Its member names must be DOS names:\n"
                          "each component 8.3, of characters DOS accepts, and no device name.\n"
                          "\n"
                          "Reading an archive, which is never run: ARCHIVE is a self-extractor (for\n"
                          "Linux or DOS) or an image from --payload; the keyword is asked for once.\n"
                          "  -l, --list                list the members: sizes, ratio, method, date\n"
                          "  -t, --test                decode every member and check its CRC\n"
                          "  -x, --extract             check every member, then write them all\n"
                          "  -C, --directory=DIR       extract into DIR (default: the current one),\n"
                          "                            making the directories that names need\n"
                          "      --overwrite           replace existing files; else they are kept\n"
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
    for (Target target : {Target::linux_elf, Target::dos_exe}) {
        std::vector<std::string> paths = stub_candidates(target, directory);
        std::printf("  %-6s %s\n", target_name(target), paths.front().c_str());
        for (size_t index = 1; index < paths.size(); ++index) {
            std::printf("         %s (in a build tree)\n", paths[index].c_str());
        }
    }
}

struct Options {
    std::string output;
    bool payload_only = false;
    std::string stub;
    Target target = Target::linux_elf;
    bool target_given = false;
    std::string image;
    MethodChoice method = MethodChoice::automatic;
    std::string keyword_file;
    bool verbose = false;
    std::vector<std::string> files;
};

[[noreturn]] void usage_error(const std::string& message)
{
    std::fprintf(stderr, "seal: %s\nTry 'seal --help' for more information.\n", message.c_str());
    std::exit(2);
}

Options parse_options(int argc, char** argv)
{
    Options options;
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
                usage_error("unknown method '" + method + "' (auto, lh0 or lh1)");
            }
            break;
        }
        case option_keyword_file:
            options.keyword_file = optarg;
            break;
        case option_target:
            if (!parse_target(optarg, options.target)) {
                usage_error(std::string("unknown target '") + optarg + "' (linux or dos)");
            }
            options.target_given = true;
            break;
        case option_image:
            options.image = optarg;
            break;
        case 'v':
            options.verbose = true;
            break;
        case 'h':
            std::fputs(usage_text, stdout);
            print_stub_locations();
            std::exit(0);
        case 'V':
            std::puts("seal 1.0");
            std::exit(0);
        case 'C':
        case option_overwrite:
            usage_error("option '" + option_name(option) + "' is for -x only");
        case ':':
        case '?':
            usage_error(refused_option_message(option, argv));
        default: // -l, -t and -x: a reading command, never parsed here
            usage_error("option '" + option_name(option) + "' is for reading an archive");
        }
    }
    for (int index = optind; index < argc; ++index) {
        options.files.emplace_back(argv[index]);
    }
    if (options.output.empty()) {
        usage_error("no output named (-o OUTPUT)");
    }
    if (!options.image.empty()) {
        if (!options.files.empty()) {
            usage_error("--image takes no FILEs; they are sealed in the image already");
        }
        if (options.payload_only) {
            usage_error("--payload has no use with --image");
        }
    } else if (options.files.empty()) {
        usage_error("no files to seal");
    }
    if (options.payload_only && !options.stub.empty()) {
        usage_error("--stub has no use with --payload");
    }
    return options;
}

// Refuses an output that could not be written, before any file is read, the
// keyword asked for or anything compressed: its directory must exist and
// take a new file, and it must not be a directory itself.
void check_output_directory(const std::string& output)
{
    size_t slash = output.rfind('/');
    std::string directory = slash == std::string::npos ? "." : slash == 0 ? "/" : output.substr(0, slash);
    struct stat status {};
    if (stat(directory.c_str(), &status) != 0) {
        throw SealError(output + ": the output's directory " + directory + ": " + std::strerror(errno));
    }
    if (!S_ISDIR(status.st_mode)) {
        throw SealError(output + ": " + directory + " is not a directory");
    }
    if (faccessat(AT_FDCWD, directory.c_str(), W_OK | X_OK, AT_EACCESS) != 0) {
        throw SealError(output + ": no file can be made in " + directory + ": " + std::strerror(errno));
    }
    if (stat(output.c_str(), &status) == 0 && S_ISDIR(status.st_mode)) {
        throw SealError(output + " is a directory");
    }
}

bool same_file(const struct stat& one, const std::string& path)
{
    struct stat other {};
    return stat(path.c_str(), &other) == 0 && one.st_dev == other.st_dev && one.st_ino == other.st_ino;
}

// Refuses an output that would replace one of the files it is made from.
void check_output_is_new(const Options& options, const std::string& stub)
{
    struct stat output {};
    if (stat(options.output.c_str(), &output) != 0) {
        return;
    }
    std::vector<std::string> inputs = options.files;
    if (!options.image.empty()) {
        inputs.push_back(options.image);
    }
    for (const std::string& file : inputs) {
        if (same_file(output, file)) {
            throw SealError(options.output + ": the output would replace the input " + file);
        }
    }
    if (!stub.empty() && same_file(output, stub)) {
        throw SealError(options.output + ": the output would replace the stub");
    }
}

// The files as members, each name checked for the target before its file is
// read, and all names together once every file is.
SealPlan read_members(const Options& options, const std::vector<FileIdentity>& identities, bool dos_names)
{
    const char* codeset = file_name_codeset();
    SealPlan plan;
    plan.dos_names = dos_names;
    for (size_t index = 0; index < options.files.size(); ++index) {
        const std::string& file = options.files[index];
        MemberInput& member = add_to_seal(plan, file, codeset);
        member.data = read_whole_file(file, member_size_limit, &identities[index]);
        struct stat status {};
        if (stat(file.c_str(), &status) != 0) {
            throw SealError(file + ": cannot examine: " + std::strerror(errno));
        }
        member.stamp = dos_stamp(status.st_mtime);
    }
    check_plan_names(plan);
    return plan;
}

// -v: each member's method and sizes, as unseal reads them from the image.
void report(const SealPlan& plan, const std::vector<uint8_t>& image, const std::string& keyword)
{
    std::vector<MemberEntry> read = read_archive(image, keyword, ArchiveKind::image, ReadDepth::headers);
    for (size_t index = 0; index < read.size() && index < plan.given.size(); ++index) {
        std::fprintf(stderr, "seal: %s  %s  %u -> %u bytes\n", plan.given[index].c_str(), read[index].method,
                     read[index].unpacked_size, read[index].packed_size);
    }
    std::fprintf(stderr, "seal: archive image %zu bytes\n", image.size());
}

// The stub named by --stub, or else the stub of --target; a --target given
// with --stub must match it.
std::vector<uint8_t> read_stub(const Options& options, std::string& path)
{
    path = options.stub.empty() ? find_stub(options.target, own_directory()) : options.stub;
    std::vector<uint8_t> stub;
    try {
        stub = read_whole_file(path, uint64_t{1} << 30);
    } catch (const SealError& error) {
        // Said plainly: a user who gave no --stub does not know that this file was looked for.
        throw SealError(std::string(error.what()) + " (the unseal to copy; name another with --stub)");
    }
    if (options.target_given && is_dos_stub(stub) != (options.target == Target::dos_exe)) {
        throw SealError(path + ": not a " + (options.target == Target::dos_exe ? "DOS" : "Linux") +
                        " stub, which --target " + target_name(options.target) + " asks for");
    }
    return stub;
}

bool has_exe_extension(const std::string& path)
{
    if (path.size() < 4) {
        return false;
    }
    std::string extension = path.substr(path.size() - 4);
    for (char& c : extension) {
        c = static_cast<char>(c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c);
    }
    return extension == ".EXE";
}

void write_self_extractor(const Options& options, const std::string& stub_path, std::span<const uint8_t> stub,
                          std::span<const uint8_t> image)
{
    std::vector<uint8_t> result;
    try {
        result = patch_stub(stub, image);
    } catch (const SealError& error) {
        throw SealError(stub_path + ": " + error.what());
    }
    write_file_replacing(options.output, result, true);
    if (is_dos_stub(stub) && !has_exe_extension(options.output)) {
        std::fprintf(stderr, "seal: note: DOS runs '%s' only under a name that ends in .EXE\n",
                     options.output.c_str());
    }
    if (options.verbose) {
        std::fprintf(stderr, "seal: self-extractor %zu bytes from a stub of %zu bytes\n", result.size(),
                     stub.size());
    }
}

// The image read back with its keyword as the target's unseal reads it: its
// names are checked as seal FILE checks them, and it must read whole.
void check_image_for_stub(const Options& options, std::span<const uint8_t> image, bool dos)
{
    std::string keyword = obtain_keyword(options.keyword_file, false);
    std::vector<MemberEntry> members;
    try {
        members = read_archive(image, keyword, dos ? ArchiveKind::dos_self_extractor : ArchiveKind::linux_self_extractor,
                               ReadDepth::headers);
    } catch (const ArchiveError& error) {
        throw SealError(options.image + ": " + error.what());
    }
    NameShower names(terminal_charset());
    std::vector<std::string> stored;
    std::vector<std::string> shown;
    for (const MemberEntry& member : members) {
        if (!member.problem.empty()) {
            throw SealError(options.image + ": damaged archive: " + names.show(member.name) + ": " + member.problem);
        }
        stored.push_back(member.name);
        shown.push_back(names.show(member.name));
    }
    try {
        check_names_to_seal(stored, shown, dos ? NameRule::dos : NameRule::linux_host);
    } catch (const SealError& error) {
        throw SealError(options.image + ": " + error.what());
    }
}

// --image: an image enciphered already goes into the stub unchanged, once it
// reads back whole with its keyword and its names suit the target.
int put_image(const Options& options)
{
    check_output_directory(options.output);
    std::string stub_path;
    std::vector<uint8_t> stub = read_stub(options, stub_path);
    check_output_is_new(options, stub_path);
    std::vector<uint8_t> image = read_whole_file(options.image, largest_image);
    if (image.empty()) {
        throw SealError(options.image + ": holds no archive image");
    }
    check_image_for_stub(options, image, is_dos_stub(stub));
    write_self_extractor(options, stub_path, stub, image);
    return 0;
}

int run(Options options)
{
    if (!options.image.empty()) {
        return put_image(options);
    }
    check_output_directory(options.output);
    InputFiles inputs = input_files(options.files, options.output);
    for (const std::string& note : inputs.notes) {
        std::fprintf(stderr, "seal: note: %s\n", note.c_str());
    }
    options.files = std::move(inputs.files);
    std::string stub_path;
    std::vector<uint8_t> stub;
    if (!options.payload_only) {
        stub = read_stub(options, stub_path);
    }
    check_output_is_new(options, stub_path);
    bool dos_names = options.payload_only ? options.target == Target::dos_exe : is_dos_stub(stub);
    SealPlan plan = read_members(options, inputs.identities, dos_names);
    plan.image_limit = options.payload_only ? (dos_names ? dos_largest_image : largest_image) : largest_image_for(stub);
    std::string keyword = obtain_keyword(options.keyword_file, true);

    std::vector<uint8_t> image = seal_image(plan, keyword, options.method);
    if (options.verbose) {
        report(plan, image, keyword);
    }

    if (options.payload_only) {
        write_file_replacing(options.output, image, false);
    } else {
        write_self_extractor(options, stub_path, stub, image);
    }
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    std::setlocale(LC_ALL, "");
    if (asks_for_reading(argc, argv)) {
        return run_read_command(argc, argv, usage_text);
    }
    Options options = parse_options(argc, argv);
    try {
        return run(options);
    } catch (const SealError& error) {
        std::fprintf(stderr, "seal: %s\n", error.what());
    } catch (const std::exception& error) {
        std::fprintf(stderr, "seal: internal error: %s\n", error.what());
    }
    return 1;
}
