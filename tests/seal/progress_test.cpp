// The progress line, on a fake terminal by a fake clock: when it is drawn,
// redrawn and cleared, and how it fits the terminal.
#include "seal/progress.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

struct FakeTerminal {
    std::string written;
    double now = 100.0;

    ProgressLine line(int columns)
    {
        return ProgressLine([this](std::string_view text) { written += text; }, columns, [this] { return now; });
    }
};

// A step of work: the clock moves on by after seconds, then the line is
// shown (or, with clear, cleared), and the terminal must have got drawn.
struct Step {
    double after;
    bool clear;
    uint64_t done;
    const char* drawn;
};

struct Case {
    const char* what;
    int columns;
    std::vector<Step> steps;
};

TEST(ProgressLine, DrawnOnlyOnATerminalAfterASecondAtMostFiveTimesASecondAndCleared)
{
    const char* half = "\rseal: packing 1.0 of 2.0 MB (50%) a.txt\033[K";
    const char* three_quarters = "\rseal: packing 1.5 of 2.0 MB (75%) a.txt\033[K";
    const char* gone = "\r\033[K";
    const Case cases[] = {
        {"work of less than a second shows nothing, and leaves nothing to clear", 80,
         {{0.5, false, 1000000, ""}, {0.49, false, 1500000, ""}, {0, true, 0, ""}}},
        {"after a second it is drawn, and cleared at the end", 80,
         {{0.5, false, 500000, ""}, {0.5, false, 1000000, half}, {0, true, 0, gone}}},
        {"no sooner than 0.2 s after it was drawn is it drawn again", 80,
         {{1.0, false, 1000000, half}, {0.1, false, 1200000, ""}, {0.15, false, 1500000, three_quarters}}},
        {"cleared for another line, it is drawn again at once", 80,
         {{1.0, false, 1000000, half}, {0, true, 0, gone}, {0.01, false, 1500000, three_quarters}}},
        {"clearing twice writes once", 80, {{2.0, false, 1000000, half}, {0, true, 0, gone}, {0, true, 0, ""}}},
        {"standard error is no terminal: nothing, ever", 0,
         {{5.0, false, 1000000, ""}, {5.0, false, 1500000, ""}, {0, true, 0, ""}}},
    };
    for (const Case& test : cases) {
        FakeTerminal terminal;
        ProgressLine line = terminal.line(test.columns);
        for (size_t index = 0; index < test.steps.size(); ++index) {
            const Step& step = test.steps[index];
            terminal.now += step.after;
            terminal.written.clear();
            if (step.clear) {
                line.clear();
            } else {
                line.show("packing", step.done, 2000000, "a.txt");
            }
            EXPECT_EQ(terminal.written, step.drawn) << test.what << ", step " << index + 1;
        }
    }
}

TEST(ProgressLine, GoesWhenItsWorkEnds)
{
    FakeTerminal terminal;
    {
        ProgressLine line = terminal.line(80);
        terminal.now += 1.5;
        line.show("writing", 10, 20, "b.txt");
    }
    EXPECT_EQ(terminal.written, "\rseal: writing 10 of 20 bytes (50%) b.txt\033[K\r\033[K");
}

TEST(ProgressLine, FitsTheTerminalAndCannotDriveIt)
{
    struct Fit {
        int columns;
        const char* member;
        const char* drawn;
    };
    const Fit fits[] = {
        // One column stays free, so that the line never wraps.
        {52, "docs/minutes.txt", "seal: packing 1.0 of 2.0 kB (50%) docs/minutes.txt"},
        {45, "docs/minutes.txt", "seal: packing 1.0 of 2.0 kB (50%) ...tes.txt"},
        // Wide characters take two columns and are never cut in half.
        {50, "議事録/メモ.txt", "seal: packing 1.0 of 2.0 kB (50%) 議事録/メモ.txt"},
        {45, "議事録/メモ.txt", "seal: packing 1.0 of 2.0 kB (50%) ...モ.txt"},
        // Too narrow for the name: the figures, cut to the width.
        {20, "a.txt", "seal: packing 1.0 o"},
        {60, "a\033[2Jb\n.txt", "seal: packing 1.0 of 2.0 kB (50%) a?[2Jb?.txt"},
    };
    for (const Fit& fit : fits) {
        FakeTerminal terminal;
        ProgressLine line = terminal.line(fit.columns);
        terminal.now += 1.0;
        line.show("packing", 1000, 2000, fit.member);
        EXPECT_EQ(terminal.written, std::string("\r") + fit.drawn + "\033[K") << fit.member << " in " << fit.columns;
    }
}

TEST(ProgressLine, Figures)
{
    struct Figures {
        uint64_t done;
        uint64_t total;
        const char* said;
    };
    const Figures figures[] = {
        {0, 0, "0 of 0 bytes (100%)"},
        {512, 999, "512 of 999 bytes (51%)"},
        {48200000, 200000000, "48.2 of 200.0 MB (24%)"},
        {3000000000, 4500000000, "3.0 of 4.5 GB (66%)"},
        {7, 5, "5 of 5 bytes (100%)"}, // never past the whole
    };
    for (const Figures& figure : figures) {
        EXPECT_EQ(progress_figures(figure.done, figure.total), figure.said);
    }
}

} // namespace

namespace {

// The reader tells of each member through one entry of its own, filled anew
// for each: the line must name the member at hand, not the first one.
TEST(WalkProgress, NamesTheMemberAtHand)
{
    FakeTerminal terminal;
    ProgressLine line = terminal.line(80);
    auto progress = walk_progress("testing", "UTF-8", line);
    MemberEntry entry{};
    entry.name = "A.TXT";
    entry.data_start = 30;
    terminal.now += 1.0;
    progress(entry, 500, 2000);
    entry.name = "SUB\\B.TXT";
    entry.data_start = 900;
    terminal.now += 0.5;
    terminal.written.clear();
    progress(entry, 1500, 2000);
    EXPECT_EQ(terminal.written, "\rseal: testing 1.5 of 2.0 kB (75%) SUB/B.TXT\033[K");
}

} // namespace
