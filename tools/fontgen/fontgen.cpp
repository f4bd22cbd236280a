// fontgen: builds the viewer's two bitmap font tables.
//
//   fontgen --misaki misaki_gothic.ttf --fixed 5x7.pcf.gz
//           --half-drawn half_width_drawn.txt --full-drawn full_width_drawn.txt
//           --out DIR
//
// writes DIR/half_width_font.cpp and DIR/full_width_font.cpp.
//
// Full-width glyphs come from the 8 x 8 Misaki bitmap strike, widened into
// the 12 x 8 cell, or from the hand-drawn full-width source; the
// box-drawing pieces and the geta mark are drawn here. Half-width ASCII
// comes from the 5 x 7 fixed face, the half-width katakana (and a few
// replacements) from the hand-drawn half-width source. Unicode for a JIS
// cell comes from iconv (EUC-JP, and CP932 for the NEC special row). A cell
// that should hold a glyph but ends up blank is an error, so a changed input
// cannot silently drop characters. The output depends on nothing but the
// inputs' contents, so running it again gives the same bytes.
#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iconv.h>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace {

constexpr int first_row = 0x21;
constexpr int last_row = 0x4F;
constexpr int first_cell = 0x21;
constexpr int last_cell = 0x7E;
constexpr int cells_per_row = 94;
constexpr int full_width = 12;
constexpr int half_width = 6;

// One glyph as pixel columns, left to right; bit 0 is the top row.
using FullGlyph = std::array<uint8_t, full_width>;
using HalfGlyph = std::array<uint8_t, half_width>;

// An 8 x 8 source bitmap, also as columns.
using SourceGlyph = std::array<uint8_t, 8>;

[[noreturn]] void fail(const std::string& message)
{
    std::fprintf(stderr, "fontgen: %s\n", message.c_str());
    std::exit(1);
}

std::string hex(unsigned value, int digits)
{
    char text[16];
    std::snprintf(text, sizeof text, "%0*X", digits, value);
    return text;
}

