// What the "-lh1-" encoder's parse puts its steps through: the codes of
// literals and matches by unseal's model, walked as the decoder walks it,
// the limit and the progress; and the walk of the data in stretches between
// matches of the longest length, each stretch parsed as a whole.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "archive/bit_writer.h"
#include "archive/lh1_encoder.h"
#include "archive/lh1_optimal_parse.h"
#include "archive/match_finder.h"
#include "extractor/lh1_model.h"

class Lh1CodeWriter {
  public:
    // Refuses data larger than lh1_largest_data with std::length_error.
    Lh1CodeWriter(std::span<const uint8_t> data, const Lh1Options& options);

    // The model as the decoder will have it before the next code.
    const Lh1Model& model() const { return model_; }
    // Symbols coded so far.
    size_t symbols() const { return symbols_; }
    bool over_limit() const { return bits_.size() > limit_; }

    void put_literal(uint8_t byte) { put_symbol(byte); }
    void put_match(Match match);
    // Counts bytes of the data as packed.
    void packed(size_t bytes)
    {
        unreported_ += bytes;
        if (unreported_ >= progress_step) {
            report();
        }
    }
    // The codes, once progress has been told of the last bytes.
    Lh1Packed finish();

  private:
    // How often progress is told of the bytes packed.
    static constexpr size_t progress_step = 65536;

    void put_symbol(uint16_t symbol);
    void report();

    Lh1Model model_;
    BitWriter bits_;
    size_t limit_;
    const Lh1Progress& progress_;
    size_t unreported_ = 0;
    size_t symbols_ = 0;
};

// A match this long is taken where it is found, with no parse around it or
// inside it: a parse would cost its full time per byte to find about the
// same match again, and seldom does better than so long a match. In manual
// pages about a third of the bytes lie in such matches, in long repeats
// nearly all; taking them from 24 bytes on rather than only at 60 packs
// manual pages some 12% faster for 0.3% more bytes (bench/seal).
inline constexpr uint16_t lh1_obvious_match = 24;

// The data are parsed in stretches of at most this many bytes; each stretch
// is priced by the model as the stretches before it left it, so the prices
// follow the data as they change.
inline constexpr size_t lh1_stretch_limit = 8192;

// Stretches of at least this many bytes are priced ahead (lh1_prices_ahead).
// Shorter ones, as between obvious matches, are priced by the model's codes
// as they were at most lh1_symbols_per_pricing symbols ago: working the
// prices out takes about as long as parsing fifty bytes, and they change
// little from one short stretch to the next.
inline constexpr size_t lh1_priced_ahead_from = 256;
inline constexpr size_t lh1_symbols_per_pricing = 256;

// The prices of the model's codes as they stood a few symbols ago.
class Lh1RecentPrices {
  public:
    const Lh1Prices& of(const Lh1CodeWriter& writer)
    {
        if (!known_ || writer.symbols() - symbols_ >= lh1_symbols_per_pricing) {
            prices_ = lh1_prices(writer.model());
            symbols_ = writer.symbols();
            known_ = true;
        }
        return prices_;
    }

  private:
    Lh1Prices prices_;
    size_t symbols_ = 0; // coded when they were worked out
    bool known_ = false;
};

// Puts the data through writer in stretches between obvious matches, each
// obvious match as it is found and each stretch as parse_stretch(bytes,
// matches, start) parses it: start is where the stretch begins in the data,
// and the steps' lengths must add up to the stretch's size. Stops soon
// after writer passes its limit.
template <typename ParseStretch>
void lh1_put_stretches(Lh1CodeWriter& writer, std::span<const uint8_t> data, ParseStretch&& parse_stretch)
{
    MatchFinder finder(data);
    MatchTable stretch;
    size_t start = 0; // of the stretch
    size_t position = 0;
    while (position < data.size()) {
        Match longest = stretch.add_found(finder, position);
        bool obvious = longest.length >= lh1_obvious_match;
        if (obvious) {
            stretch.drop_last();
        } else {
            ++position;
            if (stretch.size() < lh1_stretch_limit && position < data.size()) {
                continue;
            }
        }
        if (stretch.size() > 0) {
            std::span<const uint8_t> bytes = data.subspan(start, stretch.size());
            size_t at = 0;
            for (const Lh1Step& step : parse_stretch(bytes, static_cast<const MatchTable&>(stretch), start)) {
                if (step.length == 1) {
                    writer.put_literal(bytes[at]);
                } else {
                    writer.put_match(step);
                }
                at += step.length;
            }
            writer.packed(bytes.size());
            stretch.clear();
        }
        if (obvious) {
            writer.put_match(longest);
            position += longest.length;
            writer.packed(longest.length);
        }
        if (writer.over_limit()) {
            return;
        }
        start = position;
    }
}
