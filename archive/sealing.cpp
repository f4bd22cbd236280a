#include "archive/sealing.h"

#include "archive/cipher.h"
#include "extractor/payload.h"
#include "archive/member_names.h"
#include "archive/names.h"
#include "archive/seal_error.h"
#include "archive/self_check.h"
#include "extractor/dos_name.h"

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

void check_member_size(const std::string& given, uint64_t size)
{
    if (size > member_size_limit) {
        throw SealError(given + " is " + std::to_string(size) + " bytes, " +
                        std::to_string(size - member_size_limit) + " over the " +
                        std::to_string(member_size_limit) + "-byte limit");
    }
}

MemberInput& add_to_seal(SealPlan& plan, const std::string& given, const char* codeset)
{
    MemberInput member;
    member.name = archive_name(given, codeset);
    if (plan.target->name_rule == NameRule::dos) {
        check_dos_name(member.name, given);
    }
    for (size_t index = 0; index < plan.members.size(); ++index) {
        if (plan.members[index].name == member.name) {
            throw SealError("'" + given + "' is named twice; its second copy would overwrite the first");
        }
        if (plan.target->name_rule == NameRule::dos && dos_names_match(plan.members[index].name.c_str(), member.name.c_str())) {
            throw SealError("'" + plan.given[index] + "' and '" + given +
                            "' differ only in the case of letters and would be one file on DOS");
        }
    }
    plan.given.push_back(given);
    plan.members.push_back(std::move(member));
    return plan.members.back();
}

namespace {

bool dos_keeps(char c)
{
    return (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || std::string_view("_$~!#%&'(){}@^`-").find(c) !=
                                                                   std::string_view::npos;
}

// The characters of text that a DOS name keeps, in capitals, up to limit.
std::string dos_kept(std::string_view text, size_t limit)
{
    std::string kept;
    for (char c : text) {
        const char upper = c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
        if (kept.size() < limit && dos_keeps(upper)) {
            kept.push_back(upper);
        }
    }
    return kept;
}

struct DosPart {
    std::string stem;
    std::string extension;
    std::string whole() const { return extension.empty() ? stem : stem + "." + extension; }
};

DosPart dos_part(std::string_view part)
{
    const size_t dot = part.rfind('.');
    const bool split = dot != std::string_view::npos && dot > 0;
    DosPart dos{dos_kept(split ? part.substr(0, dot) : part, 8), dos_kept(split ? part.substr(dot + 1) : "", 3)};
    if (dos.stem.empty()) {
        dos.stem = "FILE";
    }
    if (dos_name_problem(dos.whole().c_str()) == DosNameProblem::device_name) {
        dos.stem = dos.stem.substr(0, 7) + "_";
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

std::string dos_name_for(const std::string& given, std::vector<std::string>& taken)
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
            directories += last.whole() + "/";
        }
        last = dos_part(part);
    }
    if (last.stem.empty()) {
        last.stem = "FILE";
    }
    std::string name = directories + last.whole();
    for (int number = 1; is_taken(name, taken); ++number) {
        const std::string suffix = "~" + std::to_string(number);
        DosPart numbered = last;
        numbered.stem = last.stem.substr(0, 8 - suffix.size()) + suffix;
        name = directories + numbered.whole();
    }
    taken.push_back(name);
    return name;
}

void add_all_to_seal(SealPlan& plan, const std::vector<std::string>& given, const char* codeset)
{
    std::vector<std::string> taken = given;
    std::string refusals;
    for (const std::string& name : given) {
        try {
            add_to_seal(plan, name, codeset);
        } catch (const SealError& error) {
            refusals += refusals.empty() ? "" : "\n";
            refusals += error.what();
            if (plan.target->name_rule == NameRule::dos) {
                refusals += " (a DOS name for it: " + dos_name_for(name, taken) + ")";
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
    std::vector<uint8_t> image;
    try {
        image = build_image(plan.members, method, plan.image_limit, progress.packing, progress.packed);
    } catch (const SealError& error) {
        std::string message = error.what();
        if (plan.target->limit_reason != nullptr && message.starts_with("archive image is")) {
            throw SealError(message + ", what a " + plan.target->kind_name + " holds (" + plan.target->limit_reason +
                            "; a " + stub_kinds.front().system + " one holds up to " +
                            std::to_string(plan.linux_image_limit) + " bytes)");
        }
        throw;
    }
    encipher_image(image, keyword);
    check_sealed_image(image, keyword, plan.members, progress.checking);
    return image;
}
