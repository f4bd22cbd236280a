// The Linux host layer for real: member files in a temporary directory,
// hostile names walked with nothing written outside it, the keyword line
// from a pipe and from a terminal, and the built unseal end to end.
#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <map>
#include <poll.h>
#include <sstream>
#include <string>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <thread>
#include <unistd.h>
#include <utility>
#include <vector>

#include "extractor/archive_walk.h"
#include "extractor/payload.h"
#include "platform/extractor_platform.h"
#include "platform/shared/locale_charset.h"
#include "platform/unnamed_file.h"
#include "tests/support/process_trap.h"
#include "tests/extractor/archive_image.h"

namespace fs = std::filesystem;
using namespace unseal_test;

namespace {

// A file that is missing or cannot be opened reads as an empty string, so a comparison with
// non-empty content proves both that the file exists under that name and what it holds.
std::string read_file(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream content;
    content << in.rdbuf();
    return content.str();
}

// The stream is a temporary, closed at the end of the statement, so the content can be read by
// path, or by another process, as soon as this returns. An existing file is cut to nothing first.
void write_file(const fs::path& path, const std::string& content)
{
    std::ofstream(path, std::ios::binary) << content;
}

// Every entry below root, with the target of each symbolic link and the
// content of each file, so that any change shows.
std::map<std::string, std::string> snapshot(const fs::path& root)
{
    std::map<std::string, std::string> entries;
    for (const auto& entry : fs::recursive_directory_iterator(root)) {
        std::string name = entry.path().lexically_relative(root).string();
        // The link test must come first: is_directory follows links, so a link to a directory
        // would be listed as a plain directory and a changed target would go unseen. The iterator
        // itself does not descend into linked directories, so nothing behind a link is counted.
        if (entry.is_symlink()) {
            entries[name] = "link to " + fs::read_symlink(entry.path()).string();
        } else if (entry.is_directory()) {
            entries[name] = "directory";
        } else {
            entries[name] = "file " + read_file(entry.path());
        }
    }
    return entries;
}

// A temporary directory with work/, the current directory during the test,
// and outside/ beside it, which nothing may reach.
class HostFiles : public ::testing::Test {
  protected:
    void SetUp() override
    {
        char pattern[] = "/tmp/unseal-host-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        // The canonical path is free of links even where /tmp is one itself.
        root_ = fs::canonical(pattern);
        work_ = root_ / "work";
        outside_ = root_ / "outside";
        fs::create_directories(work_ / "sub");
        fs::create_directories(outside_);
        write_file(outside_ / "target.txt", "outside, keep me");
        // The current directory is remembered before it changes, because member names are relative
        // and land wherever the process stands. TearDown needs it to leave work/ again.
        previous_ = fs::current_path();
        fs::current_path(work_);
        setenv("LC_ALL", "C", 1);
        test_support::reset_console();
    }

    // The process steps out of work/ before the tree is removed, so that it is never left standing
    // in a deleted directory, where the next test's current_path would fail.
    void TearDown() override
    {
        fs::current_path(previous_);
        fs::remove_all(root_);
        unsetenv("LC_ALL");
    }

    // A walk that runs to its end returns -1 even when it refused members, so the result says
    // nothing about single members. The console text does, gathered since SetUp cleared it.
    std::string walk(const std::string& image)
    {
        load_image(image);
        EXPECT_EQ(extract_all(), -1);
        return test_support::console_output();
    }

