#include "seal/keyword.h"

#include <cerrno>
#include <csignal>
#include <termios.h>
#include <unistd.h>

#include "archive/seal_error.h"

namespace {

struct TerminalState {
    termios saved;
    termios quiet;
    volatile sig_atomic_t echo_off;
};

TerminalState terminal;

void restore_terminal()
{
    if (terminal.echo_off != 0) {
        tcsetattr(STDIN_FILENO, TCSAFLUSH, &terminal.saved);
        terminal.echo_off = 0;
    }
}

void restore_and_reraise(int signal_number)
{
    restore_terminal();
    std::signal(signal_number, SIG_DFL);
    std::raise(signal_number);
}

// A stop (Ctrl-Z) gives the terminal its settings back while seal waits;
// when seal is continued, the rest of the keyword is read without echo again.
void stop_with_terminal_restored(int)
{
    const int saved_errno = errno;
    const bool was_quiet = terminal.echo_off != 0;
    restore_terminal();
    struct sigaction default_action {};
    default_action.sa_handler = SIG_DFL;
    sigemptyset(&default_action.sa_mask);
    struct sigaction ours {};
    sigaction(SIGTSTP, &default_action, &ours);
    sigset_t stop_set;
    sigemptyset(&stop_set);
    sigaddset(&stop_set, SIGTSTP);
    sigprocmask(SIG_UNBLOCK, &stop_set, nullptr);
    std::raise(SIGTSTP);
    // Continued.
    sigaction(SIGTSTP, &ours, nullptr);
    if (was_quiet) {
        terminal.echo_off = 1;
        tcsetattr(STDIN_FILENO, TCSAFLUSH, &terminal.quiet);
    }
    errno = saved_errno;
}

// Continued after any stop, also one seal could not catch (SIGSTOP): the
// shell may have given the terminal its own settings meanwhile.
void quiet_again_when_continued(int)
{
    if (terminal.echo_off != 0) {
        const int saved_errno = errno;
        tcsetattr(STDIN_FILENO, TCSANOW, &terminal.quiet);
        errno = saved_errno;
    }
}

void (*handler_for(int signal_number))(int)
{
    switch (signal_number) {
    case SIGTSTP:
        return stop_with_terminal_restored;
    case SIGCONT:
        return quiet_again_when_continued;
    default:
        return restore_and_reraise;
    }
}

// Echo is off while one of these lives; it and the signal handlers go back
// to what they were when it ends.
class EchoOff {
  public:
    EchoOff()
    {
        if (tcgetattr(STDIN_FILENO, &terminal.saved) != 0) {
            throw SealError("cannot read the terminal's settings");
        }
        terminal.quiet = terminal.saved;
        terminal.quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO);
        terminal.quiet.c_lflag |= ECHONL;
        for (size_t index = 0; index < handled_count; ++index) {
            struct sigaction current {};
            sigaction(handled[index], nullptr, &current);
            previous_[index] = current.sa_handler;
            if (previous_[index] != SIG_IGN) { // an ignored signal stays ignored
                std::signal(handled[index], handler_for(handled[index]));
            }
        }
        terminal.echo_off = 1;
        if (tcsetattr(STDIN_FILENO, TCSAFLUSH, &terminal.quiet) != 0) {
            terminal.echo_off = 0;
            put_back_handlers();
            throw SealError("cannot turn off the terminal's echo");
        }
    }
    ~EchoOff()
    {
        restore_terminal();
        put_back_handlers();
    }
    EchoOff(const EchoOff&) = delete;
    EchoOff& operator=(const EchoOff&) = delete;

  private:
    static constexpr int handled[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGTSTP, SIGCONT};
    static constexpr size_t handled_count = sizeof handled / sizeof handled[0];

    void put_back_handlers()
    {
        for (size_t index = 0; index < handled_count; ++index) {
            std::signal(handled[index], previous_[index]);
        }
    }

    void (*previous_[handled_count])(int);
};

std::string prompt_line(const char* prompt)
{
    std::fputs(prompt, stderr);
    std::fflush(stderr);
    return read_first_line(stdin);
}

} // namespace

void check_keyword(std::string_view keyword)
{
    if (keyword.empty()) {
        throw SealError("the keyword is empty");
    }
    if (keyword.size() > keyword_limit) {
        throw SealError("the keyword is " + std::to_string(keyword.size()) + " bytes, " +
                        std::to_string(keyword.size() - keyword_limit) + " over the " +
                        std::to_string(keyword_limit) + "-byte limit");
    }
    struct Unreadable {
        char byte;
        const char* name;
    };
    static constexpr Unreadable unreadable[] = {
        {'\n', "a line feed"}, {'\r', "a carriage return"}, {'\x1A', "a 0x1A byte"}, {'\0', "a NUL byte"}};
    for (const Unreadable& entry : unreadable) {
        if (keyword.find(entry.byte) != std::string_view::npos) {
            throw SealError(std::string("the keyword holds ") + entry.name + ", which unseal cannot read");
        }
    }
}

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
