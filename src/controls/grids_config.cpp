/*
 * Holds the grid layouts in memory between a load at construction and a save at destruction. Grids
 * hand their columns over through write_grid and take them back through read_grid, both matched by
 * the grid's Id. The flags damaged_ and user_changed_ decide whether the destructor saves.
 */
#include "controls/grids_config.h"

#include "controls/Kv_column_grid.h"
#include "platform/files.h"

namespace config {

void Column::publish(Property_Visitor& v) {
    v.property("Id", Id);
    v.property("Width", Width, 0);
    v.property("Hidden", Hidden, false);
}

Column* Columns::find_column(const std::string& id) {
    for (auto& item : items_)
        if (item->Id == id) return item.get();
    return nullptr;
}

// Order counts: the same columns in another order compare unequal, so a moved column is a change
// too.
bool Columns::operator==(const Columns& other) const {
    if (count() != other.count()) return false;
    for (int i = 0; i < count(); ++i)
        if (!(at(i) == other.at(i))) return false;
    return true;
}

void Grid::publish(Property_Visitor& v) {
    v.property("Name", Name);
    v.collection("Columns", Columns);
    v.property("AlignCol", AlignCol, true);
    v.property("AlignColFixed", AlignColFixed, false);
    v.property("OneLineList", OneLineList, false);
}

Grid& Grids::add_grid(const UnicodeString& name) {
    Grid& grid = add_item();
    grid.Name = name;
    return grid;
}

Grid* Grids::find_grid(const UnicodeString& name) {
    for (auto& item : items_)
        if (item->Name == name) return item.get();
    return nullptr;
}

GridsConfig::GridsConfig(UnicodeString file_name) : KV_config(std::move(file_name)) {
    reset_to_defaults();
    const bool exists = file_exists(this->file_name());
    // A missing file is not damaged, so the destructor still saves then.
    damaged_ = exists && !load();
    if (damaged_) Grids.clear();
}

GridsConfig::~GridsConfig() {
    // The save belongs here: in the base destructor Grids would be gone and virtual calls would no
    // longer reach this publish.
    if (!damaged_ || user_changed_) save();
}

void GridsConfig::publish(Property_Visitor& v) {
    v.collection("Grids", Grids);
}

void GridsConfig::read_grid(KV_column_grid& grid) {
    if (Grid* entry = Grids.find_grid(grid.Id)) grid.SetColumnsFromGridData(*entry);
}

void GridsConfig::write_grid(KV_column_grid& grid, bool user_change) {
    Grid* entry = Grids.find_grid(grid.Id);
    if (entry == nullptr) entry = &Grids.add_grid(grid.Id);
    // A deep copy, as Item_Collection clones its items; changes made in place to entry still show
    // in the comparison.
    const Grid before = *entry;
    grid.SetColumnsToGridData(*entry);
    if (user_change && !(before == *entry)) user_changed_ = true;
}

} // namespace config
