// What seal -l and seal -t print about an archive's members.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "archive/reader.h"

// Shows stored names in the terminal's character set.
class NameShower {
  public:
    // charset: the terminal's character set, as nl_langinfo(CODESET) names it.
    explicit NameShower(const char* charset);
    ~NameShower();
    NameShower(const NameShower&) = delete;
    NameShower& operator=(const NameShower&) = delete;

    // The Shift_JIS name with '/' between directories. Control bytes, bytes
    // and characters the charset cannot show, and a lead byte without its
    // trail byte each show as '?', so that a name cannot drive the terminal.
    std::string show(std::string_view sjis) const;

  private:
    void* converter_; // an iconv_t, or nullptr when none can be made
    // No converter to UTF-8 (a C library without code page 932, as in the
    // web page): the committed code page 932 table converts instead.
    bool table_to_utf8_;
};

// One line per member (original and packed size, ratio, method, the MS-DOS
// date and time, name, and what is wrong with it, if anything: a CRC error,
// or a name that the target's unseal does not create), then the totals,
// with a heading and rules.
std::string format_listing(const std::vector<MemberEntry>& members, const NameShower& names);

// One line per member with "OK" or what is wrong with it, then a summary.
// failed counts the members that are not OK.
std::string format_test_report(const std::vector<MemberEntry>& members, const NameShower& names,
                               size_t& failed);

// The error's message, with each member it names ("member 2") followed by
// its name in parentheses.
std::string describe_error(const ArchiveError& error, const NameShower& names);
