#include "archive/listing.h"

#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <iconv.h>

#include "codec/cp932_encoder.h"
#include "codec/cp932_utf8.h"
#include "extractor/member_path.h"
#include "platform/shared/host_member_path.h"
#include "platform/shared/locale_charset.h"

namespace {

iconv_t as_iconv(void* converter)
{
    return static_cast<iconv_t>(converter);
}

bool is_control(uint32_t character)
{
    return character < 0x20 || (character >= 0x7F && character < 0xA0);
}

// "\xHH" for each byte: the one form of a byte that is not shown as itself.
// No name shows '\' otherwise (a lone 0x5C separates, and shows as '/'), so
// an escape is never confused with what a name holds.
void append_escaped(std::string& shown, std::string_view bytes)
{
    static const char digits[] = "0123456789ABCDEF";
    for (char c : bytes) {
        auto byte = static_cast<uint8_t>(c);
        shown += "\\x";
        shown += digits[byte >> 4];
        shown += digits[byte & 0x0F];
    }
}

// The character that a Shift_JIS character (one byte or a pair) stands for,
// when these bytes are the form that code page 932 gives it back in, so
// that one shown character stands for one stored form; else 0. Code page
// 932 holds some characters twice (NEC and IBM rows): the other form is
// escaped.
uint32_t shown_character(std::string_view sjis)
{
    const auto lead = static_cast<uint8_t>(sjis[0]);
    const auto trail = sjis.size() == 2 ? static_cast<uint8_t>(sjis[1]) : uint8_t{0};
    const uint32_t character = codec::cp932_character(lead, trail);
    uint8_t back[2];
    if (character == 0 || is_control(character) || codec::cp932_encode(character, back) != sjis.size() ||
        std::memcmp(back, sjis.data(), sjis.size()) != 0) {
        return 0;
    }
    return character;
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

NameShower::NameShower(const char* charset) : utf8_(host_console::is_utf8_charset(charset))
{
    iconv_t converter = utf8_ ? reinterpret_cast<iconv_t>(-1) : iconv_open(charset, "UTF-8");
    converter_ = converter == reinterpret_cast<iconv_t>(-1) ? nullptr : converter;
}

NameShower::~NameShower()
{
    if (converter_ != nullptr) {
        iconv_close(as_iconv(converter_));
    }
}

bool NameShower::append_character(std::string& shown, uint32_t character) const
{
    char utf8[4];
    const size_t length = codec::put_utf8(character, utf8);
    if (utf8_) {
        shown.append(utf8, length);
        return true;
    }
    if (converter_ == nullptr) {
        return false;
    }
    char converted[16];
    char* in = utf8;
    size_t in_left = length;
    char* out = converted;
    size_t out_left = sizeof converted;
    bool done = iconv(as_iconv(converter_), &in, &in_left, &out, &out_left) != static_cast<size_t>(-1) &&
                iconv(as_iconv(converter_), nullptr, nullptr, &out, &out_left) != static_cast<size_t>(-1) &&
                in_left == 0 && out != converted;
    iconv(as_iconv(converter_), nullptr, nullptr, nullptr, nullptr); // back to the initial state
    if (done) {
        shown.append(converted, static_cast<size_t>(out - converted));
    }
    return done;
}

std::string NameShower::show(std::string_view sjis) const
{
    std::string shown;
    for (size_t at = 0; at < sjis.size();) {
        const auto byte = static_cast<uint8_t>(sjis[at]);
        // A lead byte pairs with the next as unseal pairs it: '/' always separates.
        const size_t width = is_sjis_lead_byte(byte) && at + 1 < sjis.size() && sjis[at + 1] != '/' ? 2 : 1;
        const std::string_view character = sjis.substr(at, width);
        at += width;
        if (width == 1 && (byte == '\\' || byte == '/')) {
            shown.push_back('/');
        } else if (width == 1 && byte >= 0x20 && byte < 0x7F) {
            shown.push_back(static_cast<char>(byte));
        } else if (const uint32_t code = shown_character(character); code == 0 || !append_character(shown, code)) {
            append_escaped(shown, character);
        }
    }
    return shown;
}

std::string zip_entry_path(const std::string& sjis, NameRule rule)
{
    if (rule != NameRule::linux_host) {
        return NameShower("UTF-8").show(sjis);
    }
    char path[1024];
    if (!host_extractor::host_member_path(sjis.c_str(), true, path, sizeof path)) {
        return {};
    }
    std::string text;
    const auto* bytes = reinterpret_cast<const uint8_t*>(path);
    const size_t size = std::strlen(path);
    for (size_t at = 0; at < size;) {
        uint32_t character = 0;
        size_t length = codec::decode_utf8(bytes + at, size - at, character);
        if (length != 0 && character != '\\') {
            text.append(path + at, length);
        } else {
            // A name kept in Shift_JIS: a pair escaped whole, as it is shown.
            length = is_sjis_lead_byte(bytes[at]) && at + 1 < size && path[at + 1] != '/' ? 2 : 1;
            append_escaped(text, std::string_view(path + at, length));
        }
        at += length;
    }
    return text;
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