    fs::path root_, work_, outside_, previous_;
};

std::string line_of(const std::string& name, const std::string& ending = " decoded.\n")
{
    return "\"" + name + "\"\t..." + ending;
}

// A refused member prints this line alone, with none of the text that line_of builds, so the
// expected output has just one such line for each refused name, in archive order.
std::string refused(const std::string& name)
{
    return "Error: File cannot create. (" + name + ")\n";
}

TEST_F(HostFiles, HostileNamesWriteNothingOutside)
{
    // The links lead out by a relative target, out by an absolute one, inward to sub, and to a
    // single file. The inward one matters too: "in_link\inside.txt" is refused although it would
    // stay inside work/, so a link on the way is refused wherever it leads.
    fs::create_directory_symlink("../outside", work_ / "out_link");
    fs::create_directory_symlink(outside_, work_ / "abs_link");
    fs::create_directory_symlink("sub", work_ / "in_link");
    fs::create_symlink("../outside/target.txt", work_ / "placed_link");
    fs::create_directories(work_ / "sub" / "deeper");
    fs::create_directory_symlink("../../../outside", work_ / "sub" / "deeper" / "up_link");
    write_file(work_ / "existing.txt", "old content that is longer than the new");
    fs::create_directory(work_ / "a_directory");
    auto outside_before = snapshot(outside_);

    const std::string names[] = {
        "\\abs.txt",
        "/tmp/abs.txt",
        "C:drive.txt",
        "..\\up.txt",
        "../up.txt",
        "sub\\..\\..\\up.txt",
        "sub/../../up.txt",
        "... \\up.txt",
        "out_link\\x.txt",
        "abs_link/x.txt",
        "sub\\deeper\\up_link\\x.txt",
        "out_link\\..\\..\\x.txt",
        "in_link\\inside.txt",
        "placed_link\\x.txt",
        "sub\\\\empty.txt",
        // Refused before any directory on their way is made.
        "fresh\\\\empty.txt",
        "fresh\\.\\dot.txt",
        "fresh/./dot.txt",
        "a_directory",
        "sub\\",
    };
    std::vector<TestMember> members;
    std::string expected;
    for (const std::string& name : names) {
        members.push_back(stored(name, "must not be written"));
        expected += refused(name);
    }
    // These names must get through in spite of what surrounds them. In "placed_link" the link is
    // the last component, so it is replaced rather than followed and outside/target.txt keeps its
    // text. "made\deeper/x.txt" mixes both separators, and each of them divides the name.
    const std::pair<std::string, std::string> kept[] = {
        {"placed_link", "replaces the link itself"},
        {"existing.txt", "new"},
        {"sub\\deeper\\x.txt", "in a subdirectory"},
        {"made\\deeper/x.txt", "in two directories made for it"},
        {"sub\\new\\x.txt", "in a directory made below one that is there"},
        {"\x95\x5C.txt", "trail byte 0x5C is no separator"},
        {"ctl\x1B[1m.txt", "control bytes in the name"},
    };
    for (const auto& [name, data] : kept) {
        members.push_back(stored(name, data));
    }
    // The console and the disk treat a control byte differently: the escape byte is shown as "_"
    // here, while the file name checked below keeps it.
    expected += line_of("placed_link") + line_of("existing.txt") + line_of("sub\\deeper\\x.txt") +
                line_of("made\\deeper/x.txt") + line_of("sub\\new\\x.txt") + line_of("\x95\x5C.txt") +
                line_of("ctl_[1m.txt") + "\nCompleted.\n";

    EXPECT_EQ(walk(archive(members)), expected);
    EXPECT_EQ(snapshot(outside_), outside_before);
    // From work/, both "../up.txt" and "sub/../../up.txt" would land here, directly in root_,
    // where the snapshot of outside/ would not show them.
    EXPECT_FALSE(fs::exists(root_ / "up.txt"));
    EXPECT_FALSE(fs::exists("/tmp/abs.txt"));

    // The count of 17 checked below is nine entries from before the walk (sub, sub/deeper, up_link
    // in it, the four links in work/, existing.txt and a_directory) and eight new ones: five
    // regular files besides those replaced, and the directories made, made/deeper and sub/new. A
    // lookup with [] adds a missing key, so a misspelt name here would also upset that count.
    auto work = snapshot(work_);
    EXPECT_EQ(work["existing.txt"], "file new");
    EXPECT_EQ(work["sub/deeper/x.txt"], "file in a subdirectory");
    EXPECT_EQ(work["made/deeper/x.txt"], "file in two directories made for it");
    EXPECT_EQ(work["sub/new/x.txt"], "file in a directory made below one that is there");
    // Under the C locale, as under a UTF-8 one, the name becomes UTF-8.
    EXPECT_EQ(work["\xE8\xA1\xA8.txt"], "file trail byte 0x5C is no separator");
    EXPECT_EQ(work["ctl\x1B[1m.txt"], "file control bytes in the name");
    EXPECT_EQ(work["a_directory"], "directory");
    EXPECT_EQ(work["placed_link"], "file replaces the link itself");
    // Nothing else: no temporary file left behind, no other directory made.
    EXPECT_EQ(work.size(), 17U);
    for (const auto& [name, what] : work) {
        EXPECT_EQ(name.find(".unseal-"), std::string::npos) << name;
    }
}

TEST_F(HostFiles, NamesBecomeUtf8UnderAUtf8Locale)
{
    setenv("LC_ALL", "C.UTF-8", 1);
    // In the first name 0x5C is the second half of a pair and in the second it is a real
    // separator, so the name must be split with regard to pairs. The third ends in a lead byte
    // without a trail.
    walk(archive(
        {stored("\x95\x5C.txt", "hyou"), stored("sub\\\x82\xA0", "a"), stored("bad\x81", "no pair")}));
    EXPECT_EQ(read_file(work_ / "\xE8\xA1\xA8.txt"), "hyou");
    EXPECT_EQ(read_file(work_ / "sub" / "\xE3\x81\x82"), "a");
    EXPECT_EQ(read_file(work_ / "bad\x81"), "no pair"); // does not convert: keeps its bytes
}

// A local user swaps sub/ for a link to outside/ and back, as fast as a
// thread can, while the walk writes members into sub\ five times over. Each
// member lands in the real sub/ or is refused; none reaches outside/. Plain
// renames, which every file system takes: sub is now the directory, now the
// link, now missing.
TEST_F(HostFiles, DirectorySwappedForALinkCannotLeadOutside)
{
    fs::create_directory_symlink(outside_, work_ / "link");
    auto outside_before = snapshot(outside_);
    std::vector<TestMember> members;
    for (int i = 0; i < 1500; ++i) {
        members.push_back(stored("sub\\" + std::to_string(i), "x"));
    }
    const std::string image = archive(members);

    std::atomic<bool> walk_done{false};
    std::atomic<long> swaps{0};
    std::thread swapper([&] {
        // The deadline stops the swapping even while the walk is still running, so a slow machine
        // gets through the remaining members undisturbed.
        auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        // Whole rounds only, so that sub is the directory again at the end.
        while (!walk_done && std::chrono::steady_clock::now() < deadline) {
            // The directory moves away to real, the link takes the name sub, the link goes back,
            // and the directory returns. The order matters: a link cannot be renamed over a
            // directory, so the second step needs the first, and after the fourth both names are
            // as they began.
            for (auto [from, to] :
                 {std::pair{"sub", "real"}, {"link", "sub"}, {"sub", "link"}, {"real", "sub"}}) {
                // Only renames that succeed are counted, so the total checked at the end measures
                // real changes of sub and not attempts.
                if (rename(from, to) == 0) {
                    ++swaps;
                }
            }
        }
    });
    // Ten swaps are two and a half rounds, which shows that the thread is running before the first
    // member is written. Without the wait a quick walk could be over before any swap.
    while (swaps < 10) {
        std::this_thread::yield();
    }
    for (int round = 0; round < 5; ++round) {
        // The image is loaded again for every round, since one walk goes through to its end. The
        // result is left unchecked, and so is the console, because any member may rightly be
        // refused here.
        load_image(image);
        extract_all();
    }
    // The swapper must have stopped before sub/ is looked at, or the listing below could follow
    // the link into outside/ or find no directory at all.
    walk_done = true;
    swapper.join();

    // is_directory follows links, so on its own it would also accept sub as the link to outside/.
    ASSERT_TRUE(fs::is_directory(work_ / "sub") && !fs::is_symlink(work_ / "sub"));
    EXPECT_GT(swaps.load(), 100) << "the swapper hardly ran";
    EXPECT_EQ(snapshot(outside_), outside_before);
    size_t written = 0;
    for (const auto& entry : fs::directory_iterator(work_ / "sub")) {
        EXPECT_EQ(entry.path().filename().string().find(".unseal-"), std::string::npos);
        ++written;
    }
    EXPECT_GT(written, 0U) << "every member was refused";
}

// The one rule of unseal and seal -x, from the environment alone.
TEST_F(HostFiles, LocaleDecidesNamesOnTheConsoleAndOnDisk)
{
    using host_console::ConsoleCharset;
    // A null pointer stands for a variable that is not set at all, and the loop removes it from
    // the environment.
    struct Case {
        const char* lc_all;
        const char* lang;
        ConsoleCharset console;
        bool utf8_file_names;
    };
    // The two answers are decided separately: "C" and "ja_JP.eucJP" both leave the console with
    // ASCII, yet file names become UTF-8 under the first and not under the second. The rows also
    // cover the spelling "utf8" and a modifier after "@".
    for (Case c :
         {Case{"ja_JP.UTF-8", nullptr, ConsoleCharset::utf8, true},
          Case{"en_US.utf8", nullptr, ConsoleCharset::utf8, true},
          Case{"de_DE.UTF-8@euro", nullptr, ConsoleCharset::utf8, true},
          Case{"", "C.UTF-8", ConsoleCharset::utf8, true}, Case{"C", nullptr, ConsoleCharset::ascii, true},
          Case{nullptr, "POSIX", ConsoleCharset::ascii, true},
          Case{nullptr, nullptr, ConsoleCharset::ascii, true},
          Case{"ja_JP.SJIS", nullptr, ConsoleCharset::shift_jis, false},
          Case{"ja_JP.eucJP", nullptr, ConsoleCharset::ascii, false},
          // A charset alone, as a Mac's ssh sends LC_CTYPE.
          Case{"UTF-8", nullptr, ConsoleCharset::utf8, true}}) {
        c.lc_all == nullptr ? unsetenv("LC_ALL") : setenv("LC_ALL", c.lc_all, 1);
        c.lang == nullptr ? unsetenv("LANG") : setenv("LANG", c.lang, 1);
        // LC_CTYPE is cleared for every row, so that a value from the environment of whoever runs
        // the tests cannot decide the outcome.
        unsetenv("LC_CTYPE");
        std::string label = std::string(c.lc_all ? c.lc_all : "-") + " " + (c.lang ? c.lang : "-");
        EXPECT_EQ(host_console::console_charset(), c.console) << label;
        EXPECT_EQ(host_console::file_names_are_utf8(), c.utf8_file_names) << label;
    }
}

TEST_F(HostFiles, DroppedMemberLeavesExistingFileAlone)
{
    write_file("kept.txt", "original");
    MemberFile* file = member_file_create("kept.txt");
    ASSERT_NE(file, nullptr);
    const std::string half = "half of a member";
    member_file_write(file, reinterpret_cast<const uint8_t*>(half.data()), static_cast<uint16_t>(half.size()));
    EXPECT_EQ(read_file("kept.txt"), "original"); // written beside, not in place
    // Dropping a member is no failure, so the close reports 0 although nothing was put under the
    // name.
    EXPECT_EQ(member_file_close(file, false, 0, 0), 0);
    EXPECT_EQ(read_file("kept.txt"), "original");
    EXPECT_EQ(snapshot(work_).size(), 2U); // sub/ and kept.txt
}

// Runs shorter and longer than the file's buffer, and ones that end at its
// end, reach the file whole and in order.
TEST_F(HostFiles, RunsReachTheFileWholeAndInOrder)
{
    std::string expected;
    MemberFile* file = member_file_create("runs.bin");
    ASSERT_NE(file, nullptr);
    // The runs are placed around multiples of 4096: 1 and 4095 together end at 4096, the next run
    // ends at 8192, and 4097 goes one byte beyond 12288. A run of 0 must change nothing, and 65535
    // is the largest count the parameter can carry.
    const uint16_t counts[] = {1, 4095, 4096, 4097, 0, 700, 8192, 65535, 3};
    for (uint16_t count : counts) {
        std::string run(count, '\0');
        for (size_t i = 0; i < run.size(); ++i) {
            // Each byte depends on its offset in the whole file, and the added offset / 251 keeps
            // the pattern from repeating every 256 bytes. Offset 0 gives 0 but offset 4096 gives
            // 4096 + 16, whose low byte is 16, so a block lost, doubled or out of order shows.
            run[i] = static_cast<char>(expected.size() + i + (expected.size() + i) / 251);
        }
        member_file_write(file, reinterpret_cast<const uint8_t*>(run.data()), count);
        expected += run;
    }
    EXPECT_EQ(member_file_close(file, true, 0, 0), 0);
    EXPECT_EQ(read_file("runs.bin"), expected);
}

// A kept member is dated by its header's words, read as local time; a time
// the header cannot hold leaves the time of the write, and so does a member
// that is not kept.
TEST_F(HostFiles, KeptMemberIsDatedByItsHeader)
{
    const char* saved_zone = getenv("TZ");
    std::string saved = saved_zone != nullptr ? saved_zone : "";
    setenv("TZ", "JST-9", 1); // UTC+9, without summer time
    tzset();
    struct Case {
        const char* name;
        uint16_t time, date;
        time_t moment; // 0: the time of the write
    };
    const time_t utc_plus_9 = 9 * 3600;
    const Case cases[] = {
        {"dated.txt", 4 << 11 | 5 << 5 | 3, 21 << 9 | 2 << 5 | 3, 981173106 - utc_plus_9}, // 2001-02-03 04:05:06
        {"first.txt", 0, 1 << 5 | 1, 315532800 - utc_plus_9},                              // 1980-01-01 00:00:00
        {"last.txt", 23 << 11 | 59 << 5 | 29, 127 << 9 | 12 << 5 | 31, 4354819198 - utc_plus_9}, // 2107-12-31
        {"nodate.txt", 0, 0, 0},
        {"month13.txt", 0, 21 << 9 | 13 << 5 | 1, 0},
        {"feb30.txt", 0, 21 << 9 | 2 << 5 | 30, 0},
        {"hour24.txt", 24 << 11, 21 << 9 | 2 << 5 | 3, 0},
        {"second60.txt", 30, 21 << 9 | 2 << 5 | 3, 0},
    };
    // The time of a write is bounded by the file system's own clock, read
    // from files written before and after (time(2) may lag behind it).
    auto write_time = [](const char* name) {
        write_file(name, "");
        struct stat status;
        EXPECT_EQ(stat(name, &status), 0) << name;
        return status.st_mtime;
    };
    time_t started = write_time("before.mark");
    for (const Case& c : cases) {
        MemberFile* file = member_file_create(c.name);
        ASSERT_NE(file, nullptr) << c.name;
        member_file_write(file, reinterpret_cast<const uint8_t*>(c.name), static_cast<uint16_t>(strlen(c.name)));
        EXPECT_EQ(member_file_close(file, true, c.time, c.date), 0) << c.name;
    }
    write_file("kept.txt", "original");
    struct stat before;
    ASSERT_EQ(stat("kept.txt", &before), 0);
    MemberFile* dropped = member_file_create("kept.txt");
    ASSERT_NE(dropped, nullptr);
    EXPECT_EQ(member_file_close(dropped, false, cases[0].time, cases[0].date), 0);
    time_t ended = write_time("after.mark");
    saved_zone != nullptr ? setenv("TZ", saved.c_str(), 1) : unsetenv("TZ");
    tzset();

    for (const Case& c : cases) {
        struct stat status;
        ASSERT_EQ(stat(c.name, &status), 0) << c.name;
        if (c.moment != 0) {
            EXPECT_EQ(status.st_mtime, c.moment) << c.name;
            EXPECT_EQ(status.st_mtim.tv_nsec, 0) << c.name;
        } else {
            EXPECT_GE(status.st_mtime, started) << c.name;
            EXPECT_LE(status.st_mtime, ended) << c.name;
        }
    }
    struct stat after;
    ASSERT_EQ(stat("kept.txt", &after), 0);
    EXPECT_EQ(after.st_mtim.tv_sec, before.st_mtim.tv_sec);
    EXPECT_EQ(after.st_mtim.tv_nsec, before.st_mtim.tv_nsec);
}

TEST_F(HostFiles, FailedWriteLeavesNothingUnderTheName)
{
    write_file("big.bin", "original");
    struct rlimit saved;
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
    // By default SIGXFSZ ends the process at the first write past the limit. Ignored, it lets the
    // write fail with an error, as one to a full disk does.
    auto previous_handler = std::signal(SIGXFSZ, SIG_IGN);
    struct rlimit small = saved;
    small.rlim_cur = 10000; // a disk that is full after 10,000 bytes
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);

