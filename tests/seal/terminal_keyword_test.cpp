// seal and unseal asking for the keyword on a terminal: run on a
// pseudo-terminal, and as a job of a small shell that stops and continues it.
#include <cstdlib>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

namespace {

class TerminalKeyword : public testing::Test {
  protected:
    void SetUp() override
    {
        char pattern[] = "/tmp/seal_tty_XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        directory_ = pattern;
        int fd = ::open((directory_ + "/a.txt").c_str(), O_WRONLY | O_CREAT, 0644);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(::write(fd, "hello\n", 6), 6);
        ::close(fd);
    }
    void TearDown() override
    {
        std::string command = "rm -rf '" + directory_ + "'";
        ASSERT_EQ(std::system(command.c_str()), 0);
    }

    // Starts seal on a new terminal; its output goes to directory/out.
    void start() { start_with("--stub", UNSEAL_PATH, "-o", "out", "a.txt"); }

    // Starts seal with these arguments on a new terminal, in directory.
    template <typename... Arguments> void start_with(Arguments... arguments)
    {
        pid_ = forkpty(&terminal_, nullptr, nullptr, nullptr);
        ASSERT_GE(pid_, 0);
        if (pid_ == 0) {
            if (chdir(directory_.c_str()) == 0) {
                execl(SEAL_PATH, "seal", arguments..., static_cast<char*>(nullptr));
            }
            _exit(127);
        }
    }

    // Starts program as a job of a small job-control shell on a new
    // terminal: Ctrl-Z there stops it, "fg" continues it, as in an
    // interactive shell. A job of a shell is needed: the kernel does not stop
    // the lone process of a new session on a terminal's Ctrl-Z.
    template <typename... Arguments> void start_job(const char* program, Arguments... arguments)
    {
        pid_ = forkpty(&terminal_, nullptr, nullptr, nullptr);
        ASSERT_GE(pid_, 0);
        if (pid_ == 0) {
            if (chdir(directory_.c_str()) == 0) {
                run_job_shell(program, arguments...);
            }
            _exit(127);
        }
    }

    // The shell: runs the job in the foreground; when it stops, takes the
    // terminal back with the shell's own settings, says "[stopped]" and
    // continues the job on a line "fg". Ends with the job's exit status.
    template <typename... Arguments>
    [[noreturn]] static void run_job_shell(const char* program, Arguments... arguments)
    {
        termios own{};
        tcgetattr(STDIN_FILENO, &own);
        signal(SIGTTOU, SIG_IGN);
        const pid_t job = fork();
        if (job == 0) {
            setpgid(0, 0);
            tcsetpgrp(STDIN_FILENO, getpid());
            signal(SIGTTOU, SIG_DFL);
            execl(program, program, arguments..., static_cast<char*>(nullptr));
            _exit(127);
        }
        setpgid(job, job);
        for (;;) {
            int status = 0;
            if (waitpid(job, &status, WUNTRACED) != job) {
                _exit(126);
            }
            if (!WIFSTOPPED(status)) {
                _exit(WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status));
            }
            tcsetpgrp(STDIN_FILENO, getpgrp());
            tcsetattr(STDIN_FILENO, TCSADRAIN, &own);
            static constexpr char stopped[] = "[stopped]\n";
            if (write(STDOUT_FILENO, stopped, sizeof stopped - 1) < 0) {
                _exit(126);
            }
            char line[16];
            if (read(STDIN_FILENO, line, sizeof line) <= 0) {
                _exit(126);
            }
            tcsetpgrp(STDIN_FILENO, job);
            kill(-job, SIGCONT);
        }
    }

    // Waits up to two seconds for the terminal's echo to be off.
    bool echo_goes_off() const
    {
        for (int i = 0; i < 200 && echo_on(); ++i) {
            usleep(10000);
        }
        return !echo_on();
    }

    // Ctrl-Z at the keyword prompt, or a SIGSTOP from elsewhere that the
    // program cannot catch, then fg: the echo is on while the job is stopped
    // and off again once it runs.
    void stop_and_continue()
    {
        for (bool by_ctrl_z : {true, false}) {
            SCOPED_TRACE(by_ctrl_z ? "Ctrl-Z" : "SIGSTOP");
            stop_once_and_continue(by_ctrl_z);
        }
    }

    void stop_once_and_continue(bool by_ctrl_z)
    {
        if (by_ctrl_z) {
            type("\x1a");
        } else {
            kill(-tcgetpgrp(terminal_), SIGSTOP);
        }
        EXPECT_NE(read_until("[stopped]").find("[stopped]"), std::string::npos);
        EXPECT_TRUE(echo_on());
        type("fg\n");
        EXPECT_TRUE(echo_goes_off());
    }

