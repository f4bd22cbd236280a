/*
 * Formats archive members as a table or a test report, and puts member names into error messages.
 * Names are stored in code page 932, so each goes through NameShower::show, which converts it to
 * the charset given to the constructor and puts '?' for what it cannot show. Both reports let a
 * member's problem take precedence over an unsafe name.
 */
#include "archive/listing.h"

#include <cinttypes>
#include <cstdio>
#include <iconv.h>

#include "extractor/member_path.h"
#include "platform/emulated/cp932_utf8.h"

namespace {

iconv_t as_iconv(void* converter)
{
    return static_cast<iconv_t>(converter);
}

bool is_utf8_charset(const char* charset)
{
    const std::string_view name = charset;
    return name == "UTF-8" || name == "utf-8" || name == "UTF8" || name == "utf8";
}

bool is_control(uint8_t byte)
{
    return byte < 0x20 || byte == 0x7F;
}

// "47.6%": packed as a share of original; "-" for an empty member.
std::string ratio(uint64_t packed, uint64_t original)
{
    if (original == 0) {
        return "-";
    }
    char text[32];
    std::snprintf(text, sizeof text, "%.1f%%",
                  100.0 * static_cast<double>(packed) / static_cast<double>(original));
    return text;
}

std::string dos_date_time(DosStamp stamp)
{
    char text[32];
    // The date holds years since 1980 in its top 7 bits, then 4 bits of month and 5 of day; the
    // time holds 5 bits of hours, 6 of minutes and 5 of seconds halved. Date 0x1A21 with time
    // 0x6C2F gives 1993-01-01 13:33:30.
    std::snprintf(text, sizeof text, "%04u-%02u-%02u %02u:%02u:%02u", 1980U + (stamp.date >> 9),
                  (stamp.date >> 5) & 0x0FU, stamp.date & 0x1FU, stamp.time >> 11, (stamp.time >> 5) & 0x3FU,
                  (stamp.time & 0x1FU) * 2);
    return text;
}

const char listing_heading[] = "  Original    Packed  Ratio  Method  Date       Time     Name\n";
// The dashes match the field widths in format_listing (10, 9, 6, 6 and 19), so a change to one
// needs the other.
const char listing_rule[] = "---------- --------- ------  ------  ---------- -------- ----------\n";

} // namespace

NameShower::NameShower(const char* charset)
{
    iconv_t converter = iconv_open(charset, "CP932");
    // iconv_open reports failure as -1, not null; storing null instead gives show and the
    // destructor one value to test.
    converter_ = converter == reinterpret_cast<iconv_t>(-1) ? nullptr : converter;
    // The built-in table stands in only for UTF-8. With any other charset that iconv cannot open,
    // every byte from 0x80 up ends as '?'.
    table_to_utf8_ = converter_ == nullptr && is_utf8_charset(charset);
}

NameShower::~NameShower()
{
    if (converter_ != nullptr) {
        iconv_close(as_iconv(converter_));
    }
}

// Although const, this changes the state of the shared iconv descriptor, so two threads must not
// call it on one NameShower at the same time.
std::string NameShower::show(std::string_view sjis) const
{
    std::string shown;
    for (size_t at = 0; at < sjis.size();) {
        uint8_t byte = static_cast<uint8_t>(sjis[at]);
        // Characters are split before separators are looked for, since a trail byte can equal a
        // backslash: 95 5C is one character, not a byte and a separator. A lead byte before '/' or
        // at the end of the name stands alone, so the slash still separates.
        size_t width = is_sjis_lead_byte(byte) && at + 1 < sjis.size() && sjis[at + 1] != '/' ? 2 : 1;
        std::string_view character = sjis.substr(at, width);
        at += width;
        if (width == 1 && (byte == '\\' || byte == '/')) {
            shown.push_back('/');
            continue;
        }
        if (width == 1 && byte < 0x80) {
            // ASCII bypasses the converter. Control bytes are replaced, so that a name cannot
            // break the line or send the terminal an escape sequence.
            shown.push_back(is_control(byte) ? '?' : static_cast<char>(byte));
            continue;
        }
        char converted[16];
        char* in = const_cast<char*>(character.data());
        size_t in_left = character.size();
        char* out = converted;
        size_t out_left = sizeof converted;
        bool done = converter_ != nullptr &&
                    iconv(as_iconv(converter_), &in, &in_left, &out, &out_left) != static_cast<size_t>(-1) &&
                    in_left == 0;
        if (converter_ != nullptr) {
            // Characters are converted independently, so a failed or stateful conversion must not
            // affect the next one.
            iconv(as_iconv(converter_), nullptr, nullptr, nullptr, nullptr); // back to the initial state
        }
        if (table_to_utf8_) {
            const uint32_t code =
                host_console::cp932_character(byte, width == 2 ? static_cast<uint8_t>(character[1]) : 0);
            out = converted + (code == 0 ? 0 : host_console::put_utf8(code, converted));
            done = code != 0;
        }
        // A conversion that succeeds but writes nothing counts as failed, so the character shows
        // as '?' instead of vanishing.
        bool harmless = done && out != converted;
        for (char* c = converted; harmless && c != out; ++c) {
            // The converted bytes are checked too, because the test above saw only single-byte
            // ASCII input.
            harmless = !is_control(static_cast<uint8_t>(*c));
        }
        if (harmless) {
            shown.append(converted, static_cast<size_t>(out - converted));
        } else {
            shown.push_back('?');
        }
    }
    return shown;
}

