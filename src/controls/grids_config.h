// The stored layouts of the grids ("grids.cfg"): per layout name the columns in
// display order with their widths and hidden flags, whether the align column is
// on and whether the grid shows a one-line list.
#pragma once

#include "core/kv_config.h"

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

class KV_column_grid;

namespace config {

// A collection that owns items of one class.
template <typename T> class Item_Collection : public KV_collection {
public:
    Item_Collection() = default;
    Item_Collection(const Item_Collection& other) { *this = other; }
    Item_Collection& operator=(const Item_Collection& other) {
        if (this != &other) {
            items_.clear();
            for (const auto& item : other.items_)
                items_.push_back(std::make_unique<T>(*item));
        }
        return *this;
    }
    int count() const override { return static_cast<int>(items_.size()); }
    T& item(int index) override { return *items_.at(static_cast<std::size_t>(index)); }
    const T& at(int index) const { return *items_.at(static_cast<std::size_t>(index)); }
    T& add_item() override {
        items_.push_back(std::make_unique<T>());
        return *items_.back();
    }
    T& insert(int index, const T& value) {
        index = std::clamp(index, 0, count());
        return **items_.insert(items_.begin() + index, std::make_unique<T>(value));
    }
    void erase(int index) { items_.erase(items_.begin() + index); }
    void clear() override { items_.clear(); }

protected:
    std::vector<std::unique_ptr<T>> items_;
};

class Column final : public KV_persistent {
public:
    Column() { reset_to_defaults(); }
    void publish(Property_Visitor& visitor) override;
    bool operator==(const Column& other) const {
        return Id == other.Id && Width == other.Width && Hidden == other.Hidden;
    }

    std::string Id;
    int Width = 0;
    bool Hidden = false;
};

class Columns final : public Item_Collection<Column> {
public:
    Column* find_column(const std::string& id);
    bool operator==(const Columns& other) const;
};

class Grid final : public KV_persistent {
public:
    Grid() { reset_to_defaults(); }
    void publish(Property_Visitor& visitor) override;
    bool operator==(const Grid& other) const {
        return Name == other.Name && Columns == other.Columns && AlignCol == other.AlignCol &&
               AlignColFixed == other.AlignColFixed && OneLineList == other.OneLineList;
    }

    UnicodeString Name;
    config::Columns Columns;
    bool AlignCol = true;
    bool AlignColFixed = false;
    bool OneLineList = false;
};

class Grids final : public Item_Collection<Grid> {
public:
    Grid& add_grid(const UnicodeString& name);
    // The first entry of exactly that name, or null.
    Grid* find_grid(const UnicodeString& name);
};

class GridsConfig final : public KV_config {
public:
    // Reads the file when it exists. A damaged file leaves no entries, and it is
    // not written over until a grid stores a layout the user changed.
    explicit GridsConfig(UnicodeString file_name);
    // Writes the file (see the constructor for a damaged one).
    ~GridsConfig() override;
    void publish(Property_Visitor& visitor) override;

    // Applies the stored layout of the grid's name; nothing when there is none.
    void read_grid(KV_column_grid& grid);
    // Stores the grid's layout under its name; user_change tells a change made by
    // the user from the grid's own store on closing.
    void write_grid(KV_column_grid& grid, bool user_change);
    bool damaged() const { return damaged_; }

    config::Grids Grids;

private:
    bool damaged_ = false;
    bool user_changed_ = false;
};

} // namespace config