    MemberFile* file = member_file_create("big.bin");
    ASSERT_NE(file, nullptr);
    std::vector<uint8_t> run(5000);
    // Ten runs of 5,000 bytes make 50,000, five times the limit. member_file_write returns
    // nothing, so the failure has to be remembered until the close, which reports it as -1.
    for (int i = 0; i < 10; ++i) {
        member_file_write(file, run.data(), static_cast<uint16_t>(run.size()));
    }
    int16_t result = member_file_close(file, true, 0, 0);
    // The limit is lifted before any check runs, because it holds for every file this process
    // writes, a redirected test log among them.
    setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, previous_handler);

    EXPECT_EQ(result, -1);
    EXPECT_EQ(read_file("big.bin"), "original");
    EXPECT_EQ(snapshot(work_).size(), 2U);
}

TEST_F(HostFiles, ReadOnlyFileCannotBeRewritten)
{
    write_file("ro.txt", "read only");
    fs::permissions("ro.txt", fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
    // Permission bits do not hold root back, so under root this direct check would prove nothing.
    if (geteuid() != 0) {
        EXPECT_EQ(member_file_create("ro.txt"), nullptr);
    } else {
        // Root may write any file: check as an ordinary user, in a child.
        fs::permissions(root_, fs::perms::all);
        // mkdtemp makes its directory for the owner alone. Opening both directories to everyone
        // lets the ordinary user reach and write work/, so that a refusal can only come from the
        // mode of ro.txt.
        fs::permissions(work_, fs::perms::all);
        pid_t child = fork();
        if (child == 0) {
            // The group has to change first, since after setuid the process no longer has the
            // right to change it. If either call fails, the child reports failure instead of
            // checking as root.
            bool refused =
                setgid(65534) == 0 && setuid(65534) == 0 && member_file_create("ro.txt") == nullptr;
            _exit(refused ? 0 : 1);
        }
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
    EXPECT_EQ(read_file("ro.txt"), "read only");
    EXPECT_EQ(snapshot(work_).size(), 2U);
}

// --- The named fallback of a member's file --------------------------------------

// Every signal whose default action ends a program, SIGKILL aside.
std::vector<int> ending_signals()
{
    std::vector<int> numbers = {SIGHUP,  SIGINT,  SIGQUIT, SIGILL,  SIGTRAP,   SIGABRT, SIGBUS, SIGFPE,
                                SIGUSR1, SIGSEGV, SIGUSR2, SIGPIPE, SIGALRM,   SIGTERM, SIGSTKFLT,
                                SIGXCPU, SIGXFSZ, SIGVTALRM, SIGPROF, SIGIO,   SIGPWR,  SIGSYS};
    // The real-time signals are added in a loop because the C library settles their range at run
    // time, so they cannot stand in a fixed list.
    for (int number = SIGRTMIN; number <= SIGRTMAX; ++number) {
        numbers.push_back(number);
    }
    return numbers;
}

std::vector<std::string> names_starting(const fs::path& directory, const std::string& prefix)
{
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(directory)) {
        if (entry.path().filename().string().starts_with(prefix)) {
            names.push_back(entry.path().filename().string());
        }
    }
    return names;
}

// A child that makes a file the fallback's way, under its temporary name, as
// where no unnamed file can be had, with every ending signal at its default
// but ignored; it reports when the file is there and then waits for signals.
pid_t child_with_named_file(int ignored)
{
    int report[2];
    if (pipe(report) != 0) {
        return -1;
    }
    pid_t child = fork();
    if (child == 0) {
        close(report[0]);
        // Several of these signals dump core by default, and a core file could land in the current
        // directory, which is the test's work/.
        struct rlimit no_core = {0, 0};
        setrlimit(RLIMIT_CORE, &no_core);
        for (int number : ending_signals()) {
            // The signals are set before the file is made, so that the fallback finds them in this
            // state and not as the test program had them. No signal has the number 0, so passing 0
            // for ignored leaves them all at their default.
            std::signal(number, number == ignored ? SIG_IGN : SIG_DFL);
        }
        char made = unnamed_file_create_named(AT_FDCWD, ".fallback-") >= 0 ? 'y' : 'n';
        if (write(report[1], &made, 1) != 1) {
            _exit(1);
        }
        for (;;) {
            pause();
        }
    }
    // With the parent's copy of the write end closed, the read below returns 0 if the child dies
    // before it reports. With it open, that read would wait forever.
    close(report[1]);
    char made = 'n';
    bool told = read(report[0], &made, 1) == 1;
    close(report[0]);
    // A child that made no file is ended and reaped here, so a caller that gets -1 has nothing to
    // clean up. Otherwise the caller must end and reap the child.
    if (!told || made != 'y') {
        kill(child, SIGKILL);
        waitpid(child, nullptr, 0);
        return -1;
    }
    return child;
}

TEST_F(HostFiles, EveryEndingSignalRemovesTheFallbacksNamedFile)
{
    for (int number : ending_signals()) {
        pid_t child = child_with_named_file(0);
        ASSERT_GT(child, 0) << number;
        // The name is made of the prefix, the child's process number and a counter that starts at
        // 0, for example ".fallback-1234-0.tmp". Seeing it here proves that there is a file for
        // the signal to remove.
        EXPECT_EQ(names_starting(work_, ".fallback-"),
                  std::vector<std::string>{".fallback-" + std::to_string(child) + "-0.tmp"});
        kill(child, number);
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        // The child must die of the very signal it was sent. A handler that removed the file and
        // then called exit would hide the cause from a parent process, and would fail here.
        EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == number) << number << " " << strsignal(number);
        EXPECT_EQ(names_starting(work_, ".fallback-"), std::vector<std::string>{}) << strsignal(number);
        // A file left by one signal is deleted so that the failure is not counted again for the
        // next.
        for (const std::string& left : names_starting(work_, ".fallback-")) {
            fs::remove(work_ / left);
        }
    }
}