    // What the terminal shows until text appears (or a second passes).
    std::string read_until(const std::string& text)
    {
        std::string shown;
        pollfd poller = {terminal_, POLLIN, 0};
        while (shown.find(text) == std::string::npos && poll(&poller, 1, 1000) > 0) {
            char buffer[256];
            ssize_t got = ::read(terminal_, buffer, sizeof buffer);
            if (got <= 0) {
                break;
            }
            shown.append(buffer, static_cast<size_t>(got));
        }
        return shown;
    }

    bool echo_on() const
    {
        termios settings{};
        tcgetattr(terminal_, &settings);
        return (settings.c_lflag & ECHO) != 0;
    }

    void type(const char* text)
    {
        ASSERT_GT(::write(terminal_, text, std::char_traits<char>::length(text)), 0);
    }

    int finish()
    {
        int status = 0;
        waitpid(pid_, &status, 0);
        return status;
    }

    bool output_exists() const
    {
        struct stat status {};
        return stat((directory_ + "/out").c_str(), &status) == 0;
    }

    std::string directory_;
    int terminal_ = -1;
    pid_t pid_ = -1;
};

TEST_F(TerminalKeyword, AsksTwiceWithoutEchoAndSealsWhenBothMatch)
{
    start();
    EXPECT_NE(read_until("Keyword: ").find("Keyword: "), std::string::npos);
    EXPECT_FALSE(echo_on());
    type("pass-1\n");
    EXPECT_NE(read_until("again: ").find("Keyword again: "), std::string::npos);
    type("pass-1\n");
    std::string shown = read_until("never shown");
    EXPECT_EQ(shown.find("pass-1"), std::string::npos) << shown;
    int status = finish();
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << shown;
    EXPECT_TRUE(echo_on());
    EXPECT_TRUE(output_exists());
}

TEST_F(TerminalKeyword, RefusesDifferingKeywordsAndRestoresTheTerminal)
{
    start();
    read_until("Keyword: ");
    type("one\n");
    read_until("again: ");
    type("two\n");
    EXPECT_NE(read_until("differ").find("the two keywords differ"), std::string::npos);
    int status = finish();
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1);
    EXPECT_TRUE(echo_on());
    EXPECT_FALSE(output_exists());
}

TEST_F(TerminalKeyword, RestoresTheTerminalWhenInterrupted)
{
    start();
    read_until("Keyword: ");
    EXPECT_FALSE(echo_on());
    kill(pid_, SIGINT);
    int status = finish();
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGINT);
    EXPECT_TRUE(echo_on());
    EXPECT_FALSE(output_exists());
}

TEST_F(TerminalKeyword, ReadingAnArchiveAsksOnceWithoutEcho)
{
    std::string seal = "cd '" + directory_ +
                       "' && printf 'pass-1\\n' | '" SEAL_PATH "' --stub '" UNSEAL_PATH
                       "' -o sfx a.txt 2>/dev/null";
    ASSERT_EQ(std::system(seal.c_str()), 0);
    start_with("-t", "sfx");
    EXPECT_NE(read_until("Keyword: ").find("Keyword: "), std::string::npos);
    EXPECT_FALSE(echo_on());
    type("pass-1\n");
    std::string shown = read_until("intact.");
    EXPECT_NE(shown.find("a.txt  OK"), std::string::npos) << shown;
    EXPECT_EQ(shown.find("pass-1"), std::string::npos) << shown;
    EXPECT_EQ(shown.find("again"), std::string::npos) << shown;
    int status = finish();
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << shown;
    EXPECT_TRUE(echo_on());
}

TEST_F(TerminalKeyword, StoppedAndContinuedSealKeepsTheKeywordUnechoed)
{
    start_job(SEAL_PATH, "--stub", UNSEAL_PATH, "-o", "out", "a.txt");
    read_until("Keyword: ");
    ASSERT_FALSE(echo_on());
    stop_and_continue();
    type("pass-1\n");
    read_until("again: ");
    stop_and_continue();
    type("pass-1\n");
    std::string shown = read_until("never shown");
    EXPECT_EQ(shown.find("pass-1"), std::string::npos) << shown;
    int status = finish();
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << shown;
    EXPECT_TRUE(echo_on());
    EXPECT_TRUE(output_exists());
}

TEST_F(TerminalKeyword, StoppedAndContinuedUnsealKeepsTheKeywordUnechoed)
{
    start_job(UNSEAL_PATH);
    read_until("-->");
    ASSERT_TRUE(echo_goes_off());
    stop_and_continue();
    type("mojiview\n");
    std::string shown = read_until("Completed.");
    EXPECT_NE(shown.find("Completed."), std::string::npos) << shown;
    EXPECT_EQ(shown.find("mojiview"), std::string::npos) << shown;
    int status = finish();
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 255) << shown;
    EXPECT_TRUE(echo_on());
}

} // namespace
