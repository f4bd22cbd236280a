#include "seal/keyword.h"

#include <unistd.h>

#include "archive/seal_error.h"
#include "platform/linux/extractor/quiet_terminal.h"

namespace {

// Echo is off while one of these lives; it and the signals' actions go back
// to what they were when it ends.
class EchoOff {
  public:
    EchoOff()
    {
        if (!quiet_terminal_on(true, true)) {
            throw SealError("cannot turn off the terminal's echo");
        }
    }
    ~EchoOff() { quiet_terminal_off(); }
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

std::string ask_keyword_twice()
{
    std::string first;
    std::string second;
    {
        EchoOff quiet;
        first = prompt_line("Keyword: ");
        check_keyword(first);
        second = prompt_line("Keyword again: ");
    }
    if (first != second) {
        throw SealError("the two keywords differ");
    }
    return first;
}

std::string read_keyword_file(const std::string& path)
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
    check_keyword(keyword);
    return keyword;
}

std::string ask_keyword_once()
{
    std::string keyword;
    {
        EchoOff quiet;
        keyword = prompt_line("Keyword: ");
    }
    check_keyword(keyword);
    return keyword;
}

std::string obtain_keyword(const std::string& keyword_file, bool twice)
{
    if (!keyword_file.empty()) {
        return read_keyword_file(keyword_file);
    }
    if (isatty(STDIN_FILENO) != 0) {
        return twice ? ask_keyword_twice() : ask_keyword_once();
    }
    std::string keyword = read_first_line(stdin);
    check_keyword(keyword);
    return keyword;
}
