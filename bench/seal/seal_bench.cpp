// Prints the packed size of each corpus file for the greedy longest-match
// parse, the lazy parse and the optimal parse with its refinements added one
// at a time ("+ahead" is seal's parse, "+repriced" adds the re-parse of the
// first 16 KiB that seal leaves out), beside gzip -9 and seal's parse as a
// share of the greedy one; then the time of the greedy and the optimal parse
// for 64 KiB members; then the speed of each parse on large text and on long
// repeats, the cipher's speed on one thread and on one a core, and how long
// an image of 16 MiB of text takes to be refused.
// The greedy, lazy and tuned parses are the benchmark's own (lh1_parses.h);
// the optimal parse's times and speeds are those of seal's encoder.
// Without file arguments the corpus is English text, two Japanese texts in
// CP932 and the start of a system binary, each cut to 60,000 bytes.
// Run: bench/seal/seal_bench [--runs=N] [--sizes|--speed|--cipher] [FILE...]
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iconv.h>
#include <iterator>
#include <span>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

#include "archive/archive.h"
#include "archive/cipher.h"
#include "archive/lh1_encoder.h"
#include "archive/seal_error.h"
#include "bench/seal/lh1_parses.h"

namespace {

constexpr size_t corpus_cut = 60000;

struct CorpusFile {
    std::string label;
    std::vector<uint8_t> data;
};

std::vector<uint8_t> read_file(const std::string& path, size_t cut = corpus_cut)
{
    std::ifstream in(path, std::ios::binary);
    std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (bytes.size() > cut) {
        bytes.resize(cut);
    }
    return bytes;
}

std::vector<uint8_t> command_output(const std::string& command)
{
    std::vector<uint8_t> bytes;
    std::FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr) {
        return bytes;
    }
    int byte;
    while ((byte = std::fgetc(pipe)) != EOF) {
        bytes.push_back(static_cast<uint8_t>(byte));
    }
    pclose(pipe);
    return bytes;
}

// UTF-8 text in CP932, leaving out what CP932 cannot hold.
std::vector<uint8_t> to_cp932(const std::vector<uint8_t>& utf8)
{
    iconv_t converter = iconv_open("CP932", "UTF-8");
    std::vector<uint8_t> result;
    if (converter == reinterpret_cast<iconv_t>(-1)) {
        return result;
    }
    std::string input(utf8.begin(), utf8.end());
    char* in = input.data();
    size_t in_left = input.size();
    while (in_left > 0) {
        char buffer[4096];
        char* out = buffer;
        size_t out_left = sizeof buffer;
        size_t status = iconv(converter, &in, &in_left, &out, &out_left);
        result.insert(result.end(), buffer, out);
        if (status == static_cast<size_t>(-1) && out_left == sizeof buffer) {
            ++in; // an unconvertible or broken sequence: skip one byte
            --in_left;
        }
    }
    iconv_close(converter);
    if (result.size() > corpus_cut) {
        result.resize(corpus_cut);
    }
    return result;
}

size_t gzip_size(const std::vector<uint8_t>& data)
{
    char path[] = "/tmp/seal_bench_XXXXXX";
    int fd = mkstemp(path);
    if (fd < 0) {
        return 0;
    }
    std::FILE* file = fdopen(fd, "wb");
    std::fwrite(data.data(), 1, data.size(), file);
    std::fclose(file);
    size_t size = command_output(std::string("gzip -9 -c < ") + path).size();
    unlink(path);
    return size;
}

std::vector<CorpusFile> default_corpus()
{
    std::vector<CorpusFile> corpus;
    auto add = [&corpus](const std::string& label, std::vector<uint8_t> data) {
        if (data.empty()) {
            std::fprintf(stderr, "seal_bench: no data for %s, left out\n", label.c_str());
            return;
        }
        corpus.push_back({label, std::move(data)});
    };
    add("English: GPL-3 licence", read_file("/usr/share/common-licenses/GPL-3"));
    add("Japanese CP932: demo NIHONGO.TXT", read_file(std::string(DEMO_DIR) + "/NIHONGO.TXT"));
    add("Japanese CP932: ls(1) manual, ja",
        to_cp932(command_output("gzip -dc /usr/share/man/ja/man1/ls.1.gz")));
    add("Binary: /bin/ls, first 60000 bytes", read_file("/bin/ls"));
    return corpus;
}

