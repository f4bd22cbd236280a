// The static unseal's standard output, each case in a child process whose
// standard output is a pipe or a pseudo-terminal: the buffering that
// platform/process.h asks for, the conversion for the terminal's charset,
// and the exit status.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <string>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include "platform/process.h"

namespace {

void put_all(const std::string& bytes)
{
    for (char byte : bytes) {
        platform_console_put(static_cast<uint8_t>(byte));
    }
}

// Everything that can be read from fd within wait_ms of quiet.
std::string drain(int fd, int wait_ms)
{
    std::string got;
    pollfd poller = {fd, POLLIN, 0};
    char chunk[1024];
    while (poll(&poller, 1, wait_ms) > 0) {
        ssize_t count = read(fd, chunk, sizeof chunk);
        if (count <= 0) {
            break;
        }
        got.append(chunk, static_cast<size_t>(count));
    }
    return got;
}

int wait_for(pid_t child)
{
    int status = 0;
    EXPECT_EQ(waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status)) << status;
    return WEXITSTATUS(status);
}

TEST(PlainConsole, RedirectedOutputGoesInBlocksOf512Bytes)
{
    int output[2];
    int go_on[2];
    ASSERT_EQ(pipe(output), 0);
    ASSERT_EQ(pipe(go_on), 0);
    pid_t child = fork();
    if (child == 0) {
        dup2(output[1], STDOUT_FILENO);
        close(output[0]);
        put_all(std::string(511, 'a'));
        char step;
        if (read(go_on[0], &step, 1) != 1) {
            _exit(1);
        }
        put_all("b" + std::string(99, 'c'));
        if (read(go_on[0], &step, 1) != 1) {
            _exit(1);
        }
        platform_exit(7);
    }
    close(output[1]);
    EXPECT_EQ(drain(output[0], 300), "") << "511 bytes are held";
    ASSERT_EQ(write(go_on[1], "1", 1), 1);
    EXPECT_EQ(drain(output[0], 300), std::string(511, 'a') + "b") << "the 512th byte sends the block";
    ASSERT_EQ(write(go_on[1], "2", 1), 1);
    EXPECT_EQ(drain(output[0], 300), std::string(99, 'c')) << "the rest goes at the exit";
    EXPECT_EQ(wait_for(child), 7);
    close(output[0]);
    close(go_on[0]);
    close(go_on[1]);
}

// Runs bytes through the console of a child on a new pseudo-terminal under
// the locale, one put at a time; returns what the terminal shows.
std::string shown_on_terminal(const char* locale, const std::string& bytes)
{
    int master = -1;
    int go_on[2];
    EXPECT_EQ(pipe(go_on), 0);
    pid_t child = forkpty(&master, nullptr, nullptr, nullptr);
    if (child == 0) {
        unsetenv("LC_CTYPE");
        unsetenv("LANG");
        setenv("LC_ALL", locale, 1);
        struct termios settings;
        tcgetattr(STDOUT_FILENO, &settings);
        cfmakeraw(&settings); // the bytes as they are, no "\r\n" for "\n"
        tcsetattr(STDOUT_FILENO, TCSANOW, &settings);
        for (char byte : bytes) {
            char step;
            if (read(go_on[0], &step, 1) != 1) {
                _exit(1);
            }
            platform_console_put(static_cast<uint8_t>(byte));
        }
        platform_exit(5);
    }
    close(go_on[0]);
    std::string shown;
    for (size_t i = 0; i < bytes.size(); ++i) {
        EXPECT_EQ(write(go_on[1], "+", 1), 1);
        shown += drain(master, 50);
    }
    close(go_on[1]);
    EXPECT_EQ(wait_for(child), 5);
    shown += drain(master, 50);
    close(master);
    return shown;
}

TEST(PlainConsole, ATerminalGetsItsCharset)
{
    struct Case {
        const char* locale;
        std::string output;
        std::string shown;
    };
    const Case cases[] = {
        {"ja_JP.UTF-8", "a\x93\xFA\x96\x7B", "a\xE6\x97\xA5\xE6\x9C\xAC"},
        {"C.UTF-8", "\xB1\x95\x5C", "\xEF\xBD\xB1\xE8\xA1\xA8"}, // half-width katakana, trail byte 0x5C
        {"C.UTF-8", "\x81 \x85\x40", "? ?"}, // a lead before no trail; a pair without a character
        {"C.UTF-8", "\xA0\x80", "??"},       // single bytes without a character
        {"C.UTF-8", "x\x82", "x?"},          // a lead byte still held at the exit
        {"C", "\x93\xFA.txt", "?.txt"},
        {"", "\xB1z", "?z"},
        {"ja_JP.SJIS", "\x93\xFA\x81", "\x93\xFA\x81"}, // the bytes as they are
        {"ja_JP.eucJP", "\x93\xFA", "?"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(shown_on_terminal(c.locale, c.output), c.shown) << c.locale << " " << c.output;
    }
}

// What a child's console writes into a pipe under the locale.
std::string written_to_pipe(const char* locale, const std::string& bytes)
{
    int output[2];
    EXPECT_EQ(pipe(output), 0);
    pid_t child = fork();
    if (child == 0) {
        dup2(output[1], STDOUT_FILENO);
        close(output[0]);
        unsetenv("LC_CTYPE");
        unsetenv("LANG");
        setenv("LC_ALL", locale, 1);
        put_all(bytes);
        platform_exit(0);
    }
    close(output[1]);
    std::string written = drain(output[0], 1000);
    EXPECT_EQ(wait_for(child), 0);
    close(output[0]);
    return written;
}

// Redirected output follows the locale as a terminal does, so that a log
// shows a name as the screen would.
TEST(PlainConsole, RedirectedOutputGetsTheLocalesCharset)
{
    struct Case {
        const char* locale;
        std::string shown;
    };
    const std::string name = "\"\x93\xFA\x95\x5C.txt\"\n";
    const Case cases[] = {
        {"ja_JP.UTF-8", "\"\xE6\x97\xA5\xE8\xA1\xA8.txt\"\n"},
        {"C", "\"??.txt\"\n"},
        {"ja_JP.SJIS", name},
        {"ja_JP.eucJP", "\"??.txt\"\n"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(written_to_pipe(c.locale, name), c.shown) << c.locale;
    }
}

TEST(PlainConsole, ATerminalShowsEachByteAtOnce)
{
    // Each byte must reach the terminal before the child makes the next put.
    int master = -1;
    int go_on[2];
    ASSERT_EQ(pipe(go_on), 0);
    pid_t child = forkpty(&master, nullptr, nullptr, nullptr);
    if (child == 0) {
        setenv("LC_ALL", "C", 1);
        for (char byte : std::string("abc")) {
            char step;
            if (read(go_on[0], &step, 1) != 1) {
                _exit(1);
            }
            platform_console_put(static_cast<uint8_t>(byte));
        }
        char step;
        if (read(go_on[0], &step, 1) != 1) {
            _exit(1);
        }
        platform_exit(0);
    }
    for (char byte : std::string("abc")) {
        ASSERT_EQ(write(go_on[1], "+", 1), 1);
        EXPECT_EQ(drain(master, 300), std::string(1, byte));
    }
    ASSERT_EQ(write(go_on[1], "+", 1), 1);
    EXPECT_EQ(wait_for(child), 0);
    close(master);
    close(go_on[0]);
    close(go_on[1]);
}

} // namespace