std::string format_listing(const std::vector<MemberEntry>& members, const NameShower& names)
{
    std::string text = listing_heading;
    text += listing_rule;
    // The sizes are 32-bit, and their sum over many members can pass 4 GiB.
    uint64_t original_total = 0;
    uint64_t packed_total = 0;
    char line[128];
    for (const MemberEntry& member : members) {
        std::snprintf(line, sizeof line, "%10" PRIu32 " %9" PRIu32 " %6s  %-6s  %s ", member.unpacked_size,
                      member.packed_size, ratio(member.packed_size, member.unpacked_size).c_str(),
                      names.show(member.method).c_str(), dos_date_time(member.stamp).c_str());
        text += line;
        // The name is appended to the string, not printed into line, so its length is not bounded
        // by the buffer.
        text += names.show(member.name);
        if (!member.problem.empty()) {
            text += "  (FAILED: " + member.problem + ")";
        } else if (!member.name_is_safe()) {
            text += "  (not extracted: " + member.name_problem + ")";
        }
        text += '\n';
        original_total += member.unpacked_size;
        packed_total += member.packed_size;
    }
    text += listing_rule;
    // The two empty strings fill the method and date columns, which puts the file count under the
    // names.
    std::snprintf(line, sizeof line, "%10" PRIu64 " %9" PRIu64 " %6s  %-6s  %-19s %zu %s\n", original_total,
                  packed_total, ratio(packed_total, original_total).c_str(), "", "", members.size(),
                  members.size() == 1 ? "file" : "files");
    text += line;
    return text;
}

std::string format_test_report(const std::vector<MemberEntry>& members, const NameShower& names,
                               size_t& failed)
{
    std::string text;
    // The count is reset here, so the caller's earlier value does not matter. An unsafe name adds
    // to it even when the member's data have no problem.
    failed = 0;
    for (const MemberEntry& member : members) {
        std::string verdict = "OK";
        if (!member.problem.empty()) {
            verdict = "FAILED: " + member.problem;
        } else if (!member.name_is_safe()) {
            verdict = "FAILED: " + member.name_problem;
        }
        failed += verdict == "OK" ? 0U : 1U;
        text += names.show(member.name) + "  " + verdict + "\n";
    }
    if (failed == 0) {
        text += "All " + std::to_string(members.size()) +
                (members.size() == 1 ? " member is" : " members are") + " intact.\n";
    } else {
        text += std::to_string(failed) + " of " + std::to_string(members.size()) + " members failed.\n";
    }
    return text;
}

namespace {

// Puts the name after the label, where the label stands as a whole: "member
// 1" is not the start of "member 12".
void name_member(std::string& message, const std::string& label, const std::string& name,
                 const NameShower& names)
{
    // An empty label must be skipped, since find would match it at once. With label "member 1",
    // the text "member 12 and member 1" matches first at 0, where the digit 2 follows, then at 14,
    // where the name is inserted. Only the first whole match is named.
    for (size_t at = label.empty() ? std::string::npos : message.find(label); at != std::string::npos;
         at = message.find(label, at + 1)) {
        size_t end = at + label.size();
        if (end == message.size() || message[end] < '0' || message[end] > '9') {
            message.insert(end, " (" + names.show(name) + ")");
            return;
        }
    }
}

} // namespace

std::string describe_error(const ArchiveError& error, const NameShower& names)
{
    std::string message = error.what();
    // A label that is empty or does not occur in the message leaves it unchanged.
    name_member(message, error.member_label, error.member_name, names);
    name_member(message, error.other_label, error.other_name, names);
    return message;
}
