#include "seal/read_command.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "platform/host_system.h"
#include "platform/shared/locale_charset.h"
#include "seal/command_line.h"
#include "archive/extract.h"
#include "seal/keyword.h"
#include "archive/listing.h"
#include "archive/names.h"
#include "seal/output.h"
#include "seal/progress.h"
#include "archive/program_identity.h"
#include "archive/reader.h"
#include "archive/sha256.h"
#include "extractor/payload.h"
#include "seal/stub_location.h"

namespace {

// none stands for no mode seen yet. run sends every value but list and test to extract, so a new
// mode needs a case of its own there.
enum class Command { none, list, test, extract };

struct ReadOptions {
    Command command = Command::none;
    std::string archive;
    std::string directory = ".";
    bool directory_given = false;
    bool overwrite = false;
    bool salvage = false; // from a damaged archive, the members that check
    bool verbose = false;
    bool any_program = false;
    std::string keyword_file;
};

// A wrong command line: its message, and the status 2.
struct UsageError {
    std::string message;
};

// Repeating a mode is accepted, mixing two is not: "-l -l" lists, while "-l -x" throws at the
// second option.
void set_command(ReadOptions& options, Command command)
{
    if (options.command != Command::none && options.command != command) {
        throw UsageError{"give only one of -l, -t and -x"};
    }
    options.command = command;
}

ReadOptions parse_read_options(int argc, char** argv, const char* usage)
{
    ReadOptions options;
    restart_options();
    int option;
    while ((option = getopt_long(argc, argv, seal_short_options, seal_long_options, nullptr)) != -1) {
        switch (option) {
        case 'l':
            set_command(options, Command::list);
            break;
        case 't':
            set_command(options, Command::test);
            break;
        case 'x':
            set_command(options, Command::extract);
            break;
        case 'C':
            options.directory = optarg;
            options.directory_given = true;
            break;
        case option_overwrite:
            options.overwrite = true;
            break;
        case option_salvage:
            options.salvage = true;
            break;
        case option_keyword_file:
            options.keyword_file = optarg;
            break;
        case 'v':
            options.verbose = true;
            break;
        case option_any_program:
            options.any_program = true;
            break;
        case 'h':
            std::fputs(usage, stdout);
            std::exit(0);
        case ':':
        case '?':
            throw UsageError{refused_option_message(option, argv)};
        default: // an option for making a self-extractor
            throw UsageError{"option '" + option_name(option) + "' has no use with -l, -t or -x"};
        }
    }
    if (argc - optind != 1) {
        throw UsageError{argc == optind ? "no archive named" : "name one archive only"};
    }
    options.archive = argv[optind];
    if (options.command != Command::extract && (options.directory_given || options.overwrite)) {
        throw UsageError{"-C and --overwrite are for -x only"};
    }
    if (options.command != Command::extract && options.salvage) {
        throw UsageError{"--salvage is for -x only"};
    }
    return options;
}

// The error's message, with the members it is about shown by their names.
std::string described(const ArchiveError& error)
{
    NameShower names(terminal_charset());
    return describe_error(error, names);
}

// The listing; a member that fails its CRC or whose name the target's
// unseal does not create is marked there and makes the status 1.
int list(const std::vector<MemberEntry>& members)
{
    NameShower names(terminal_charset());
    std::fputs(format_listing(members, names).c_str(), stdout);
    // The whole listing is already printed here, so the first bad member can settle the status
    // without hiding those after it.
    for (const MemberEntry& member : members) {
        if (!member.problem.empty() || !member.name_is_safe()) {
            return 1;
        }
    }
    return 0;
}

// The report and the count of failures come from the same call: format_test_report sets failed by
// reference, so it must run before the status is chosen.
int test(const std::vector<MemberEntry>& members)
{
    NameShower names(terminal_charset());
    size_t failed = 0;
    std::fputs(format_test_report(members, names, failed).c_str(), stdout);
    return failed == 0 ? 0 : 1;
}

// The directory to extract into, made when it does not exist yet.
int open_target_directory(const std::string& path)
{
    int fd = host::open_directory(path);
    int error = fd < 0 ? errno : 0;
    if (error == ENOENT) {
        error = host::make_directory(path);
        if (error == 0) {
            fd = host::open_directory(path);
            error = fd < 0 ? errno : 0;
        }
    }
    if (fd < 0) {
        throw SealError(path + ": cannot open the directory to extract into: " + host::error_text(error));
    }
    return fd;
}

// Nothing is written from an archive that does not read back whole, unless
// --salvage asks for the members that check: then a warning says where the
// walk stopped, if it did, and how many of the members before do not check;
// each of those is named where it would have been written. Whether there
// was damage.
bool check_damage(const ReadOptions& options, const std::vector<MemberEntry>& members,
                  const std::optional<ArchiveError>& stop, const NameShower& names)
{
    std::string damage = stop ? "\n  " + describe_error(*stop, names) : "";
    size_t damaged = 0;
    for (const MemberEntry& member : members) {
        if (!member.problem.empty()) {
            damage += "\n  " + names.show(member.name) + ": " + member.problem;
            ++damaged;
        }
    }
    if (!damage.empty() && !options.salvage) {
        throw ArchiveError(ArchiveFailure::damaged,
                           "damaged archive, nothing extracted (--salvage writes the members that check):" +
                               damage);
    }
    if (stop) {
        std::fprintf(stderr, "seal: warning: %s; writing the members before it that check\n",
                     describe_error(*stop, names).c_str());
    }
    if (damaged != 0) {
        std::fprintf(stderr,
                     "seal: warning: damaged archive: %zu of %zu members fail their check; writing the "
                     "others\n",
                     damaged, members.size());
    }
    return !damage.empty();
}

int extract(const ReadOptions& options, const std::vector<MemberEntry>& members,
            const std::optional<ArchiveError>& stop, ProgressLine& line)
{
    NameShower names(terminal_charset());
    int status = check_damage(options, members, stop, names) ? 1 : 0;

    host::Handle directory(open_target_directory(options.directory));
    ExtractPlace place = {directory.get(), options.overwrite, host_console::file_names_are_utf8()};
    size_t not_written = 0;
    uint64_t total = 0;
    uint64_t done = 0;
    for (const MemberEntry& member : members) {
        total += member.unpacked_size;
    }
    for (const MemberEntry& member : members) {
        std::string shown = names.show(member.name);
        if (!member.problem.empty()) {
            std::fprintf(stderr, "seal: %s: not extracted: %s\n", shown.c_str(), member.problem.c_str());
            ++not_written;
            done += member.unpacked_size;
            continue;
        }
        const std::function<void()> tell = [&] { line.show("writing", done, total, shown); };
        ExtractOutcome outcome = extract_member_file(member, place, [&](ByteSink& sink) {
            CountedSink counted{sink, done, tell};
            ByteSink counting = counting_sink(counted);
            decode_member_again(member, counting);
        });
        line.clear();
        switch (outcome.result) {
        case ExtractResult::written:
            if (options.verbose) {
                std::printf("%s\n", shown.c_str());
            }
            break;
        case ExtractResult::kept:
            std::fprintf(stderr, "seal: kept the existing %s (give --overwrite to replace it)\n",
                         shown.c_str());
            status = 1;
            break;
        case ExtractResult::refused:
            std::fprintf(stderr, "seal: %s: not extracted: %s\n", shown.c_str(), member.name_problem.c_str());
            status = 1;
            break;
        case ExtractResult::failed:
            std::fprintf(stderr, "seal: %s: not extracted: %s\n", shown.c_str(), outcome.reason.c_str());
            status = 1;
            break;
        }
        not_written += outcome.result == ExtractResult::written ? 0 : 1;
    }
    if (not_written != 0) {
        std::fprintf(stderr, "seal: %zu of %zu file%s not written\n", not_written, members.size(),
                     members.size() == 1 ? "" : "s");
    }
    return status;
}

// Where this seal's own stubs lie, and why any of them could not be read,
// by kind, in the order of stub_kinds.
struct OwnStubs {
    std::string directory;
    std::string unknown_directory; // why own_directory failed, if it did
    std::vector<std::optional<std::string>> missing = std::vector<std::optional<std::string>>(stub_kinds.size());
    std::vector<bool> tried = std::vector<bool>(stub_kinds.size());

