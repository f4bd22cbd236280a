#include "archive/sealing.h"

#include "archive/cipher.h"
#include "archive/listing.h"
#include "codec/shift_jis.h"
#include "codec/utf8.h"
#include "extractor/payload.h"
#include "archive/member_names.h"
#include "archive/names.h"
#include "archive/seal_error.h"
#include "archive/self_check.h"
#include "extractor/windows_name.h"
#include "extractor/dos_name.h"
#include "extractor/windows_name.h"

#include <string_view>

void check_keyword(std::string_view keyword)
{
    if (keyword.empty()) {
        throw SealError("the keyword is empty");
    }
    if (keyword.size() > keyword_limit) {
        throw SealError("the keyword is " + std::to_string(keyword.size()) + " bytes, " +
                        std::to_string(keyword.size() - keyword_limit) + " over the " +
                        std::to_string(keyword_limit) + "-byte limit");
    }
    struct Unreadable {
        char byte;
        const char* name;
    };
    static constexpr Unreadable unreadable[] = {
        {'\n', "a line feed"}, {'\r', "a carriage return"}, {'\x1A', "a 0x1A byte"}, {'\0', "a NUL byte"}};
    for (const Unreadable& entry : unreadable) {
        if (keyword.find(entry.byte) != std::string_view::npos) {
            throw SealError(std::string("the keyword holds ") + entry.name + ", which unseal cannot read");
        }
    }
}

void check_member_size(const StubKind& target, const std::string& given, uint64_t size)
{
    uint32_t limit = largest_member(target.size_bytes);
    if (size <= limit) {
        return;
    }
    std::string message = given + " is " + std::to_string(size) + " bytes, " + std::to_string(size - limit) +
                          " over the " + std::to_string(limit) + "-byte limit";
    const StubKind& widest = stub_kinds.front();
    if (largest_member(widest.size_bytes) > limit) {
        message += " of a " + std::string(target.kind_name) + " (its unseal reads a member's sizes in " +
                   std::to_string(8 * target.size_bytes) + " bits; a " + widest.system + " one holds up to " +
                   std::to_string(largest_member(widest.size_bytes)) + " bytes)";
    }
    throw SealError(message);
}

namespace {

// Refuses a name that DOS would make the same as an earlier one's, though
// they differ.
void check_unlike_on_dos(const SealPlan& plan, const std::string& name, const std::string& given)
{
    for (size_t index = 0; index < plan.members.size(); ++index) {
        if (plan.members[index].name != name && dos_names_match(plan.members[index].name.c_str(), name.c_str())) {
            throw SealError("'" + plan.given[index] + "' and '" + given +
                            "' differ only in the case of letters and would be one file on DOS");
        }
    }
}

void check_unlike_on_windows(const SealPlan& plan, const std::string& name, const std::string& given)
{
    for (size_t index = 0; index < plan.members.size(); ++index) {
        if (plan.members[index].name != name && windows_names_match(plan.members[index].name.c_str(), name.c_str())) {
            throw SealError("'" + plan.given[index] + "' and '" + given +
                            "' differ only in the case of letters and would be one file on Windows");
        }
    }
}

// The name to store for given, refused where the plan's target would not
// create it as it stands.
std::string name_to_seal(const SealPlan& plan, const std::string& given, const char* codeset)
{
    std::string name = archive_name(given, codeset);
    if (plan.target->name_rule == NameRule::dos) {
        check_dos_name(name, given);
        check_unlike_on_dos(plan, name, given);
    }
    if (plan.target->name_rule == NameRule::windows) {
        check_names_to_seal({name}, {given}, NameRule::windows);
        check_unlike_on_windows(plan, name, given);
    }
    return name;
}

} // namespace

MemberInput& add_to_seal(SealPlan& plan, const std::string& given, const char* codeset)
{
    MemberInput member;
    try {
        member.name = name_to_seal(plan, given, codeset);
    } catch (const SealError&) {
        if (!plan.dos_names || plan.target->name_rule != NameRule::dos) {
            throw;
        }
        member.name = dos_name_for(given, codeset, plan.taken);
        if (member.name.size() > member_name_limit) {
            throw;
        }
        plan.renamings.push_back(given + " sealed as " + shown_name(member.name, codeset));
    }
    for (const MemberInput& earlier : plan.members) {
        if (earlier.name == member.name) {
            throw SealError("'" + given + "' is named twice; its second copy would overwrite the first");
        }
    }
    plan.given.push_back(given);
    plan.members.push_back(std::move(member));
    return plan.members.back();
}

