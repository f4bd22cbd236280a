// seal's command line. Its two uses, making a self-extractor (-o OUTPUT
// FILE...) and reading one (-l, -t or -x ARCHIVE), read all options from
// one table with getopt_long, so that grouped short options (-xv), an
// option's argument ("-o -x" names the output "-x") and "--" are taken as
// every getopt program takes them, and an option of the other use is named
// as such.
#pragma once

#include <getopt.h>
#include <string>
#include <vector>

#include "archive/archive.h"
#include "seal/stub_location.h"

enum SealOption {
    option_payload = 256,
    option_stub,
    option_method,
    option_keyword_file,
    option_target,
    option_image,
    option_overwrite,
    option_any_program,
    option_salvage,
    option_dos_names,
    option_jobs,
};

// seal --help: what each option does.
extern const char seal_usage_text[];

extern const option seal_long_options[];
extern const char seal_short_options[];

// Makes the next getopt_long call start at the first argument, silently.
void restart_options();

// True when the options ask for reading an archive: -l, -t or -x, alone or
// in a group, before any "--".
bool asks_for_reading(int argc, char** argv);

// The option of a getopt code, as --help names it: "-o" or "--stub".
std::string option_name(int code);

// What getopt_long refused, its result ':' or '?', named as the user wrote
// it: "unknown option '-q'" (also from within a group such as "-vq"),
// "option '--output' needs an argument", "option '--verbose' takes no
// argument".
std::string refused_option_message(int result, char** argv);

// The members packed at once unless --jobs says otherwise: one a core.
unsigned seal_default_jobs();

// The options of making a self-extractor or an image.
struct MakeOptions {
    std::string output;
    bool payload_only = false;
    std::string stub;
    const StubKind* target = &stub_kinds.front();
    bool target_given = false;
    std::string image;
    MethodChoice method = MethodChoice::automatic;
    std::string keyword_file;
    bool verbose = false;
    bool dos_names = false; // seal a name DOS does not take under the one suggested for it
    bool overwrite = false; // OUTPUT may be replaced
    unsigned jobs = seal_default_jobs(); // members packed at once
    std::vector<std::string> files;
};

// Reads the options of making (-o OUTPUT FILE... or --image), ending the
// program with status 2 and seal's usage message for a wrong command line,
// and with status 0 after --help or --version.
MakeOptions parse_make_options(int argc, char** argv);