// The optimal parse with its refinements added one at a time; seal's parse
// is seal_lever, the one after it the re-parse that seal leaves out.
struct Lever {
    const char* label;
    Lh1Tuning tuning;
};

const Lever levers[] = {
    {"longest", {false, false, 0, false}},
    {"+lengths", {true, false, 0, false}},
    {"+nearest", {true, true, 0, false}},
    {"+ahead", {true, true, 0, true}},
    {"+repriced", {true, true, 1, true}},
};
constexpr size_t lever_count = std::size(levers);
constexpr size_t seal_lever = 3;

struct Timed {
    size_t size;
    double milliseconds; // the least of several runs
};

// The packed size that packer gives, and its time.
template <typename Packer> Timed timed(Packer packer, int runs)
{
    Timed result{0, 0};
    for (int run = 0; run < runs; ++run) {
        auto start = std::chrono::steady_clock::now();
        result.size = packer().size();
        std::chrono::duration<double, std::milli> spent = std::chrono::steady_clock::now() - start;
        if (run == 0 || spent.count() < result.milliseconds) {
            result.milliseconds = spent.count();
        }
    }
    return result;
}

// By one of the benchmark's parses (lh1_parses.h).
Timed pack(const std::vector<uint8_t>& data, Lh1Parse parse, const Lh1Tuning& tuning, int runs)
{
    return timed([&] { return encode_lh1_tuned(data, parse, tuning); }, runs);
}

// By seal's own encoder, which packs as the optimal parse with the
// refinements of seal_lever.
Timed pack_as_seal(const std::vector<uint8_t>& data, int runs)
{
    return timed([&] { return encode_lh1(data); }, runs);
}

double percent(size_t part, size_t whole)
{
    return 100.0 * static_cast<double>(part) / static_cast<double>(whole);
}

void print_sizes(const std::vector<CorpusFile>& corpus)
{
    std::printf("%-36s %7s %7s %7s", "file", "bytes", "greedy", "lazy");
    for (const Lever& lever : levers) {
        std::printf(" %9s", lever.label);
    }
    std::printf(" %7s %7s\n", "gzip-9", "/greedy");
    std::vector<size_t> totals(lever_count + 4, 0);
    for (const CorpusFile& file : corpus) {
        std::vector<size_t> row{file.data.size(), pack(file.data, Lh1Parse::greedy, {}, 1).size,
                                pack(file.data, Lh1Parse::lazy, {}, 1).size};
        for (const Lever& lever : levers) {
            row.push_back(pack(file.data, Lh1Parse::optimal, lever.tuning, 1).size);
        }
        row.push_back(gzip_size(file.data));
        std::printf("%-36s %7zu %7zu %7zu", file.label.c_str(), row[0], row[1], row[2]);
        for (size_t column = 0; column < lever_count; ++column) {
            std::printf(" %9zu", row[3 + column]);
        }
        std::printf(" %7zu %6.1f%%\n", row.back(), percent(row[3 + seal_lever], row[1]));
        for (size_t column = 0; column < row.size(); ++column) {
            totals[column] += row[column];
        }
    }
    std::printf("%-36s %7zu %7zu %7zu", "total", totals[0], totals[1], totals[2]);
    for (size_t column = 0; column < lever_count; ++column) {
        std::printf(" %9zu", totals[3 + column]);
    }
    std::printf(" %7zu %6.1f%%\n", totals.back(), percent(totals[3 + seal_lever], totals[1]));
    std::printf("%-36s %7s %7s %6.1f%%", "  of greedy", "", "", percent(totals[2], totals[1]));
    for (size_t column = 0; column < lever_count; ++column) {
        std::printf(" %8.1f%%", percent(totals[3 + column], totals[1]));
    }
    std::printf("\n\n");
}

