// Writes seal's bash completion from its template, with the words that
// seal itself takes: its options from the table that getopt_long reads
// (seal/command_line.cpp) and the targets that --target names, so that the
// completion offers what seal takes and nothing else.
//
//   completion_gen TEMPLATE OUTPUT
//
// In TEMPLATE, @OPTIONS@ becomes every option ("-o --output= ..."),
// @FILE_OPTIONS@ the options whose argument is a file ("-o | --output |
// ..."), @DIRECTORY_OPTIONS@ those whose argument is a directory and
// @TARGETS@ the targets' names.
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>

#include "seal/command_line.h"
#include "seal/stub_location.h"

namespace {

enum class Argument { none, word, file, directory };

// What an option's argument is: its own words (--target, --method), a
// directory (-C) or, for the rest that take one, a file.
Argument argument_of(const option& entry)
{
    if (entry.has_arg == no_argument) {
        return Argument::none;
    }
    if (entry.val == option_target || entry.val == option_method) {
        return Argument::word;
    }
    return entry.val == 'C' ? Argument::directory : Argument::file;
}

bool has_short_form(int code)
{
    return code > 0 && code < 256 && std::strchr(seal_short_options + 1, code) != nullptr;
}

// The options (with their short forms) whose argument is of the kind, as a
// pattern of bash's case: "-o | --output | --stub".
std::string options_taking(Argument kind)
{
    std::string pattern;
    for (const option* entry = seal_long_options; entry->name != nullptr; ++entry) {
        if (argument_of(*entry) != kind) {
            continue;
        }
        if (has_short_form(entry->val)) {
            pattern += (pattern.empty() ? "-" : " | -") + std::string(1, static_cast<char>(entry->val));
        }
        pattern += (pattern.empty() ? "--" : " | --") + std::string(entry->name);
    }
    return pattern;
}

// Every option, short forms first, a long one that takes an argument with
// its '=' (which keeps the cursor at the argument).
std::string every_option()
{
    std::string words;
    for (const option* entry = seal_long_options; entry->name != nullptr; ++entry) {
        if (has_short_form(entry->val)) {
            words += (words.empty() ? "-" : " -") + std::string(1, static_cast<char>(entry->val));
        }
        words += (words.empty() ? "--" : " --") + std::string(entry->name);
        if (entry->has_arg != no_argument) {
            words += '=';
        }
    }
    return words;
}

std::string target_names()
{
    std::string words;
    for (const StubKind& kind : stub_kinds) {
        words += (words.empty() ? "" : " ") + std::string(kind.target);
    }
    return words;
}

void replace_all(std::string& text, const std::string& name, const std::string& value)
{
    for (size_t at = text.find(name); at != std::string::npos; at = text.find(name, at + value.size())) {
        text.replace(at, name.size(), value);
    }
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 3) {
        std::fputs("usage: completion_gen TEMPLATE OUTPUT\n", stderr);
        return 2;
    }
    std::ifstream in(argv[1], std::ios::binary);
    std::stringstream text_stream;
    text_stream << in.rdbuf();
    if (!in) {
        std::fprintf(stderr, "completion_gen: cannot read %s\n", argv[1]);
        return 1;
    }
    std::string text = text_stream.str();
    replace_all(text, "@OPTIONS@", every_option());
    replace_all(text, "@FILE_OPTIONS@", options_taking(Argument::file));
    replace_all(text, "@DIRECTORY_OPTIONS@", options_taking(Argument::directory));
    replace_all(text, "@TARGETS@", target_names());
    if (text.find('@') != std::string::npos) {
        std::fprintf(stderr, "completion_gen: %s names a word this program does not know\n", argv[1]);
        return 1;
    }
    std::ofstream out(argv[2], std::ios::binary);
    out << text;
    out.close();
    if (!out) {
        std::fprintf(stderr, "completion_gen: cannot write %s\n", argv[2]);
        return 1;
    }
    return 0;
}
