#include "extractor/lh1_model.h"

namespace {

// Sets nodes_up_to from the weights, which are in order.
void count_light_weights(Lh1Model* model)
{
    unsigned node = 0;
    for (unsigned weight = 0; weight < lh1_light_weight; ++weight) {
        while (model->weight[node] <= weight) { // the stop value ends it at 627
            ++node;
        }
        model->nodes_up_to[weight] = static_cast<uint16_t>(node);
    }
}

} // namespace

void build_initial_tree(Lh1Model* model)
{
    for (uint16_t symbol = 0; symbol < lh1_symbol_count; ++symbol) {
        model->weight[symbol] = 1;
        model->child[symbol] = static_cast<uint16_t>(lh1_leaf_base + symbol);
        model->parent[lh1_leaf_base + symbol] = symbol;
    }
    for (uint16_t node = lh1_symbol_count; node < lh1_node_count; ++node) {
        uint16_t first = static_cast<uint16_t>(2 * (node - lh1_symbol_count));
        model->weight[node] = static_cast<uint16_t>(model->weight[first] + model->weight[first + 1]);
        model->child[node] = first;
        model->parent[first] = node;
        model->parent[first + 1] = node;
    }
    model->weight[lh1_above_root] = lh1_weight_stop;
    model->weight[lh1_above_root + 1] = 0;
    model->parent[lh1_root] = lh1_above_root;
    count_light_weights(model);
}

void rebuild_tree(Lh1Model* model)
{
    // The leaves, in their present order, go to the top nodes 313..626 with
    // their weights halved, halves rounded up so that no weight falls to 0.
    // Taken from the top down, no leaf is overwritten before it is moved.
    uint16_t leaf = lh1_node_count;
    for (uint16_t node = lh1_node_count; node-- > 0;) {
        if (model->child[node] >= lh1_leaf_base) {
            --leaf;
            model->weight[leaf] = static_cast<uint16_t>((model->weight[node] + 1) / 2);
            model->child[leaf] = model->child[node];
        }
    }

    // Each internal node joins the next pair of nodes and stands above every
    // node of its weight or less. The leaves and the internal nodes each
    // come in order of weight, so the nodes are the two merged: a leaf goes
    // first while it weighs no more than the next internal node, whose pair
    // is always placed before it. A node is written at or below the leaf
    // it is taken from.
    uint16_t pair = 0; // the next internal node's first child
    for (uint16_t node = 0; node < lh1_node_count; ++node) {
        uint16_t sum = 0;
        bool joined = pair + 1 < node;
        if (joined) {
            sum = static_cast<uint16_t>(model->weight[pair] + model->weight[pair + 1]);
        }
        if (leaf < lh1_node_count && (!joined || model->weight[leaf] <= sum)) {
            model->weight[node] = model->weight[leaf];
            model->child[node] = model->child[leaf];
            ++leaf;
        } else {
            model->weight[node] = sum;
            model->child[node] = pair;
            pair = static_cast<uint16_t>(pair + 2);
        }
    }

    for (uint16_t node = 0; node < lh1_node_count; ++node) {
        lh1_attach_child(model, model->child[node], node);
    }
    count_light_weights(model);
}