// Times of the greedy and the optimal parse for 64 KiB members, the most
// that an image holds: the least of several runs, since other work on the
// machine only ever adds time.
void print_times(const std::vector<CorpusFile>& images, int runs)
{
    std::printf("%-36s %9s %9s  (least of %d runs)\n", "64 KiB member", "greedy", "optimal", runs);
    for (const CorpusFile& image : images) {
        Timed greedy = pack(image.data, Lh1Parse::greedy, {}, runs);
        Timed optimal = pack_as_seal(image.data, runs);
        std::printf("%-36s %7.1fms %7.1fms\n", image.label.c_str(), greedy.milliseconds,
                    optimal.milliseconds);
    }
}

std::vector<uint8_t> repeated_to(std::vector<uint8_t> data, size_t size)
{
    if (data.empty()) {
        return data;
    }
    std::vector<uint8_t> result;
    while (result.size() < size) {
        result.insert(result.end(), data.begin(), data.end());
    }
    result.resize(size);
    return result;
}

std::vector<CorpusFile> timing_images()
{
    constexpr size_t image = 65536;
    std::vector<uint8_t> binary = command_output("head -c 65536 /bin/ls");
    std::vector<uint8_t> text = repeated_to(read_file("/usr/share/common-licenses/GPL-3"), image);
    std::vector<uint8_t> noise(image);
    uint32_t state = 1;
    for (uint8_t& byte : noise) {
        state = state * 1103515245U + 12345U;
        byte = static_cast<uint8_t>(state >> 16);
    }
    // Two letters at random: every hash chain is long and no match ends
    // the search early, the match finder's worst case.
    std::vector<uint8_t> letters(image);
    for (uint8_t& byte : letters) {
        state = state * 1103515245U + 12345U;
        byte = static_cast<uint8_t>('a' + (state >> 16 & 1));
    }
    return {{"Binary: /bin/ls", binary},
            {"English: GPL-3, repeated", text},
            {"random bytes", noise},
            {"random a/b letters", letters},
            {"zero bytes", std::vector<uint8_t>(image, 0)}};
}

// The largest member an image may hold: 16 MiB less one byte.
constexpr size_t large = member_size_limit;

// The manual pages of section 1, uncompressed one after another in the
// order of their names, up to size bytes: roff text, mostly English.
std::vector<uint8_t> manual_text(size_t size)
{
    std::vector<uint8_t> text = command_output(
        "find /usr/share/man/man1 -name '*.gz' | LC_ALL=C sort | xargs zcat 2>/dev/null | head -c " +
        std::to_string(size));
    return text;
}

std::vector<uint8_t> licence_text()
{
    return command_output("cat /usr/share/common-licenses/*");
}

std::vector<uint8_t> concatenated(const std::vector<CorpusFile>& corpus)
{
    std::vector<uint8_t> all;
    for (const CorpusFile& file : corpus) {
        all.insert(all.end(), file.data.begin(), file.data.end());
    }
    return all;
}

std::vector<uint8_t> random_block(size_t size, uint32_t seed)
{
    std::vector<uint8_t> block(size);
    uint32_t state = seed;
    for (uint8_t& byte : block) {
        state = state * 1103515245U + 12345U;
        byte = static_cast<uint8_t>(state >> 16);
    }
    return block;
}

double megabytes_per_second(size_t bytes, double milliseconds)
{
    return milliseconds > 0 ? static_cast<double>(bytes) / milliseconds / 1000.0 : 0.0;
}

