/*
 * Checks the viewer's line reader in two ways: a table of small files with their exact display
 * lines, and 200 pseudo-random files checked against general rules. Both go through read_lines,
 * which writes the bytes to a temporary file, opens it as the viewer's text stream and collects
 * lines until the end flag is set. The random test has no exact lines to compare with, so it
 * reduces the source text and the joined lines to what must be visible and compares the two. The
 * global viewer state is shared by all cases, and read_lines resets it at the start of each run.
 */
#include "viewer/line_reader.h"

#include <algorithm>
#include <cstdint>
#include <gtest/gtest.h>
#include <random>
#include <string>
#include <vector>

#include "tests/viewer/screen_model.h"
#include "viewer/viewer_state.h"

namespace {

// Reads display lines from a file holding bytes until the reader reports the
// end; a guard stops a reader that would never get there.
std::vector<std::string> read_lines(const std::string& bytes)
{
    // A finished run leaves end_of_text at 1, and without this reset the next loop would end
    // before its first call.
    viewer = ViewerState{};
    viewer.input_stream = text_file_open(make_temp_file(bytes).c_str());
    EXPECT_NE(viewer.input_stream, nullptr);
    std::vector<std::string> lines;
    // The bound leaves room for files that give more lines than line feeds: an empty file needs
    // one call and may take two, and 80 columns with a line feed need three of 83.
    const std::size_t most_calls = bytes.size() + 2;
    while (viewer.end_of_text == 0 && lines.size() < most_calls) {
        // The filler makes stray writes visible. It is renewed before each call because the
        // previous line would otherwise leave its own bytes behind.
        std::fill(std::begin(viewer.line_buffer), std::end(viewer.line_buffer), '\x55');
        read_display_line(viewer.line_buffer);
        const std::string line(viewer.line_buffer);
        EXPECT_LE(line.size(), 80u);
        // Nothing past the NUL is written: the reader fills at most 81 bytes.
        for (std::size_t i = line.size() + 1; i < sizeof viewer.line_buffer; ++i) {
            if (viewer.line_buffer[i] != '\x55') {
                ADD_FAILURE() << "byte " << i << " of the buffer was written";
                break;
            }
        }
        // The call that sets end_of_text also delivers a line, so the line is stored before the
        // loop tests the flag again.
        lines.push_back(line);
    }
    EXPECT_EQ(viewer.end_of_text, 1) << "the reader never reported the end";
    EXPECT_EQ(text_file_close(viewer.input_stream), 0);
    viewer.input_stream = nullptr;
    return lines;
}

std::string repeat(char c, int n)
{
    return std::string(static_cast<std::size_t>(n), c);
}

struct LineCase {
    const char* name;
    std::string file;
    std::vector<std::string> lines; // the last one is delivered with the end set
};

// GoogleTest calls this to print a parameter, so a failing case shows its name and not the raw
// bytes of the struct.
void PrintTo(const LineCase& c, std::ostream* out)
{
    *out << c.name;
}

class LineReader : public ::testing::TestWithParam<LineCase> {};

TEST_P(LineReader, GivesTheDisplayLines)
{
    EXPECT_EQ(read_lines(GetParam().file), GetParam().lines);
}

const std::string hiragana_a = "\x82\xA0";
const std::string a79 = repeat('a', 79);
const std::string a80 = repeat('a', 80);

// Tabs fill to the next multiple of four columns: after "abc" one space, after "abcd" four. A pair
// that would start in column 79 moves whole to the next line. A lead byte without a trail shows as
// "_", and a control byte behind it as a second "_", but a line feed there still ends the line.
// Some literals are split because a hex escape would otherwise swallow the letters after it, and
// those holding a NUL need an explicit length.
INSTANTIATE_TEST_SUITE_P(
    Cases, LineReader,
    ::testing::Values(
        LineCase{"empty_file", "", {""}}, LineCase{"crlf_line_end", "abc\r\n", {"abc", ""}},
        LineCase{"lf_line_end", "abc\n", {"abc", ""}},
        LineCase{"no_final_line_feed", "abc\ndef", {"abc", "def"}},
        LineCase{"lone_carriage_return_vanishes", "ab\rcd\n", {"abcd", ""}},
        LineCase{"end_mark_hides_the_rest",
                 std::string("ab\x1A"
                             "cd\nef\n",
                             9),
                 {"ab"}},
        LineCase{"tab_at_column_0", "\tx", {"    x"}}, LineCase{"tab_at_column_3", "abc\tx", {"abc x"}},
        LineCase{"tab_at_column_4", "abcd\tx", {"abcd    x"}}, LineCase{"two_tabs", "\t\tx", {"        x"}},
        LineCase{"tab_at_column_79", a79 + "\tb", {a79 + " ", "b"}},
        LineCase{"tab_at_column_78", repeat('a', 78) + "\tb", {repeat('a', 78) + "  ", "b"}},
        LineCase{"tab_after_full_line", a80 + "\t\n", {a80, "    ", ""}},
        LineCase{"81_columns", repeat('a', 81) + "\n", {a80, "a", ""}},
        LineCase{"80_columns", a80 + "\n", {a80, "", ""}},
        LineCase{"200_columns", repeat('a', 200), {a80, a80, repeat('a', 40)}},
        LineCase{"pair_would_straddle", a79 + hiragana_a, {a79, hiragana_a}},
        LineCase{"pair_fills_the_line", repeat('a', 78) + hiragana_a, {repeat('a', 78) + hiragana_a, ""}},
        LineCase{"pairs_only", repeat('\x88', 90), {repeat('\x88', 80), repeat('\x88', 10)}},
        LineCase{"lead_before_line_feed", "x\x82\nyz", {"x_", "yz"}},
        LineCase{"lead_last_in_file", "ab\x82", {"ab_"}},
        LineCase{"lead_before_end_mark",
                 std::string("ab\x82\x1A"
                             "c",
                             5),
                 {"ab_"}},
        LineCase{"lead_before_tab", "\x82\tx", {"__x"}},
        LineCase{"lead_before_nul", std::string("\x82\x00x", 3), {"__x"}},
        LineCase{"lead_before_carriage_return", "\x82\r\xA0", {hiragana_a}},
        LineCase{"control_bytes", std::string("\x00\x07\x1B\x1F", 4), {"____"}},
        LineCase{"delete_is_printable", "\x7F", {"\x7F"}},
        LineCase{"half_width_katakana", "\xA0\xB1\xDF", {"\xA0\xB1\xDF"}},
        LineCase{"unassigned_leads_take_a_trail",
                 "\x80\x41\xFD\x0A\xFE\xFF\xFF\x20",
                 {"\x80\x41_", "\xFE\xFF\xFF\x20"}},
        LineCase{"lead_takes_underscore_and_space", "\x81_\x81 \n", {"\x81_\x81 ", ""}}),
    [](const auto& test) { return std::string(test.param.name); });

// What a display line may hold: at most 80 columns, bytes 0x20 and up, and
// every lead byte with a trail byte from 0x20 up behind it.
::testing::AssertionResult keeps_the_contract(const std::string& line)
{
    if (line.size() > 80) {
        return ::testing::AssertionFailure() << "line of " << line.size() << " bytes";
    }
    for (std::size_t i = 0; i < line.size(); ++i) {
        const auto byte = static_cast<uint8_t>(line[i]);
        if (byte < 0x20) {
            return ::testing::AssertionFailure() << "control byte at " << i;
        }
        // Bytes 0xA0 to 0xDF are half-width and stand alone, so they fall outside both lead
        // ranges.
        if ((byte >= 0x80 && byte <= 0x9F) || byte >= 0xE0) {
            if (i + 1 == line.size() || static_cast<uint8_t>(line[i + 1]) < 0x20) {
                return ::testing::AssertionFailure() << "lead byte without its trail byte at " << i;
            }
            // The trail byte is skipped because it may itself lie in a lead range: in 0x88 0x88
            // the second byte must not be taken for a new lead.
            ++i;
        }
    }
    return ::testing::AssertionSuccess();
}

// The characters that must show, in order: printable codes other than space
// and "_" as themselves, complete pairs as their two bytes; and how many "_"
// the text must show. Taken from the text as the stream delivers it.
struct Shown {
    std::string characters;
    std::size_t underscores = 0;
};

// Works on source text and on reader output alike. For "x\x82\nyz" the text gives the characters
// "xyz" and one underscore, and so does the joined output "x_yz".
Shown shown_by_text(const std::string& text)
{
    Shown shown;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto byte = static_cast<uint8_t>(text[i]);
        // Spaces are left out because a tab becomes a varying number of them, and line feeds
        // because the joined lines hold none. A space that is the trail of a pair is still kept
        // below.
        if (byte == '\n' || byte == '\t' || byte == ' ') {
            continue;
        }
        if (byte < 0x20 || byte == '_') {
            ++shown.underscores;
        } else if ((byte >= 0x80 && byte <= 0x9F) || byte >= 0xE0) {
            if (i + 1 == text.size() || text[i + 1] == '\n') {
                // The index stays on the lead byte, so the next round meets the line feed itself
                // and skips it.
                ++shown.underscores; // the line feed still ends the line
            } else if (static_cast<uint8_t>(text[i + 1]) < 0x20) {
                // Both bytes are used up here, so a tab behind a lead byte counts as an underscore
                // and not as blank space.
                shown.underscores += 2;
                ++i;
            } else {
                shown.characters += text.substr(i, 2);
                ++i;
            }
        } else {
            shown.characters.push_back(static_cast<char>(byte));
        }
    }
    return shown;
}

