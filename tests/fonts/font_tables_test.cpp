// Checks of the two built-in font tables: which codes and cells hold ink,
// where the glyphs lie in their cells, and the shapes that are fixed by rule
// (box drawing, the geta mark, the underscore, the yen sign).
#include "viewer/fonts/fonts.h"

#include <gtest/gtest.h>

#include <array>
#include <bit>
#include <cstdint>
#include <set>
#include <string>
#include <tuple>
#include <vector>

namespace {

using Glyph = std::array<uint8_t, 12>;

Glyph full_glyph(int row, int cell)
{
    const uint8_t* at = &FullWidthFont[((row - 0x21) * 94 + (cell - 0x21)) * 12];
    Glyph glyph{};
    for (int i = 0; i < 12; ++i)
        glyph[static_cast<size_t>(i)] = at[i];
    return glyph;
}

const uint8_t* half_glyph(int code)
{
    return &HalfWidthFont[code * 6];
}

bool blank(const uint8_t* columns, int count)
{
    for (int i = 0; i < count; ++i)
        if (columns[i])
            return false;
    return true;
}

bool pixel(const Glyph& glyph, int x, int y)
{
    return glyph[static_cast<size_t>(x)] >> y & 1;
}

std::string jis(int row, int cell)
{
    char text[8];
    std::snprintf(text, sizeof text, "%02X%02X", row, cell);
    return text;
}

// The cells that hold a glyph, row by row, as inclusive ranges of cells.
struct RowContent {
    int row;
    std::vector<std::pair<int, int>> cells;
};

const std::vector<RowContent>& named_cells()
{
    static const std::vector<RowContent> table = [] {
        std::vector<RowContent> rows = {
            {0x21, {{0x22, 0x7E}}},
            {0x22, {{0x21, 0x2E}, {0x3A, 0x41}, {0x4A, 0x50}, {0x5C, 0x6A}, {0x72, 0x79}, {0x7E, 0x7E}}},
            {0x23, {{0x30, 0x39}, {0x41, 0x5A}, {0x61, 0x7A}}},
            {0x24, {{0x21, 0x73}}},
            {0x25, {{0x21, 0x76}}},
            {0x26, {{0x21, 0x38}, {0x41, 0x58}}},
            {0x27, {{0x21, 0x41}, {0x51, 0x71}}},
            {0x28, {{0x21, 0x40}}},
            {0x29, {}},
            {0x2A, {}},
            {0x2B, {}},
            {0x2C, {{0x24, 0x6F}}},
            {0x2D, {{0x21, 0x3E}, {0x3F, 0x3F}, {0x40, 0x56}, {0x5F, 0x7C}}},
            {0x2E, {}},
            {0x2F, {}},
        };
        for (int row = 0x30; row <= 0x4E; ++row)
            rows.push_back({row, {{0x21, 0x7E}}});
        rows.push_back({0x4F, {{0x21, 0x53}}});
        return rows;
    }();
    return table;
}

bool is_named(const RowContent& content, int cell)
{
    for (auto [low, high] : content.cells)
        if (cell >= low && cell <= high)
            return true;
    return false;
}

TEST(FontTables, HaveTheFixedSizes)
{
    EXPECT_EQ(sizeof HalfWidthFont, 1536u);
    EXPECT_EQ(sizeof FullWidthFont, 53016u);
}

// A glyph exactly where a cell is named, blank everywhere else; 0x2121, the
// ideographic space, is blank.
TEST(FullWidthFont, InkExactlyInTheNamedCells)
{
    ASSERT_EQ(named_cells().size(), 47u);
    for (const RowContent& content : named_cells()) {
        for (int cell = 0x21; cell <= 0x7E; ++cell) {
            Glyph glyph = full_glyph(content.row, cell);
            bool has_ink = !blank(glyph.data(), 12);
            EXPECT_EQ(has_ink, is_named(content, cell)) << "JIS " << jis(content.row, cell);
        }
    }
}

// A mapping that slid by a cell, or a fallback glyph repeated, shows up as
// the same glyph in two cells of a kana or kanji row.
TEST(FullWidthFont, KanaAndKanjiGlyphsAreAllDistinct)
{
    for (const RowContent& content : named_cells()) {
        if (content.row != 0x24 && content.row != 0x25 && content.row < 0x30)
            continue;
        std::set<Glyph> seen;
        for (int cell = 0x21; cell <= 0x7E; ++cell)
            if (is_named(content, cell)) {
                EXPECT_TRUE(seen.insert(full_glyph(content.row, cell)).second)
                    << "JIS " << jis(content.row, cell);
            }
    }
}

int rows_with_strokes(const Glyph& glyph)
{
    int count = 0;
    for (int y = 0; y < 8; ++y) {
        int length = 0;
        for (int x = 0; x < 12; ++x)
            length += pixel(glyph, x, y);
        count += length >= 4;
    }
    return count;
}

int columns_with_strokes(const Glyph& glyph)
{
    int count = 0;
    for (uint8_t column : glyph)
        count += std::popcount(column) >= 4;
    return count;
}

// Characters whose shape is nothing but strokes, so that the right glyph
// can be told at the right place: the table's cells line up with JIS.
TEST(FullWidthFont, StrokeCharactersSitInTheirCells)
{
    struct Case {
        int row, cell;
        int horizontal, vertical;
        const char* name;
    };
    const Case cases[] = {
        {0x30, 0x6C, 1, 0, "kanji one"},    {0x46, 0x73, 2, 0, "kanji two"},
        {0x3B, 0x30, 3, 0, "kanji three"},  {0x21, 0x3C, 1, 0, "long vowel"},
        {0x21, 0x43, 0, 1, "vertical bar"}, {0x2D, 0x35, 0, 1, "Roman one"},
        {0x2D, 0x36, 0, 2, "Roman two"},    {0x2D, 0x37, 0, 3, "Roman three"},
    };
    for (const Case& c : cases) {
        Glyph glyph = full_glyph(c.row, c.cell);
        EXPECT_EQ(rows_with_strokes(glyph), c.horizontal) << c.name;
        EXPECT_EQ(columns_with_strokes(glyph), c.vertical) << c.name;
    }
}

// --- Box drawing.

// The arms of a piece as seen at the cell's edges: a horizontal arm reaches
// column 0 or 11 on rows 3 (and 4), a vertical one row 0 or 7 on columns 5
// (and 6). The weight is the number of pixels across the arm.
struct Arms {
    int up, right, down, left;
    bool operator<(const Arms& o) const
    {
        return std::tie(up, right, down, left) < std::tie(o.up, o.right, o.down, o.left);
    }
};

Arms arms_of(const Glyph& g)
{
    return {pixel(g, 5, 0) + pixel(g, 6, 0), pixel(g, 11, 3) + pixel(g, 11, 4),
            pixel(g, 5, 7) + pixel(g, 6, 7), pixel(g, 0, 3) + pixel(g, 0, 4)};
}

// Every pixel of a box piece lies on the stroke rows 3-4 or columns 5-6; in
// a solid piece a light arm is one pixel across and a heavy arm two, along
// its whole length.
void expect_strokes_in_place(const Glyph& g, const std::string& where, bool solid = true)
{
    for (int x = 0; x < 12; ++x)
        for (int y = 0; y < 8; ++y)
            if (pixel(g, x, y)) {
                EXPECT_TRUE(y == 3 || y == 4 || x == 5 || x == 6) << where << " pixel " << x << "," << y;
            }
    if (!solid)
        return;
    Arms arms = arms_of(g);
    for (int x = 0; x < 12; ++x) {
        if (x == 5 || x == 6)
            continue;
        int weight = x < 5 ? arms.left : arms.right;
        if (weight == 0)
            continue;
        EXPECT_TRUE(pixel(g, x, 3)) << where << " column " << x;
        EXPECT_EQ(pixel(g, x, 4), weight == 2) << where << " column " << x;
    }
    for (int y = 0; y < 8; ++y) {
        if (y == 3 || y == 4)
            continue;
        int weight = y < 3 ? arms.up : arms.down;
        if (weight == 0)
            continue;
        EXPECT_TRUE(pixel(g, 5, y)) << where << " row " << y;
        EXPECT_EQ(pixel(g, 6, y), weight == 2) << where << " row " << y;
    }
}

// Solid pieces are one connected stroke: corners and branches close.
bool connected(const Glyph& g)
{
    bool seen[12][8] = {};
    std::vector<std::pair<int, int>> stack;
    int total = 0;
    for (int x = 0; x < 12; ++x)
        for (int y = 0; y < 8; ++y)
            if (pixel(g, x, y)) {
                ++total;
                if (stack.empty() && total == 1) {
                    stack.push_back({x, y});
                    seen[x][y] = true;
                }
            }
    int reached = 0;
    while (!stack.empty()) {
        auto [x, y] = stack.back();
        stack.pop_back();
        ++reached;
        const int steps[4][2] = {{1, 0}, {-1, 0}, {0, 1}, {0, -1}};
        for (auto [dx, dy] : steps) {
            int nx = x + dx, ny = y + dy;
            if (nx >= 0 && nx < 12 && ny >= 0 && ny < 8 && !seen[nx][ny] && pixel(g, nx, ny)) {
                seen[nx][ny] = true;
                stack.push_back({nx, ny});
            }
        }
    }
    return total > 0 && reached == total;
}

TEST(BoxDrawing, SolidStrokesOnTheRowsAndColumnsNamed)
{
    struct Case {
        int row, cell;
        Arms arms;
    };
    const Case cases[] = {
        {0x2C, 0x24, {0, 1, 0, 1}}, {0x2C, 0x25, {0, 2, 0, 2}}, {0x2C, 0x26, {1, 0, 1, 0}},
        {0x2C, 0x27, {2, 0, 2, 0}}, {0x28, 0x21, {0, 1, 0, 1}}, {0x28, 0x22, {1, 0, 1, 0}},
        {0x28, 0x2C, {0, 2, 0, 2}}, {0x28, 0x2D, {2, 0, 2, 0}},
    };
    for (const Case& c : cases) {
        Glyph g = full_glyph(c.row, c.cell);
        std::string where = "JIS " + jis(c.row, c.cell);
        Arms arms = arms_of(g);
        EXPECT_FALSE(arms < c.arms || c.arms < arms) << where;
        expect_strokes_in_place(g, where);
        // Solid: the stroke runs the cell's full length.
        int weight = c.arms.left ? c.arms.left : c.arms.up;
        int expected_pixels = (c.arms.left ? 12 : 8) * weight;
        int pixels = 0;
        for (uint8_t column : g)
            pixels += std::popcount(column);
        EXPECT_EQ(pixels, expected_pixels) << where;
    }
}

TEST(BoxDrawing, DashedSetsRepeatTheSolidOrderWithGaps)
{
    std::set<Glyph> glyphs;
    for (int set = 0; set < 2; ++set) {
        for (int i = 0; i < 4; ++i) {
            Glyph solid = full_glyph(0x2C, 0x24 + i);
            Glyph dashed = full_glyph(0x2C, 0x28 + 4 * set + i);
            std::string where = "JIS " + jis(0x2C, 0x28 + 4 * set + i);
            expect_strokes_in_place(dashed, where, false);
            for (int c = 0; c < 12; ++c)
                EXPECT_EQ(dashed[static_cast<size_t>(c)] & ~solid[static_cast<size_t>(c)], 0) << where;
            EXPECT_NE(dashed, solid) << where;
            EXPECT_TRUE(glyphs.insert(dashed).second) << where << " repeats another dashed piece";
        }
    }
}

// Corners, branches and crosses: each group has the arms the list gives it,
// and holds every light and heavy mixture once.
TEST(BoxDrawing, EveryMixtureOfEachGroup)
{
    struct Group {
        int first, count;
        Arms present; // 1 where the group's pieces have an arm
        const char* name;
    };
    const Group groups[] = {
        {0x30, 4, {0, 1, 1, 0}, "down and right"},   {0x34, 4, {0, 0, 1, 1}, "down and left"},
        {0x38, 4, {1, 1, 0, 0}, "up and right"},     {0x3C, 4, {1, 0, 0, 1}, "up and left"},
        {0x40, 8, {1, 1, 1, 0}, "vertical, right"},  {0x48, 8, {1, 0, 1, 1}, "vertical, left"},
        {0x50, 8, {0, 1, 1, 1}, "horizontal, down"}, {0x58, 8, {1, 1, 0, 1}, "horizontal, up"},
        {0x60, 16, {1, 1, 1, 1}, "cross"},
    };
    for (const Group& group : groups) {
        std::set<Arms> mixtures;
        for (int cell = group.first; cell < group.first + group.count; ++cell) {
            Glyph g = full_glyph(0x2C, cell);
            std::string where = "JIS " + jis(0x2C, cell) + " (" + group.name + ")";
            Arms a = arms_of(g);
            EXPECT_EQ(a.up != 0, group.present.up != 0) << where;
            EXPECT_EQ(a.right != 0, group.present.right != 0) << where;
            EXPECT_EQ(a.down != 0, group.present.down != 0) << where;
            EXPECT_EQ(a.left != 0, group.present.left != 0) << where;
            expect_strokes_in_place(g, where);
            EXPECT_TRUE(connected(g)) << where;
            mixtures.insert(a);
        }
        EXPECT_EQ(mixtures.size(), static_cast<size_t>(group.count)) << group.name;
    }
}

// JIS row 8 holds the 32 standard pieces: each a solid, connected stroke in
// place, all different.
TEST(BoxDrawing, JisRowEightPiecesInPlace)
{
    std::set<Glyph> glyphs;
    for (int cell = 0x21; cell <= 0x40; ++cell) {
        Glyph g = full_glyph(0x28, cell);
        std::string where = "JIS " + jis(0x28, cell);
        expect_strokes_in_place(g, where);
        EXPECT_TRUE(connected(g)) << where;
        EXPECT_TRUE(glyphs.insert(g).second) << where;
    }
}

// The geta mark: two heavy horizontal bars, one above the other.
TEST(FullWidthFont, GetaMarkIsTwoHeavyBars)
{
    Glyph g = full_glyph(0x22, 0x2E);
    std::vector<int> inked_rows;
    for (int y = 0; y < 8; ++y) {
        int first = -1, last = -1, count = 0;
        for (int x = 0; x < 12; ++x)
            if (pixel(g, x, y)) {
                if (first < 0)
                    first = x;
                last = x;
                ++count;
            }
        if (count == 0)
            continue;
        inked_rows.push_back(y);
        EXPECT_EQ(count, last - first + 1) << "row " << y << " is not one bar";
        EXPECT_GE(count, 8) << "row " << y;
    }
    ASSERT_EQ(inked_rows.size(), 4u);
    EXPECT_EQ(inked_rows[1], inked_rows[0] + 1);
    EXPECT_EQ(inked_rows[3], inked_rows[2] + 1);
    EXPECT_GT(inked_rows[2], inked_rows[1] + 1) << "the bars must be apart";
    for (int y : {inked_rows[1], inked_rows[2], inked_rows[3]})
        for (int x = 0; x < 12; ++x)
            EXPECT_EQ(pixel(g, x, y), pixel(g, x, inked_rows[0])) << "bars differ at " << x << "," << y;
}

// --- Half-width font.

TEST(HalfWidthFont, InkExactlyInTheAssignedCodes)
{
    for (int code = 0; code < 256; ++code) {
        bool assigned = (code >= 0x21 && code <= 0x7E) || (code >= 0xA1 && code <= 0xDF);
        EXPECT_EQ(!blank(half_glyph(code), 6), assigned) << "code " << code;
    }
}

TEST(HalfWidthFont, EveryGlyphWithinFiveBySeven)
{
    for (int code = 0; code < 256; ++code) {
        const uint8_t* g = half_glyph(code);
        EXPECT_EQ(g[5], 0) << "sixth column of code " << code;
        for (int i = 0; i < 6; ++i)
            EXPECT_EQ(g[i] & 0x80, 0) << "eighth row of code " << code;
    }
}

TEST(HalfWidthFont, UnderscoreLiesOnTheSeventhRow)
{
    const uint8_t* g = half_glyph('_');
    int length = 0;
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(g[i] & ~0x40, 0) << "column " << i;
        length += g[i] >> 6 & 1;
    }
    EXPECT_GE(length, 4);
}

