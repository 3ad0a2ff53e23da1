// The common grid over a plain list of item pointers: one row per item the owner
// lets through, sorted in place by a clicked header.
#pragma once

#include "controls/Kv_common_grid.h"
#include "core/dptr_vct.h"

#include <functional>

class KV_vector_grid : public KV_common_grid {
public:
    explicit KV_vector_grid(QWidget* parent = nullptr) : KV_common_grid(parent) {}

    // The grid neither owns nor frees the list; it is read again by ForceRedraw.
    void set_vector(Dptr_vct<void*>* vector);
    Dptr_vct<void*>* vector() const { return vector_; }
    void init_grid(const INIT_GRID& init, const GRID_COLUMN* columns, Dptr_vct<void*>* vector);
    void init_grid(const INIT_GRID& init, Dptr_vct<void*>* vector);
    void* get_current_item() const { return getItem(getRow()); }

    using KV_common_grid::sort;
    void sort() override;

    // May leave an item out of the rows (show_item = false).
    std::function<void(KV_vector_grid* sender, void* item, bool& show_item)> OnItemCount;

protected:
    int countGridRows() override;

private:
    Dptr_vct<void*>* vector_ = nullptr;
};
