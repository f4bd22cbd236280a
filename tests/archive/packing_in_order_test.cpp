// Members packed on several threads give the image one thread gives, with
// the callbacks on the calling thread in the members' order.
#include <gtest/gtest.h>
#include <random>
#include <stdexcept>
#include <string>
#include <thread>

#include "archive/archive.h"
#include "archive/packing_in_order.h"
#include "archive/seal_error.h"

namespace {

std::vector<uint8_t> text(size_t size, unsigned seed)
{
    std::mt19937 generator(seed);
    static const char* const words[] = {"seal ", "the ", "archive ", "member ", "window\n", "keyword "};
    std::vector<uint8_t> bytes;
    while (bytes.size() < size) {
        for (const char* letter = words[generator() % 6]; *letter != '\0' && bytes.size() < size; ++letter) {
            bytes.push_back(static_cast<uint8_t>(*letter));
        }
    }
    return bytes;
}

std::vector<uint8_t> noise(size_t size, unsigned seed)
{
    std::mt19937 generator(seed);
    std::vector<uint8_t> bytes(size);
    for (uint8_t& byte : bytes) {
        byte = static_cast<uint8_t>(generator());
    }
    return bytes;
}

MemberInput member(const std::string& name, std::vector<uint8_t> data)
{
    return {name, std::move(data), {0, 0x21}};
}

struct Mix {
    const char* name;
    std::vector<MemberInput> members;
};

std::vector<Mix> mixes()
{
    std::vector<MemberInput> many;
    for (unsigned index = 0; index < 23; ++index) {
        std::vector<uint8_t> data = index % 3 == 0 ? noise(100 * index, index) : text(3000 * index, index);
        many.push_back(member("M" + std::to_string(index) + ".TXT", data));
    }
    return {
        {"none", {}},
        {"one", {member("ONE.TXT", text(300000, 1))}},
        {"empty", {member("E1", {}), member("E2", {}), member("E3", {})}},
        {"stored and compressed",
         {member("A.BIN", noise(70000, 2)), member("B.TXT", text(200000, 3)), member("C", {}),
          member("D.TXT", text(5, 4)), member("E.BIN", noise(1, 5))}},
        {"many", many},
    };
}

TEST(PackingInOrder, ManyThreadsGiveTheImageOfOne)
{
    for (const Mix& mix : mixes()) {
        SCOPED_TRACE(mix.name);
        for (MethodChoice method : {MethodChoice::automatic, MethodChoice::stored, MethodChoice::lh1}) {
            std::vector<uint8_t> one = build_image(mix.members, method, largest_image, {}, {}, 1);
            for (unsigned jobs : {2U, 8U}) {
                std::thread::id caller = std::this_thread::get_id();
                std::vector<size_t> order;
                size_t told = 0;
                bool elsewhere = false;
                std::vector<uint8_t> many = build_image(
                    mix.members, method, largest_image,
                    [&](size_t bytes) {
                        told += bytes;
                        elsewhere |= std::this_thread::get_id() != caller;
                    },
                    [&](size_t index, const PackedMember&) {
                        order.push_back(index);
                        elsewhere |= std::this_thread::get_id() != caller;
                    },
                    jobs);
                EXPECT_TRUE(many == one) << jobs << " jobs";
                size_t total = 0;
                for (size_t index = 0; index < mix.members.size(); ++index) {
                    EXPECT_EQ(order.at(index), index);
                    total += mix.members[index].data.size();
                }
                EXPECT_EQ(order.size(), mix.members.size());
                EXPECT_EQ(told, total);
                EXPECT_FALSE(elsewhere);
            }
        }
    }
}

// The limit is shared by all members: the first in order to pass it is
// named, whichever thread packs it, at every limit around the image's size.
TEST(PackingInOrder, RefusesAtTheLimitAsOneThreadDoes)
{
    std::vector<MemberInput> members = {member("A.TXT", text(40000, 6)), member("B.BIN", noise(20000, 7)),
                                        member("C.TXT", text(90000, 8)), member("D.TXT", text(1000, 9))};
    auto outcome = [&](size_t limit, unsigned jobs) {
        try {
            std::vector<uint8_t> image = build_image(members, MethodChoice::automatic, limit, {}, {}, jobs);
            return std::string(image.begin(), image.end());
        } catch (const SealError& error) {
            return std::string("refused: ") + error.what();
        }
    };
    size_t size = build_image(members, MethodChoice::automatic, largest_image).size();
    for (size_t limit : {size, size - 1, size - 1000, size - 25000, size / 2, size_t{100}, size_t{0}}) {
        EXPECT_EQ(outcome(limit, 8), outcome(limit, 1)) << "limit " << limit;
    }
}

// An error on a thread passes to the caller once all threads have ended,
// and the members after it are not taken.
TEST(PackingInOrder, PassesOnAThreadsErrorInOrder)
{
    std::vector<size_t> taken;
    auto pack = [](size_t index, const Lh1Progress&) {
        if (index == 5) {
            throw std::length_error("member 5");
        }
        return PackedMember{true, {static_cast<uint8_t>(index)}};
    };
    auto take = [&taken](size_t index, PackedMember& packed) {
        EXPECT_EQ(packed.packed.at(0), index);
        taken.push_back(index);
    };
    EXPECT_THROW(pack_in_order(40, 4, pack, take, {}), std::length_error);
    EXPECT_EQ(taken, (std::vector<size_t>{0, 1, 2, 3, 4}));
}

} // namespace
