#include "extractor/lh1_model.h"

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
    model->weight[lh1_node_count] = lh1_weight_stop;
    model->parent[lh1_root] = 0;
}

void rebuild_tree(Lh1Model* model)
{
    // The leaves, in their present order, go to nodes 0..313 with their
    // weights halved, halves rounded up so that no weight falls to 0.
    uint16_t leaf = 0;
    for (uint16_t node = 0; node < lh1_node_count; ++node) {
        if (model->child[node] >= lh1_leaf_base) {
            model->weight[leaf] = static_cast<uint16_t>((model->weight[node] + 1) / 2);
            model->child[leaf] = model->child[node];
            ++leaf;
        }
    }

    // Each internal node joins the next pair of nodes and is placed above
    // every node of its weight or less, keeping the weights in order.
    for (uint16_t node = lh1_symbol_count; node < lh1_node_count; ++node) {
        uint16_t first = static_cast<uint16_t>(2 * (node - lh1_symbol_count));
        uint16_t sum = static_cast<uint16_t>(model->weight[first] + model->weight[first + 1]);
        uint16_t place = static_cast<uint16_t>(node - 1);
        while (model->weight[place] > sum) {
            --place;
        }
        ++place;
        for (uint16_t slot = node; slot > place; --slot) {
            model->weight[slot] = model->weight[slot - 1];
            model->child[slot] = model->child[slot - 1];
        }
        model->weight[place] = sum;
        model->child[place] = first;
    }

    for (uint16_t node = 0; node < lh1_node_count; ++node) {
        lh1_attach_child(model, model->child[node], node);
    }
}

unsigned lh1_end_of_long_run(const uint16_t* weight, unsigned inside, uint16_t old)
{
    // inside is in the run; strides of 8 while they land in it (weight[627]
    // is past every run, and no stride goes beyond it), then single steps.
    while (inside + 8 < lh1_node_count && weight[inside + 8] <= old) {
        inside += 8;
    }
    while (weight[inside + 1] <= old) {
        ++inside;
    }
    return inside;
}
