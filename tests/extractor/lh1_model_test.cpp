#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>

#include "extractor/lh1_model.h"

namespace {

// nodes_up_to, checked against weights that are in order: the count for w
// stops where the weights pass w. Returns what is wrong, or "".
std::string broken_light_count(const Lh1Model& m)
{
    for (int w = 0; w < lh1_light_weight; ++w) {
        int count = m.nodes_up_to[w];
        if (count > 627 || (count > 0 && m.weight[count - 1] > w) || m.weight[count] <= w) {
            return "count of nodes weighing " + std::to_string(w) + " or less: " + std::to_string(count);
        }
    }
    return {};
}

// Every invariant the model promises between updates; returns what is
// broken, or an empty string.
std::string broken_invariant(const Lh1Model& m)
{
    if (m.weight[627] != 0xFFFF) {
        return "stop value";
    }
    if (m.parent[626] != 627) {
        return "root's parent";
    }
    uint32_t leaf_sum = 0;
    int leaves = 0;
    for (int n = 0; n < 627; ++n) {
        if (n > 0 && m.weight[n] < m.weight[n - 1]) {
            return "weight order at node " + std::to_string(n);
        }
        if (m.weight[n] > 32768) {
            return "weight above 32768 at node " + std::to_string(n);
        }
        uint16_t c = m.child[n];
        if (c >= 627) {
            ++leaves;
            leaf_sum += m.weight[n];
            if (c >= 627 + 314) {
                return "leaf mark out of range at node " + std::to_string(n);
            }
            if (m.weight[n] < 1) {
                return "leaf weight 0 at node " + std::to_string(n);
            }
            if (m.parent[c] != n) {
                return "leaf location of symbol " + std::to_string(c - 627);
            }
        } else {
            if (c + 1 >= n) {
                return "children not below node " + std::to_string(n);
            }
            // seal's encoder reads a node's bit on a path from its number.
            if (c % 2 != 0) {
                return "children of node " + std::to_string(n) + " not a pair 2k, 2k + 1";
            }
            if (m.weight[n] != m.weight[c] + m.weight[c + 1]) {
                return "weight sum at node " + std::to_string(n);
            }
            if (m.parent[c] != n || m.parent[c + 1] != n) {
                return "parents of the children of node " + std::to_string(n);
            }
        }
    }
    if (leaves != 314) {
        return "leaf count " + std::to_string(leaves);
    }
    if (m.weight[626] != leaf_sum) {
        return "root weight is not the leaf sum";
    }
    return broken_light_count(m);
}

// Tree, weights and leaf locations equal: the parts that make the codes.
bool same_tree(const Lh1Model& a, const Lh1Model& b)
{
    return std::memcmp(a.weight, b.weight, sizeof a.weight) == 0 &&
           std::memcmp(a.parent, b.parent, sizeof a.parent) == 0 &&
           std::memcmp(a.child, b.child, sizeof a.child) == 0;
}

// Weights of symbols, wherever their leaves stand.
uint16_t symbol_weight(const Lh1Model& m, uint16_t symbol)
{
    return m.weight[m.parent[627 + symbol]];
}

TEST(Lh1Model, InitialTreePairsNodesInOrder)
{
    Lh1Model m{};
    build_initial_tree(&m);
    EXPECT_EQ(broken_invariant(m), "");
    EXPECT_EQ(m.weight[626], 314);
    EXPECT_EQ(m.child[626], 624);
    EXPECT_EQ(m.child[314], 0);
    EXPECT_EQ(m.child[313], 627 + 313);
    EXPECT_EQ(m.parent[627 + 5], 5);
    EXPECT_EQ(m.parent[313], 470);
}

struct ExchangeCase {
    const char* what;
    uint16_t symbol;
    uint16_t leaf_after;       // where the symbol's leaf stands afterwards
    uint16_t displaced_symbol; // the symbol whose leaf took its old place
};

TEST(Lh1Model, UpdateExchangesWithTheHighestNodeOfTheOldWeight)
{
    const ExchangeCase cases[] = {
        // Nodes 1..313 all weigh 1: node 0 trades places with node 313.
        {"several equal nodes", 0, 313, 313},
        {"one equal node above", 312, 313, 313},
        // Node 314 already weighs 2, the new weight: no exchange.
        {"next node has the new weight", 313, 313, 313},
    };
    for (const ExchangeCase& c : cases) {
        Lh1Model m{};
        build_initial_tree(&m);
        update_model(&m, c.symbol);
        EXPECT_EQ(m.parent[627 + c.symbol], c.leaf_after) << c.what;
        EXPECT_EQ(m.child[c.leaf_after], 627 + c.symbol) << c.what;
        EXPECT_EQ(m.weight[c.leaf_after], 2) << c.what;
        if (c.displaced_symbol != c.symbol) {
            EXPECT_EQ(m.parent[627 + c.displaced_symbol], c.symbol) << c.what;
        }
        EXPECT_EQ(m.weight[626], 315) << c.what;
        EXPECT_EQ(broken_invariant(m), "") << c.what;
    }
}

TEST(Lh1Model, LeafMovesToTheHighestNodeOfItsOldWeightOrStays)
{
    // The exchange rule at the leaf, checked on every update of a long run:
    // a leaf of weight w moves to the highest-numbered node of weight w, and
    // stays where it is when the node above it already weighs w + 1 or more.
    Lh1Model m{};
    build_initial_tree(&m);
    std::mt19937 random(5);
    std::geometric_distribution<int> skewed(0.03);
    int moves = 0;
    int stays = 0;
    for (int update = 0; update < 20000; ++update) {
        auto symbol = static_cast<uint16_t>(skewed(random) % 314);
        uint16_t leaf = m.parent[627 + symbol];
        uint16_t old_weight = m.weight[leaf];
        uint16_t expected = leaf;
        while (m.weight[expected + 1] == old_weight) {
            ++expected;
        }
        (expected == leaf ? stays : moves) += 1;
        update_model(&m, symbol);
        ASSERT_EQ(m.parent[627 + symbol], expected) << "update " << update;
        ASSERT_EQ(m.weight[expected], old_weight + 1) << "update " << update;
    }
    EXPECT_GT(moves, 0);
    EXPECT_GT(stays, 0);
}

// The update as its steps read, one node at a time, for comparison.
void step_by_step_update(Lh1Model* m, uint16_t symbol)
{
    if (m->weight[626] == 32768) {
        rebuild_tree(m);
    }
    unsigned c = m->parent[627 + symbol];
    for (;;) {
        unsigned k = ++m->weight[c];
        if (m->weight[c + 1] < k) {
            unsigned l = c + 1;
            while (m->weight[l + 1] < k) {
                ++l;
            }
            m->weight[c] = m->weight[l];
            m->weight[l] = static_cast<uint16_t>(k);
            unsigned a = m->child[c];
            m->parent[a] = static_cast<uint16_t>(l);
            if (a < 627) {
                m->parent[a + 1] = static_cast<uint16_t>(l);
            }
            unsigned b = m->child[l];
            m->child[l] = static_cast<uint16_t>(a);
            m->parent[b] = static_cast<uint16_t>(c);
            if (b < 627) {
                m->parent[b + 1] = static_cast<uint16_t>(c);
            }
            m->child[c] = static_cast<uint16_t>(b);
            c = l;
        }
        if (c == 626) {
            return;
        }
        c = m->parent[c];
    }
}

TEST(Lh1Model, UpdateMatchesTheStepByStepUpdate)
{
    // From the initial tree, where runs of equal weights span hundreds of
    // nodes, through skewed and even symbol counts and a rebuild.
    struct Case {
        double skew;
        int updates;
    };
    for (Case c : {Case{0.05, 40000}, Case{0.002, 5000}}) {
        Lh1Model m{};
        build_initial_tree(&m);
        Lh1Model expected = m;
        std::mt19937 random(13);
        std::geometric_distribution<int> skewed(c.skew);
        for (int update = 0; update < c.updates; ++update) {
            auto symbol = static_cast<uint16_t>(skewed(random) % 314);
            update_model(&m, symbol);
            step_by_step_update(&expected, symbol);
            ASSERT_TRUE(same_tree(m, expected)) << "update " << update << ", skew " << c.skew;
        }
    }
}

TEST(Lh1Model, UpdateMatchesThePlainScanOnAdversarialSequences)
{
    // Sequences that keep long runs of equal weights, light and heavy,
    // cross the light limit within a path, and rebuild (each update raises
    // the root by one, so 70000 reach 32768 two times at least), compared
    // with the plain update after every update.
    struct Sequence {
        const char* what;
        uint16_t (*symbol)(int update);
    };
    const Sequence sequences[] = {
        {"every symbol in turn", [](int u) { return static_cast<uint16_t>(u % 314); }},
        {"every symbol in turn, from the last", [](int u) { return static_cast<uint16_t>(313 - u % 314); }},
        {"one symbol only", [](int) { return static_cast<uint16_t>(42); }},
        {"the first and the last symbol alternating", [](int u) { return static_cast<uint16_t>(u % 2 ? 313 : 0); }},
        {"two neighbours alternating", [](int u) { return static_cast<uint16_t>(100 + u % 2); }},
        {"one symbol between the others in turn", [](int u) { return static_cast<uint16_t>(u % 2 ? 7 : u / 2 % 314); }},
        {"each symbol 127 times in a row", [](int u) { return static_cast<uint16_t>(u / 127 % 314); }},
        {"each symbol 3 times in a row", [](int u) { return static_cast<uint16_t>(u / 3 % 314); }},
        {"the match lengths in turn", [](int u) { return static_cast<uint16_t>(256 + u % 58); }},
    };
    for (const Sequence& sequence : sequences) {
        Lh1Model m{};
        build_initial_tree(&m);
        Lh1Model plain = m;
        int rebuilds = 0;
        for (int update = 0; update < 70000; ++update) {
            uint16_t symbol = sequence.symbol(update);
            rebuilds += m.weight[626] == 32768 ? 1 : 0;
            update_model(&m, symbol);
            step_by_step_update(&plain, symbol);
            ASSERT_TRUE(same_tree(m, plain)) << sequence.what << ", update " << update;
            ASSERT_EQ(broken_light_count(m), "") << sequence.what << ", update " << update;
        }
        EXPECT_GE(rebuilds, 2) << sequence.what;
        EXPECT_EQ(broken_invariant(m), "") << sequence.what;
    }
}

TEST(Lh1Model, FirstRebuildComesWithThe32455thUpdate)
{
    Lh1Model m{};
    build_initial_tree(&m);
    std::mt19937 random(7);
    std::geometric_distribution<int> skewed(0.05);
    for (int update = 1; update <= 32454; ++update) {
        update_model(&m, static_cast<uint16_t>(skewed(random) % 314));
    }
    ASSERT_EQ(m.weight[626], 32768);
    ASSERT_EQ(broken_invariant(m), "");

    // What the 32,455th update must produce: a rebuild of this tree, then
    // the plain update of the symbol.
    Lh1Model expected = m;
    rebuild_tree(&expected);
    uint32_t halved_sum = 0;
    for (uint16_t s = 0; s < 314; ++s) {
        halved_sum += (symbol_weight(m, s) + 1U) / 2;
    }
    EXPECT_EQ(expected.weight[626], halved_sum);
    update_model(&expected, 42);

    update_model(&m, 42);
    EXPECT_EQ(m.weight[626], halved_sum + 1);
    EXPECT_EQ(0, std::memcmp(&m, &expected, sizeof m));
    EXPECT_EQ(broken_invariant(m), "");
}

TEST(Lh1Model, RebuildHalvesLeafWeightsRoundingUp)
{
    Lh1Model m{};
    build_initial_tree(&m);
    std::mt19937 random(11);
    std::geometric_distribution<int> skewed(0.01);
    for (int update = 0; update < 30000; ++update) {
        update_model(&m, static_cast<uint16_t>(skewed(random) % 314));
    }
    Lh1Model before = m;
    rebuild_tree(&m);
    for (uint16_t s = 0; s < 314; ++s) {
        uint16_t old_weight = symbol_weight(before, s);
        EXPECT_EQ(symbol_weight(m, s), (old_weight + 1) / 2) << "symbol " << s << " weighed " << old_weight;
    }
    EXPECT_EQ(broken_invariant(m), "");

    // The three small cases of the rule, named.
    Lh1Model small{};
    build_initial_tree(&small);
    update_model(&small, 200);
    update_model(&small, 201);
    update_model(&small, 201);
    rebuild_tree(&small);
    EXPECT_EQ(symbol_weight(small, 0), 1);   // 1 stays 1
    EXPECT_EQ(symbol_weight(small, 200), 1); // 2 becomes 1
    EXPECT_EQ(symbol_weight(small, 201), 2); // 3 becomes 2
    EXPECT_EQ(broken_invariant(small), "");
}

TEST(Lh1Model, RebuildPlacesANewNodeAboveNodesOfEqualWeight)
{
    // Leaves as a rebuild finds them: symbols 0 and 1 weigh 1 (halved: 1),
    // symbols 2..313 weigh 3 (halved: 2), in node order 0..313. Entries above
    // 313 stand for internal nodes; the rebuild only looks at their marks.
    Lh1Model m{};
    for (uint16_t n = 0; n < 314; ++n) {
        m.weight[n] = n < 2 ? 1 : 3;
        m.child[n] = static_cast<uint16_t>(627 + (313 - n)); // leaves keep this order
    }
    for (uint16_t n = 314; n < 627; ++n) {
        m.weight[n] = 1000;
        m.child[n] = 0;
    }
    m.weight[627] = 0xFFFF;
    m.parent[626] = 627;
    rebuild_tree(&m);

    // The pair of weight-1 leaves sums to 2, the weight of leaves 2..313:
    // the new node goes above all of them.
    EXPECT_EQ(m.child[313], 627 + 0);
    EXPECT_EQ(m.weight[313], 2);
    EXPECT_EQ(m.child[314], 0);
    EXPECT_EQ(m.weight[314], 2);
    // The next pair (2 + 2) goes above node 314.
    EXPECT_EQ(m.child[315], 2);
    EXPECT_EQ(m.weight[315], 4);
    // The leaves keep their former order.
    uint16_t previous_mark = 0xFFFF;
    for (uint16_t n = 0; n < 627; ++n) {
        if (m.child[n] >= 627) {
            EXPECT_LT(m.child[n], previous_mark) << n;
            previous_mark = m.child[n];
        }
    }
    EXPECT_EQ(broken_invariant(m), "");
}

// The rebuild as its rule reads: the halved leaves in nodes 0..313, then
// each internal node inserted above every node of its weight or less, the
// nodes above it shifted up by one.
void insertion_rebuild(Lh1Model* m)
{
    uint16_t leaf = 0;
    for (uint16_t n = 0; n < 627; ++n) {
        if (m->child[n] >= 627) {
            m->weight[leaf] = static_cast<uint16_t>((m->weight[n] + 1) / 2);
            m->child[leaf] = m->child[n];
            ++leaf;
        }
    }
    for (uint16_t n = 314; n < 627; ++n) {
        uint16_t first = static_cast<uint16_t>(2 * (n - 314));
        uint16_t sum = static_cast<uint16_t>(m->weight[first] + m->weight[first + 1]);
        uint16_t place = n;
        while (m->weight[place - 1] > sum) {
            --place;
        }
        for (uint16_t slot = n; slot > place; --slot) {
            m->weight[slot] = m->weight[slot - 1];
            m->child[slot] = m->child[slot - 1];
        }
        m->weight[place] = sum;
        m->child[place] = first;
    }
    for (uint16_t n = 0; n < 627; ++n) {
        lh1_attach_child(m, m->child[n], n);
    }
}

TEST(Lh1Model, RebuildMatchesTheInsertionRebuild)
{
    // Trees of skewed, even and two-valued symbol counts, so that ties of
    // internal nodes with leaves and with each other occur often.
    struct Case {
        double skew;
        int two_values; // symbols counted only 1 or this many times, if not 0
    };
    for (Case c : {Case{0.05, 0}, Case{0.002, 0}, Case{0.5, 0}, Case{0, 3}, Case{0, 2}}) {
        Lh1Model m{};
        build_initial_tree(&m);
        std::mt19937 random(17);
        std::geometric_distribution<int> skewed(c.skew > 0 ? c.skew : 0.5);
        for (int update = 0; update < 20000; ++update) {
            auto symbol = static_cast<uint16_t>(c.two_values != 0 ? (update % 157) * 2 : skewed(random) % 314);
            if (c.two_values != 0 && update >= 157 * (c.two_values - 1)) {
                break;
            }
            update_model(&m, symbol);
        }
        Lh1Model expected = m;
        insertion_rebuild(&expected);
        rebuild_tree(&m);
        EXPECT_TRUE(same_tree(m, expected)) << "skew " << c.skew << ", values " << c.two_values;
        EXPECT_EQ(broken_invariant(m), "");
    }
}

TEST(Lh1Model, InvariantsHoldThroughManyRandomUpdatesAndRebuilds)
{
    Lh1Model m{};
    build_initial_tree(&m);
    std::mt19937 random(99);
    std::geometric_distribution<int> skewed(0.02);
    std::uniform_int_distribution<int> uniform(0, 313);
    int rebuilds = 0;
    for (int update = 0; update < 150000; ++update) {
        uint16_t symbol = static_cast<uint16_t>(update % 3 == 0 ? uniform(random) : skewed(random) % 314);
        bool rebuilding = m.weight[626] == 32768;
        update_model(&m, symbol);
        rebuilds += rebuilding ? 1 : 0;
        if (rebuilding || update % 97 == 0) {
            ASSERT_EQ(broken_invariant(m), "") << "after update " << update;
        }
    }
    EXPECT_GE(rebuilds, 4);
    EXPECT_EQ(broken_invariant(m), "");
}

} // namespace
