#include "seal/progress.h"

#include <chrono>
#include <memory>
#include <cstdio>
#include <vector>

#include "archive/listing.h"
#include "platform/host_system.h"

namespace {

// Not drawn before the work has taken this long, nor again sooner than this.
constexpr double first_draw_after = 1.0;
constexpr double redraw_after = 0.2;

// Columns of the character that begins with lead: two for the wide ones of
// CJK, Hangul and the full-width forms (from U+1100), one for all others.
int width_of(const uint8_t* lead, size_t length)
{
    if (lead[0] < 0xE0 || length < 3) {
        return 1;
    }
    uint32_t character = lead[0] < 0xF0 ? (lead[0] & 0x0FU) << 12 | (lead[1] & 0x3FU) << 6 | (lead[2] & 0x3FU)
                                        : 0x10000;
    return character >= 0x1100 ? 2 : 1;
}

} // namespace

std::string fit_columns(std::string_view text, int columns)
{
    // The characters' starts and widths, from the last one back.
    struct Character {
        size_t start;
        int width;
    };
    std::vector<Character> characters;
    int whole = 0;
    for (size_t at = text.size(); at-- > 0;) {
        if ((static_cast<uint8_t>(text[at]) & 0xC0) != 0x80) {
            characters.push_back({at, width_of(reinterpret_cast<const uint8_t*>(text.data() + at), text.size() - at)});
            whole += characters.back().width;
        }
    }
    if (whole <= columns) {
        return std::string(text);
    }
    const int room = columns - 3; // after the "..."
    int used = 0;
    size_t keep = text.size();
    for (const Character& character : characters) {
        if (used + character.width > room) {
            break;
        }
        used += character.width;
        keep = character.start;
    }
    return room < 0 ? std::string() : "..." + std::string(text.substr(keep));
}

std::string progress_figures(uint64_t done, uint64_t total)
{
    struct Unit {
        uint64_t size;
        const char* name;
    };
    static constexpr Unit units[] = {{1000000000, "GB"}, {1000000, "MB"}, {1000, "kB"}};
    Unit unit = {1, "bytes"};
    for (const Unit& candidate : units) {
        if (total >= candidate.size) {
            unit = candidate;
            break;
        }
    }
    done = done < total ? done : total;
    unsigned percent = total == 0 ? 100 : static_cast<unsigned>(done * 100 / total);
    char text[96];
    if (unit.size == 1) {
        std::snprintf(text, sizeof text, "%llu of %llu bytes (%u%%)", static_cast<unsigned long long>(done),
                      static_cast<unsigned long long>(total), percent);
    } else {
        std::snprintf(text, sizeof text, "%.1f of %.1f %s (%u%%)", static_cast<double>(done) / static_cast<double>(unit.size),
                      static_cast<double>(total) / static_cast<double>(unit.size), unit.name, percent);
    }
    return text;
}

ProgressLine::ProgressLine(Write write, int columns, Clock clock)
    : write_(std::move(write)), columns_(columns), clock_(std::move(clock)), started_(clock_())
{
}

void ProgressLine::show(const char* doing, uint64_t done, uint64_t total, std::string_view member)
{
    if (columns_ <= 0) {
        return;
    }
    double now = clock_();
    if (now - started_ < first_draw_after || (drawn_ && now - drawn_at_ < redraw_after)) {
        return;
    }
    std::string line = std::string("seal: ") + doing + " " + progress_figures(done, total);
    // One column is left free: a line that fills the last one wraps on some
    // terminals, and a wrapped line is not redrawn by a carriage return.
    int room = columns_ - 1 - static_cast<int>(line.size()) - 1;
    if (room >= 4 && !member.empty()) {
        std::string name(member);
        for (char& c : name) {
            c = static_cast<uint8_t>(c) < 0x20 || c == 0x7F ? '?' : c; // no name drives the terminal
        }
        line += " " + fit_columns(name, room);
    } else if (static_cast<int>(line.size()) > columns_ - 1) {
        line.resize(columns_ > 1 ? static_cast<size_t>(columns_ - 1) : 0);
    }
    write_("\r" + line + "\033[K");
    drawn_ = true;
    drawn_at_ = now;
}

void ProgressLine::clear()
{
    if (drawn_) {
        write_("\r\033[K");
        drawn_ = false;
    }
}

ProgressLine error_progress_line()
{
    auto write = [](std::string_view text) {
        std::fwrite(text.data(), 1, text.size(), stderr);
        std::fflush(stderr);
    };
    auto clock = [] {
        return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
    };
    return ProgressLine(write, host::error_terminal_columns(), clock);
}

SealWatch::SealWatch(const SealPlan& plan, ProgressLine& line, bool verbose)
    : plan_(plan), line_(line), verbose_(verbose), starts_{0}
{
    for (const MemberInput& input : plan_.members) {
        starts_.push_back(starts_.back() + input.data.size());
    }
}

void SealWatch::show(const char* doing, size_t index, uint64_t done)
{
    if (index < plan_.given.size()) {
        line_.show(doing, starts_[index] + done, starts_.back(), plan_.given[index]);
    }
}

SealProgress SealWatch::progress()
{
    SealProgress progress;
    // Members pack at once: the bytes are those of all, the name that of the
    // first not yet done.
    progress.packing = [this](size_t bytes) {
        packed_ += bytes;
        if (member_ < plan_.given.size()) {
            line_.show("packing", packed_, starts_.back(), plan_.given[member_]);
        }
    };
    progress.packed = [this](size_t index, const PackedMember& done) {
        member_ = index + 1;
        if (verbose_) {
            line_.clear();
            std::fprintf(stderr, "seal: %s  %s  %zu -> %zu bytes\n", plan_.given[index].c_str(),
                         done.stored ? "-lh0-" : "-lh1-", plan_.members[index].data.size(), done.packed.size());
        }
    };
    progress.checking = [this](size_t index, uint64_t done) { show("checking", index, done); };
    return progress;
}

std::function<void(const MemberEntry&, uint64_t, uint64_t)> walk_progress(const char* doing, const char* charset,
                                                                          ProgressLine& line)
{
    // A name is shown once, not for each run of its bytes: the member is
    // known by where its data start, the entry being the walk's own.
    struct Shown {
        explicit Shown(const char* charset_name) : names(charset_name) {}
        NameShower names;
        uint32_t data_start = 0;
        std::string name;
        bool known = false;
    };
    auto shown = std::make_shared<Shown>(charset);
    return [doing, shown, &line](const MemberEntry& member, uint64_t read, uint64_t image) {
        if (!shown->known || shown->data_start != member.data_start) {
            shown->name = shown->names.show(member.name);
            shown->data_start = member.data_start;
            shown->known = true;
        }
        line.show(doing, read, image, shown->name);
    };
}

namespace {

void count_run(void* context, const uint8_t* bytes, uint16_t count)
{
    auto* sink = static_cast<CountedSink*>(context);
    sink->file.write(sink->file.context, bytes, count);
    sink->done += count;
    sink->tell();
}

} // namespace

ByteSink counting_sink(CountedSink& counted)
{
    return {count_run, &counted};
}