std::string base_name(const std::string& path)
{
    size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// ---------------------------------------------------------------------------
// Which JIS cells hold a glyph.

bool in(int cell, int low, int high)
{
    return cell >= low && cell <= high;
}

bool cell_has_glyph(int row, int cell)
{
    switch (row) {
    case 0x21:
        return cell != 0x21;
    case 0x22:
        return in(cell, 0x21, 0x2E) || in(cell, 0x3A, 0x41) || in(cell, 0x4A, 0x50) || in(cell, 0x5C, 0x6A) ||
               in(cell, 0x72, 0x79) || cell == 0x7E;
    case 0x23:
        return in(cell, 0x30, 0x39) || in(cell, 0x41, 0x5A) || in(cell, 0x61, 0x7A);
    case 0x24:
        return in(cell, 0x21, 0x73);
    case 0x25:
        return in(cell, 0x21, 0x76);
    case 0x26:
        return in(cell, 0x21, 0x38) || in(cell, 0x41, 0x58);
    case 0x27:
        return in(cell, 0x21, 0x41) || in(cell, 0x51, 0x71);
    case 0x28:
        return in(cell, 0x21, 0x40);
    case 0x2C:
        return in(cell, 0x24, 0x6F);
    case 0x2D:
        return in(cell, 0x21, 0x56) || in(cell, 0x5F, 0x7C);
    case 0x4F:
        return in(cell, 0x21, 0x53);
    default:
        return row >= 0x30 && row <= 0x4E;
    }
}

// ---------------------------------------------------------------------------
// JIS cell to Unicode through iconv.

std::optional<char32_t> decode_with(const char* charset, const char* bytes, size_t length)
{
    iconv_t converter = iconv_open("UTF-32LE", charset);
    if (converter == reinterpret_cast<iconv_t>(-1))
        fail(std::string("iconv has no ") + charset);
    char in_bytes[4];
    std::memcpy(in_bytes, bytes, length);
    unsigned char out_bytes[8] = {};
    char* in_cursor = in_bytes;
    char* out_cursor = reinterpret_cast<char*>(out_bytes);
    size_t in_left = length;
    size_t out_left = sizeof out_bytes;
    size_t result = iconv(converter, &in_cursor, &in_left, &out_cursor, &out_left);
    iconv_close(converter);
    if (result == static_cast<size_t>(-1) || in_left != 0 || out_left != 4)
        return std::nullopt;
    return static_cast<char32_t>(out_bytes[0] | out_bytes[1] << 8 | out_bytes[2] << 16 | out_bytes[3] << 24);
}

std::optional<char32_t> unicode_by_euc(int row, int cell)
{
    const char bytes[2] = {static_cast<char>(row | 0x80), static_cast<char>(cell | 0x80)};
    return decode_with("EUC-JP", bytes, 2);
}

std::optional<char32_t> unicode_by_cp932(int row, int cell)
{
    int lead = (row + 1) / 2 + (row <= 0x5E ? 0x70 : 0xB0);
    int trail = (row % 2) ? cell + (cell >= 0x60 ? 0x20 : 0x1F) : cell + 0x7E;
    const char bytes[2] = {static_cast<char>(lead), static_cast<char>(trail)};
    return decode_with("CP932", bytes, 2);
}

// ---------------------------------------------------------------------------
// Bitmap faces through FreeType.

struct BitmapFace {
    FT_Face face = nullptr;
    std::string name;
};

FT_Library freetype;

BitmapFace open_strike(const std::string& path, int pixel_height)
{
    BitmapFace result;
    result.name = base_name(path);
    if (FT_New_Face(freetype, path.c_str(), 0, &result.face))
        fail("cannot open font " + path);
    for (int i = 0; i < result.face->num_fixed_sizes; ++i) {
        if (result.face->available_sizes[i].height == pixel_height) {
            if (FT_Select_Size(result.face, i))
                fail("cannot select the bitmap strike of " + path);
            return result;
        }
    }
    fail(path + " has no " + std::to_string(pixel_height) + "-pixel bitmap strike");
}

struct SourceBitmap {
    SourceGlyph columns{};
    int advance = 0;
};

// The glyph of a code point as drawn in the strike, placed in an 8 x 8 frame
// whose top row is the strike's ascent. Outline glyphs are refused: only the
// designed bitmap is wanted, never a scaled outline.
std::optional<SourceBitmap> strike_glyph(const BitmapFace& font, char32_t code)
{
    const int ascent = static_cast<int>(font.face->size->metrics.ascender >> 6);
    FT_UInt index = FT_Get_Char_Index(font.face, code);
    if (index == 0)
        return std::nullopt;
    if (FT_Load_Glyph(font.face, index, FT_LOAD_DEFAULT | FT_LOAD_NO_HINTING))
        fail("cannot load U+" + hex(code, 4) + " from " + font.name);
    if (font.face->glyph->format != FT_GLYPH_FORMAT_BITMAP)
        fail("U+" + hex(code, 4) + " in " + font.name + " is not a bitmap of the strike");
    if (FT_Load_Glyph(font.face, index, FT_LOAD_RENDER | FT_LOAD_TARGET_MONO))
        fail("cannot render U+" + hex(code, 4) + " from " + font.name);
    const FT_GlyphSlot slot = font.face->glyph;
    const FT_Bitmap& bitmap = slot->bitmap;
    if (bitmap.pixel_mode != FT_PIXEL_MODE_MONO)
        fail("U+" + hex(code, 4) + " in " + font.name + " is not monochrome");

    SourceBitmap result;
    result.advance = static_cast<int>(slot->advance.x >> 6);
    for (unsigned y = 0; y < bitmap.rows; ++y) {
        for (unsigned x = 0; x < bitmap.width; ++x) {
            const unsigned char* line = bitmap.buffer + static_cast<long>(y) * bitmap.pitch;
            if (!((line[x / 8] >> (7 - x % 8)) & 1))
                continue;
            int column = slot->bitmap_left + static_cast<int>(x);
            int row = ascent - slot->bitmap_top + static_cast<int>(y);
            if (column < 0 || column > 7 || row < 0 || row > 7)
                fail("U+" + hex(code, 4) + " in " + font.name + " reaches outside its 8 x 8 frame");
            result.columns[static_cast<size_t>(column)] |= static_cast<uint8_t>(1u << row);
        }
    }
    return result;
}

// ---------------------------------------------------------------------------
// Fitting a Misaki glyph into the 12 x 8 cell.
//
// Misaki draws within the left 7 x 7 of its 8 x 8 frame. Set unchanged in
// the 14-pixel pitch of a full-width cell, such text looks letter-spaced
// next to the 5-wide ASCII on its 7-pixel pitch; widened to 11 or 12 columns
// the shapes turn squat. Copying two of the seven columns gives 9 columns,
// which keeps the shapes and fills the cell like the half-width glyphs fill
// theirs. Placed from column 1, the shape's middle falls on column 5, where
// the box-drawing verticals run, and leaves four pixels of space to either
// side next to ASCII text.
// Which columns to copy is chosen per glyph: copying a column whose pixels
// already continue into a neighbour lengthens a horizontal stroke, while
// copying one with lone pixels thickens a vertical stroke or a diagonal, so
// the choice with the fewest lone pixels copied wins, ties going to the most
// evenly spread choice.

constexpr int source_width = 7;
constexpr int copied_columns = 2;
constexpr int fitted_offset = 1;

int lone_pixels(const SourceGlyph& glyph, int column)
{
    uint8_t neighbours = 0;
    if (column > 0)
        neighbours |= glyph[static_cast<size_t>(column - 1)];
    if (column < 7)
        neighbours |= glyph[static_cast<size_t>(column + 1)];
    return std::popcount(static_cast<unsigned>(glyph[static_cast<size_t>(column)] & ~neighbours & 0xFF));
}

// How far a choice of copied columns strays from an even spread.
int unevenness(unsigned chosen)
{
    static constexpr int ideal[copied_columns] = {2, 4};
    int total = 0;
    int k = 0;
    for (int column = 0; column < source_width; ++column) {
        if (chosen & (1u << column)) {
            int distance = column - ideal[k++];
            total += distance < 0 ? -distance : distance;
        }
    }
    return total;
}

FullGlyph fit_full_width(const SourceGlyph& source)
{
    // A design that uses the eighth column (the horizontal bar, which runs
    // across the frame to join its neighbours) is spread over all twelve
    // columns, every other column copied.
    bool uses_eighth = source[7] != 0;
    FullGlyph result{};
    if (uses_eighth) {
        for (int x = 0; x < full_width; ++x)
            result[static_cast<size_t>(x)] = source[static_cast<size_t>(x * 8 / full_width)];
        return result;
    }

    unsigned best = 0;
    int best_cost = 1 << 30;
    for (unsigned chosen = 0; chosen < (1u << source_width); ++chosen) {
        if (std::popcount(chosen) != copied_columns)
            continue;
        int cost = 0;
        for (int column = 0; column < source_width; ++column)
            if (chosen & (1u << column))
                cost += 8 * lone_pixels(source, column);
        cost += unevenness(chosen);
        if (cost < best_cost) {
            best_cost = cost;
            best = chosen;
        }
    }
    int x = fitted_offset;
    for (int column = 0; column < source_width; ++column) {
        result[static_cast<size_t>(x++)] = source[static_cast<size_t>(column)];
        if (best & (1u << column))
            result[static_cast<size_t>(x++)] = source[static_cast<size_t>(column)];
    }
    return result;
}

// ---------------------------------------------------------------------------
// Box drawing.
//
// A piece is described by its four arms (up, right, down, left), each absent,
// light or heavy, and an optional dash pattern. Light horizontals lie on
// glyph row 3, heavy ones on rows 3 and 4; light verticals on column 5,
// heavy ones on columns 5 and 6. Arms run to the cell's edge, so pieces in
// neighbouring cells meet across the spacing.

constexpr int stroke_row = 3;
constexpr int stroke_column = 5;

struct BoxPiece {
    char32_t code;
    const char* arms; // up, right, down, left: '.' none, 'l' light, 'h' heavy
    int dashes;       // 0 solid, 3 or 4 dashes
};

// U+2500 to U+254B, the order of the NEC box-drawing row.
constexpr BoxPiece box_pieces[] = {
    {0x2500, ".l.l", 0}, {0x2501, ".h.h", 0}, {0x2502, "l.l.", 0}, {0x2503, "h.h.", 0}, {0x2504, ".l.l", 3},
    {0x2505, ".h.h", 3}, {0x2506, "l.l.", 3}, {0x2507, "h.h.", 3}, {0x2508, ".l.l", 4}, {0x2509, ".h.h", 4},
    {0x250A, "l.l.", 4}, {0x250B, "h.h.", 4}, {0x250C, ".ll.", 0}, {0x250D, ".hl.", 0}, {0x250E, ".lh.", 0},
    {0x250F, ".hh.", 0}, {0x2510, "..ll", 0}, {0x2511, "..lh", 0}, {0x2512, "..hl", 0}, {0x2513, "..hh", 0},
    {0x2514, "ll..", 0}, {0x2515, "lh..", 0}, {0x2516, "hl..", 0}, {0x2517, "hh..", 0}, {0x2518, "l..l", 0},
    {0x2519, "l..h", 0}, {0x251A, "h..l", 0}, {0x251B, "h..h", 0}, {0x251C, "lll.", 0}, {0x251D, "lhl.", 0},
    {0x251E, "hll.", 0}, {0x251F, "llh.", 0}, {0x2520, "hlh.", 0}, {0x2521, "hhl.", 0}, {0x2522, "lhh.", 0},
    {0x2523, "hhh.", 0}, {0x2524, "l.ll", 0}, {0x2525, "l.lh", 0}, {0x2526, "h.ll", 0}, {0x2527, "l.hl", 0},
    {0x2528, "h.hl", 0}, {0x2529, "h.lh", 0}, {0x252A, "l.hh", 0}, {0x252B, "h.hh", 0}, {0x252C, ".lll", 0},
    {0x252D, ".llh", 0}, {0x252E, ".hll", 0}, {0x252F, ".hlh", 0}, {0x2530, ".lhl", 0}, {0x2531, ".lhh", 0},
    {0x2532, ".hhl", 0}, {0x2533, ".hhh", 0}, {0x2534, "ll.l", 0}, {0x2535, "ll.h", 0}, {0x2536, "lh.l", 0},
    {0x2537, "lh.h", 0}, {0x2538, "hl.l", 0}, {0x2539, "hl.h", 0}, {0x253A, "hh.l", 0}, {0x253B, "hh.h", 0},
    {0x253C, "llll", 0}, {0x253D, "lllh", 0}, {0x253E, "lhll", 0}, {0x253F, "lhlh", 0}, {0x2540, "hlll", 0},
    {0x2541, "llhl", 0}, {0x2542, "hlhl", 0}, {0x2543, "hllh", 0}, {0x2544, "hhll", 0}, {0x2545, "llhh", 0},
    {0x2546, "lhhl", 0}, {0x2547, "hhlh", 0}, {0x2548, "lhhh", 0}, {0x2549, "hlhh", 0}, {0x254A, "hhhl", 0},
    {0x254B, "hhhh", 0},
};

const BoxPiece& box_piece(char32_t code, const std::string& where)
{
    for (const BoxPiece& piece : box_pieces)
        if (piece.code == code)
            return piece;
    fail(where + " maps to U+" + hex(code, 4) + ", not a box-drawing piece");
}

// Dash patterns along a stroke: a horizontal stroke has 12 pixels, a
// vertical one 8; '#' is drawn.
const char* dash_pattern(int dashes, bool horizontal)
{
    if (dashes == 3)
        return horizontal ? "###.####.###" : "##.##.##";
    if (dashes == 4)
        return horizontal ? "##.##..##.##" : "#.#.#.#.";
    return horizontal ? "############" : "########";
}

void set_pixel(FullGlyph& glyph, int x, int y)
{
    glyph[static_cast<size_t>(x)] |= static_cast<uint8_t>(1u << y);
}

int weight(char arm)
{
    return arm == 'h' ? 2 : arm == 'l' ? 1 : 0;
}

// One arm: pixels `from` .. `to` along the stroke, one or two pixels thick.
void draw_arm(FullGlyph& glyph, char arm, bool horizontal, int from, int to, const char* pattern)
{
    for (int along = from; along <= to; ++along) {
        if (pattern[along] != '#')
            continue;
        for (int t = 0; t < weight(arm); ++t) {
            if (horizontal)
                set_pixel(glyph, along, stroke_row + t);
            else
                set_pixel(glyph, stroke_column + t, along);
        }
    }
}

// The left and upper arms reach across the whole crossing stroke, the right
// and lower arms start at its first pixel, so corners and branches close
// without a notch whatever the weights.
FullGlyph draw_box_piece(const BoxPiece& piece)
{
    const char up = piece.arms[0], right = piece.arms[1], down = piece.arms[2], left = piece.arms[3];
    const int vertical_width = std::max(weight(up), weight(down));
    const int horizontal_width = std::max(weight(left), weight(right));
    const char* across = dash_pattern(piece.dashes, true);
    const char* along = dash_pattern(piece.dashes, false);
    FullGlyph glyph{};
    draw_arm(glyph, left, true, 0, stroke_column + std::max(vertical_width, 1) - 1, across);
    draw_arm(glyph, right, true, stroke_column, full_width - 1, across);
    draw_arm(glyph, up, false, 0, stroke_row + std::max(horizontal_width, 1) - 1, along);
    draw_arm(glyph, down, false, stroke_row, 7, along);
    return glyph;
}

// The geta mark: two heavy horizontal bars.
FullGlyph draw_geta()
{
    FullGlyph glyph{};
    for (int x = 1; x <= 10; ++x)
        glyph[static_cast<size_t>(x)] = 0b0011'0110;
    return glyph;
}

// ---------------------------------------------------------------------------
// Hand-drawn glyphs: a header "CODE note" with the code in `digits` hex
// digits, then `height` rows of `width` pixels, '#' set and '.' blank.

using DrawnGlyphs = std::map<int, FullGlyph>;

DrawnGlyphs read_drawn(const std::string& path, int digits, int width, int height)
{
    std::ifstream in(path);
    if (!in)
        fail("cannot read " + path);
    DrawnGlyphs drawn;
    std::string line;
    int line_number = 0;
    auto where = [&] { return base_name(path) + ":" + std::to_string(line_number); };
    while (std::getline(in, line)) {
        ++line_number;
        if (line.empty() || line == "#" || line.rfind("# ", 0) == 0)
            continue;
        char* end = nullptr;
        long code = std::strtol(line.c_str(), &end, 16);
        if (end != line.c_str() + digits || (*end != '\0' && *end != ' '))
            fail(where() + ": expected a glyph header of " + std::to_string(digits) + " hex digits, got \"" +
                 line + "\"");
        if (drawn.count(static_cast<int>(code)))
            fail(where() + ": " + hex(static_cast<unsigned>(code), digits) + " drawn twice");
        FullGlyph glyph{};
        for (int y = 0; y < height; ++y) {
            ++line_number;
            if (!std::getline(in, line) || line.size() != static_cast<size_t>(width) ||
                line.find_first_not_of("#.") != std::string::npos)
                fail(where() + ": expected a row of " + std::to_string(width) + " '#' or '.'");
            for (int x = 0; x < width; ++x)
                if (line[static_cast<size_t>(x)] == '#')
                    glyph[static_cast<size_t>(x)] |= static_cast<uint8_t>(1u << y);
        }
        drawn[static_cast<int>(code)] = glyph;
    }
    return drawn;
}

// ---------------------------------------------------------------------------
// The full-width table.

struct FullCell {
    FullGlyph glyph{};
    char32_t code = 0; // Unicode shown in the table's comment, 0 for none
};

std::vector<FullCell> full_width_table;

FullCell& full_cell(int row, int cell)
{
    return full_width_table[static_cast<size_t>((row - first_row) * cells_per_row + (cell - first_cell))];
}

// The Unicode candidates for a cell, in order of preference.
std::vector<char32_t> candidates(int row, int cell)
{
    std::vector<char32_t> result;
    if (row != 0x2D)
        if (auto code = unicode_by_euc(row, cell))
            result.push_back(*code);
    if (auto code = unicode_by_cp932(row, cell))
        result.push_back(*code);
    return result;
}

// Misaki holds half-width designs for a few code points that also name
// full-width JIS characters (U+2212 minus, U+00A2 cent ...); only a design
// with the full 8-pixel advance is taken.
std::optional<SourceBitmap> misaki_full_width(const BitmapFace& misaki, char32_t code)
{
    auto bitmap = strike_glyph(misaki, code);
    if (!bitmap || bitmap->advance != 8)
        return std::nullopt;
    return bitmap;
}

void build_full_width(const BitmapFace& misaki, const std::string& drawn_path)
{
    DrawnGlyphs drawn = read_drawn(drawn_path, 4, full_width, 8);
    for (const auto& [code, glyph] : drawn)
        if (!cell_has_glyph(code >> 8, code & 0xFF))
            fail(base_name(drawn_path) + " draws " + hex(static_cast<unsigned>(code), 4) +
                 ", which stays blank");
    full_width_table.assign(static_cast<size_t>((last_row - first_row + 1) * cells_per_row), FullCell{});
    for (int row = first_row; row <= last_row; ++row) {
        for (int cell = first_cell; cell <= last_cell; ++cell) {
            if (!cell_has_glyph(row, cell))
                continue;
            FullCell& target = full_cell(row, cell);
            std::string where = "JIS " + hex(static_cast<unsigned>(row << 8 | cell), 4);

            if (row == 0x2C) {
                target.code = static_cast<char32_t>(0x2500 + (cell - 0x24));
                target.glyph = draw_box_piece(box_piece(target.code, where));
                continue;
            }
            if (row == 0x22 && cell == 0x2E) {
                target.code = 0x3013;
                target.glyph = draw_geta();
                continue;
            }
            std::vector<char32_t> codes = candidates(row, cell);
            if (auto found = drawn.find(row << 8 | cell); found != drawn.end()) {
                target.code = codes.empty() ? 0 : codes.front();
                target.glyph = found->second;
                continue;
            }
            if (codes.empty())
                fail(where + " has no Unicode mapping");
            target.code = codes.front();
            if (row == 0x28) {
                target.glyph = draw_box_piece(box_piece(target.code, where));
                continue;
            }
            bool found = false;
            for (char32_t code : codes) {
                if (auto bitmap = misaki_full_width(misaki, code)) {
                    target.code = code;
                    target.glyph = fit_full_width(bitmap->columns);
                    found = true;
                    break;
                }
            }
            if (!found)
                fail(where + " (U+" + hex(target.code, 4) + ") has no full-width glyph in " + misaki.name);
        }
    }
    // Every cell that holds a glyph must show something, except the
    // ideographic space.
    for (int row = first_row; row <= last_row; ++row)
        for (int cell = first_cell; cell <= last_cell; ++cell) {
            const FullGlyph& glyph = full_cell(row, cell).glyph;
            bool blank = true;
            for (uint8_t column : glyph)
                blank = blank && column == 0;
            if (cell_has_glyph(row, cell) && blank)
                fail("JIS " + hex(static_cast<unsigned>(row << 8 | cell), 4) + " came out blank");
        }
}

// ---------------------------------------------------------------------------
// The half-width table.

std::array<HalfGlyph, 256> half_width_table{};
std::array<char32_t, 256> half_width_code{};

HalfGlyph to_half(const SourceGlyph& source, int code)
{
    HalfGlyph glyph{};
    for (int x = 0; x < 8; ++x) {
        uint8_t column = source[static_cast<size_t>(x)];
        if (column == 0)
            continue;
        if (x >= 5 || (column & 0x80))
            fail("half-width glyph " + hex(static_cast<unsigned>(code), 2) + " does not fit 5 x 7");
        glyph[static_cast<size_t>(x)] = column;
    }
    return glyph;
}

void build_half_width(const BitmapFace& fixed, const std::string& drawn_path)
{
    DrawnGlyphs drawn = read_drawn(drawn_path, 2, 5, 7);
    for (const auto& [code, glyph] : drawn) {
        if (code < 0x21 || (code > 0x7E && code < 0xA1) || code > 0xDF)
            fail(base_name(drawn_path) + " draws " + hex(static_cast<unsigned>(code), 2) +
                 ", which stays blank");
        std::copy_n(glyph.begin(), half_width, half_width_table[static_cast<size_t>(code)].begin());
    }
    for (int code = 0x21; code <= 0x7E; ++code) {
        char32_t unicode = code == 0x5C ? 0xA5 : static_cast<char32_t>(code);
        half_width_code[static_cast<size_t>(code)] = unicode;
        if (drawn.count(code))
            continue;
        auto bitmap = strike_glyph(fixed, unicode);
        if (!bitmap)
            fail(fixed.name + " has no glyph for U+" + hex(unicode, 4));
        half_width_table[static_cast<size_t>(code)] = to_half(bitmap->columns, code);
    }
    for (int code = 0xA1; code <= 0xDF; ++code) {
        half_width_code[static_cast<size_t>(code)] = static_cast<char32_t>(0xFF61 + (code - 0xA1));
        if (!drawn.count(code))
            fail(base_name(drawn_path) + " lacks the glyph " + hex(static_cast<unsigned>(code), 2));
    }
}

// ---------------------------------------------------------------------------
// Output.

std::string utf8(char32_t code)
{
    std::string out;
    if (code < 0x80) {
        out += static_cast<char>(code);
    } else if (code < 0x800) {
        out += static_cast<char>(0xC0 | code >> 6);
        out += static_cast<char>(0x80 | (code & 0x3F));
    } else {
        out += static_cast<char>(0xE0 | code >> 12);
        out += static_cast<char>(0x80 | (code >> 6 & 0x3F));
        out += static_cast<char>(0x80 | (code & 0x3F));
    }
    return out;
}

std::string byte_list(const uint8_t* bytes, int count)
{
    std::string out;
    for (int i = 0; i < count; ++i)
        out += "0x" + hex(bytes[i], 2) + ",";
    return out;
}

void write_file(const std::string& path, const std::string& text)
{
    std::ofstream out(path, std::ios::binary);
    out << text;
    if (!out)
        fail("cannot write " + path);
}

struct Sources {
    std::string misaki, fixed, half_drawn, full_drawn;
};

std::string header(const std::string& inputs)
{
    return "// Generated by tools/fontgen/fontgen from " + inputs +
           ".\n"
           "// Do not edit: change the generator or its inputs and run the target\n"
           "// fonts_regenerate. Fonts and licences: viewer/fonts/FONT-SOURCES.md.\n"
           "#include \"viewer/fonts/fonts.h\"\n\n"
           "// clang-format off\n";
}

void write_half_width(const std::string& dir, const Sources& sources)
{
    std::string text = header("the 5x7 face " + base_name(sources.fixed) + " (xfonts-base)\n// and " +
                              base_name(sources.half_drawn));
    text += "const uint8_t HalfWidthFont[256 * half_width_glyph_bytes] = {\n";
    for (int code = 0; code < 256; ++code) {
        text += "    " + byte_list(half_width_table[static_cast<size_t>(code)].data(), half_width) + " // " +
                hex(static_cast<unsigned>(code), 2);
        if (char32_t unicode = half_width_code[static_cast<size_t>(code)])
            text += " " + utf8(unicode);
        text += "\n";
    }
    text += "};\n// clang-format on\n";
    write_file(dir + "/half_width_font.cpp", text);
}

void write_full_width(const std::string& dir, const Sources& sources)
{
    std::string text =
        header("the 8 x 8 strike of " + base_name(sources.misaki) + " (fonts-misaki)\n// and " +
               base_name(sources.full_drawn) + "; box-drawing pieces and the geta mark drawn by it");
    text += "const uint8_t FullWidthFont[full_width_rows * full_width_cells_per_row * "
            "full_width_glyph_bytes] = {\n";
    for (int row = first_row; row <= last_row; ++row) {
        text += "    // JIS row " + hex(static_cast<unsigned>(row), 2) + "\n";
        for (int cell = first_cell; cell <= last_cell; ++cell) {
            const FullCell& entry = full_cell(row, cell);
            text += "    " + byte_list(entry.glyph.data(), full_width) + " // " +
                    hex(static_cast<unsigned>(row << 8 | cell), 4);
            if (entry.code)
                text += " " + utf8(entry.code);
            text += "\n";
        }
    }
    text += "};\n// clang-format on\n";
    write_file(dir + "/full_width_font.cpp", text);
}

} // namespace