    std::optional<std::vector<uint8_t>> read(const StubKind& kind)
    {
        size_t index = static_cast<size_t>(&kind - stub_kinds.data());
        tried[index] = true;
        try {
            return read_whole_file(find_stub(kind, directory), uint64_t{1} << 30);
        } catch (const SealError& error) {
            missing[index] = error.what();
            return std::nullopt;
        }
    }

    // Which of them it could not compare a file with: every place is tried
    // for the message, also those that the file's comparison did not need.
    std::string not_found()
    {
        if (!unknown_directory.empty()) {
            return unknown_directory;
        }
        std::string said;
        for (size_t index = 0; index < stub_kinds.size(); ++index) {
            if (!tried[index]) {
                read(stub_kinds[index]);
            }
            if (missing[index]) {
                said += (said.empty() ? "" : "; ") + *missing[index];
            }
        }
        return said;
    }
};

// The stubs to compare a self-extractor's program with: this seal's own of
// each target, read where it finds them when a file may be theirs, and the
// earlier releases' records.
KnownStubs known_stubs(OwnStubs& own)
{
    KnownStubs known;
    known.earlier = earlier_stubs;
    try {
        own.directory = own_directory();
    } catch (const SealError& error) {
        own.unknown_directory = error.what();
        return known;
    }
    known.read_current = [&own](const StubKind& kind) { return own.read(kind); };
    return known;
}

LocatedImage locate(const ReadOptions& options)
{
    // A Linux self-extractor: its image and its program.
    std::vector<uint8_t> file = read_whole_file(options.archive, uint64_t{largest_image} + (uint64_t{1} << 20));
    OwnStubs own;
    KnownStubs known = known_stubs(own);
    try {
        // The image is taken out of the file's own bytes: one copy of it.
        // Its program part is digested only if an earlier stub may be its.
        LocatedImage located = locate_sealed_image(std::move(file), known, PartDigest(sha256), options.any_program);
        if (located.foreign_program) {
            std::fprintf(stderr,
                         "seal: warning: %s: its program is not seal's unseal; what follows is what its "
                         "payload area holds, which tells nothing about what running the file does\n",
                         options.archive.c_str());
        }
        return located;
    } catch (const ArchiveError& error) {
        std::string message = options.archive + ": " + error.what();
        if (error.failure == ArchiveFailure::not_made_by_seal || error.failure == ArchiveFailure::appended) {
            message += " (--any-program reads its image anyway)";
            if (std::string missing = own.not_found(); !missing.empty()) {
                message += "; this seal could not compare it with all of its own stubs: " + missing;
            }
        }
        throw SealError(message);
    }
}

int run(const ReadOptions& options)
{
    LocatedImage located = locate(options);
    // The form its user types, or every form where the file does not say.
    std::vector<KeywordForm> keywords = obtain_keywords_to_read(options.keyword_file, keyword_forms_of(located));
    ProgressLine line = error_progress_line();
    // No member's bytes are kept: the walk checks them, and -x decodes each
    // again, while the image is still deciphered, straight into its file.
    // -x takes the members before damage that stops the walk, which only
    // --salvage writes.
    int extracted = 0;
    WhileDeciphered write_members;
    std::optional<ArchiveError> stop;
    ReadLimits limits;
    if (options.command == Command::extract) {
        write_members = [&](const std::vector<MemberEntry>& members) {
            line.clear();
            extracted = extract(options, members, stop, line);
        };
        limits.damage_stop = &stop;
    }
    try {
        limits.earlier_stub = located.earlier_stub; // its names as that release's unseal takes them
        limits.size_bytes = size_bytes_of(located);   // its sizes too
        limits.progress = walk_progress(options.command == Command::test   ? "testing"
                                        : options.command == Command::list ? "reading"
                                                                           : "checking",
                                        terminal_charset(), line);
        std::vector<MemberEntry> members = read_archive_trying(std::move(located.enciphered), keywords, located.kind,
                                                               ReadDepth::headers, limits, nullptr, write_members);
        line.clear();
        switch (options.command) {
        case Command::list:
            return list(members);
        case Command::test:
            return test(members);
        default:
            return extracted;
        }
    } catch (const ArchiveError& error) {
        throw SealError(options.archive + ": " + described(error));
    }
}

} // namespace

const char* terminal_charset()
{
    switch (host_console::console_charset()) {
    case host_console::ConsoleCharset::utf8:
        return "UTF-8";
    case host_console::ConsoleCharset::shift_jis:
        return "CP932";
    // Whatever is neither UTF-8 nor Shift_JIS is treated as ASCII, the narrowest of the three.
    default:
        return "ASCII";
    }
}

int run_read_command(int argc, char** argv, const char* usage)
{
    try {
        ReadOptions options = parse_read_options(argc, argv, usage);
        // UsageError has no base class, so the two later handlers would not catch it. SealError
        // comes before std::exception to keep its messages free of the "internal error" wording.
        return run(options);
    } catch (const UsageError& error) {
        std::fprintf(stderr, "seal: %s\nTry 'seal --help' for more information.\n", error.message.c_str());
        return 2;
    } catch (const SealError& error) {
        std::fprintf(stderr, "seal: %s\n", error.what());
    } catch (const std::exception& error) {
        std::fprintf(stderr, "seal: internal error: %s\n", error.what());
    }
    return 1;
}