// Speed in MB/s (10^6 bytes a second) of each parse on whole inputs, with
// the packed size of seal's parse; inputs over 1 MiB are timed once.
void print_speeds(const std::vector<CorpusFile>& corpus, int runs)
{
    std::vector<CorpusFile> inputs;
    inputs.push_back({"corpus above, one after another", concatenated(corpus)});
    inputs.push_back({"licences, all", licence_text()});
    inputs.push_back({"manual pages, first 1 MiB", manual_text(1 << 20)});
    inputs.push_back({"manual pages, 16 MiB", manual_text(large)});
    inputs.push_back({"one byte repeated, 16 MiB", std::vector<uint8_t>(large, 'z')});
    inputs.push_back({"1 KiB block repeated, 16 MiB", repeated_to(random_block(1024, 5), large)});
    inputs.push_back({"random bytes, 1 MiB", random_block(1 << 20, 9)});
    std::printf("%-36s %9s %9s %9s %9s %8s  (MB/s)\n", "speed", "bytes", "greedy", "lazy", "optimal",
                "packed");
    for (const CorpusFile& input : inputs) {
        if (input.data.empty()) {
            std::fprintf(stderr, "seal_bench: no data for %s, left out\n", input.label.c_str());
            continue;
        }
        int times = input.data.size() > (1 << 20) ? 1 : runs;
        Timed greedy = pack(input.data, Lh1Parse::greedy, {}, times);
        Timed lazy = pack(input.data, Lh1Parse::lazy, {}, times);
        Timed optimal = pack_as_seal(input.data, times);
        std::printf("%-36s %9zu %9.2f %9.2f %9.2f %7.2f%%\n", input.label.c_str(), input.data.size(),
                    megabytes_per_second(input.data.size(), greedy.milliseconds),
                    megabytes_per_second(input.data.size(), lazy.milliseconds),
                    megabytes_per_second(input.data.size(), optimal.milliseconds),
                    percent(optimal.size, input.data.size()));
    }
    std::printf("\n");
}

// The cipher's speed in MB/s on an image of 16 MiB, the best of runs, on
// one thread and on one a core.
void print_cipher_speed(int runs)
{
    std::vector<uint8_t> image = random_block(large, 3);
    unsigned cores = std::max(1U, std::thread::hardware_concurrency());
    std::printf("cipher, %zu bytes:", image.size());
    for (unsigned jobs : {1U, cores}) {
        Timed enciphered = timed(
            [&] {
                encipher_image(image, "figures", jobs);
                return std::span<const uint8_t>(image);
            },
            runs);
        std::printf(" %u job%s %.0f MB/s", jobs, jobs == 1 ? "" : "s",
                    megabytes_per_second(image.size(), enciphered.milliseconds));
    }
    std::printf("\n");
}

// How long seal takes to refuse an image that cannot fit: 16 MiB of text
// in one member, packed as seal packs it.
void print_refusal()
{
    std::vector<MemberInput> members{{"MANUAL.TXT", manual_text(large), {0, 0x21}}};
    if (members[0].data.empty()) {
        std::fprintf(stderr, "seal_bench: no manual pages, refusal not timed\n");
        return;
    }
    auto start = std::chrono::steady_clock::now();
    std::string message = "(not refused)";
    try {
        build_image(members, MethodChoice::automatic);
    } catch (const SealError& error) {
        message = error.what();
    }
    std::chrono::duration<double> spent = std::chrono::steady_clock::now() - start;
    std::printf("refusal of %zu bytes of text: %.3f s\n  \"%s\"\n", members[0].data.size(), spent.count(),
                message.c_str());
}

} // namespace

int main(int argc, char** argv)
{
    int runs = 5;
    bool sizes = true;
    bool speed = true;
    bool cipher = true;
    std::vector<CorpusFile> corpus;
    for (int index = 1; index < argc; ++index) {
        std::string argument = argv[index];
        if (argument.rfind("--runs=", 0) == 0) {
            runs = std::max(1, std::atoi(argument.c_str() + 7));
        } else if (argument == "--sizes") {
            speed = false;
            cipher = false;
        } else if (argument == "--speed") {
            sizes = false;
        } else if (argument == "--cipher") {
            sizes = false;
            speed = false;
        } else {
            corpus.push_back({argument, read_file(argument)});
        }
    }
    if (corpus.empty()) {
        corpus = default_corpus();
    }
    if (sizes) {
        print_sizes(corpus);
        print_times(timing_images(), runs);
    }
    if (speed) {
        print_speeds(corpus, runs);
    }
    if (cipher) {
        print_cipher_speed(runs);
    }
    if (speed) {
        print_refusal();
    }
    return 0;
}