// The text stream's view of a file: no carriage returns, nothing from 0x1A on.
std::string as_text(const std::string& file)
{
    // Carriage returns must go before pairs are looked for: "\x82\r\xA0" then holds one complete
    // pair, as the reader shows it.
    std::string text;
    for (char byte : file) {
        if (byte == '\x1A') {
            break;
        }
        if (byte != '\r') {
            text.push_back(byte);
        }
    }
    return text;
}

TEST(LineReaderProperty, RandomFilesGiveLinesThatKeepTheContractAndLoseNothing)
{
    // Weighted towards the bytes with rules of their own, so that long lines,
    // tabs and pairs at the limit come up often.
    const char special_bytes[] = "\n\t\r\x00\x1F _\x7F\x80\x9F\xE0\xFF\xA0\xDF";
    // The array holds a NUL in its middle, so the length comes from sizeof, less the closing NUL.
    const std::string specials(special_bytes, sizeof special_bytes - 1);
    for (unsigned seed = 1; seed <= 200; ++seed) {
        std::mt19937 random(seed);
        const auto length = std::uniform_int_distribution<std::size_t>(0, 1500)(random);
        // A percentage from 0 to 3. Low values make line feeds rare, which lets lines run into the
        // 80-column limit.
        const int line_feed_weight = std::uniform_int_distribution<int>(0, 3)(random);
        std::string file;
        for (std::size_t i = 0; i < length; ++i) {
            const int kind = std::uniform_int_distribution<int>(0, 99)(random);
            if (kind < line_feed_weight) {
                file.push_back('\n');
            } else if (kind < 8) {
                file.push_back(
                    specials[std::uniform_int_distribution<std::size_t>(0, specials.size() - 1)(random)]);
            } else {
                const auto byte = std::uniform_int_distribution<int>(0, 255)(random);
                // A chance end mark would cut most long files short, so it is replaced here, and
                // every tenth seed places one on purpose.
                file.push_back(static_cast<char>(byte == 0x1A ? 'Z' : byte));
            }
        }
        if (seed % 10 == 0 && !file.empty()) {
            file[std::uniform_int_distribution<std::size_t>(0, file.size() - 1)(random)] = '\x1A';
        }
        SCOPED_TRACE("seed " + std::to_string(seed));

        const std::vector<std::string> lines = read_lines(file);
        std::string joined;
        for (const std::string& line : lines) {
            ASSERT_TRUE(keeps_the_contract(line)) << "line " << joined.size();
            // Joining without a separator is sound only because the contract check came first: a
            // lead byte left at the end of a line would pair with the start of the next one.
            joined += line;
        }
        const Shown want = shown_by_text(as_text(file));
        const Shown got = shown_by_text(joined);
        EXPECT_EQ(got.characters, want.characters);
        EXPECT_EQ(got.underscores, want.underscores);
        const std::string text = as_text(file);
        // Each line feed ends a line and one more line follows the last of them, so "abc\n" gives
        // two. Wrapping can only add lines, hence a lower bound.
        EXPECT_GE(lines.size(), static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n')) + 1);
    }
}

} // namespace
