#include "archive/names.h"

#include <cerrno>
#include <iconv.h>
#include <langinfo.h>
#include <vector>

#include "archive/archive.h"
#include "archive/seal_error.h"
#include "codec/cp932_encoder.h"
#include "extractor/dos_name.h"
#include "extractor/member_path.h"
#include "platform/shared/locale_charset.h"

namespace {

std::string quoted(std::string_view argument)
{
    return "'" + std::string(argument) + "'";
}

// Without code page 932 in the C library (the web page's), UTF-8 names go
// through the committed table instead.
bool table_to_shift_jis(std::string_view text, std::string& sjis)
{
    std::vector<char> output(text.size() * 2 + 16);
    long length = codec::utf8_to_cp932(text.data(), text.size(), output.data(), output.size());
    if (length < 0) {
        return false;
    }
    sjis.assign(output.data(), static_cast<size_t>(length));
    return true;
}

} // namespace

bool to_shift_jis(std::string_view text, const char* codeset, std::string& sjis)
{
    iconv_t converter = iconv_open("CP932", codeset);
    if (converter == reinterpret_cast<iconv_t>(-1) && std::string_view(codeset) == "UTF-8") {
        return table_to_shift_jis(text, sjis);
    }
    if (converter == reinterpret_cast<iconv_t>(-1)) {
        throw SealError(std::string("cannot convert file names from ") + codeset + " to Shift_JIS");
    }
    std::string input(text);
    std::vector<char> output(input.size() * 2 + 16);
    char* in = input.data();
    size_t in_left = input.size();
    char* out = output.data();
    size_t out_left = output.size();
    size_t result = iconv(converter, &in, &in_left, &out, &out_left);
    bool finished = result != static_cast<size_t>(-1) &&
                    iconv(converter, nullptr, nullptr, &out, &out_left) != static_cast<size_t>(-1);
    iconv_close(converter);
    // iconv counts characters it could only approximate in its result;
    // a stored name must be exact.
    if (!finished || result != 0) {
        return false;
    }
    sjis.assign(output.data(), static_cast<size_t>(out - output.data()));
    return true;
}

size_t separator_count(std::string_view sjis)
{
    size_t count = 0;
    for (size_t at = 0; at < sjis.size(); ++at) {
        // A trail byte can be 0x5C, the code of '\': 83 5C is one character and counts as no
        // separator. Stepping over the pair prevents that.
        if (is_sjis_lead_byte(static_cast<uint8_t>(sjis[at])) && at + 1 < sjis.size()) {
            ++at;
        } else if (sjis[at] == '\\') {
            ++count;
        }
    }
    return count;
}

const char* file_name_codeset()
{
    // The order matters: UTF-8 file names win over the console's character set, and the locale's
    // own name is asked for last. An empty answer falls back to UTF-8.
    if (host_console::file_names_are_utf8()) {
        return "UTF-8";
    }
    if (host_console::console_charset() == host_console::ConsoleCharset::shift_jis) {
        return "CP932";
    }
    const char* codeset = nl_langinfo(CODESET);
    return codeset == nullptr || *codeset == '\0' ? "UTF-8" : codeset;
}

std::string archive_name(std::string_view argument, const char* codeset)
{
    if (argument.empty()) {
        throw SealError("an empty file name cannot be stored");
    }
    if (argument.front() == '/') {
        throw SealError("name " + quoted(argument) +
                        " is absolute; give a path relative to the current directory");
    }
    if (argument.find('\\') != std::string_view::npos) {
        throw SealError("name " + quoted(argument) + " holds a backslash, which unseal reads as a separator");
    }
    if (argument.find(':') != std::string_view::npos) {
        throw SealError("name " + quoted(argument) +
                        " holds a colon, which unseal's system reads as a drive");
    }

    std::string stored;
    size_t separators = 0;
    size_t start = 0;
    while (start <= argument.size()) {
        size_t slash = argument.find('/', start);
        if (slash == std::string_view::npos) {
            slash = argument.size();
        }
        std::string_view component = argument.substr(start, slash - start);
        start = slash + 1;
        if (component.empty() || component == ".") {
            continue;
        }
        if (component == "..") {
            throw SealError("name " + quoted(argument) + " leads out of the current directory ('..')");
        }
        if (!stored.empty()) {
            stored.push_back('\\');
            ++separators;
        }
        stored.append(component);
    }
    if (stored.empty()) {
        throw SealError("name " + quoted(argument) + " names no file");
    }

    std::string converted;
    if (!to_shift_jis(stored, codeset, converted)) {
        throw SealError("name " + quoted(argument) + " cannot be converted to Shift_JIS");
    }
    // A yen sign converts to 0x5C, which would split the name into directories.
    if (separator_count(converted) != separators) {
        throw SealError(
            "name " + quoted(argument) +
            " holds a character that becomes '\\' in Shift_JIS, which unseal reads as a separator");
    }
    if (!member_path_is_safe(converted.c_str())) {
        throw SealError(
            "name " + quoted(argument) +
            " holds a component of only dots and blanks, which unseal reads as '..' or as no file");
    }
    if (converted.size() > member_name_limit) {
        throw SealError("name " + quoted(argument) + " is " + std::to_string(converted.size()) +
                        " bytes in Shift_JIS, " + std::to_string(converted.size() - member_name_limit) +
                        " over the " + std::to_string(member_name_limit) + "-byte limit");
    }
    return converted;
}

void check_dos_name(const std::string& stored, std::string_view argument)
{
    DosNameProblem problem = dos_name_problem(stored.c_str());
    if (problem != DosNameProblem::none) {
        const char* bytes = problem == DosNameProblem::not_8_3
                                ? ", which is up to 8 bytes before the dot (4 full-width characters) and 3 after it"
                                : "";
        throw SealError("name " + quoted(argument) + " is not a DOS name: " + dos_name_problem_text(problem) +
                        bytes);
    }
}
