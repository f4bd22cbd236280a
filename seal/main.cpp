// seal: makes a self-extracting archive that unseal extracts.
#include <cerrno>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "archive/archive.h"
#include "archive/listing.h"
#include "archive/member_names.h"
#include "archive/names.h"
#include "archive/reader.h"
#include "archive/seal_error.h"
#include "archive/sealing.h"
#include "archive/stub.h"
#include "extractor/payload.h"
#include "platform/host_system.h"
#include "seal/command_line.h"
#include "seal/input_files.h"
#include "seal/keyword.h"
#include "seal/output.h"
#include "seal/progress.h"
#include "seal/read_command.h"
#include "seal/stub_location.h"

namespace {

// Refuses an output that could not be written, before any file is read, the
// keyword asked for or anything compressed: its directory must exist and
// take a new file, and it must not be a directory itself.
void check_output_directory(const std::string& output)
{
    size_t slash = output.rfind('/');
    std::string directory = slash == std::string::npos ? "." : slash == 0 ? "/" : output.substr(0, slash);
    host::FileStatus status{};
    if (int error = host::file_status(directory, true, status); error != 0) {
        throw SealError(output + ": the output's directory " + directory + ": " + host::error_text(error));
    }
    if (status.kind != host::FileKind::directory) {
        throw SealError(output + ": " + directory + " is not a directory");
    }
    if (int error = host::may_create_in(directory); error != 0) {
        throw SealError(output + ": no file can be made in " + directory + ": " + host::error_text(error));
    }
    if (host::file_status(output, true, status) == 0 && status.kind == host::FileKind::directory) {
        throw SealError(output + " is a directory");
    }
}

bool same_file(const host::FileStatus& one, const std::string& path)
{
    host::FileStatus other{};
    return host::file_status(path, true, other) == 0 && one.device == other.device &&
           one.inode == other.inode;
}

// Refuses an output that would replace one of the files it is made from,
// and any existing one unless --overwrite asks to replace it.
void check_output_is_new(const MakeOptions& options, const std::string& stub)
{
    host::FileStatus output{};
    if (host::file_status(options.output, true, output) != 0) {
        if (!options.overwrite && host::file_status(options.output, false, output) == 0) {
            throw SealError(options.output + " exists already; nothing written (give --overwrite to replace it)");
        }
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
    if (!options.overwrite) {
        throw SealError(options.output + " exists already; nothing written (give --overwrite to replace it)");
    }
}

// The files as members, every name checked for the target before any file
// is read, and all names together once every file is.
SealPlan read_members(const MakeOptions& options, const std::vector<FileIdentity>& identities,
                      const StubKind& target)
{
    SealPlan plan;
    plan.target = &target;
    plan.dos_names = options.dos_names;
    if (plan.dos_names && target.name_rule != NameRule::dos) {
        throw SealError(std::string("--dos-names is for a DOS self-extractor, not a ") + target.kind_name);
    }
    add_all_to_seal(plan, options.files, file_name_codeset());
    for (const std::string& renaming : plan.renamings) {
        std::fprintf(stderr, "seal: %s\n", renaming.c_str());
    }
    for (size_t index = 0; index < options.files.size(); ++index) {
        const std::string& file = options.files[index];
        MemberInput& member = plan.members[index];
        host::FileStatus status{};
        if (host::file_status(file, true, status) == 0) {
            check_member_size(target, file, status.size); // in the target's words, before it is read
        }
        member.data = read_whole_file(file, largest_member(target.size_bytes), &identities[index]);
        if (int error = host::file_status(file, true, status); error != 0) {
            throw SealError(file + ": cannot examine: " + host::error_text(error));
        }
        member.stamp = dos_stamp(static_cast<std::time_t>(status.modified));
    }
    check_plan_names(plan);
    return plan;
}

// The stub named by --stub, or else the stub of --target; a --target given
// with --stub must match it.
std::vector<uint8_t> read_stub(const MakeOptions& options, std::string& path)
{
    path = options.stub.empty() ? find_stub(*options.target, own_directory()) : options.stub;
    std::vector<uint8_t> stub;
    try {
        stub = read_whole_file(path, uint64_t{1} << 30);
    } catch (const SealError& error) {
        // Said plainly: a user who gave no --stub does not know that this file was looked for.
        throw SealError(std::string(error.what()) + " (the unseal to copy; name another with --stub)");
    }
    if (options.target_given && &sealing_kind_of(stub) != options.target) {
        throw SealError(path + ": not a " + options.target->system + " stub, which --target " +
                        options.target->target + " asks for");
    }
    return stub;
}

// Whether path ends in suffix (in capitals), in letters of either case.
bool has_suffix(const std::string& path, std::string_view suffix)
{
    if (path.size() < suffix.size()) {
        return false;
    }
    std::string extension = path.substr(path.size() - suffix.size());
    for (char& c : extension) {
        c = static_cast<char>(c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c);
    }
    return extension == suffix;
}

void write_self_extractor(const MakeOptions& options, const std::string& stub_path,
                          std::span<const uint8_t> stub, std::span<const uint8_t> image)
{
    std::vector<uint8_t> result;
    try {
        result = patch_stub(stub, image);
    } catch (const SealError& error) {
        throw SealError(stub_path + ": " + error.what());
    }
    write_file_replacing(options.output, result, true, options.overwrite);
    const StubKind& kind = sealing_kind_of(stub);
    if (kind.program_suffix != nullptr && !has_suffix(options.output, kind.program_suffix)) {
        std::fprintf(stderr, "seal: note: %s runs '%s' only under a name that ends in %s\n", kind.system,
                     options.output.c_str(), kind.program_suffix);
    }
    if (options.verbose) {
        std::fprintf(stderr, "seal: self-extractor %zu bytes from a stub of %zu bytes\n", result.size(),
                     stub.size());
    }
}

// The image read back as the target's unseal reads it: a bare image does
// not say which form of the keyword enciphered it, so it is read with every
// form, refused when two read, and must read with the form that the
// target's user types. Its names are checked as seal FILE checks them, and
// it must read whole.
void check_image_for_stub(const MakeOptions& options, std::span<const uint8_t> image, const StubKind& target)
{
    std::vector<KeywordForm> forms = obtain_keywords_to_read(options.keyword_file, KeywordForms::every_form);
    std::vector<MemberEntry> members;
    size_t read_with = 0;
    try {
        const KeywordForm wanted = keywords_to_try(forms[0].bytes, keyword_charset(),
                                                   target.keyword_forms)[0];
        ReadLimits limits;
        limits.size_bytes = target.size_bytes; // its sizes as the target's unseal reads them
        members = read_archive_trying(std::vector<uint8_t>(image.begin(), image.end()), forms, target.kind,
                                      ReadDepth::headers, limits, &read_with);
        if (forms[read_with].bytes != wanted.bytes) {
            throw SealError(std::string("enciphered with ") + forms[read_with].name + ", not with what a " +
                            target.kind_name + " is read with, " + wanted.name);
        }
    } catch (const SealError& error) {
        throw SealError(options.image + ": " + error.what());
    }
    NameShower names(terminal_charset());
    std::vector<std::string> stored;
    std::vector<std::string> shown;
    for (const MemberEntry& member : members) {
        if (!member.problem.empty()) {
            throw SealError(options.image + ": damaged archive: " + names.show(member.name) + ": " +
                            member.problem);
        }
        stored.push_back(member.name);
        shown.push_back(names.show(member.name));
    }
    try {
        check_names_to_seal(stored, shown, target.name_rule);
    } catch (const SealError& error) {
        throw SealError(options.image + ": " + error.what());
    }
}

// --image: an image enciphered already goes into the stub unchanged, once it
// reads back whole with its keyword and its names suit the target.
int put_image(const MakeOptions& options)
{
    check_output_directory(options.output);
    std::string stub_path;
    std::vector<uint8_t> stub = read_stub(options, stub_path);
    check_output_is_new(options, stub_path);
    std::vector<uint8_t> image = read_whole_file(options.image, largest_image);
    if (image.empty()) {
        throw SealError(options.image + ": holds no archive image");
    }
    check_image_for_stub(options, image, sealing_kind_of(stub));
    write_self_extractor(options, stub_path, stub, image);
    return 0;
}

int run(MakeOptions options)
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
    const StubKind& target = options.payload_only ? *options.target : sealing_kind_of(stub);
    SealPlan plan = read_members(options, inputs.identities, target);
    plan.image_limit = target.largest_image;
    plan.jobs = options.jobs;
    // For DOS, the Shift_JIS that its user types.
    std::string keyword = obtain_keyword_to_seal(options.keyword_file, target.keyword_forms);

    ProgressLine line = error_progress_line();
    SealWatch watch(plan, line, options.verbose);
    std::vector<uint8_t> image = seal_image(plan, keyword, options.method, watch.progress());
    line.clear();
    if (options.verbose) {
        std::fprintf(stderr, "seal: archive image %zu bytes\n", image.size());
    }

    if (options.payload_only) {
        write_file_replacing(options.output, image, false, options.overwrite);
    } else {
        write_self_extractor(options, stub_path, stub, image);
    }
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    // Only the categories seal uses: the character set of the terminal and
    // of file names (and iconv's), the system's error messages and the
    // decimal point of its figures. The others, each a file to load, would
    // cost a small archive's listing more than the listing.
    std::setlocale(LC_CTYPE, "");
    std::setlocale(LC_MESSAGES, "");
    std::setlocale(LC_NUMERIC, "");
    if (asks_for_reading(argc, argv)) {
        return run_read_command(argc, argv, seal_usage_text);
    }
    MakeOptions options = parse_make_options(argc, argv);
    try {
        return run(options);
    } catch (const SealError& error) {
        // A refusal of several names is a line each.
        std::string_view lines = error.what();
        for (size_t end; (end = lines.find('\n')) != std::string_view::npos; lines.remove_prefix(end + 1)) {
            std::fprintf(stderr, "seal: %.*s\n", static_cast<int>(end), lines.data());
        }
        std::fprintf(stderr, "seal: %.*s\n", static_cast<int>(lines.size()), lines.data());
    } catch (const std::exception& error) {
        std::fprintf(stderr, "seal: internal error: %s\n", error.what());
    }
    return 1;
}
