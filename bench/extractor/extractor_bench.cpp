// decode_lh1 on two streams of about 60 KB each (skewed literals with
// copies, and word-like text), and decipher_payload over a full 65,535-byte
// image. The streams are made in setup by the tests' encoder.
#include <benchmark/benchmark.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "extractor/lh1_decoder.h"
#include "extractor/payload.h"
#include "tests/extractor/lh1_test_encoder.h"

// Measures how fast the extractor decodes and deciphers, with the globals and platform hooks it
// needs defined here in memory. Each decoding run generates data, encodes it and loads the stream
// into the shared payload area, then times decoding into a summing sink. The deciphering run fills
// the same area with random bytes, so each benchmark sets up the area before its timed loop.
PayloadArea payload_area;

// The extractor's code writes nothing to the console here.
void platform_console_put(uint8_t) {}
void platform_console_flush() {}
void platform_exit(int) {}

namespace {

using Bytes = std::vector<uint8_t>;

// The fixed seed gives the same data on every run with one standard library; the distribution's
// algorithm is left to the implementation, so stream sizes may differ between libraries.
Bytes skewed_data(size_t size)
{
    std::mt19937 random(3);
    std::geometric_distribution<int> skewed(0.04);
    Bytes data;
    while (data.size() < size) {
        // The first 64 bytes are literals, so that a copy has something to reach back to; after
        // that about one turn in 16 is a copy.
        if (data.size() < 64 || random() % 16 != 0) {
            for (size_t run = 1 + random() % 12; run > 0; --run) {
                data.push_back(static_cast<uint8_t>(skewed(random) % 256));
            }
        } else {
            size_t distance = 1 + random() % std::min<size_t>(4096, data.size());
            for (size_t length = 3 + random() % 70; length > 0; --length) {
                // The source moves along as data grows, so a copy may overlap itself: distance 2
                // and length 5 after "ab" append "ababa".
                data.push_back(data[data.size() - distance]);
            }
        }
    }
    // The last run or copy may overshoot size.
    data.resize(size);
    return data;
}

Bytes text_data(size_t size)
{
    static const char* const words[] = {"the ",   "archive ", "member ", "window ",  "of ",     "and ",
                                        "code ",  "tree ",    "weight ", "offset ",  "length ", "byte ",
                                        "to ",    "a ",       "is ",     "decoder ", "in ",     "keyword ",
                                        "file\n", "data, ",   "bits ",   "symbol ",  "node ",   "match. "};
    std::mt19937 random(9);
    Bytes data;
    while (data.size() < size) {
        const char* word = words[random() % std::size(words)];
        data.insert(data.end(), word, word + std::strlen(word));
        if (random() % 5 == 0) {
            data.push_back(static_cast<uint8_t>('0' + random() % 10));
        }
    }
    data.resize(size);
    return data;
}

void load_stream(const Bytes& stream)
{
    std::memcpy(payload_area.image, stream.data(), stream.size());
    auto length = static_cast<uint32_t>(stream.size());
    for (int i = 0; i < 4; ++i) {
        payload_area.length[i] = static_cast<uint8_t>(length >> (8 * i));
    }
    payload_use_area();
    payload_cursor.limit = length; // a plain stream
}

void add_bytes(void* context, const uint8_t* bytes, uint16_t count)
{
    uint32_t* checksum = static_cast<uint32_t*>(context);
    for (uint16_t i = 0; i < count; ++i) {
        *checksum += bytes[i];
    }
}

void decode_stream(benchmark::State& state, const Bytes& data)
{
    Bytes stream = lh1_test::encode(lh1_test::parse(data));
    if (stream.size() > payload_capacity) {
        state.SkipWithError("stream does not fit the payload area");
        return;
    }
    load_stream(stream);
    uint32_t checksum = 0;
    ByteSink sink{add_bytes, &checksum};
    for (auto _ : state) {
        payload_cursor.position = 0;
        decode_lh1(static_cast<uint32_t>(data.size()), &sink);
        benchmark::DoNotOptimize(checksum);
    }
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(data.size()));
    state.counters["stream_bytes"] = static_cast<double>(stream.size());
    state.counters["output_bytes"] = static_cast<double>(data.size());
}

void BM_DecodeLh1Skewed(benchmark::State& state)
{
    decode_stream(state, skewed_data(100000));
}
void BM_DecodeLh1Text(benchmark::State& state)
{
    decode_stream(state, text_data(200000));
}

void BM_DecipherPayload(benchmark::State& state)
{
    for (int i = 0; i < 4; ++i) {
        payload_area.length[i] = static_cast<uint8_t>(payload_capacity >> (8 * i));
    }
    std::mt19937 random(1);
    for (uint32_t i = 0; i < payload_capacity; ++i) {
        payload_area.image[i] = static_cast<uint8_t>(random());
    }
    const char keyword[] = "Self-Decryption";
    for (auto _ : state) {
        // The length leaves out the terminating NUL, giving 15. The image is not refilled between
        // iterations.
        decipher_payload(keyword, sizeof keyword - 1);
        benchmark::DoNotOptimize(payload_area.image[payload_capacity - 1]);
    }
    state.SetBytesProcessed(state.iterations() * int64_t{payload_capacity});
}

} // namespace

BENCHMARK(BM_DecodeLh1Skewed);
BENCHMARK(BM_DecodeLh1Text);
BENCHMARK(BM_DecipherPayload);
BENCHMARK_MAIN();