std::string shown_name(const std::string& stored, const char* codeset)
{
    return NameShower(codeset).show(stored);
}

namespace {

// Whether a suggested name keeps the character (Shift_JIS, in capitals):
// the ASCII that DOS takes in any code page, half-width katakana and
// double-byte characters, which a DOS with the Japanese table takes.
bool dos_keeps(std::string_view character)
{
    const auto first = static_cast<uint8_t>(character[0]);
    if (character.size() == 2) {
        // A full-width blank is taken, but reads as a blank to whoever types the name.
        return is_sjis_trail_byte(static_cast<uint8_t>(character[1])) && character != "\x81\x40";
    }
    return (first >= 'A' && first <= 'Z') || (first >= '0' && first <= '9') || (first >= 0xA1 && first <= 0xDF) ||
           std::string_view("_$~!#%&'(){}@^`-").find(character[0]) != std::string_view::npos;
}

// The bytes of the character that starts at at in sjis: two for a lead
// byte, though its trail byte may be missing.
size_t character_size(std::string_view sjis, size_t at)
{
    return is_sjis_lead_byte(static_cast<uint8_t>(sjis[at])) ? 2 : 1;
}

// The characters of text (Shift_JIS) that a DOS name keeps, a-z in
// capitals, as many whole ones as limit bytes hold.
std::string dos_kept(std::string_view sjis, size_t limit)
{
    std::string kept;
    for (size_t at = 0; at < sjis.size(); at += character_size(sjis, at)) {
        std::string character(sjis.substr(at, character_size(sjis, at)));
        if (character[0] >= 'a' && character[0] <= 'z') {
            character[0] = static_cast<char>(character[0] - 'a' + 'A');
        }
        if (!dos_keeps(character)) {
            continue;
        }
        if (kept.size() + character.size() > limit) {
            break;
        }
        kept += character;
    }
    return kept;
}

// The first whole characters of sjis that limit bytes hold.
std::string whole_characters(const std::string& sjis, size_t limit)
{
    size_t end = 0;
    while (end < sjis.size() && end + character_size(sjis, end) <= limit) {
        end += character_size(sjis, end);
    }
    return sjis.substr(0, end);
}

// The UTF-8 sequence's bytes that start at at in text: its lead byte and
// the continuation bytes that follow it, as many as it asks for.
size_t utf8_size(std::string_view text, size_t at)
{
    uint8_t left = 0;
    uint8_t low = 0;
    uint8_t high = 0;
    size_t size = 1;
    if (codec::utf8_start(static_cast<uint8_t>(text[at]), left, low, high)) {
        while (size <= left && at + size < text.size() && (static_cast<uint8_t>(text[at + size]) & 0xC0) == 0x80) {
            ++size;
        }
    }
    return size;
}

// The part (in codeset) in Shift_JIS, leaving out what does not convert: a
// character at a time in UTF-8, a byte at a time in another codeset.
std::string shift_jis_part(std::string_view part, const char* codeset)
{
    std::string sjis;
    if (to_shift_jis(part, codeset, sjis)) {
        return sjis;
    }
    const bool utf8 = std::string_view(codeset) == "UTF-8";
    sjis.clear();
    for (size_t at = 0, size = 1; at < part.size(); at += size) {
        size = utf8 ? utf8_size(part, at) : 1;
        std::string character;
        if (to_shift_jis(part.substr(at, size), codeset, character)) {
            sjis += character;
        }
    }
    return sjis;
}

struct DosPart {
    std::string stem;
    std::string extension;
    std::string whole() const { return extension.empty() ? stem : stem + "." + extension; }
};

// The part (in codeset) as DOS holds it. Its stem and extension are split
// where it is given: a '.' is no byte of another character in any codeset
// given, and a stem with no Shift_JIS form still leaves the extension one.
DosPart dos_part(std::string_view part, const char* codeset)
{
    const size_t dot = part.rfind('.');
    const bool split = dot != std::string_view::npos && dot > 0;
    DosPart dos{dos_kept(shift_jis_part(split ? part.substr(0, dot) : part, codeset), 8),
                dos_kept(shift_jis_part(split ? part.substr(dot + 1) : "", codeset), 3)};
    if (dos.stem.empty()) {
        dos.stem = "FILE";
    }
    if (dos_name_problem(dos.whole().c_str()) == DosNameProblem::device_name) {
        dos.stem = whole_characters(dos.stem, 7) + "_";
    }
    return dos;
}

bool is_taken(const std::string& name, const std::vector<std::string>& taken)
{
    for (const std::string& other : taken) {
        if (dos_names_match(name.c_str(), other.c_str())) {
            return true;
        }
    }
    return false;
}

} // namespace

