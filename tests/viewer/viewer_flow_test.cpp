// The viewer from its entry to its exit status, on the fake machine with
// scripted keys and real files.
#include "viewer/viewer.h"

#include <cstdint>
#include <dirent.h>
#include <gtest/gtest.h>
#include <optional>
#include <string>
#include <unistd.h>
#include <vector>

#include "tests/support/process_trap.h"
#include "tests/viewer/fake_platform.h"
#include "tests/viewer/screen_model.h"
#include "viewer/viewer_state.h"

namespace {

// Expected at the start of the output in every run, failures included, so each comparison begins
// with it.
const std::string banner = "<<< Moji Viewer \"mojiview\" version 1.0 >>>\n\n";
const std::string english_prompt = "Push return key to change video mode.\n";
// "ビデオモードを変更します。" and "リターンキーを押してください。", Shift_JIS.
const std::string japanese_prompt =
    "\x83\x72\x83\x66\x83\x49\x83\x82\x81\x5B\x83\x68\x82\xF0\x95\xCF\x8D\x58\x82\xB5\x82\xDC\x82\xB7\x81\x42"
    "\n"
    "\x83\x8A\x83\x5E\x81\x5B\x83\x93\x83\x4C\x81\x5B\x82\xF0\x89\x9F\x82\xB5\x82\xC4\x82\xAD\x82\xBE\x82\xB3"
    "\x82\xA2\x81\x42\n";

// Colours as map mask values: text for ordinary lines, magenta for the end marker and cyan for the
// prompt between pages.
constexpr uint8_t text = 7;
constexpr uint8_t magenta = 5;
constexpr uint8_t cyan = 3;
constexpr int escape = 27;

// Tells apart the two ways a run can end. When the program leaves through platform_exit, the
// assignment to returned is never reached and it stays empty.
struct Outcome {
    std::optional<int> returned; // viewer_main's result
    std::optional<int> exited;   // the status given to platform_exit
    std::string output;
};

// Runs the program with the given arguments after the program name.
Outcome run(const std::vector<std::string>& arguments)
{
    // Console and viewer state start fresh, but the fake machine is deliberately not reset here:
    // the caller has already put its keys and settings there.
    test_support::reset_console();
    viewer = ViewerState{};
    std::vector<std::string> words = {"mojiview"};
    words.insert(words.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    for (std::string& word : words) {
        // These pointers lead into the strings in words, which must not grow or change from here
        // on. The closing null pointer is not counted in the argument count, as is usual for argv.
        argv.push_back(word.data());
    }
    argv.push_back(nullptr);
    Outcome result;
    result.exited = test_support::run_trapping_exit(
        [&] { result.returned = viewer_main(static_cast<int>(words.size()), argv.data()); });
    result.output = test_support::console_output();
    if (viewer.input_stream != nullptr) { // left open by an exit; the process end would close it
        text_file_close(viewer.input_stream);
        viewer.input_stream = nullptr;
    }
    return result;
}

Outcome view(const std::string& file_bytes)
{
    return run({make_temp_file(file_bytes)});
}

// Lines are numbered from 1 and every one ends in a line feed, the last included. The viewer shows
// such a file with one more, empty line at its end.
std::string numbered_lines(int count)
{
    std::string lines;
    for (int i = 1; i <= count; ++i) {
        lines += "line " + std::to_string(i) + "\n";
    }
    return lines;
}

class ViewerFlow : public ::testing::Test {
  protected:
    // The reset comes before the test body, so keys and machine settings must be made inside the
    // test and before the run.
    void SetUp() override { fake::reset(); }
    void TearDown() override { EXPECT_EQ(fake::machine().writes_below_text_area, 0); }

    static fake::Machine& machine() { return fake::machine(); }
    static void keys(std::initializer_list<int> codes) { machine().keys = codes; }

    // The screen at the n-th key read (0 is the start prompt's).
    static const fake::KeyRead& at_key(std::size_t n)
    {
        static const fake::KeyRead none{};
        // A missing key read is recorded as a failure, but the caller still gets a valid, empty
        // record, so its remaining checks can run without reading past the vector.
        if (n >= machine().key_reads.size()) {
            ADD_FAILURE() << "no key read " << n;
            return none;
        }
        return machine().key_reads[n];
    }

    // A viewing that ended normally: status 0 returned, the saved mode set
    // again, nothing written after the start prompt, every key used.
    static void expect_normal_end(const Outcome& result, const std::string& prompt = english_prompt)
    {
        EXPECT_EQ(result.exited, std::nullopt);
        EXPECT_EQ(result.returned, 0);
        EXPECT_EQ(result.output, banner + prompt);
        ASSERT_FALSE(machine().key_reads.empty());
        // What the console held at the first key read equals the final output, so nothing was
        // printed once the display had switched.
        EXPECT_EQ(machine().key_reads[0].console, banner + prompt);
        // Mode 0x12 is set for viewing and then mode 3, the one in force at the start. A test that
        // starts in another mode has to make its own checks instead of calling this.
        EXPECT_EQ(machine().modes_set, (std::vector<uint16_t>{0x12, 3}));
        EXPECT_EQ(machine().video_mode, 3);
        EXPECT_TRUE(machine().keys.empty()) << "keys left over";
    }
};

// --- Failures -------------------------------------------------------------

struct FailureCase {
    // Also becomes part of the test's name, so it may hold only letters, digits and underscores.
    const char* name;
    int arguments; // -1: a file that exists; -2: a missing file; -3: a directory; else that many words
    uint16_t serial_base;
    bool refuse_vga_mode;
    std::string output_after_banner;
    bool through_exit; // ended by platform_exit rather than by returning
    std::vector<uint16_t> modes_set;
    // Shows how far the run got: 0 means it ended before the start prompt, 1 that the prompt was
    // answered.
    std::size_t keys_read;
};

void PrintTo(const FailureCase& c, std::ostream* out)
{
    *out << c.name;
}

class ViewerFailure : public ViewerFlow, public ::testing::WithParamInterface<FailureCase> {};

TEST_P(ViewerFailure, EndsWithItsMessageAndStatus1)
{
    const FailureCase& c = GetParam();
    machine().serial_base = c.serial_base;
    machine().refuse_vga_mode = c.refuse_vga_mode;
    // One key waits in every case, though only the failing mode switch reads it. The other cases
    // must end with it unread.
    machine().keys = {'x'};
    machine().keys_may_run_out = true;
    Outcome result;
    switch (c.arguments) {
    case -1:
        result = view("text\n");
        break;
    case -2:
        result = run({::testing::TempDir() + "surely_not_here.txt"});
        break;
    case -3:
        result = run({::testing::TempDir()});
        break;
    default:
        // Repeats one existing file's path the given number of times. With real files, only the
        // number of arguments can be the cause of the usage message.
        result = run(std::vector<std::string>(static_cast<std::size_t>(c.arguments), make_temp_file("a")));
    }
    EXPECT_EQ(result.output, banner + c.output_after_banner);
    if (c.through_exit) {
        EXPECT_EQ(result.exited, 1);
    } else {
        EXPECT_EQ(result.exited, std::nullopt);
        EXPECT_EQ(result.returned, 1);
    }
    EXPECT_EQ(machine().modes_set, c.modes_set);
    EXPECT_EQ(machine().key_reads.size(), c.keys_read);
}

const std::string not_pc_at = "Error: This machine is not IBM PC/AT compatible.\n";

// The cases follow the order of the checks: argument count, opening the file, the machine test,
// the start prompt, the mode switch. Failures up to the open return from viewer_main, while later
// ones leave through platform_exit. When the switch is refused, 0x12 is the only mode requested
// and no mode is set back.
INSTANTIATE_TEST_SUITE_P(
    Table, ViewerFailure,
    ::testing::Values(
        FailureCase{"no_argument", 0, 0x3F8, false, "Usage: mojiview filename\n", false, {}, 0},
        FailureCase{"two_arguments", 2, 0x3F8, false, "Usage: mojiview filename\n", false, {}, 0},
        FailureCase{"three_arguments", 3, 0x3F8, false, "Usage: mojiview filename\n", false, {}, 0},
        // The file is opened first: a missing file is reported even on a machine that fails the test.
        FailureCase{"missing_file", -2, 0, false, "File not found.\n", false, {}, 0},
        FailureCase{"directory", -3, 0x3F8, false, "File not found.\n", false, {}, 0},
        FailureCase{"no_serial_port", -1, 0, false, not_pc_at, true, {}, 0},
        FailureCase{"serial_port_at_2e8", -1, 0x2E8, false, not_pc_at, true, {}, 0},
        FailureCase{"serial_port_at_3e8", -1, 0x3E8, false, not_pc_at, true, {}, 0},
        FailureCase{"mode_switch_fails",
                    -1,
                    0x3F8,
                    true,
                    english_prompt + "Error: Cannot change video mode\n",
                    true,
                    {0x12},
                    1}),
    [](const auto& test) { return std::string(test.param.name); });

// --- Start-up ---------------------------------------------------------------

TEST_F(ViewerFlow, SerialPortAt2F8PassesTheMachineTest)
{
    // The second of the two port addresses the machine test accepts, next to 0x3F8.
    machine().serial_base = 0x2F8;
    // The first key answers the start prompt and the second the end marker. An empty file needs no
    // more than these two.
    keys({'x', 'y'});
    expect_normal_end(view(""));
}

TEST_F(ViewerFlow, DoubleByteConsoleGetsBothJapaneseLinesOnly)
{
    machine().dbcs = true;
    keys({'x', 'y'});
    const Outcome result = view("");
    expect_normal_end(result, japanese_prompt);
    // 13 and 15 double-byte characters with a line feed each. This guards the hand-written byte
    // strings against a dropped byte.
    EXPECT_EQ(japanese_prompt.size(), 27u + 31u);
}

TEST_F(ViewerFlow, EscapeAtTheStartPromptSwitchesTheDisplay)
{
    // Escape has no special meaning at this prompt: the viewer goes on, and the second key is read
    // with the display already in mode 0x12.
    keys({escape, 'y'});
    const Outcome result = view("");
    expect_normal_end(result);
    EXPECT_EQ(at_key(1).video_mode, 0x12);
}

TEST_F(ViewerFlow, TheModeInForceBeforeIsSetAgain)
{
    // Any mode other than 3 shows that the viewer puts back what it found and not a fixed value.
    machine().video_mode = 7;
    keys({'x', 'y'});
    const Outcome result = view("");
    EXPECT_EQ(result.returned, 0);
    EXPECT_EQ(machine().modes_set, (std::vector<uint16_t>{0x12, 7}));
    EXPECT_EQ(machine().video_mode, 7);
    EXPECT_EQ(at_key(0).video_mode, 7); // the start key comes before the switch
}

TEST_F(ViewerFlow, ColoursAreSelectedAroundTheMarker)
{
    keys({'x', 'y'});
    view("");
    // The text colour is selected at the start, magenta for the marker, and text again after it.
    EXPECT_EQ(machine().masks_set, (std::vector<uint16_t>{text, magenta, text}));
}

// --- Pages --------------------------------------------------------------------

TEST_F(ViewerFlow, EmptyFileShowsTheEndMarkerOnRow1)
{
    keys({'x', 'y'});
    const Outcome result = view("");
    expect_normal_end(result);
    ASSERT_EQ(machine().key_reads.size(), 2u);
    ExpectedScreen want;
    // An empty file counts as one empty line, which takes row 0 and pushes the marker to row 1.
    want.text(1, "[ EOF ]", magenta, true);
    EXPECT_TRUE(screen_matches(at_key(1).screen, want));
    EXPECT_EQ(at_key(1).row, 2);
    // After the end the display is in the saved mode and empty.
    EXPECT_TRUE(screen_matches(machine().vga, ExpectedScreen{}));
}

TEST_F(ViewerFlow, EndMarkerStandsRightUnderALastLineWithoutLineFeed)
{
    keys({'x', 'y'});
    expect_normal_end(view("first\nlast"));
    ExpectedScreen want;
    want.text(0, "first", text);
    want.text(1, "last", text);
    want.text(2, "[ EOF ]", magenta, true);
    EXPECT_TRUE(screen_matches(at_key(1).screen, want));
}

TEST_F(ViewerFlow, LastLineFeedLeavesAnEmptyRowAboveTheEndMarker)
{
    keys({'x', 'y'});
    expect_normal_end(view("first\nlast\n"));
    ExpectedScreen want;
    want.text(0, "first", text);
    want.text(1, "last", text);
    // The final line feed opens a third, empty line on row 2, so the marker moves down to row 3.
    want.text(3, "[ EOF ]", magenta, true);
    EXPECT_TRUE(screen_matches(at_key(1).screen, want));
}

// Builds rows 0 to count - 1 with the lines numbered from first on, in the form numbered_lines
// writes them. The caller adds the marker or prompt row.
ExpectedScreen page_of_lines(int first, int count)
{
    ExpectedScreen page;
    for (int i = 0; i < count; ++i) {
        page.text(i, "line " + std::to_string(first + i), text);
    }
    return page;
}

// A page is 33 lines plus one row for the prompt, which together fill the 34 rows. The file's last
// line feed leaves an empty 34th line, so a second page follows with that line on row 0 and the
// marker on row 1.
TEST_F(ViewerFlow, FileOf33LinesGivesAMorePromptThenAnEmptySecondPage)
{
    keys({'x', ' ', 'y'});
    expect_normal_end(view(numbered_lines(33)));
    ASSERT_EQ(machine().key_reads.size(), 3u);
    ExpectedScreen first = page_of_lines(1, 33);
    first.text(33, "--- more ---", cyan, true);
    EXPECT_TRUE(screen_matches(at_key(1).screen, first));
    // All rows are used, but the page is still on screen at this key: it is cleared only when the
    // next line is drawn.
    EXPECT_EQ(at_key(1).row, 34);
    ExpectedScreen second;
    second.text(1, "[ EOF ]", magenta, true);
    EXPECT_TRUE(screen_matches(at_key(2).screen, second));
}

TEST_F(ViewerFlow, FileOf34LinesShowsLine34OnTheSecondPage)
{
    keys({'x', 'a', 'b'});
    expect_normal_end(view(numbered_lines(34)));
    ASSERT_EQ(machine().key_reads.size(), 3u);
    ExpectedScreen second = page_of_lines(34, 1);
    second.text(2, "[ EOF ]", magenta, true);
    EXPECT_TRUE(screen_matches(at_key(2).screen, second));
}

// Without the last line feed, the text ends together with the page. The marker then takes the row
// the prompt would have had, and no further page comes.
TEST_F(ViewerFlow, EndMeetingThe33rdLineTakesRow33WithoutMorePrompt)
{
    std::string file = numbered_lines(33);
    file.pop_back(); // the 33rd line has no line feed
    keys({'x', 'y'});
    expect_normal_end(view(file));
    ASSERT_EQ(machine().key_reads.size(), 2u);
    ExpectedScreen page = page_of_lines(1, 33);
    page.text(33, "[ EOF ]", magenta, true);
    EXPECT_TRUE(screen_matches(at_key(1).screen, page));
    // Cyan is missing from the list, so the prompt was not drawn and then painted over.
    EXPECT_EQ(machine().masks_set, (std::vector<uint16_t>{text, magenta, text}));
}

TEST_F(ViewerFlow, LongLinesAndPairsArePagedAsDisplayLines)
{
    // 100 columns make two display lines; 40 pairs of 0x82A0 a third and fourth.
    std::string file = std::string(100, 'x') + "\n";
    keys({'x', 'y'});
    expect_normal_end(view(file));
    ExpectedScreen want;
    // The 100 characters break after column 79 into 80 and 20. The line feed then opens an empty
    // line on row 2, which puts the marker on row 3.
    want.text(0, std::string(80, 'x'), text);
    want.text(1, std::string(20, 'x'), text);
    want.text(3, "[ EOF ]", magenta, true);
    EXPECT_TRUE(screen_matches(at_key(1).screen, want));
}

TEST_F(ViewerFlow, EscapeAtTheMorePromptStopsAtOnce)
{
    keys({'x', escape});
    expect_normal_end(view(numbered_lines(100)));
    // One read at the start prompt and one at the first page: neither another page nor the end
    // marker asks for a key after Escape.
    EXPECT_EQ(machine().key_reads.size(), 2u);
}

TEST_F(ViewerFlow, OtherKeysAtTheMorePromptPageOnAndEscapeAtTheEndIsAnyKey)
{
    // The keys answer, in order, the start prompt, pages 1, 2 and 3, and the end marker. Carriage
    // return and code 3 turn the page like any other key, and Escape at the end simply finishes.
    keys({'x', 'a', 0x0D, 3, escape});
    expect_normal_end(view(numbered_lines(100))); // pages of 33, 33, 33 and 1 line
    ASSERT_EQ(machine().key_reads.size(), 5u);
    ExpectedScreen third = page_of_lines(67, 33);
    third.text(33, "--- more ---", cyan, true);
    EXPECT_TRUE(screen_matches(at_key(3).screen, third));
    ExpectedScreen last = page_of_lines(100, 1);
    last.text(2, "[ EOF ]", magenta, true);
    EXPECT_TRUE(screen_matches(at_key(4).screen, last));
}

TEST_F(ViewerFlow, ExtendedKeyAtTheStartPromptAnswersTheFirstPageWithItsScanCode)
{
    // An extended key arrives as two codes, 0 and then its scan code. The start prompt takes only
    // the 0, so the 27 is left for the first page, where it counts as Escape and ends the viewing.
    keys({0, escape}); // an extended key whose scan code is 27
    expect_normal_end(view(numbered_lines(40)));
    EXPECT_EQ(machine().key_reads.size(), 2u);
}

TEST_F(ViewerFlow, ExtendedKeyAtTheMorePromptShowsOnePageForEachCode)
{
    keys({'x', 0, 0x3B, 0, escape});
    expect_normal_end(view(numbered_lines(200)));
    ASSERT_EQ(machine().key_reads.size(), 5u);
    ExpectedScreen fourth = page_of_lines(100, 33);
    fourth.text(33, "--- more ---", cyan, true);
    EXPECT_TRUE(screen_matches(at_key(4).screen, fourth));
}

TEST_F(ViewerFlow, PagePromptsPollUntilAKeyWaits)
{
    keys({'x', fake::no_key_yet, fake::no_key_yet, 'y'});
    expect_normal_end(view(""));
    // Two polls find no key and the third finds 'y'. The start prompt adds none, so it waits for
    // its key without polling.
    EXPECT_EQ(machine().polls, 3);
}

// --- Closing ------------------------------------------------------------------

TEST_F(ViewerFlow, FailingCloseGivesStatus255)
{
    const std::string path = make_temp_file("abc\n");
    keys({'x', 'y'});
    // At the end prompt, close the descriptor under the stream, so that the
    // viewer's close fails.
    machine().before_key_read = [&] {
        // The hook runs before each read is recorded, so one recorded read means the key about to
        // be read is the one at the end marker. Closing the descriptor earlier would disturb the
        // reading of the text as well.
        if (machine().key_reads.size() != 1) {
            return;
        }
        DIR* fds = opendir("/proc/self/fd");
        ASSERT_NE(fds, nullptr);
        for (dirent* entry; (entry = readdir(fds)) != nullptr;) {
            char target[4096] = {};
            const std::string link = std::string("/proc/self/fd/") + entry->d_name;
            // readlink adds no terminating zero, so the zeroed buffer with one byte held back
            // supplies it. The entries "." and ".." are not links: readlink fails on them and
            // their names never reach stoi.
            if (readlink(link.c_str(), target, sizeof target - 1) > 0 && path == target) {
                close(std::stoi(entry->d_name));
            }
        }
        closedir(fds);
    };
    const Outcome result = run({path});
    EXPECT_EQ(result.exited, std::nullopt);
    EXPECT_EQ(result.returned, 255);
    // The failed close changes only the status; the saved video mode is still set again.
    EXPECT_EQ(machine().video_mode, 3);
}

} // namespace
