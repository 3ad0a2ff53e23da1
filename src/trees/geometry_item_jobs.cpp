#include "trees/detail/geometry_build_stages.h"

#include "trees/ifc_tree.h"
#include "trees/infrastructure_appliers.h"

#include "core/ifc_config.h"
#include "core/progress_bar.h"
#include "core/text_reason.h"
#include "core/ui_services.h"
#include "geometry/face.h"
#include "geometry/face_pool.h"
#include "geometry/feature_edges.h"
#include "geometry/mesh_corners.h"
#include "geometry/solid.h"
#include "geometry/solid_building.h"
#include "geometry/tessellation.h"
#include "model/core/ifc_booleans.h"
#include "model/core/ifc_breps.h"
#include "model/core/ifc_csg.h"
#include "model/core/ifc_entity_cast.h"
#include "model/core/ifc_placements.h"
#include "model/core/ifc_representation_item.h"
#include "model/core/ifc_swept_solids.h"
#include "model/geometry/ifc_alignment_layouts.h"
#include "model/geometry/ifc_alignments.h"
#include "model/geometry/ifc_composite_curves.h"
#include "model/geometry/ifc_face_sets.h"
#include "model/geometry/ifc_gradient_curve.h"
#include "model/geometry/ifc_linear_placement.h"
#include "model/geometry/ifc_point_lists.h"
#include "model/geometry/ifc_representations.h"
#include "model/geometry/ifc_spirals.h"
#include "model/product/ifc_product.h"
#include "model/product/ifc_product_representation.h"
#include "model/product/ifc_project.h"
#include "model/product/ifc_solid_iterator.h"
#include "model/product/ifc_tree_node.h"
#include "platform/processes.h"
#include "platform/worker_threads.h"
#include "step/ifc_progress_bar.h"
#include "step/ifc_type_captions.h"
#include "step/step_reader_state.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstring>
#include <exception>
#include <memory>
#include <mutex>
#include <system_error>
#include <thread>
#include <typeinfo>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

namespace geometry_build_detail {

namespace {

// The items a boolean result or a CSG solid builds below itself. Taken before any item is
// built: the first build of a difference flattens its chain of nested differences, and the
// operands it then holds are among those reached here.
void add_operands(Ifc_Geometric_Representation_Item& item,
                  std::vector<Ifc_Geometric_Representation_Item*>& out) {
    if (auto* boolean = entity_cast<Ifc_Boolean_Result>(&item)) {
        out.push_back(boolean->FirstOperand);
        for (Ifc_Geometric_Representation_Item* operand : boolean->second_operands)
            out.push_back(operand);
    } else if (auto* csg = entity_cast<Ifc_Csg_Solid>(&item)) {
        out.push_back(csg->TreeRootExpression);
    }
}

// One item a product's representations build, whether a mapped item reached it, and how many
// times a walk placing every mapped item where it is placed reaches it there.
struct Built_Item {
    Ifc_Geometric_Representation_Item* item;
    bool mapped;
    uint32_t reached;
};

// The items a product's representations build, each once with whether it was reached through a
// mapped item (an item reached both ways twice), in the order Ifc_Representation::build_geometry
// first builds them (mapped representations in place of their mapped items), with the times it is
// reached counted by multiplying: each representation is walked once, and its times are handed to
// the maps it places in the order of the walk's finish reversed (every representation after all
// that place it). A representation mapping itself adds nothing it has not added. The product's
// placements are counted first (Ifc_Product::placed_count), so that the maps are no deeper than
// the walks follow, hold no cycle and reach at most max_placed_items items.
class Built_Items {
public:
    void walk(const Ifc_Product_Representation& shapes, std::vector<Built_Item>& out) {
        out.clear();
        nodes_.clear();
        node_index_.clear();
        finished_.clear();
        item_index_.clear();
        for (Ifc_Representation* representation : shapes.shapes)
            if (representation != nullptr) visit(*representation, 0, out);
        for (Ifc_Representation* representation : shapes.shapes)
            if (representation != nullptr) ++nodes_[node_index_.at(key(*representation, false))].times;
        for (auto n = finished_.rbegin(); n != finished_.rend(); ++n) {
            const Node& node = nodes_[*n];
            for (uint32_t child : node.children)
                nodes_[child].times = add_times(nodes_[child].times, node.times);
            for (uint32_t at : node.items)
                out[at].reached = add_times(out[at].reached, node.times);
        }
    }

private:
    struct Node {
        std::vector<uint32_t> children; // one per mapped item, repeated as often as it is listed
        std::vector<uint32_t> items;    // indexes into out, one per geometric item listed
        uint32_t times = 0;
    };
    static uint32_t add_times(uint32_t a, uint32_t b) { return b > UINT32_MAX - a ? UINT32_MAX : a + b; }
    static std::pair<const Ifc_Representation*, bool> key(const Ifc_Representation& r, bool mapped) {
        return {&r, mapped};
    }
    struct Key_Hash {
        std::size_t operator()(const std::pair<const void*, bool>& k) const {
            return std::hash<const void*>()(k.first) * 2 + (k.second ? 1 : 0);
        }
    };