// 0x5C is the yen sign, as in JIS X 0201: a symmetric shape, where the
// backslash it replaces is a slant.
TEST(HalfWidthFont, YenSignAtBackslash)
{
    const uint8_t* g = half_glyph(0x5C);
    int left = 0, right = 4;
    while (left < 5 && g[left] == 0)
        ++left;
    while (right >= 0 && g[right] == 0)
        --right;
    ASSERT_LE(left, right);
    for (int i = 0; left + i <= right - i; ++i)
        EXPECT_EQ(g[left + i], g[right - i]) << "not symmetric at column " << left + i;
    int rows_with_bar = 0;
    for (int y = 0; y < 7; ++y) {
        int count = 0;
        for (int i = 0; i < 5; ++i)
            count += g[i] >> y & 1;
        rows_with_bar += count >= 3;
    }
    EXPECT_GE(rows_with_bar, 1) << "no cross bar";
}

TEST(HalfWidthFont, KatakanaGlyphsAreAllDistinct)
{
    std::set<std::array<uint8_t, 6>> seen;
    for (int code = 0xA1; code <= 0xDF; ++code) {
        std::array<uint8_t, 6> g{};
        for (int i = 0; i < 6; ++i)
            g[static_cast<size_t>(i)] = half_glyph(code)[i];
        EXPECT_TRUE(seen.insert(g).second) << "code " << code;
    }
}

} // namespace