int main(int argc, char** argv)
{
    Sources sources;
    std::string out_dir;
    for (int i = 1; i + 1 < argc; i += 2) {
        std::string option = argv[i];
        if (option == "--misaki")
            sources.misaki = argv[i + 1];
        else if (option == "--fixed")
            sources.fixed = argv[i + 1];
        else if (option == "--half-drawn")
            sources.half_drawn = argv[i + 1];
        else if (option == "--full-drawn")
            sources.full_drawn = argv[i + 1];
        else if (option == "--out")
            out_dir = argv[i + 1];
        else
            fail("unknown option " + option);
    }
    if (sources.misaki.empty() || sources.fixed.empty() || sources.half_drawn.empty() ||
        sources.full_drawn.empty() || out_dir.empty() || argc % 2 == 0)
        fail(
            "usage: fontgen --misaki FONT.ttf --fixed 5x7.pcf.gz --half-drawn HALF.txt --full-drawn FULL.txt "
            "--out DIR");

    if (FT_Init_FreeType(&freetype))
        fail("cannot start FreeType");
    BitmapFace misaki = open_strike(sources.misaki, 8);
    BitmapFace fixed = open_strike(sources.fixed, 7);
    build_full_width(misaki, sources.full_drawn);
    build_half_width(fixed, sources.half_drawn);
    write_half_width(out_dir, sources);
    write_full_width(out_dir, sources);
    return 0;
}