TEST_F(HostFiles, IgnoredSignalStaysIgnoredByTheFallback)
{
    // nohup: SIGHUP passes by, SIGTERM ends the child, and its handler
    // removes the file.
    pid_t child = child_with_named_file(SIGHUP);
    ASSERT_GT(child, 0);
    // Both signals go to the same child, and a status that names SIGTERM shows that SIGHUP did not
    // end it.
    kill(child, SIGHUP);
    kill(child, SIGTERM);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGTERM) << status;
    EXPECT_EQ(names_starting(work_, ".fallback-"), std::vector<std::string>{});
}

// --- The keyword line ----------------------------------------------------------

// Runs body with standard input reading from fd, and puts it back after.
template <typename Body> void with_stdin(int fd, Body body)
{
    // The original input is kept under a spare descriptor while body runs. fd belongs to this
    // function from here on: it is closed once it has been duplicated, so the caller must not use
    // or close it again.
    int saved = dup(STDIN_FILENO);
    dup2(fd, STDIN_FILENO);
    close(fd);
    body();
    dup2(saved, STDIN_FILENO);
    close(saved);
}

// Everything is written before anyone reads, so the bytes must fit into the pipe's own buffer or
// the write would block. Closing the write end makes the reader see the end of input after the
// last byte. The caller takes over the returned end.
int pipe_holding(const std::string& bytes)
{
    int ends[2];
    EXPECT_EQ(pipe(ends), 0);
    EXPECT_EQ(write(ends[1], bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
    close(ends[1]);
    return ends[0];
}

TEST(KeywordLine, ReadsOneTextLineFromAPipe)
{
    struct Case {
        std::string input;
        int16_t result;
        std::string line;
        std::string left_unread;
    };
    const std::string long_line = std::string(79, 'a') + "bcd\n";
    const Case cases[] = {
        {"key\nnext\n", 4, "key\n", "next\n"},
        {"k\re\ry\r\n", 4, "key\n", ""},
        {"no newline", 10, "no newline", ""},
        {"ab\x1A"
         "cd\n",
         2, "ab", "cd\n"},
        {"\x1A"
         "cd\n",
         -1, "", "cd\n"},
        {"", -1, "", ""},
        {"\r", -1, "", ""},
        {long_line, 79, std::string(79, 'a'), "bcd\n"},
        {std::string("\0x\n", 3), 3, std::string("\0x\n", 3), ""},
    };
    for (const Case& c : cases) {
        char buffer[80];
        // The filler makes the terminator check below meaningful: a zero byte found after the line
        // must have been stored by the call.
        std::memset(buffer, 'Z', sizeof buffer);
        int16_t result = 0;
        std::string rest;
        with_stdin(pipe_holding(c.input), [&] {
            result = read_keyword_line(buffer, 80);
            char more[200];
            // What is still in the pipe shows that the reader took nothing beyond its line, as it
            // would if it read ahead in blocks.
            ssize_t got = read(STDIN_FILENO, more, sizeof more);
            rest.assign(more, got > 0 ? static_cast<size_t>(got) : 0);
        });
        EXPECT_EQ(result, c.result) << c.input;
        EXPECT_EQ(std::string(buffer, c.line.size() + 1), c.line + '\0') << c.input;
        EXPECT_EQ(rest, c.left_unread) << c.input;
    }
}

// A pseudo-terminal whose slave side a child process takes as its standard
// input and output.
struct Terminal {
    int master = -1;
    std::string slave_name;

    Terminal()
    {
        // O_NOCTTY keeps the terminal from becoming the controlling terminal of the test program.
        // The slave side can be opened only after grantpt and unlockpt.
        master = posix_openpt(O_RDWR | O_NOCTTY);
        EXPECT_GE(master, 0);
        EXPECT_EQ(grantpt(master), 0);
        EXPECT_EQ(unlockpt(master), 0);
        slave_name = ptsname(master);
    }
    ~Terminal() { close(master); }

    bool echo_is_on() const
    {
        // The settings belong to the terminal and not to a descriptor, so a slave opened afresh
        // shows what the child has set through its own.
        int slave = open(slave_name.c_str(), O_RDWR | O_NOCTTY);
        struct termios settings;
        bool on = tcgetattr(slave, &settings) == 0 && (settings.c_lflag & ECHO) != 0;
        close(slave);
        return on;
    }

    // What the terminal showed, gathered until the slave side goes quiet.
    std::string shown(int wait_ms = 300) const
    {
        std::string out;
        struct pollfd poll_master = {master, POLLIN, 0};
        char chunk[256];
        while (poll(&poll_master, 1, wait_ms) > 0) {
            ssize_t got = read(master, chunk, sizeof chunk);
            // Once the last slave descriptor is closed, Linux makes this read fail instead of
            // returning 0, so both count as the end of the output.
            if (got <= 0) {
                break;
            }
            out.append(chunk, static_cast<size_t>(got));
        }
        return out;
    }
};

// Starts a child that reads the keyword line from the terminal and writes
// what it read to report.
pid_t start_reader(const Terminal& terminal, int report)
{
    pid_t child = fork();
    if (child == 0) {
        // A new session has no controlling terminal, so the open that follows, without O_NOCTTY,
        // gives it this one.
        setsid();
        int slave = open(terminal.slave_name.c_str(), O_RDWR);
        dup2(slave, STDIN_FILENO);
        dup2(slave, STDOUT_FILENO);
        char buffer[80];
        int16_t result = read_keyword_line(buffer, 80);
        // Console output is captured in this test program; show it on the
        // terminal as the real console would.
        const std::string& console = test_support::console_output();
        if (write(STDOUT_FILENO, console.data(), console.size()) < 0) {
            _exit(3);
        }
        std::string line = result < 0 ? "(none)" : buffer;
        ssize_t written = write(report, line.data(), line.size());
        // The child leaves by _exit, so it runs none of the test program's own exit handling. The
        // code tells a failed report (2) from a failed console copy (3).
        _exit(written < 0 ? 2 : 0);
    }
    return child;
}

bool wait_until_echo_is_off(const Terminal& terminal)
{
    // Gives up after 500 looks 10 ms apart, about five seconds. The tests must wait for this
    // point: text typed earlier would be echoed, and a signal sent earlier would not meet the
    // reader with echo off.
    for (int i = 0; i < 500; ++i) {
        if (!terminal.echo_is_on()) {
            return true;
        }
        usleep(10000);
    }
    return false;
}

std::string read_report(int report)
{
    std::string out;
    char chunk[256];
    ssize_t got;
    // Reads until every write end is closed, so the caller must have closed its own copy of it
    // before, or this never returns. The read end is closed here.
    while ((got = read(report, chunk, sizeof chunk)) > 0) {
        out.append(chunk, static_cast<size_t>(got));
    }
    close(report);
    return out;
}

TEST(KeywordLine, TypedAtATerminalItIsNotEchoed)
{
    Terminal terminal;
    ASSERT_TRUE(terminal.echo_is_on());
    int report[2];
    ASSERT_EQ(pipe(report), 0);
    pid_t child = start_reader(terminal, report[1]);
    close(report[1]);
    ASSERT_TRUE(wait_until_echo_is_off(terminal));
    // "open sesame " has 12 characters, so 67 of the 80 x's fill the line up to 79. Enter sends
    // "\r", which the terminal turns into the newline that ends the line.
    std::string typed = "open sesame " + std::string(80, 'x') + "\r";
    ASSERT_EQ(write(terminal.master, typed.data(), typed.size()), static_cast<ssize_t>(typed.size()));

    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    EXPECT_EQ(read_report(report[0]), "open sesame " + std::string(67, 'x'));
    std::string shown = terminal.shown();
    EXPECT_EQ(shown.find("sesame"), std::string::npos) << shown;
    EXPECT_EQ(shown.find('x'), std::string::npos) << shown;
    EXPECT_NE(shown.find('\n'), std::string::npos) << "the unechoed Enter is replaced by a newline";
    EXPECT_TRUE(terminal.echo_is_on());

    // The rest of the long line was taken, not left for whoever reads next.
    int slave = open(terminal.slave_name.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
    char left[16];
    // The slave is open without blocking, so an empty input queue shows as EAGAIN where a plain
    // read would wait.
    EXPECT_EQ(read(slave, left, sizeof left), -1);
    EXPECT_EQ(errno, EAGAIN);
    close(slave);
}

TEST(KeywordLine, EchoComesBackWhenASignalEndsTheRead)
{
    for (int signal_number : {SIGINT, SIGTERM}) {
        Terminal terminal;
        int report[2];
        ASSERT_EQ(pipe(report), 0);
        pid_t child = start_reader(terminal, report[1]);
        close(report[1]);
        ASSERT_TRUE(wait_until_echo_is_off(terminal));
        kill(child, signal_number);
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        // The signal must still end the child after the echo is restored, so that its parent sees
        // an interrupted program and not a normal exit.
        EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == signal_number) << status;
        EXPECT_TRUE(terminal.echo_is_on()) << signal_number;
        close(report[0]);
    }
}

// --- The built program -------------------------------------------------------------

// A copy of the built unseal carrying image, found by its payload signature
// the way seal fills one in.
void make_unseal_with(const fs::path& copy, const std::string& image)
{
    std::string program = read_file(UNSEAL_BINARY);
    std::string signature(reinterpret_cast<const char*>(payload_signature), payload_signature_size);
    size_t at = program.find(signature);
    ASSERT_NE(at, std::string::npos);
    // A second match would leave it open which place is the payload, so the signature has to be
    // unique in the program.
    ASSERT_EQ(program.find(signature, at + 1), std::string::npos);
    size_t length_at = at + payload_signature_size;
    // The length goes in as four bytes, lowest first: an image of 300 bytes is stored as 2C 01 00
    // 00.
    for (int i = 0; i < 4; ++i) {
        program[length_at + static_cast<size_t>(i)] = static_cast<char>(image.size() >> (8 * i));
    }
    // The image overwrites as many bytes as it has itself, so the rest of the program keeps its
    // place in the file.
    program.replace(length_at + 4, image.size(), image);
    write_file(copy, program);
    fs::permissions(copy, fs::perms::owner_all);
}

struct RunResult {
    int status;
    std::string output;
};

// Input and output pass through files in the current directory, removed again before the return so
// that a snapshot of work/ does not count them. The path is put in single quotes for the shell and
// must contain none. A program ended by a signal gives status -1.
RunResult run_unseal(const fs::path& program, const std::string& input)
{
    write_file("stdin.txt", input);
    std::string command = "'" + program.string() + "' < stdin.txt > stdout.txt";
    int status = std::system(command.c_str());
    RunResult result = {WIFEXITED(status) ? WEXITSTATUS(status) : -1, read_file("stdout.txt")};
    fs::remove("stdin.txt");
    fs::remove("stdout.txt");
    return result;
}

TEST_F(HostFiles, BuiltProgramExtractsWithTheRightKeywordOnly)
{
    std::string image =
        encipher(archive({stored("a.txt", "stored member\n"), lh1_literals("sub\\b.txt", "packed member\n"),
                          stored("new\\c.txt", "in a directory made for it")}),
                 "open sesame");
    // The program lies beside work/ and not in it, so the entry counts below cover extracted files
    // only: sub alone after the wrong keyword, and five entries after the right one, which are
    // a.txt, sub, sub/b.txt, new and new/c.txt.
    fs::path program = root_ / "unseal";
    make_unseal_with(program, image);

    RunResult wrong = run_unseal(program, "open sesamE\n");
    EXPECT_EQ(wrong.status, 255);
    EXPECT_TRUE(wrong.output.ends_with("-->\nError: illegal decryption.\n")) << wrong.output;
    EXPECT_EQ(snapshot(work_).size(), 1U);

    RunResult none = run_unseal(program, "\n");
    EXPECT_EQ(none.status, 255);
    EXPECT_TRUE(none.output.ends_with("-->\nError: No keyword.\n")) << none.output;

    RunResult right = run_unseal(program, "open sesame\r\n");
    // A finished run ends with 255 just as a refused keyword does, so only the output and the
    // files tell them apart.
    EXPECT_EQ(right.status, 255);
    EXPECT_TRUE(right.output.starts_with(" ----")) << right.output;
    EXPECT_TRUE(right.output.ends_with("-->\n" + line_of("a.txt") + line_of("sub\\b.txt") +
                                       line_of("new\\c.txt") + "\nCompleted.\n"))
        << right.output;
    EXPECT_EQ(read_file("a.txt"), "stored member\n");
    EXPECT_EQ(read_file("sub/b.txt"), "packed member\n");
    EXPECT_EQ(read_file("new/c.txt"), "in a directory made for it");
    EXPECT_EQ(snapshot(work_).size(), 5U);
}

// The payload built into unseal by default: the demo files sealed with the
// demo keyword by seal, its "-lh1-" encoder included. (A build with a
// payload of its own, UNSEAL_PAYLOAD, has no demo to compare with.)
#ifdef UNSEAL_DEMO_DIR
TEST_F(HostFiles, BuiltProgramExtractsTheDemoArchive)
{
    const fs::path demo = UNSEAL_DEMO_DIR;
    RunResult run = run_unseal(UNSEAL_BINARY, read_file(demo / "KEYWORD"));
    EXPECT_EQ(run.status, 255);
    EXPECT_TRUE(run.output.ends_with("\nCompleted.\n")) << run.output;
    int members = 0;
    // Each member is found by a quote at the start of a line, and its name runs from at + 2 to the
    // closing quote. The newline that ends one line is also the one before the next, so the search
    // goes on from at + 1 and not from behind the whole match.
    for (size_t at = run.output.find("\n\""); at != std::string::npos; at = run.output.find("\n\"", at + 1)) {
        size_t end = run.output.find("\"\t... decoded.\n", at + 2);
        ASSERT_NE(end, std::string::npos) << run.output.substr(at);
        std::string name = run.output.substr(at + 2, end - at - 2);
        EXPECT_EQ(read_file(work_ / name), read_file(demo / name)) << name;
        ++members;
    }
    // Without this, output that listed no member at all would pass, as the loop would have
    // compared nothing.
    EXPECT_GE(members, 1);
}
#endif

} // namespace
