#include "tests/archive/two_form_image.h"

#include <array>
#include <cstdio>
#include <cstdlib>
#include <string_view>

#include "archive/cipher.h"
#include "tests/extractor/archive_image.h"

namespace two_form {

const std::string keyword_utf8 = std::string(40, 'D') + "\xe3\x81\x95";
const std::string keyword_cp932 = std::string(40, 'D') + "\x82\xb3";
const std::vector<std::string> names_utf8 = {"A.TXT", "DOC1.TXT", "NOTES.TXT"};
const std::vector<std::string> names_cp932 = {"A.TXT", "DOC1.TXT", "RUNME.BAT"};

namespace {

// The layout. The forms' running sums differ from byte 40 on, but agree
// again on bytes 85 to 123: the first header takes bytes 0 to 83 under
// both, and the second one's size byte, at 84, is read as a different size
// by each form, while the rest of it reads alike.
constexpr size_t second_header = 84;
constexpr uint8_t second_size_utf8 = 30; // which the code page 932 form reads as 120
constexpr size_t third_utf8 = second_header + 2 + second_size_utf8;
constexpr size_t third_cp932 = second_header + 2 + 120;
const std::string runme = "@ECHO OFF\r\nECHO never listed\r\n";

[[noreturn]] void give_up(const char* what)
{
    std::fprintf(stderr, "two_form_image: %s\n", what);
    std::abort();
}

// Seal's cipher, position by position: the enciphered byte of each plain
// value at each place of an image of a given size.
class PlaceCipher {
  public:
    PlaceCipher(const std::string& keyword, size_t size)
    {
        for (size_t value = 0; value < 256; ++value) {
            rows_[value].assign(size, static_cast<uint8_t>(value));
            encipher_image(rows_[value], keyword);
        }
    }
    uint8_t encipher(size_t at, uint8_t plain) const { return rows_[plain][at]; }
    uint8_t decipher(size_t at, uint8_t enciphered) const
    {
        for (size_t value = 0; value < 256; ++value) {
            if (rows_[value][at] == enciphered) {
                return static_cast<uint8_t>(value);
            }
        }
        give_up("the cipher is no permutation");
    }

  private:
    std::array<std::vector<uint8_t>, 256> rows_;
};

// The image being made, written and read through either form.
struct TwoForms {
    std::vector<uint8_t> image;
    PlaceCipher utf8;
    PlaceCipher cp932;

    explicit TwoForms(size_t size) : image(size), utf8(keyword_utf8, size), cp932(keyword_cp932, size) {}
    void put(const PlaceCipher& form, size_t at, std::string_view plain)
    {
        for (size_t index = 0; index < plain.size(); ++index) {
            image[at + index] = form.encipher(at + index, static_cast<uint8_t>(plain[index]));
        }
    }
    std::string plain(const PlaceCipher& form, size_t at, size_t count) const
    {
        std::string text;
        for (size_t index = at; index < at + count; ++index) {
            text.push_back(static_cast<char>(form.decipher(index, image[index])));
        }
        return text;
    }
    uint8_t sum(const PlaceCipher& form, size_t at, size_t count) const
    {
        uint8_t total = 0;
        for (char byte : plain(form, at, count)) {
            total = static_cast<uint8_t>(total + static_cast<uint8_t>(byte));
        }
        return total;
    }
};

unseal_test::TestMember member(const std::string& name, const std::string& data, size_t extra)
{
    unseal_test::TestMember made = unseal_test::stored(name, data);
    made.extra.assign(extra, '\0');
    return made;
}

// Two bytes of extra (at first and first + 1) chosen so that holds.
template <typename Holds> void choose_two(std::string& extra, size_t first, Holds holds)
{
    for (unsigned both = 0; both < 0x10000; ++both) {
        extra[first] = static_cast<char>(both & 0xFF);
        extra[first + 1] = static_cast<char>(both >> 8);
        if (holds()) {
            return;
        }
    }
    give_up("no two bytes will do");
}

} // namespace

std::vector<uint8_t> image()
{
    const size_t end =
        third_cp932 + unseal_test::member_bytes(unseal_test::stored(names_cp932[2], runme)).size();
    TwoForms made(end + 1);

    // A.TXT, empty, whose header runs to byte 83 under both: its checksum
    // must hold for both forms of bytes 40 to 83.
    unseal_test::TestMember first = member(names_utf8[0], "", second_header - 2 - 22 - 5);
    choose_two(first.extra, 40 - 29, [&] {
        made.put(made.utf8, 0, unseal_test::member_bytes(first));
        return made.sum(made.cp932, 2, second_header - 2) == made.plain(made.cp932, 1, 1)[0];
    });

    // DOC1.TXT, empty: its header is 32 bytes to the UTF-8 form, 122 to the
    // other, which reads the UTF-8 form's third header as part of it.
    made.put(made.utf8, second_header, unseal_test::member_bytes(member(names_utf8[1], "", 0)));
    if (made.plain(made.cp932, second_header, third_utf8 - second_header) !=
        made.plain(made.utf8, second_header, third_utf8 - second_header).replace(0, 1, 1, '\x78')) {
        give_up("the second header does not read alike");
    }

    // The code page 932 form's RUNME.BAT, and the end byte of both.
    made.put(made.cp932, third_cp932, unseal_test::member_bytes(unseal_test::stored(names_cp932[2], runme)));
    made.put(made.cp932, end, std::string(1, '\0'));
    if (made.plain(made.utf8, end, 1) != std::string(1, '\0')) {
        give_up("the forms differ at the end byte");
    }

    // The UTF-8 form's NOTES.TXT: a note, then what RUNME.BAT is to it. Two
    // bytes of its header make the other form's DOC1.TXT header check out.
    const size_t notes_header = 24 + 9 + 2; // two bytes, name, the fixed part, two extra
    const std::string note(third_cp932 - third_utf8 - notes_header, '.');
    unseal_test::TestMember notes =
        member(names_utf8[2], note + made.plain(made.utf8, third_cp932, end - third_cp932), 2);
    choose_two(notes.extra, 0, [&] {
        made.put(made.utf8, third_utf8, unseal_test::member_bytes(notes));
        return made.sum(made.cp932, third_utf8, third_cp932 - third_utf8) == 0;
    });
    return made.image;
}

} // namespace two_form
