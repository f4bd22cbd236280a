#include "archive/listing.h"

#include <cinttypes>
#include <cstdio>
#include <iconv.h>

#include "extractor/member_path.h"

namespace {

iconv_t as_iconv(void* converter)
{
    return static_cast<iconv_t>(converter);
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
    std::snprintf(text, sizeof text, "%04u-%02u-%02u %02u:%02u:%02u", 1980U + (stamp.date >> 9),
                  (stamp.date >> 5) & 0x0FU, stamp.date & 0x1FU, stamp.time >> 11, (stamp.time >> 5) & 0x3FU,
                  (stamp.time & 0x1FU) * 2);
    return text;
}

const char listing_heading[] = "  Original    Packed  Ratio  Method  Date       Time     Name\n";
const char listing_rule[] = "---------- --------- ------  ------  ---------- -------- ----------\n";

} // namespace

NameShower::NameShower(const char* charset)
{
    iconv_t converter = iconv_open(charset, "CP932");
    converter_ = converter == reinterpret_cast<iconv_t>(-1) ? nullptr : converter;
}

NameShower::~NameShower()
{
    if (converter_ != nullptr) {
        iconv_close(as_iconv(converter_));
    }
}

std::string NameShower::show(std::string_view sjis) const
{
    std::string shown;
    for (size_t at = 0; at < sjis.size();) {
        uint8_t byte = static_cast<uint8_t>(sjis[at]);
        size_t width = is_sjis_lead_byte(byte) && at + 1 < sjis.size() && sjis[at + 1] != '/' ? 2 : 1;
        std::string_view character = sjis.substr(at, width);
        at += width;
        if (width == 1 && (byte == '\\' || byte == '/')) {
            shown.push_back('/');
            continue;
        }
        if (width == 1 && byte < 0x80) {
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
            iconv(as_iconv(converter_), nullptr, nullptr, nullptr, nullptr); // back to the initial state
        }
        bool harmless = done && out != converted;
        for (char* c = converted; harmless && c != out; ++c) {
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
    uint64_t original_total = 0;
    uint64_t packed_total = 0;
    char line[128];
    for (const MemberEntry& member : members) {
        std::snprintf(line, sizeof line, "%10" PRIu32 " %9" PRIu32 " %6s  %-6s  %s ", member.unpacked_size,
                      member.packed_size, ratio(member.packed_size, member.unpacked_size).c_str(),
                      names.show(member.method).c_str(), dos_date_time(member.stamp).c_str());
        text += line;
        text += names.show(member.name);
        text += '\n';
        original_total += member.unpacked_size;
        packed_total += member.packed_size;
    }
    text += listing_rule;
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
    failed = 0;
    for (const MemberEntry& member : members) {
        std::string verdict = "OK";
        if (!member.problem.empty()) {
            verdict = "FAILED: " + member.problem;
        } else if (!member.name_is_safe) {
            verdict = std::string("FAILED: ") + unsafe_name_reason;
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