    uint32_t visit(Ifc_Representation& representation, int depth, std::vector<Built_Item>& out) {
        const bool mapped = depth > 0;
        const auto [at, added] =
            node_index_.try_emplace(key(representation, mapped), static_cast<uint32_t>(nodes_.size()));
        const uint32_t index = at->second;
        if (!added) return index;
        nodes_.emplace_back();
        if (OpenGL::walk_stopped()) return index;
        for (Ifc_Representation_Item* item : representation.Items) {
            if (item == nullptr) continue;
            if (auto* mapped_item_of = mapped_item(item)) {
                if (depth < max_mapping_depth)
                    if (Ifc_Representation* inner = mapped_item_of->mapped_representation();
                        inner != nullptr && inner != &representation) {
                        const uint32_t child = visit(*inner, depth + 1, out);
                        nodes_[index].children.push_back(child);
                    }
            } else if (Ifc_Geometric_Representation_Item* geometric = item->as_geometric_item()) {
                const auto [found, first] =
                    item_index_.try_emplace(key_of(geometric, mapped), static_cast<uint32_t>(out.size()));
                if (first) out.push_back(Built_Item{geometric, mapped, 0});
                nodes_[index].items.push_back(found->second);
            }
        }
        finished_.push_back(index);
        return index;
    }
    static std::pair<const void*, bool> key_of(const Ifc_Geometric_Representation_Item* item, bool mapped) {
        return {item, mapped};
    }

    std::vector<Node> nodes_;
    std::unordered_map<std::pair<const Ifc_Representation*, bool>, uint32_t, Key_Hash> node_index_;
    std::vector<uint32_t> finished_;
    std::unordered_map<std::pair<const void*, bool>, uint32_t, Key_Hash> item_index_;
};

// Items by address to their indexes, open-addressed in a table a power of two long and at most
// half full: the plan's hash maps made a heap block for each of the roof grid's 5,000 items in the
// runs' walks and again in their merge on the loading thread.
class Item_Index {
public:
    void reserve(std::size_t items) {
        std::size_t size = 16;
        while (size < 2 * items)
            size *= 2;
        if (size > slots_.size()) rehash(size);
    }
    // The index kept for item, or value kept for it now; and whether it was added.
    std::pair<uint32_t, bool> try_emplace(const Ifc_Geometric_Representation_Item* item, uint32_t value) {
        if (2 * (used_ + 1) > slots_.size()) rehash(std::max<std::size_t>(16, 2 * slots_.size()));
        Slot& slot = slots_[slot_of(item)];
        if (slot.item != nullptr) return {slot.index, false};
        slot = Slot{item, value};
        ++used_;
        return {value, true};
    }
    // The index kept for item, or null.
    const uint32_t* find(const Ifc_Geometric_Representation_Item* item) const {
        if (slots_.empty()) return nullptr;
        const Slot& slot = slots_[slot_of(item)];
        return slot.item != nullptr ? &slot.index : nullptr;
    }

private:
    struct Slot {
        const Ifc_Geometric_Representation_Item* item = nullptr;
        uint32_t index = 0;
    };
    std::size_t slot_of(const Ifc_Geometric_Representation_Item* item) const {
        const std::size_t mask = slots_.size() - 1;
        const auto hash =
            static_cast<uint64_t>(reinterpret_cast<std::uintptr_t>(item)) * 0x9e3779b97f4a7c15ull;
        for (std::size_t i = static_cast<std::size_t>(hash >> 32) & mask;; i = (i + 1) & mask)
            if (slots_[i].item == item || slots_[i].item == nullptr) return i;
    }
    void rehash(std::size_t size) {
        std::vector<Slot> old(size);
        old.swap(slots_);
        for (const Slot& slot : old)
            if (slot.item != nullptr) slots_[slot_of(slot.item)] = slot;
    }

