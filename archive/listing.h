// What seal -l and seal -t print about an archive's members.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "archive/member_names.h"
#include "archive/reader.h"

// Shows stored names in the terminal's character set.
class NameShower {
  public:
    // charset: the terminal's character set, as nl_langinfo(CODESET) names it.
    explicit NameShower(const char* charset);
    ~NameShower();
    NameShower(const NameShower&) = delete;
    NameShower& operator=(const NameShower&) = delete;

    // The Shift_JIS name with '/' between directories, each character by
    // the committed code page 932 table. A byte that does not show as
    // itself shows as "\xHH": a control byte, a pair or byte that code page
    // 932 has no character for or holds another form of, a lead byte
    // without its trail byte, a character the charset lacks. No two names
    // that unseal writes as distinct files show alike, and a name cannot
    // drive the terminal.
    std::string show(std::string_view sjis) const;

  private:
    // Appends character in the charset; false when the charset lacks it.
    bool append_character(std::string& shown, uint32_t character) const;

    bool utf8_;
    void* converter_; // from UTF-8 to another charset: an iconv_t, or nullptr
};

// A member's path in a zip of the members, for a receiver whose file names
// are UTF-8, so that the zip holds as many files as running writes. For
// Linux the host path that unseal writes under a UTF-8 locale (the name in
// UTF-8, or its bytes when it has none there), each byte of it that is not
// well-formed UTF-8, and each '\', as "\xHH"; for DOS, whose files keep
// their Shift_JIS names, the name as show() gives it in UTF-8. Empty when
// the path is too long for a host.
std::string zip_entry_path(const std::string& sjis, NameRule rule);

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
