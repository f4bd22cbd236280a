// Prints the packed size of each corpus file for the greedy longest-match
// parse, the lazy parse and seal's optimal parse, beside gzip -9, and the
// time each parse takes. Without arguments the corpus is English text, two
// Japanese texts in CP932 and the start of a system binary, each cut to
// 60,000 bytes.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iconv.h>
#include <iterator>
#include <string>
#include <unistd.h>
#include <vector>

#include "tools/seal/lh1_encoder.h"

namespace {

constexpr size_t corpus_cut = 60000;

struct CorpusFile {
    std::string label;
    std::vector<uint8_t> data;
};

std::vector<uint8_t> read_file(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (bytes.size() > corpus_cut) {
        bytes.resize(corpus_cut);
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

struct Timed {
    size_t size;
    double milliseconds;
};

Timed pack(const std::vector<uint8_t>& data, Lh1Parse parse)
{
    auto start = std::chrono::steady_clock::now();
    size_t size = encode_lh1(data, parse).size();
    std::chrono::duration<double, std::milli> spent = std::chrono::steady_clock::now() - start;
    return {size, spent.count()};
}

} // namespace

int main(int argc, char** argv)
{
    std::vector<CorpusFile> corpus;
    if (argc > 1) {
        for (int index = 1; index < argc; ++index) {
            corpus.push_back({argv[index], read_file(argv[index])});
        }
    } else {
        corpus = default_corpus();
    }

    std::printf("%-36s %7s %7s %7s %7s %7s %9s\n", "file", "bytes", "greedy", "lazy", "optimal", "gzip-9",
                "opt/greedy");
    size_t totals[5] = {};
    for (const CorpusFile& file : corpus) {
        Timed greedy = pack(file.data, Lh1Parse::greedy);
        Timed lazy = pack(file.data, Lh1Parse::lazy);
        Timed optimal = pack(file.data, Lh1Parse::optimal);
        size_t gzip = gzip_size(file.data);
        std::printf("%-36s %7zu %7zu %7zu %7zu %7zu %8.1f%%\n", file.label.c_str(), file.data.size(),
                    greedy.size, lazy.size, optimal.size, gzip,
                    100.0 * static_cast<double>(optimal.size) / static_cast<double>(greedy.size));
        std::printf("%-36s %7s %5.1fms %5.1fms %5.1fms\n", "  time", "", greedy.milliseconds,
                    lazy.milliseconds, optimal.milliseconds);
        size_t row[5] = {file.data.size(), greedy.size, lazy.size, optimal.size, gzip};
        for (int column = 0; column < 5; ++column) {
            totals[column] += row[column];
        }
    }
    std::printf("%-36s %7zu %7zu %7zu %7zu %7zu %8.1f%%\n", "total", totals[0], totals[1], totals[2],
                totals[3], totals[4],
                100.0 * static_cast<double>(totals[3]) / static_cast<double>(totals[1]));
    return 0;
}