    std::vector<Slot> slots_;
    std::size_t used_ = 0;
};

// Union-find over items, by index. The tops are the first ids, each its own index, so that a
// set holding a top has the least top in it for its root; the operands that are no top follow as
// they are met. Only operands are looked up: most tops (an extrusion each) reach none.
class Item_Sets {
public:
    using Index = Item_Index;
    Item_Sets(const Index& tops, std::size_t top_count) : tops_(tops), parent_(top_count) {
        for (std::size_t i = 0; i < top_count; ++i)
            parent_[i] = static_cast<uint32_t>(i);
    }
    uint32_t id(const Ifc_Geometric_Representation_Item* item) {
        if (const uint32_t* top = tops_.find(item)) return *top;
        const auto [at, added] = others_.try_emplace(item, static_cast<uint32_t>(parent_.size()));
        if (added) parent_.push_back(at);
        return at;
    }
    uint32_t root(uint32_t i) {
        while (parent_[i] != i)
            i = parent_[i] = parent_[parent_[i]];
        return i;
    }
    void join(uint32_t a, uint32_t b) {
        a = root(a);
        b = root(b);
        if (a != b) parent_[std::max(a, b)] = std::min(a, b);
    }

private:
    const Index& tops_;
    Index others_;
    std::vector<uint32_t> parent_;
};

// The clothoids among the segments of a composite curve, and of the base curve of a gradient
// curve, each once.
void add_segment_spirals(Ifc_Curve* curve, std::unordered_set<const Ifc_Curve*>& seen,
                         std::vector<Ifc_Clothoid*>& out, int depth = 0) {
    if (curve == nullptr || depth > 4 || !seen.insert(curve).second) return;
    if (auto* clothoid = entity_cast<Ifc_Clothoid>(curve)) {
        out.push_back(clothoid);
        return;
    }
    auto* composite = entity_cast<Ifc_Composite_Curve>(curve);
    if (composite == nullptr) return;
    for (Ifc_Segment* segment : composite->Segments)
        if (segment != nullptr) add_segment_spirals(segment->ParentCurve, seen, out, depth + 1);
    if (auto* gradient = entity_cast<Ifc_Gradient_Curve>(curve))
        add_segment_spirals(gradient->BaseCurve, seen, out, depth + 1);
}

// The reaches of a run of products, as Item_Jobs keeps them but with indexes into the run's own
// items, which are distinct and in the order the run first reaches them.
struct Item_Reaches {
    std::vector<Ifc_Geometric_Representation_Item*> items;
    std::vector<uint32_t> reaches;
    std::vector<uint32_t> reached; // by reach: the times a placing walk reaches it
    std::vector<uint32_t> counts;  // by product of the run
    // Products left out for the items their mapped items place (index into the products, count).
    std::vector<Placing_Left_Out> left_out;
};

// Past this many items a product goes through Built_Items, whose maps find an item at once.
constexpr std::size_t plain_items_searched = 32;

// The items of a product whose representations map nothing (most products: an extrusion or a
// few B-reps each), as Built_Items::walk gives them: each once, in the order first met, reached
// once for every time it is listed (a representation listed twice lists its items twice). Such a
// product places nothing, so its placed count is none. Without the walk's maps and the count's
// (the roof grid's 5,000 members: some 35,000 heap blocks and a quarter of the plan's processor
// time). False, out unspecified, for a product with a mapped item or more items than
// plain_items_searched, and once the build is stopped.
bool plain_items(const Ifc_Product_Representation& shapes, std::vector<Built_Item>& out) {
    out.clear();
    if (OpenGL::walk_stopped()) return false;
    for (Ifc_Representation* representation : shapes.shapes) {
        if (representation == nullptr) continue;
        for (Ifc_Representation_Item* item : representation->Items) {
            if (item == nullptr) continue;
            if (mapped_item(item) != nullptr) return false;
            Ifc_Geometric_Representation_Item* geometric = item->as_geometric_item();
            if (geometric == nullptr) continue;
            const auto at = std::find_if(out.begin(), out.end(),
                                         [&](const Built_Item& built) { return built.item == geometric; });
            if (at != out.end()) {
                at->reached += at->reached < UINT32_MAX ? 1 : 0;
                continue;
            }
            if (out.size() == plain_items_searched) return false;
            out.push_back(Built_Item{geometric, false, 1});
        }
    }
    return true;
}

void walk_item_reaches(const std::vector<Ifc_Product*>& products, std::size_t first, std::size_t last,
                       Item_Reaches& out) {
    Item_Index index;
    std::vector<Built_Item> items;
    Built_Items walk;
    out.counts.reserve(last - first);
    // Counted by multiplying before anything is walked: a product whose maps place the map below
    // twice, thirty levels deep, would be walked a billion times over.
    Placed_Counter counter;
    std::vector<const Ifc_Representation*> uncounted; // of plain products, since the last count
    for (std::size_t i = first; i < last; ++i) {
        Ifc_Product* product = products[i];
        items.clear();
        if (product->Representation != nullptr && plain_items(*product->Representation, items)) {
            product->set_placements_left_out(false);
            for (const Ifc_Representation* representation : product->Representation->shapes)
                if (representation != nullptr) uncounted.push_back(representation);
        } else {
            // The counter keeps what it counted for the products after: the representations of the
            // plain products before are counted first, as they were when every product was.
            for (const Ifc_Representation* representation : uncounted)
                counter.count(*representation);
            uncounted.clear();
            const Placed_Count placed = product->placed_count(counter);
            const bool left_out = placed.items > max_placed_items;
            product->set_placements_left_out(left_out);
            if (left_out) {
                out.left_out.push_back(Placing_Left_Out{i, placed.items, placed.endless});
                out.counts.push_back(0);
                continue;
            }
            if (product->Representation != nullptr) walk.walk(*product->Representation, items);
        }
        for (const Built_Item& built : items) {
            const auto [at, added] = index.try_emplace(built.item, static_cast<uint32_t>(out.items.size()));
            if (added) out.items.push_back(built.item);
            out.reaches.push_back(at * 2 + (built.mapped ? 1 : 0));
            out.reached.push_back(built.reached);
        }
        out.counts.push_back(static_cast<uint32_t>(items.size()));
    }
}

// The faces a tessellated item or a B-rep lists, before it is built; 0 for other items. A closed
// shell that several B-reps name is built by the first of them and copied by the others
// (Ifc_Closed_Shell::build_outer): its faces count for the first one met alone, in `shells`.
std::size_t face_set_faces(Ifc_Geometric_Representation_Item* item,
                           std::unordered_set<const Ifc_Closed_Shell*>& shells) {
    if (auto* polygonal = entity_cast<Ifc_Polygonal_Face_Set>(item)) return polygonal->Faces.count();
    if (auto* triangulated = entity_cast<Ifc_Triangulated_Face_Set>(item))
        return triangulated->CoordIndex.size();
    if (auto* brep = entity_cast<Ifc_Manifold_Solid_Brep>(item))
        if (brep->Outer != nullptr && shells.insert(brep->Outer).second) return brep->Outer->CfsFaces.count();
    return 0;
}

// A job of this many listed faces or more is begun before the other short jobs.
constexpr std::size_t large_face_set = 1000;

} // namespace

Item_Jobs item_jobs(const std::vector<Ifc_Product*>& products, Build_Progress progress) {
    Item_Jobs out;
    // The runs in the products' order, each walked by one thread; taking the runs' items in their
    // order, each where first met, gives them in the order a walk of all products meets them.
    const std::size_t run_count =
        progress.workers() > 1 ? (products.size() + walk_run_products - 1) / walk_run_products : 1;
    std::vector<Item_Reaches> runs(std::max<std::size_t>(run_count, 1));
    const auto walk_run = [&](std::size_t r, int) {
        walk_item_reaches(products, products.size() * r / runs.size(),
                          products.size() * (r + 1) / runs.size(), runs[r]);
    };
    if (runs.size() == 1) {
        walk_run(0, 0);
    } else {
        // A run that fails on a worker (out of memory) is walked again here, where it throws to
        // the caller as the walk did on this thread alone.
        std::vector<uint8_t> walked(runs.size(), 0);
        run_on_workers(
            runs.size(), progress,
            [&](std::size_t r, int index) {
                try {
                    walk_run(r, index);
                    walked[r] = 1;
                } catch (const std::exception&) {
                    runs[r] = Item_Reaches{};
                }
            },
            1);
        for (std::size_t r = 0; r < runs.size(); ++r)
            if (walked[r] == 0) walk_run(r, 0);
    }
    Item_Sets::Index top_index;
    std::vector<uint32_t> top_of;
    std::size_t run_items = 0, run_reaches = 0;
    for (const Item_Reaches& run : runs) {
        run_items += run.items.size();
        run_reaches += run.reaches.size();
    }
    top_index.reserve(run_items);
    out.tops.reserve(run_items);
    out.reaches.reserve(run_reaches);
    out.reached.reserve(run_reaches);
    out.reach_start.reserve(products.size() + 1);
    for (const Item_Reaches& run : runs) {
        out.left_out.insert(out.left_out.end(), run.left_out.begin(), run.left_out.end());
        top_of.clear();
        for (Ifc_Geometric_Representation_Item* item : run.items) {
            const auto [at, added] = top_index.try_emplace(item, static_cast<uint32_t>(out.tops.size()));
            if (added) out.tops.push_back(item);
            top_of.push_back(at);
        }
        std::size_t r = 0;
        for (uint32_t count : run.counts) {
            out.reach_start.push_back(static_cast<uint32_t>(out.reaches.size()));
            for (uint32_t k = 0; k < count; ++k, ++r) {
                out.reaches.push_back(top_of[run.reaches[r] / 2] * 2 + run.reaches[r] % 2);
                out.reached.push_back(run.reached[r]);
            }
        }
    }
    out.reach_start.push_back(static_cast<uint32_t>(out.reaches.size()));
    std::vector<Ifc_Geometric_Representation_Item*> pending;
    std::unordered_set<const Ifc_Geometric_Representation_Item*> seen;
    // By top: the operands its booleans and CSG trees build below it. A clipping result that is
    // an operand only needs no edges of its own (see Ifc_Boolean_Result::edges_unused); one that a
    // product lists keeps them.
    std::vector<uint32_t> operands(out.tops.size(), 0);
    Item_Sets sets(top_index, out.tops.size());
    for (Ifc_Geometric_Representation_Item* top : out.tops)
        if (auto* clipping = entity_cast<Ifc_Boolean_Clipping_Result>(top)) clipping->edges_unused = 0;
    out.operand_start.reserve(out.tops.size() + 1);
    for (uint32_t t = 0; t < out.tops.size(); ++t) {
        out.operand_start.push_back(static_cast<uint32_t>(out.operands.size()));
        Ifc_Geometric_Representation_Item* top = out.tops[t];
        const uint32_t top_id = t;
        pending.clear();
        add_operands(*top, pending);
        if (pending.empty()) continue;
        seen.clear();
        seen.insert(top);
        while (!pending.empty()) {
            Ifc_Geometric_Representation_Item* operand = pending.back();
            pending.pop_back();
            if (operand == nullptr || !seen.insert(operand).second) continue;
            ++operands[t];
            if (top_index.find(operand) == nullptr) {
                if (auto* clipping = entity_cast<Ifc_Boolean_Clipping_Result>(operand))
                    clipping->edges_unused = 1;
                out.operands.push_back(operand);
            }
            sets.join(top_id, sets.id(operand));
            add_operands(*operand, pending);
        }
    }
    out.operand_start.push_back(static_cast<uint32_t>(out.operands.size()));
    // By root (the least top of its set): its job, in the order the tops first meet it.
    constexpr uint32_t no_job = UINT32_MAX;
    std::vector<uint32_t> job_of_root(out.tops.size(), no_job);
    for (uint32_t i = 0; i < out.tops.size(); ++i) {
        uint32_t& job = job_of_root[sets.root(i)];
        if (job == no_job) {
            job = static_cast<uint32_t>(out.jobs.size());
            out.jobs.emplace_back();
        }
        out.jobs[job].push_back(i);
    }
    // The composite curves of alignments are sampled along their whole length, kilometres of
    // clothoids, each one item that takes longer than hundreds of others together; begun last,
    // as the products' order puts them, one of them kept the stage going alone at its end.
    const auto short_jobs =
        std::stable_partition(out.jobs.begin(), out.jobs.end(), [&](const std::vector<uint32_t>& job) {
            return std::any_of(job.begin(), job.end(), [&](uint32_t top) {
                return entity_cast<Ifc_Composite_Curve>(out.tops[top]) != nullptr;
            });
        });
    out.long_jobs = static_cast<std::size_t>(short_jobs - out.jobs.begin());
    // The other jobs holding large face sets, B-reps or booleans go first among them, the largest
    // first: one of a few thousand faces takes as long as dozens of other items (SampleHouse4's
    // B-reps of 1,228 and 1,278 faces 1.7 to 2.6 ms each, claimed after a hundred others in the
    // products' order and ending the stage), and so does a boolean
    // result (each operand cut from the mesh built so far: the institute's clipped walls 3 to
    // 17 ms each); claimed last in the products' order, one of them kept the stage going on one
    // worker. An operand counts as a large face set.
    std::vector<std::pair<std::size_t, std::size_t>> by_faces; // faces, job
    std::unordered_set<const Ifc_Closed_Shell*> shells;
    for (std::size_t j = out.long_jobs; j < out.jobs.size(); ++j) {
        std::size_t faces = 0;
        for (uint32_t top : out.jobs[j])
            faces += face_set_faces(out.tops[top], shells) + std::size_t{operands[top]} * large_face_set;
        if (faces >= large_face_set) by_faces.emplace_back(faces, j);
    }
    if (!by_faces.empty()) {
        std::stable_sort(by_faces.begin(), by_faces.end(),
                         [](const auto& a, const auto& b) { return a.first > b.first; });
        std::vector<uint8_t> lifted(out.jobs.size(), 0);
        std::vector<std::vector<uint32_t>> jobs;
        jobs.reserve(out.jobs.size());
        for (std::size_t j = 0; j < out.long_jobs; ++j)
            jobs.push_back(std::move(out.jobs[j]));
        for (const auto& [faces, j] : by_faces) {
            jobs.push_back(std::move(out.jobs[j]));
            lifted[j] = 1;
        }
        for (std::size_t j = out.long_jobs; j < out.jobs.size(); ++j)
            if (lifted[j] == 0) jobs.push_back(std::move(out.jobs[j]));
        out.jobs = std::move(jobs);
    }
    std::unordered_set<const Ifc_Curve*> curves_seen;
    for (std::size_t j = 0; j < out.long_jobs; ++j)
        for (uint32_t top : out.jobs[j])
            if (auto* curve = entity_cast<Ifc_Curve>(out.tops[top])) {
                add_segment_spirals(curve, curves_seen, out.spirals);
                out.spiral_tops.resize(out.spirals.size(), top);
            }
    return out;
}

namespace {

// The point table of a top's mesh when it is a tessellated item's (its creases name the list's
// points), else none.
Mesh_Point_Table point_table_of(const Ifc_Geometric_Representation_Item& top) {
    Mesh_Point_Table table;
    const auto* set = entity_cast<Ifc_Tessellated_Face_Set>(&top);
    if (set != nullptr && set->Coordinates != nullptr)
        table = {set->Coordinates->CoordList.items(), set->Coordinates->point_count()};
    return table;
}

// By top: whether products reach it only through mapped items. Its faces are then read after
// its job only for counts, boxes and corners (no product copies them), each of which reads them
// packed in place.
std::vector<uint8_t> reached_only_mapped(const Item_Jobs& plan) {
    std::vector<uint8_t> out(plan.tops.size(), 0);
    for (uint32_t r : plan.reaches)
        if (r % 2 != 0 && out[r / 2] == 0) out[r / 2] = 1;
    for (uint32_t r : plan.reaches)
        if (r % 2 == 0) out[r / 2] = 2;
    for (uint8_t& o : out)
        o = o == 1 ? 1 : 0;
    return out;
}

// The edges of a shared mesh found on the job's worker, then its faces packed: they go back to
// the face pool before the next jobs take faces, so that the pool never holds every shared mesh
// at once (a furniture export's 150 shared meshes, placed 20 times each, were its load's peak).
// A mesh of more faces than job_edge_faces is left to the item edges' stage, listed as before,
// where its crease search may be split over the workers (the parts give the same edges).
constexpr std::uint32_t job_edge_faces = 65536;

void find_edges_and_pack(Ifc_Geometric_Representation_Item& top, int index) {
    if (!top.holds_mesh() || top.faces_packed()) return;
    OpenGL::Solid& mesh = top.held_mesh();
    if (mesh.first_face == nullptr || mesh.face_count > job_edge_faces) return;
    if (mesh.edges.empty()) {
        try {
            const Mesh_Point_Table table = point_table_of(top);
            const OpenGL::Edge_Table_Scope scope(table.points, table.count);
            mesh.compute_edges(index);
        } catch (const std::exception&) {
            // As in the item edges' stage: the mesh draws without edges.
        }
    }
    top.pack_faces();
}

// Whether the item's mesh has a corner not finite: built of a number the file wrote beyond what a
// double holds, or of arithmetic that passed it. Such a triangle is drawn as nothing and its box
// leaves it out, so the product would be shown in part without a word.
bool holds_points_not_finite(Ifc_Geometric_Representation_Item& top) {
    if (!top.holds_mesh() || top.faces_packed()) return false;
    using OpenGL::is_finite_vector;
    for (const OpenGL::Face* f = top.held_mesh().first_face; f != nullptr; f = f->next)
        if (!is_finite_vector(f->p0) || !is_finite_vector(f->p1) || !is_finite_vector(f->p2)) return true;
    return false;
}

} // namespace

// The item meshes of every product on the workers, each item once, the jobs claimed in their
// order while the loading thread asks for a stop between jobs as it did between products. The
// long jobs go first: the alignments' lines (each one long walk), the spirals of alignment curves,
// then the items of those curves.
bool build_all_items(const std::vector<Ifc_Product*>& products, const Item_Jobs& plan,
                     Build_Progress& progress, std::vector<uint8_t>& failed,
                     std::vector<UnicodeString>& top_limits, Alignment_Lines& lines) {
    std::vector<uint8_t> top_failed(plan.tops.size(), 0);
    top_limits.assign(plan.tops.size(), UnicodeString());
    const std::vector<uint8_t> only_mapped = reached_only_mapped(plan);
    const std::size_t line_jobs = lines.made_early.size();
    const std::size_t spiral_jobs = plan.spirals.size();
    // Each worker's plain extrusions met so far in this stage, freed with it.
    std::vector<Extrusion_Twins> twins(static_cast<std::size_t>(builder_threads) + 1);
    // The alignments' lines, the spirals and the tops take the budgets of faces and of steps of
    // integration in the order one worker would build them, the jobs' order: which of them a file
    // that spends a budget builds and which it refuses is the same on any number of workers. The
    // lines' jobs and the spirals' take the first turns, in their order.
    constexpr uint32_t in_no_job = UINT32_MAX;
    std::vector<uint32_t> turn(plan.tops.size(), in_no_job);
    uint32_t turns = static_cast<uint32_t>(line_jobs + spiral_jobs);
    for (const std::vector<uint32_t>& job : plan.jobs)
        for (uint32_t top : job)
            if (turn[top] == in_no_job) turn[top] = turns++;
    Ordered_Face_Charges charges(turns);
    // Closes a top's turn however its build ends, or when it is not built.
    struct Turn_Closed {
        Ordered_Face_Charges& charges;
        uint32_t turn;
        ~Turn_Closed() { charges.close(turn); }
    };
    const auto build_job = [&](std::size_t job, int index) {
        if (job < line_jobs) {
            const Turn_Closed closed{charges, static_cast<uint32_t>(job)};
            if (OpenGL::walk_stopped()) return;
            charges.wait_turn(job, [] { return OpenGL::walk_stopped(); });
            const Item_Charges_Scope charging(&charges, job);
            make_alignment_lines(lines, job);
            return;
        }
        if (job < line_jobs + spiral_jobs) {
            const Turn_Closed closed{charges, static_cast<uint32_t>(job)};
            if (OpenGL::walk_stopped()) return;
            charges.wait_turn(job, [] { return OpenGL::walk_stopped(); });
            const Item_Charges_Scope charging(&charges, job);
            job -= line_jobs;
            try {
                plan.spirals[job]->build_mesh();
            } catch (const std::exception&) {
                // Its points may be partly made: the curve reaching it fails, as it would have
                // failed building it.
                top_failed[plan.spiral_tops[job]] = 1;
            }
            return;
        }
        job -= line_jobs + spiral_jobs;
        const OpenGL::Worker_Index_Scope worker(index);
        const Extrusion_Twins_Scope shapes(index >= 0 && static_cast<std::size_t>(index) < twins.size()
                                               ? &twins[static_cast<std::size_t>(index)]
                                               : nullptr);
        for (uint32_t top : plan.jobs[job]) {
            const Turn_Closed closed{charges, turn[top]};
            // A stopped build ends its job here: the tops after are not needed.
            if (OpenGL::walk_stopped()) continue;
            charges.wait_turn(turn[top], [] { return OpenGL::walk_stopped(); });
            const Item_Charges_Scope charging(&charges, turn[top]);
            try {
                plan.tops[top]->build_geometry();
                if (holds_points_not_finite(*plan.tops[top])) {
                    top_failed[top] = 1;
                    top_limits[top] = shown_text(OpenGL::shape_points_not_finite);
                }
            } catch (const OpenGL::Tess_Limit_Error& e) {
                // A bound of the builders: the product is named with it, in the user's language.
                top_failed[top] = 1;
                try {
                    top_limits[top] = e.reason().shown_text();
                } catch (const std::exception&) {
                    // Failed without its text.
                }
            } catch (const std::exception&) {
                top_failed[top] = 1;
            }
        }
        // The operands below the job's tops were read by their builds alone (the tops that share
        // an operand are in one job). AC11's clipped walls held 10,000 faces of clipping results
        // and half spaces to the model's close, a third of the file's size.
        for (uint32_t top : plan.jobs[job])
            for (uint32_t o = plan.operand_start[top]; o < plan.operand_start[top + 1]; ++o)
                if (plan.operands[o]->holds_mesh()) plan.operands[o]->pack_faces();
        // The job's shared meshes, once every top of the job is built (they may be one another's
        // operands).
        for (uint32_t top : plan.jobs[job]) {
            if (OpenGL::walk_stopped()) break;
            if (only_mapped[top] != 0 && top_failed[top] == 0) find_edges_and_pack(*plan.tops[top], index);
        }
    };
    const bool done = claim_on_workers(line_jobs + spiral_jobs + plan.jobs.size(), progress, build_job);
    // An alignment's lines, a spiral or a top the budgets refused is named with the charge that
    // found no room, as its build on one worker would have thrown it (a spiral fails the curve
    // reaching it).
    for (std::size_t job = 0; job < line_jobs; ++job) {
        const Text_Reason& refused = charges.refused(job);
        if (refused.empty()) continue;
        lines.made[job] = 0;
        lines.made_early[job]->pending_layout_lines = Alignment_Layout_Lines{};
        try {
            lines.limits[job] = refused.shown_text();
        } catch (const std::exception&) {
            lines.limits[job] = UnicodeString::ascii("?");
        }
    }
    for (std::size_t job = 0; job < spiral_jobs; ++job)
        if (!charges.refused(line_jobs + job).empty()) top_failed[plan.spiral_tops[job]] = 1;
    for (std::size_t top = 0; top < plan.tops.size(); ++top) {
        if (turn[top] == in_no_job) continue;
        const Text_Reason& refused = charges.refused(turn[top]);
        if (refused.empty()) continue;
        top_failed[top] = 1;
        try {
            top_limits[top] = refused.shown_text();
        } catch (const std::exception&) {
            // Failed without its text.
        }
    }
    for (std::size_t i = 0; i < products.size(); ++i)
        for (uint32_t r = plan.reach_start[i]; r < plan.reach_start[i + 1]; ++r)
            if (top_failed[plan.reaches[r] / 2] != 0) failed[i] = 1;
    return done;
}

void free_left_out_meshes(const Item_Jobs& plan, const std::vector<uint8_t>& failed) {
    std::vector<uint8_t> kept(plan.tops.size(), 0);
    bool any_failed = false;
    for (std::size_t i = 0; i < failed.size(); ++i) {
        any_failed = any_failed || failed[i] != 0;
        if (failed[i] == 0)
            for (uint32_t r = plan.reach_start[i]; r < plan.reach_start[i + 1]; ++r)
                kept[plan.reaches[r] / 2] = 1;
    }
    if (!any_failed) return;
    for (const std::vector<uint32_t>& job : plan.jobs) {
        if (std::any_of(job.begin(), job.end(), [&](uint32_t top) { return kept[top] != 0; })) continue;
        for (uint32_t top : job) {
            plan.tops[top]->free_mesh();
            for (uint32_t o = plan.operand_start[top]; o < plan.operand_start[top + 1]; ++o)
                plan.operands[o]->free_mesh();
        }
    }
}

// Every item mesh the built products reach, once, in the order they reach them: its edges are
// computed once and copied with its faces. Taken from the plan, which walked the products'
// representations already.
std::vector<OpenGL::Solid*> item_meshes(const Item_Jobs& plan, const std::vector<uint32_t>& built,
                                        std::vector<Mesh_Point_Table>* tables) {
    std::vector<uint8_t> seen(plan.tops.size(), 0);
    std::vector<OpenGL::Solid*> out;
    if (tables != nullptr) tables->clear();
    for (uint32_t i : built)
        for (uint32_t r = plan.reach_start[i]; r < plan.reach_start[i + 1]; ++r) {
            const uint32_t top = plan.reaches[r] / 2;
            // A mesh packed in its job has its edges already.
            OpenGL::Solid& mesh = plan.tops[top]->held_mesh();
            if (seen[top] == 0 && mesh.face_count > 0) {
                seen[top] = 1;
                out.push_back(&mesh);
                if (tables != nullptr) tables->push_back(point_table_of(*plan.tops[top]));
            }
        }
    return out;
}

// The box corners of every mesh the built products reach through mapped items, each gathered once
// on the workers: a mesh placed often keeps its hull's corners, the others all their corners.
// With hulls_when_asked a mesh placed often keeps only its corners' box, and its hull is found
// when a placement first asks for it (Mesh_Corners::add_hull_later).
// Reads the item meshes' faces and changes nothing but corners.
bool gather_shared_corners(const Item_Jobs& plan, const std::vector<uint32_t>& built,
                           Build_Progress& progress, OpenGL::Mesh_Corners& corners, bool hulls_when_asked) {
    std::vector<uint32_t> counts(plan.tops.size(), 0);
    for (uint32_t i : built)
        for (uint32_t r = plan.reach_start[i]; r < plan.reach_start[i + 1]; ++r)
            if (plan.reaches[r] % 2 != 0) {
                uint32_t& count = counts[plan.reaches[r] / 2];
                count = plan.reached[r] > UINT32_MAX - count ? UINT32_MAX : count + plan.reached[r];
            }
    // Each mesh with its item: a mesh packed in its job is read packed, in place.
    struct Shared {
        const OpenGL::Solid* mesh;
        uint32_t placements;
        const Ifc_Geometric_Representation_Item* item;
    };
    std::vector<Shared> meshes;
    for (std::size_t top = 0; top < counts.size(); ++top)
        if (counts[top] > 0 && plan.tops[top]->held_face_count() > 0)
            meshes.push_back({&plan.tops[top]->held_mesh(), counts[top], plan.tops[top]});
    std::vector<std::vector<const OpenGL::Vector3d*>> gathered(meshes.size());
    std::vector<std::vector<OpenGL::Vector3d>> packed_values(meshes.size());
    std::vector<uint8_t> packed(meshes.size(), 0);
    std::vector<OpenGL::Mesh_Corners::Corners_Box> boxes(hulls_when_asked ? meshes.size() : 0);
    const auto hull_later = [&](std::size_t i) {
        return hulls_when_asked && meshes[i].placements >= hull_placements;
    };
    // On at most half the workers: the gathering runs beside the item edges' crease searches, and
    // each mesh's hull search holds some 300 KB of scratch; eight of them at once beside the eight
    // searches raised a furniture export's peak by a MiB, and with four its load took no longer.
    const std::size_t threads = static_cast<std::size_t>(std::max(1, progress.workers() / 2));
    const bool done = run_on_workers(
        meshes.size(), progress,
        [&](std::size_t i, int) {
            meshes[i].item->read_held_faces(
                [&](const OpenGL::Solid& mesh, const OpenGL::Packed_Faces* faces) {
                    packed[i] = faces != nullptr ? 1 : 0;
                    if (hull_later(i))
                        boxes[i] = OpenGL::Mesh_Corners::corners_box(mesh, faces);
                    else if (faces != nullptr)
                        packed_values[i] = OpenGL::Mesh_Corners::candidates(
                            mesh, meshes[i].placements >= hull_placements, faces);
                    else
                        gathered[i] = OpenGL::Mesh_Corners::candidate_corners(mesh, meshes[i].placements >=
                                                                                        hull_placements);
                });
        },
        0, std::max<std::size_t>(1, meshes.size() / threads));
    for (std::size_t i = 0; i < meshes.size(); ++i)
        if (hull_later(i))
            corners.add_hull_later(*meshes[i].mesh, boxes[i]);
        else if (packed[i] != 0)
            corners.add_values(*meshes[i].mesh, std::move(packed_values[i]));
        else
            corners.add(*meshes[i].mesh, std::move(gathered[i]));
    return done;
}

} // namespace geometry_build_detail
