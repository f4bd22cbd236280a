// The adaptive Huffman model of the "-lh1-" method, shared by the decoder and
// by seal's encoder so that both sides walk one tree through the same states,
// and the fixed prefix code of a match offset's upper six bits.
#pragma once

#include <cstdint>

#include "platform/word_increment.h"

// The alphabet: bytes 0..255 are literals, symbols 256..313 are matches of
// length symbol - 253, that is 3..60 bytes.
inline constexpr uint16_t lh1_literal_count = 256;
inline constexpr uint16_t lh1_symbol_count = 314;
inline constexpr uint16_t lh1_length_bias = 253;
inline constexpr uint16_t lh1_min_match = 3;
inline constexpr uint16_t lh1_max_match = 60;

// The sliding window. Each member starts writing at 4036 with positions
// 0..4035 set to spaces; offsets reach 0..4095 back from the byte before the
// write position.
inline constexpr uint16_t lh1_window_size = 4096;
inline constexpr uint16_t lh1_window_mask = 0x0FFF;
inline constexpr uint16_t lh1_first_position = 4036;
inline constexpr uint8_t lh1_window_fill = 0x20;

// The tree: nodes 0..626, 314 leaves and 313 internal nodes, node 626 the
// root. A child entry of 627 or more marks a leaf (627 + its symbol); parent
// entries from 627 on tell where each symbol's leaf stands.
inline constexpr uint16_t lh1_node_count = 627;
inline constexpr uint16_t lh1_root = 626;
inline constexpr uint16_t lh1_leaf_base = 627;
inline constexpr uint16_t lh1_rebuild_weight = 0x8000;
// Kept in weight[627]: larger than any weight, it ends the update's scan.
inline constexpr uint16_t lh1_weight_stop = 0xFFFF;

// Invariants before and after every update: weights do not decrease with the
// node number; an internal node weighs the sum of its two children, which
// have consecutive numbers; every leaf weighs at least 1 and no weight
// exceeds 32768.
struct Lh1Model {
    uint16_t weight[lh1_node_count + 1];
    uint16_t parent[lh1_node_count + lh1_symbol_count];
    uint16_t child[lh1_node_count];
};

// The fixed starting shape: every symbol weighs 1, node s is the leaf of s,
// and the internal nodes pair off the nodes below them in order.
void build_initial_tree(Lh1Model* model);

// Halves every leaf weight (rounding up) and rebuilds the internal nodes.
void rebuild_tree(Lh1Model* model);

// Records that the child entry `entry` now hangs below node: a pair of
// nodes when entry is a node number, a symbol's leaf location otherwise.
inline void lh1_attach_child(Lh1Model* model, unsigned entry, unsigned node)
{
    model->parent[entry] = static_cast<uint16_t>(node);
    if (entry < lh1_leaf_base) {
        model->parent[entry + 1] = static_cast<uint16_t>(node);
    }
}

// The highest-numbered node above node whose weight is old or less, given
// that the next node's is. The weights above node are in order, so that
// node ends the run of weights up to old, and the stop value in weight[627]
// ends it at the root at the latest. A third of the runs end at the next
// node, which the first test finds; the others are walked, or, from 17
// nodes on (at a member's start every leaf weighs 1), crossed by
// lh1_end_of_long_run in strides of 8 nodes before the last single steps.
unsigned lh1_end_of_long_run(const uint16_t* weight, unsigned inside, uint16_t old);

inline unsigned lh1_end_of_run(const uint16_t* weight, unsigned node, uint16_t old)
{
    const uint16_t* above = &weight[node + 2];
    if (*above <= old) {
        if (node < lh1_node_count - 17 && weight[node + 17] <= old) {
            return lh1_end_of_long_run(weight, node + 17, old);
        }
        do {
            ++above;
        } while (*above <= old);
    }
    return static_cast<unsigned>(above - weight) - 1;
}

// Counts one more occurrence of symbol (0..313) and restores the invariants,
// rebuilding the tree first when the root weighs 32768.
//
// Inline, so that the decoder's copy reaches its one tree at fixed
// addresses: the loop runs once for every node on every symbol's path.
inline void update_model(Lh1Model* model, unsigned symbol)
{
    if (model->weight[lh1_root] == lh1_rebuild_weight) {
        rebuild_tree(model);
    }
    unsigned node = model->parent[lh1_leaf_base + symbol];
    do {
        // The weight is raised by one. When the next node's weight is not
        // above the raised weight's predecessor (the old weight), the order
        // would break: node is first exchanged with the highest-numbered
        // node that still has the old weight, which takes the raised one.
        // The stop value in weight[627] ends the scan at the root at the
        // latest.
        unsigned old = model->weight[node];
        if (model->weight[node + 1] > old) {
            increment_word(&model->weight[node]);
        } else {
            // The weights are in order, so every node from node to swap
            // weighs old: the exchange leaves node's weight as it stands.
            unsigned swap = lh1_end_of_run(model->weight, node, static_cast<uint16_t>(old));
            model->weight[swap] = static_cast<uint16_t>(old + 1);

            unsigned moved_up = model->child[node];
            lh1_attach_child(model, moved_up, swap);
            unsigned moved_down = model->child[swap];
            model->child[swap] = static_cast<uint16_t>(moved_up);
            lh1_attach_child(model, moved_down, node);
            model->child[node] = static_cast<uint16_t>(moved_down);
            node = swap;
        }
        node = model->parent[node];
    } while (node != 0);
}

// The offset code. Indexed by the first 8 bits of an offset's code:
// OffsetHighTable gives the offset's upper six bits (0..63) and
// OffsetLengthTable the length (3..8) of their code. The code is canonical,
// so a value whose code is L bits long fills 2^(8 - L) consecutive entries.
// The lower six bits of the offset follow the code as they are.
inline constexpr uint16_t lh1_offset_low_bits = 6;
extern const uint16_t OffsetHighTable[256];
extern const uint16_t OffsetLengthTable[256];
