/*
 * Turns an item pointer list into grid rows: fixed and additional rows hold null, and the items
 * the owner's callback lets through stand between them.
 */
#include "controls/Kv_vector_grid.h"

namespace {

// sort_col_proc takes the addresses of two slots, as a qsort comparator does, so the references
// are turned back into pointers.
int compare_slots(void* const& a, void* const& b) {
    return KV_common_grid::sort_col_proc(&a, &b);
}

} // namespace

void KV_vector_grid::set_vector(Dptr_vct<void*>* vector) {
    vector_ = vector;
    ForceRedraw(true);
}

void KV_vector_grid::init_grid(const INIT_GRID& init, const GRID_COLUMN* columns, Dptr_vct<void*>* vector) {
    KV_column_grid::init_grid(init, columns);
    set_vector(vector);
}

void KV_vector_grid::init_grid(const INIT_GRID& init, Dptr_vct<void*>* vector) {
    KV_column_grid::init_grid(init, false);
    set_vector(vector);
}

int KV_vector_grid::countGridRows() {
    // With 1 fixed row, 3 list items of which one is refused, and AdditionalsRows 2, items ends as
    // null, two items, null, null: 5 rows.
    items.assign(static_cast<std::size_t>(FixedRows()), nullptr);
    if (vector_ != nullptr) {
        for (std::uint32_t i = 0; i < vector_->count(); ++i) {
            void* item = (*vector_)[i];
            bool show = true;
            if (OnItemCount) OnItemCount(this, item, show);
            if (show) items.push_back(item);
        }
    }
    items.resize(items.size() + static_cast<std::size_t>(std::max(AdditionalsRows, 0)), nullptr);
    return static_cast<int>(items.size());
}

void KV_vector_grid::sort() {
    KV_common_grid::sort();
    // A quick sort: items that compare equal may change places.
    if (vector_ != nullptr) vector_->sort(compare_slots);
}
