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
// Node 627 stands for the root's parent. Its weight, larger than any other,
// ends every run at the root at the latest; the weight above it, no more
// than that, ends the update there.
inline constexpr uint16_t lh1_above_root = 627;
inline constexpr uint16_t lh1_weight_stop = 0xFFFF;

// Weights below this are light. The nodes of a symbol's path weigh more at
// every level, and the root at least 314, so a path's light nodes come
// first. Long runs of equal weights are light (at a member's start every
// leaf weighs 1): where each light run ends is kept in a table. Heavier
// runs are short and are walked; on the DOS figures' data the table pays
// for its upkeep below 64, the walk above.
inline constexpr uint16_t lh1_light_weight = 64;
static_assert(lh1_light_weight <= lh1_symbol_count, "the root is never light");

// Invariants before and after every update: weights do not decrease with the
// node number; an internal node weighs the sum of its two children, which
// have consecutive numbers; every leaf weighs at least 1 and no weight
// exceeds 32768; nodes_up_to[w] is the number of nodes that weigh w or less.
// Weights being in order, those are nodes 0 to nodes_up_to[w] - 1, the last
// of them the end of the run of weight w.
struct Lh1Model {
    uint16_t weight[lh1_node_count + 2];
    uint16_t parent[lh1_node_count + lh1_symbol_count];
    uint16_t child[lh1_node_count];
    uint16_t nodes_up_to[lh1_light_weight];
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

// Exchanges what node and end hold, leaving their weights as they are.
inline void lh1_exchange(Lh1Model* model, unsigned node, unsigned end)
{
    unsigned moved_up = model->child[node];
    lh1_attach_child(model, moved_up, end);
    unsigned moved_down = model->child[end];
    model->child[end] = static_cast<uint16_t>(moved_up);
    lh1_attach_child(model, moved_down, node);
    model->child[node] = static_cast<uint16_t>(moved_down);
}

// Counts one more occurrence of symbol (0..313) and restores the invariants,
// rebuilding the tree first when the root weighs 32768.
//
// At each node of the symbol's path the weight is raised by one. When the
// next node's weight is not above the old weight, the order would break:
// node is first exchanged with the end of its run, which takes the raised
// weight instead (every node of the run weighs the old one, so node's
// weight stays as it stands). Either way one node, the run's end, leaves
// the nodes that weigh the old weight or less.
//
// Inline, so that the decoder's copy reaches its one tree at fixed
// addresses: the loops run once for every node on every symbol's path.
inline void update_model(Lh1Model* model, unsigned symbol)
{
    if (model->weight[lh1_root] == lh1_rebuild_weight) {
        rebuild_tree(model);
    }
    unsigned node = model->parent[lh1_leaf_base + symbol];
    for (;;) {
        uint16_t old = model->weight[node];
        unsigned end;
        if (old < lh1_light_weight) {
            // The run's end is looked up; it leaves the count. When it is
            // node, the next level is reached from node, so that a processor
            // that predicts the test need not wait for the look-up.
            decrement_word(&model->nodes_up_to[old]);
            end = model->nodes_up_to[old];
            if (end == node) {
                increment_word(&model->weight[node]);
                node = model->parent[node];
                continue;
            }
        } else {
            // The rest of the path is heavy. Most of its nodes end their
            // run; the others mostly exchange with the next node.
            while (model->weight[node + 1] > old) {
                increment_word(&model->weight[node]);
                node = model->parent[node];
                old = model->weight[node];
            }
            if (node == lh1_above_root) {
                return;
            }
            end = node;
            do {
                ++end;
            } while (model->weight[end + 1] <= old);
        }
        increment_word(&model->weight[end]);
        lh1_exchange(model, node, end);
        node = model->parent[end];
    }
}

// The offset code. Indexed by the first 8 bits of an offset's code:
// OffsetHighTable gives the offset's upper six bits (0..63) and
// OffsetLengthTable the length (3..8) of their code. The code is canonical,
// so a value whose code is L bits long fills 2^(8 - L) consecutive entries.
// The lower six bits of the offset follow the code as they are.
inline constexpr uint16_t lh1_offset_low_bits = 6;
extern const uint16_t OffsetHighTable[256];
extern const uint16_t OffsetLengthTable[256];
