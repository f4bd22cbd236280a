// How far long work has got, on one line of standard error redrawn in place:
// "seal: packing 48.2 of 200.0 MB (24%) docs/part07.bin". Only on a
// terminal, only once the work has taken about a second, at most five times
// a second, and gone again before any other line is written and at the end,
// so that nothing of it reaches a pipe, a file or the lines around it.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "archive/reader.h"
#include "archive/sealing.h"

class ProgressLine {
  public:
    using Clock = std::function<double()>;                 // seconds, never going back
    using Write = std::function<void(std::string_view)>; // to the terminal

    // columns: the terminal's width; 0 for no terminal, when the line is
    // never drawn. The work starts now, by clock.
    ProgressLine(Write write, int columns, Clock clock);
    ~ProgressLine() { clear(); }
    ProgressLine(const ProgressLine&) = delete;
    ProgressLine& operator=(const ProgressLine&) = delete;

    // The work has got to done bytes of total, doing ("packing") member
    // (a name as shown). Drawn when it is time to.
    void show(const char* doing, uint64_t done, uint64_t total, std::string_view member);

    // Takes the line off the screen, if it is drawn; the next show draws it
    // again at once.
    void clear();

  private:
    Write write_;
    int columns_;
    Clock clock_;
    double started_;
    double drawn_at_ = 0;
    bool drawn_ = false;
};

// The line on standard error, by the steady clock: drawn only when standard
// error is a terminal.
ProgressLine error_progress_line();

// "48.2 of 200.0 MB (24%)": both sizes in the unit of total.
std::string progress_figures(uint64_t done, uint64_t total);

// The end of text (UTF-8) that fits in columns, a wide character taking two
// columns; cut text begins with "...".
std::string fit_columns(std::string_view text, int columns);

// Sealing as it goes: the progress line through packing and the reading
// back, and with verbose each member's method and sizes on standard error
// once it is packed.
class SealWatch {
  public:
    SealWatch(const SealPlan& plan, ProgressLine& line, bool verbose);
    // What seal_image is to tell; it refers to this watch.
    SealProgress progress();

  private:
    void show(const char* doing, size_t index, uint64_t done);

    const SealPlan& plan_;
    ProgressLine& line_;
    bool verbose_;
    std::vector<uint64_t> starts_; // of each member within all members' bytes, and their sum
    size_t member_ = 0;            // the first not yet packed
    uint64_t packed_ = 0;          // of all members
};

// The walk's progress (ReadLimits::progress) on line: doing ("testing"), the
// member at hand shown in charset, by the image's bytes.
std::function<void(const MemberEntry&, uint64_t, uint64_t)> walk_progress(const char* doing, const char* charset,
                                                                          ProgressLine& line);

// Where the bytes of a member being extracted go: on to file, added to done,
// and tell called after each run.
struct CountedSink {
    ByteSink& file;
    uint64_t& done;
    const std::function<void()>& tell;
};
ByteSink counting_sink(CountedSink& counted);