std::string dos_name_for(const std::string& given, const char* codeset, std::vector<std::string>& taken)
{
    std::string directories;
    std::string_view rest = given;
    DosPart last;
    while (!rest.empty()) {
        const size_t slash = rest.find('/');
        const std::string_view part = rest.substr(0, slash);
        rest = slash == std::string_view::npos ? std::string_view{} : rest.substr(slash + 1);
        if (part.empty() || part == "." || part == "..") {
            continue;
        }
        if (!last.stem.empty()) {
            directories += last.whole() + "\\";
        }
        last = dos_part(part, codeset);
    }
    if (last.stem.empty()) {
        last.stem = "FILE";
    }
    std::string name = directories + last.whole();
    for (int number = 1; is_taken(name, taken); ++number) {
        const std::string suffix = "~" + std::to_string(number);
        DosPart numbered = last;
        numbered.stem = whole_characters(last.stem, 8 - suffix.size()) + suffix;
        name = directories + numbered.whole();
    }
    taken.push_back(name);
    return name;
}

void add_all_to_seal(SealPlan& plan, const std::vector<std::string>& given, const char* codeset)
{
    // A suggestion is unlike every name given, before and after its own.
    for (const std::string& name : given) {
        try {
            plan.taken.push_back(archive_name(name, codeset));
        } catch (const SealError&) {
            // Such a name goes in under no name of its own.
        }
    }
    std::string refusals;
    for (const std::string& name : given) {
        try {
            add_to_seal(plan, name, codeset);
        } catch (const SealError& error) {
            refusals += refusals.empty() ? "" : "\n";
            refusals += error.what();
            if (plan.target->name_rule == NameRule::dos && !plan.dos_names) {
                refusals += " (a DOS name for it: " + shown_name(dos_name_for(name, codeset, plan.taken), codeset) + ")";
            }
        }
    }
    if (!refusals.empty()) {
        throw SealError(refusals);
    }
}

void check_plan_names(const SealPlan& plan)
{
    std::vector<std::string> stored;
    for (const MemberInput& member : plan.members) {
        stored.push_back(member.name);
    }
    check_names_to_seal(stored, plan.given, plan.target->name_rule);
}

std::vector<uint8_t> seal_image(const SealPlan& plan, std::string_view keyword, MethodChoice method,
                                const SealProgress& progress)
{
    check_plan_names(plan);
    check_keyword(keyword);
    for (size_t index = 0; index < plan.members.size(); ++index) {
        check_member_size(*plan.target, plan.given[index], plan.members[index].data.size());
    }
    std::vector<uint8_t> image;
    try {
        image = build_image(plan.members, method, plan.image_limit, progress.packing, progress.packed, plan.jobs);
    } catch (const SealError& error) {
        std::string message = error.what();
        if (plan.target->limit_reason != nullptr && message.starts_with("archive image is")) {
            throw SealError(message + ", what a " + plan.target->kind_name + " holds (" + plan.target->limit_reason +
                            "; a " + stub_kinds.front().system + " one holds up to " +
                            std::to_string(plan.linux_image_limit) + " bytes)");
        }
        throw;
    }
    encipher_image(image, keyword, plan.jobs);
    check_sealed_image(image, keyword, plan.members, plan.target->size_bytes, progress.checking, plan.jobs);
    return image;
}
