#include "seal/keyword.h"

#include "archive/seal_error.h"
#include "platform/host_system.h"
#include "platform/shared/locale_charset.h"

namespace {

// Echo is off while one of these lives; it and the signals' actions go back
// to what they were when it ends.
class EchoOff {
  public:
    EchoOff()
    {
        if (!host::echo_off()) {
            throw SealError("cannot turn off the terminal's echo");
        }
    }
    ~EchoOff() { host::echo_on(); }
    EchoOff(const EchoOff&) = delete;
    EchoOff& operator=(const EchoOff&) = delete;
};

std::string prompt_line(const char* prompt)
{
    std::fputs(prompt, stderr);
    std::fflush(stderr);
    return read_first_line(stdin);
}

} // namespace

std::string read_first_line(std::FILE* stream)
{
    std::string line;
    int byte;
    while ((byte = std::getc(stream)) != EOF && byte != '\n') {
        line.push_back(static_cast<char>(byte));
    }
    if (std::ferror(stream) != 0) {
        throw SealError("cannot read the keyword");
    }
    return line;
}

std::string ask_keyword_twice(const KeywordCheck& check)
{
    std::string first;
    std::string second;
    {
        EchoOff quiet;
        first = prompt_line("Keyword: ");
        check(first);
        second = prompt_line("Keyword again: ");
    }
    if (first != second) {
        throw SealError("the two keywords differ");
    }
    return first;
}

std::string read_keyword_file(const std::string& path, const KeywordCheck& check)
{
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (file == nullptr) {
        throw SealError(path + ": cannot open the keyword file");
    }
    std::string keyword;
    try {
        keyword = read_first_line(file);
    } catch (...) {
        std::fclose(file);
        throw;
    }
    std::fclose(file);
    check(keyword);
    return keyword;
}

std::string ask_keyword_once(const KeywordCheck& check)
{
    std::string keyword;
    {
        EchoOff quiet;
        keyword = prompt_line("Keyword: ");
    }
    check(keyword);
    return keyword;
}

namespace {

// The keyword's bytes as typed, from keyword_file, the terminal (asked for
// twice when sealing) or standard input, checked by check.
std::string obtain_typed_keyword(const std::string& keyword_file, bool twice, const KeywordCheck& check)
{
    if (!keyword_file.empty()) {
        return read_keyword_file(keyword_file, check);
    }
    if (host::input_is_terminal()) {
        return twice ? ask_keyword_twice(check) : ask_keyword_once(check);
    }
    std::string keyword = read_first_line(stdin);
    check(keyword);
    return keyword;
}

} // namespace

KeywordCharset keyword_charset()
{
    return host_console::console_charset() == host_console::ConsoleCharset::shift_jis ? KeywordCharset::shift_jis
                                                                                      : KeywordCharset::utf8;
}

std::string obtain_keyword_to_seal(const std::string& keyword_file, KeywordForms forms)
{
    const KeywordCharset charset = keyword_charset();
    KeywordCheck check = check_keyword;
    if (forms == KeywordForms::dos_form) {
        check = [charset](std::string_view typed) { check_keyword(dos_keyword(typed, charset)); };
    }
    return target_keyword(obtain_typed_keyword(keyword_file, true, check), charset, forms);
}

std::vector<KeywordForm> obtain_keywords_to_read(const std::string& keyword_file, KeywordForms forms)
{
    const KeywordCharset charset = keyword_charset();
    // Each form is as long as the one typed or shorter, and holds the same
    // bytes below 0x80: the last one passes when any does.
    const auto check = [charset, forms](std::string_view typed) {
        check_keyword(keywords_to_try(typed, charset, forms).back().bytes);
    };
    return keywords_to_try(obtain_typed_keyword(keyword_file, false, check), charset, forms);
}
