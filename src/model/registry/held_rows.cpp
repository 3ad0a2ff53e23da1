#include "model/registry/held_rows.h"

#include "core/text_reason.h"
#include "model/product/ifc_tree_node.h"
#include "model/registry/ifc_entity_table.h"
#include "model/registry/ifc_entity_trees.h"
#include "platform/exception.h"
#include "step/step_id_map.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <bit>
#include <functional>
#include <memory>
#include <mutex>
#include <string_view>
#include <utility>

namespace {

// Why held rows cannot be made, which the cache reader quotes in its refusal.
constexpr Reason_Text held_row_names_nothing{"txt_cache_held_row_names_nothing",
                                             u"a held row names no set or caption"};
constexpr Reason_Text held_row_before_set{"txt_cache_held_row_before_set",
                                          u"a held row comes before its set"};
constexpr Reason_Text held_rows_took_fewer_ids{"txt_cache_held_rows_took_fewer_ids",
                                               u"held rows took fewer ids than their run holds"};

// The models that hold rows now. A marked node is looked up in each; a process holds one or two
// models at a time. The lock is recursive: making rows may free what it made on an error, and a
// node's destruction asks again.
std::recursive_mutex held_lock;
std::vector<Held_Rows*>& held_models() {
    static std::vector<Held_Rows*> models;
    return models;
}

bool holder_less(const Ifc_Tree_Node* a, const Ifc_Tree_Node* b) {
    return std::less<const Ifc_Tree_Node*>()(a, b);
}

// Where the next holder's runs are guessed to start, for each of the (one or two) lists a thread
// looked up last: its own, so the reading threads of a comparison never share one.
struct Runs_Guess {
    const Held_Rows* rows = nullptr;
    std::size_t next = 0;
};
thread_local std::array<Runs_Guess, 2> runs_guesses;
thread_local std::size_t runs_guess_replaced = 0;

Runs_Guess& runs_guess_for(const Held_Rows* rows) {
    for (Runs_Guess& guess : runs_guesses)
        if (guess.rows == rows) return guess;
    runs_guess_replaced = (runs_guess_replaced + 1) % runs_guesses.size();
    runs_guesses[runs_guess_replaced] = {rows, 0};
    return runs_guesses[runs_guess_replaced];
}

// The holder whose rows the lock's owner is making now: asked again while they are made (on that
// thread), it answers the rows made so far instead of making them a second time.
const Ifc_Tree_Node* holder_being_made = nullptr;

// A holder's mark is cleared only once all its rows are made, in one atomic step that pairs with
// the readers' look at it (Ifc_Object::get_tree_node): a reader on another thread that finds the
// mark gone finds every row in place. Cleared first, a second reader of a fresh model walked the
// rows while the first was still adding them.
void clear_rows_held_mark(Ifc_Tree_Node* holder) {
    std::atomic_ref<uint8_t>(holder->view_flags)
        .fetch_and(static_cast<uint8_t>(~node_rows_held), std::memory_order_release);
}

class Holder_Being_Made {
public:
    explicit Holder_Being_Made(const Ifc_Tree_Node* holder) : previous_(holder_being_made) {
        holder_being_made = holder;
    }
    ~Holder_Being_Made() { holder_being_made = previous_; }
    Holder_Being_Made(const Holder_Being_Made&) = delete;
    Holder_Being_Made& operator=(const Holder_Being_Made&) = delete;

private:
    const Ifc_Tree_Node* previous_;
};

bool same_text(const char16_t* a, const char16_t* b) {
    if (a == b) return true;
    if (a == nullptr || b == nullptr) return false;
    return std::u16string_view(a) == std::u16string_view(b);
}

} // namespace

void make_rows_now(Taken_Ids& ids, const Row_Tables& tables, Ifc_Tree_Node* holder, const Held_Row* rows,
                   const Held_Row_Texts& texts) {
    Ifc_Tree_Node* sets[held_set_count] = {};
    while (ids.next < ids.end) {
        const Held_Row& row = *rows++;
        if (row.set >= held_set_count || row.caption >= held_caption_count)
            throw Reason_Error(held_row_names_nothing);
        if (row.op == Held_Row::set_start) {
            sets[row.set] = add_property_set_node(ids, tables, holder, texts.sets[row.set], texts.set_kind);
            continue;
        }
        Ifc_Tree_Node* set = sets[row.set];
        if (set == nullptr) throw Reason_Error(held_row_before_set);
        const Pooled_Caption caption = texts.captions[row.caption];
        if (row.op == Held_Row::text_row)
            add_text_row(ids, tables, set, caption, Pooled_Caption{row.text});
        else if (row.op == Held_Row::measure_row)
            add_measure_row(ids, tables, set, caption, row.number, row.kind);
        else
            add_bool_row(ids, tables, set, caption, row.flag);
    }
}

Held_Row_Blocks::Held_Row_Blocks(uint32_t records) : size_(records) {
    blocks_.reserve((std::size_t{records} + block_records - 1) >> block_shift);
    for (std::size_t left = records; left != 0;) {
        last_room_ = std::min<std::size_t>(left, block_records);
        // Default-initialised: not cleared (see the class).
        blocks_.emplace_back(new Held_Row[last_room_]);
        left -= last_room_;
    }
}

const Held_Row* Held_Row_Blocks::run_at(std::size_t record, std::size_t records,
                                        std::vector<Held_Row>& spare) const {
    if (records == 0) return nullptr;
    if (record >> block_shift == (record + records - 1) >> block_shift) return &(*this)[record];
    spare = copy_run(record, records);
    return spare.data();
}

std::vector<Held_Row> Held_Row_Blocks::copy_run(std::size_t record, std::size_t records) const {
    std::vector<Held_Row> rows(records);
    for (std::size_t k = 0; k < records;) {
        const std::size_t at = record + k;
        const std::size_t in_block =
            std::min<std::size_t>(records - k, block_records - (at & (block_records - 1)));
        std::copy_n(&(*this)[at], in_block, rows.data() + k);
        k += in_block;
    }
    return rows;
}

void Held_Row_Blocks::reserve(std::size_t records) {
    blocks_.reserve((records + block_records - 1) >> block_shift);
}

void Held_Row_Blocks::append(const Held_Row* records, std::size_t count) {
    while (count != 0) {
        const std::size_t before_last = blocks_.empty() ? 0 : (blocks_.size() - 1) << block_shift;
        if (blocks_.empty() || size_ == before_last + last_room_) {
            std::unique_ptr<Held_Row[]> whole(new Held_Row[block_records]);
            if (!blocks_.empty() && last_room_ < block_records) {
                // The last block was made to the records' count: grown to a whole block.
                std::copy_n(blocks_.back().get(), last_room_, whole.get());
                blocks_.back() = std::move(whole);
            } else {
                blocks_.push_back(std::move(whole));
            }
            last_room_ = block_records;
            continue;
        }
        const std::size_t used = size_ - before_last;
        const std::size_t taken = std::min(count, last_room_ - used);
        std::copy_n(records, taken, blocks_.back().get() + used);
        records += taken;
        count -= taken;
        size_ += taken;
    }
}

std::size_t Held_Row_Blocks::largest_block_bytes() const {
    if (blocks_.empty()) return 0;
    return (blocks_.size() > 1 ? std::size_t{block_records} : last_room_) * sizeof(Held_Row);
}

Held_Rows::Held_Rows(const Row_Tables& tables, uint32_t first_id, uint32_t ids, const Held_Row_Texts& texts)
    : tables_(tables), first_id_(first_id), rows_(ids), texts_(texts) {}

Held_Rows::~Held_Rows() {
    const std::lock_guard lock(held_lock);
    std::erase(held_models(), this);
    // Holders still marked outlive their table's entities only when the table is torn down
    // apart from them; their rows are gone with the table.
    for (Run& run : runs_)
        if (run.ids != 0) clear_rows_held_mark(run.holder);
}

void Held_Rows::hold(Ifc_Tree_Node* holder, uint32_t first_id, uint32_t ids) {
    if (ids == 0) return;
    runs_.push_back({holder, first_id, ids, first_id - first_id_});
    sorted_ = false;
    ++live_runs_;
    ++live_record_runs_;
}

void Held_Rows::hold_made(Ifc_Tree_Node* holder, uint32_t first_id, uint32_t ids, Held_Maker maker) {
    if (ids == 0) return;
    runs_.push_back({holder, first_id, ids, 0, static_cast<uint32_t>(makers_.size())});
    makers_.push_back(std::move(maker));
    sorted_ = false;
    ++live_runs_;
}

void Held_Rows::publish() {
    for (Run& run : runs_)
        run.holder->view_flags |= node_rows_held;
    const std::lock_guard lock(held_lock);
    held_models().push_back(this);
}

void Held_Rows::make_all() {
    const std::lock_guard lock(held_lock);
    std::vector<Ifc_Tree_Node*> made;
    // The marks go once every run is made: a holder may hold several.
    for (Run& run : runs_)
        if (run.ids != 0) {
            made.push_back(run.holder);
            const Holder_Being_Made being_made(run.holder);
            make_run(run);
        }
    for (Ifc_Tree_Node* holder : made)
        clear_rows_held_mark(holder);
}

void Held_Rows::make_made_runs() {
    const std::lock_guard lock(held_lock);
    if (live_runs_ == live_record_runs_) return;
    std::vector<Ifc_Tree_Node*> made;
    for (Run& run : runs_)
        if (run.ids != 0 && run.maker != no_maker) {
            made.push_back(run.holder);
            const Holder_Being_Made being_made(run.holder);
            make_run(run);
        }
    for (Ifc_Tree_Node* holder : made)
        if (!for_each_waiting_run_of(holder, [](Run&) {})) clear_rows_held_mark(holder);
}

void Held_Rows::for_each_record_run(
    const std::function<void(Ifc_Tree_Node* holder, uint32_t first_id, uint32_t ids,
                             const Held_Row* records)>& visit) const {
    const std::lock_guard lock(held_lock);
    std::vector<Held_Row> spare;
    for (const Run& run : runs_)
        if (run.ids != 0 && run.maker == no_maker)
            visit(run.holder, run.first_id, run.ids, rows_.run_at(run.record, run.ids, spare));
}

void Held_Rows::for_each_run(
    const std::function<void(Ifc_Tree_Node* holder, uint32_t first_id, uint32_t ids, const Held_Row* records,
                             const Held_Maker* maker)>& visit) const {
    const std::lock_guard lock(held_lock);
    std::vector<Held_Row> spare;
    for (const Run& run : runs_) {
        if (run.ids == 0) continue;
        if (run.maker == no_maker)
            visit(run.holder, run.first_id, run.ids, rows_.run_at(run.record, run.ids, spare), nullptr);
        else
            visit(run.holder, run.first_id, run.ids, nullptr, &makers_.at(run.maker));
    }
}

std::size_t Held_Rows::made_count() const {
    const std::lock_guard lock(held_lock);
    return live_runs_ - live_record_runs_;
}

void Held_Rows::hold_records(Ifc_Tree_Node* holder, uint32_t first_id, uint32_t ids, uint32_t record) {
    if (ids == 0) return;
    if (std::uint64_t{record} + ids > rows_.size()) throw Exception("a held run past its records");
    runs_.push_back({holder, first_id, ids, record});
    sorted_ = false;
    ++live_runs_;
    ++live_record_runs_;
}

std::size_t Held_Rows::held_count() const {
    const std::lock_guard lock(held_lock);
    return live_record_runs_;
}

uint32_t Held_Rows::highest_held_id() const {
    const std::lock_guard lock(held_lock);
    uint32_t highest = 0;
    for (const Run& run : runs_)
        if (run.ids != 0) highest = std::max(highest, run.first_id + run.ids - 1);
    return highest;
}

bool Held_Rows::holds_any() const {
    const std::lock_guard lock(held_lock);
    return live_runs_ != 0;
}

void Held_Rows::forget_node_table() {
    const std::lock_guard lock(held_lock);
    tables_.nodes = nullptr;
}

void Held_Rows::sort_runs() {
    if (sorted_) return;
    const auto by_holder = [](const Run& a, const Run& b) { return holder_less(a.holder, b.holder); };
    // Runs come in nearly in their holders' order (a load's holders are allocated one after the
    // other: a hundred thousand products' runs in a dozen ordered pieces), so the ordered pieces are
    // merged pairwise, each merge keeping the order of equal holders as a stable sort does; a list
    // in many pieces is sorted whole.
    constexpr std::size_t most_pieces = 64;
    std::vector<std::size_t> starts{0};
    for (std::size_t i = 1; i < runs_.size() && starts.size() <= most_pieces; ++i)
        if (by_holder(runs_[i], runs_[i - 1])) starts.push_back(i);
    if (starts.size() > most_pieces) {
        std::stable_sort(runs_.begin(), runs_.end(), by_holder);
    } else {
        starts.push_back(runs_.size());
        while (starts.size() > 2) {
            std::vector<std::size_t> merged;
            std::size_t k = 0;
            for (; k + 2 < starts.size(); k += 2) {
                std::inplace_merge(runs_.begin() + static_cast<std::ptrdiff_t>(starts[k]),
                                   runs_.begin() + static_cast<std::ptrdiff_t>(starts[k + 1]),
                                   runs_.begin() + static_cast<std::ptrdiff_t>(starts[k + 2]), by_holder);
                merged.push_back(starts[k]);
            }
            for (; k < starts.size(); ++k)
                merged.push_back(starts[k]);
            starts.swap(merged);
        }
    }
    sorted_ = true;
}

std::pair<std::vector<Held_Rows::Run>::iterator, std::vector<Held_Rows::Run>::iterator>
Held_Rows::runs_of(const Ifc_Tree_Node* holder) {
    sort_runs();
    // A holder has a run or two: its first found by halving, the rest by stepping on (a second
    // halving for the end was half of every look-up, and a comparison looks up each holder).
    // The comparison and the pruning ask for the holders in their tree's order, which is mostly
    // the order they were allocated in and so the runs' order: the run after the last found is
    // tried first. It is where the halving would end exactly when the run before it is a lesser
    // holder's and it is not (or the list ends there), so a guess left from another list or an
    // older state of this one can only miss, never mislead.
    Runs_Guess& guess = runs_guess_for(this);
    auto from = runs_.end();
    const std::size_t at = guess.next;
    if (at <= runs_.size() && (at == 0 || holder_less(runs_[at - 1].holder, holder)) &&
        (at == runs_.size() || !holder_less(runs_[at].holder, holder)))
        from = runs_.begin() + static_cast<std::ptrdiff_t>(at);
    else
        from = std::lower_bound(runs_.begin(), runs_.end(), holder, [](const Run& a, const Ifc_Tree_Node* h) {
            return holder_less(a.holder, h);
        });
    auto to = from;
    while (to != runs_.end() && !holder_less(holder, to->holder))
        ++to;
    if (to != from) guess.next = static_cast<std::size_t>(to - runs_.begin());
    return {from, to};
}

void Held_Rows::run_done(Run& run) {
    run.ids = 0;
    if (run.maker == no_maker) --live_record_runs_;
    // The last run made, moved or forgotten: the records go.
    if (--live_runs_ == 0) {
        rows_ = Held_Row_Blocks();
        decltype(makers_)().swap(makers_);
    }
}

void Held_Rows::make_run(Run& run) {
    Taken_Ids ids{run.first_id, run.first_id + run.ids};
    if (run.maker != no_maker) {
        const Held_Maker maker = makers_.at(run.maker);
        run_done(run);
        maker.make(run.holder, ids, tables_, maker);
        if (ids.next != ids.end) throw Reason_Error(held_rows_took_fewer_ids);
        return;
    }
    // Copied: the records go with the last run.
    const std::vector<Held_Row> rows = rows_.copy_run(run.record, run.ids);
    run_done(run);
    make_rows_now(ids, tables_, run.holder, rows.data(), texts_);
}

template <typename Action>
bool Held_Rows::for_each_waiting_run_of(const Ifc_Tree_Node* holder, Action action) {
    auto [from, to] = runs_of(holder);
    bool found = false;
    for (auto it = from; it != to; ++it)
        if (it->ids != 0) {
            found = true;
            action(*it);
        }
    return found;
}

bool Held_Rows::make_runs_of(Ifc_Tree_Node* holder) {
    return for_each_waiting_run_of(holder, [this](Run& run) { make_run(run); });
}

bool Held_Rows::forget_runs_of(const Ifc_Tree_Node* holder) {
    return for_each_waiting_run_of(holder, [this](Run& run) { run_done(run); });
}

bool Held_Rows::take_texts(const Held_Row_Texts& texts) {
    const auto fits = [](const Pooled_Caption& ours, const Pooled_Caption& theirs) {
        return ours.text == nullptr || theirs.text == nullptr || ours.text == theirs.text;
    };
    for (std::size_t i = 0; i < held_caption_count; ++i)
        if (!fits(texts_.captions[i], texts.captions[i])) return false;
    for (std::size_t i = 0; i < held_set_count; ++i)
        if (!fits(texts_.sets[i], texts.sets[i])) return false;
    if (texts_.set_kind != 0 && texts.set_kind != texts_.set_kind) return false;
    for (std::size_t i = 0; i < held_caption_count; ++i)
        if (texts_.captions[i].text == nullptr) texts_.captions[i] = texts.captions[i];
    for (std::size_t i = 0; i < held_set_count; ++i)
        if (texts_.sets[i].text == nullptr) texts_.sets[i] = texts.sets[i];
    texts_.set_kind = texts.set_kind;
    return true;
}

void Held_Rows::make_room_for(const Held_Rows& source) {
    if (room_made_for_ == &source) return;
    room_made_for_ = &source;
    rows_.reserve(rows_.size() + source.rows_.size());
    runs_.reserve(runs_.size() + source.runs_.size());
}

void Held_Rows::adopt(Ifc_Tree_Node* holder, uint32_t first_id, uint32_t ids, const Held_Row* records) {
    const auto record = static_cast<uint32_t>(rows_.size());
    rows_.append(records, ids);
    runs_.push_back({holder, first_id, ids, record});
    sorted_ = false;
    ++live_runs_;
    ++live_record_runs_;
}

void Held_Rows::move_runs_of(Ifc_Tree_Node* holder, Ifc_Entity_Table& target, bool keep_mark) {
    auto [from, to] = runs_of(holder);
    // The ids each row would have taken had it been made, in the order the rows would have been
    // renumbered; a run keeps going when its ids come out in one run.
    std::vector<uint32_t> firsts;
    bool in_runs = true;
    bool made_by_makers = false;
    for (auto it = from; it != to; ++it) {
        if (it->ids == 0) continue;
        made_by_makers = made_by_makers || it->maker != no_maker;
        const uint32_t first = renumber_step_id(it->first_id);
        for (uint32_t k = 1; k < it->ids; ++k)
            in_runs = renumber_step_id(it->first_id + k) == first + k && in_runs;
        firsts.push_back(first);
    }
    if (firsts.empty()) return;
    // A maker's sets go among the sets made before: made here, they are found by not being those.
    if (made_by_makers) {
        holder->view_flags = static_cast<uint8_t>(holder->view_flags & ~node_rows_held);
        std::vector<const Smp_Node*> before;
        for (const Smp_Node* c = holder->first_child(); c != nullptr; c = c->next_sibling())
            before.push_back(c);
        std::sort(before.begin(), before.end(), std::less<const Smp_Node*>());
        for (auto it = from; it != to; ++it)
            if (it->ids != 0) make_run(*it);
        for (Smp_Node* c = holder->first_child(); c != nullptr; c = c->next_sibling())
            if (!std::binary_search(before.begin(), before.end(), c, std::less<const Smp_Node*>()))
                renumber_node_entities(target, *tables_.entities, static_cast<Ifc_Tree_Node*>(c));
        return;
    }
    if (in_runs && target.held_rows == nullptr) {
        target.held_rows = std::make_unique<Held_Rows>(Row_Tables{&target, nullptr}, 0, 0, Held_Row_Texts{});
        target.held_rows->publish();
    }
    Held_Rows* into = in_runs ? target.held_rows.get() : nullptr;
    if (into != nullptr && into != this && into->take_texts(texts_)) {
        into->make_room_for(*this);
        std::size_t n = 0;
        std::vector<Held_Row> spare;
        for (auto it = from; it != to; ++it) {
            if (it->ids == 0) continue;
            const uint32_t first = firsts[n++];
            if (first + it->ids > target.count())
                target.set_at(static_cast<int32_t>(first + it->ids - 1), nullptr);
            into->adopt(holder, first, it->ids, rows_.run_at(it->record, it->ids, spare));
            run_done(*it);
        }
        return;
    }
    // Made here at the ids they were held for, then renumbered as made rows are, to the ids just
    // given them. The sets of a maker's run moved ahead still go in before them when made.
    holder->view_flags = static_cast<uint8_t>(holder->view_flags & ~node_rows_held);
    Smp_Node* before = holder->last_child();
    for (auto it = from; it != to; ++it)
        if (it->ids != 0) make_run(*it);
    for (Smp_Node* c = before != nullptr ? before->next_sibling() : holder->first_child(); c != nullptr;
         c = c->next_sibling())
        renumber_node_entities(target, *tables_.entities, static_cast<Ifc_Tree_Node*>(c));
    if (keep_mark) holder->view_flags |= node_rows_held;
}

namespace {

thread_local bool rows_kept_here = false;

} // namespace

Held_Rows_Kept::Held_Rows_Kept() noexcept {
    rows_kept_here = true;
}

Held_Rows_Kept::~Held_Rows_Kept() {
    rows_kept_here = false;
}

void make_held_rows(Ifc_Tree_Node* holder) {
    if (rows_kept_here) return;
    const std::lock_guard lock(held_lock);
    // Checked again under the lock: another thread may have made them.
    if ((holder->view_flags & node_rows_held) == 0 || holder == holder_being_made) return;
    const Holder_Being_Made being_made(holder);
    struct Mark_Cleared {
        Ifc_Tree_Node* holder;
        // Also when a run fails: its rows are not made again.
        ~Mark_Cleared() { clear_rows_held_mark(holder); }
    } cleared{holder};
    for (Held_Rows* model : held_models())
        if (model->make_runs_of(holder)) return;
}

void make_held_made_runs(Ifc_Tree_Node* holder) {
    const std::lock_guard lock(held_lock);
    if ((holder->view_flags & node_rows_held) == 0 || holder == holder_being_made) return;
    const Holder_Being_Made being_made(holder);
    for (Held_Rows* model : held_models()) {
        // A model of record runs alone is passed by without sorting its runs: a merge adopts runs
        // into its target one holder after another.
        if (model->live_runs_ == model->live_record_runs_) continue;
        bool left = false;
        const bool found = model->for_each_waiting_run_of(holder, [&](Held_Rows::Run& run) {
            if (run.maker != Held_Rows::no_maker)
                model->make_run(run);
            else
                left = true;
        });
        if (!found) continue;
        if (!left) clear_rows_held_mark(holder);
        return;
    }
}

bool held_rows_alike(const Ifc_Tree_Node* a, const Ifc_Tree_Node* b) {
    const std::lock_guard lock(held_lock);
    return Held_Rows::rows_alike(a, b, nullptr);
}

bool held_records_alike(const Ifc_Tree_Node* a, const Ifc_Tree_Node* b, Held_Makers& makers) {
    const std::lock_guard lock(held_lock);
    return Held_Rows::rows_alike(a, b, &makers);
}

bool held_maker_of(const Ifc_Tree_Node* holder, Held_Maker& maker, bool& waits) {
    const std::lock_guard lock(held_lock);
    return Held_Rows::maker_of(holder, maker, waits);
}

Held_Rows_Reading::Held_Rows_Reading() {
    held_lock.lock();
    for (Held_Rows* model : held_models())
        model->sort_runs();
}

Held_Rows_Reading::~Held_Rows_Reading() {
    held_lock.unlock();
}

bool Held_Rows_Reading::alike(const Ifc_Tree_Node* a, const Ifc_Tree_Node* b) const {
    return Held_Rows::rows_alike(a, b, nullptr);
}

bool Held_Rows_Reading::records_alike(const Ifc_Tree_Node* a, const Ifc_Tree_Node* b,
                                      Held_Makers& makers) const {
    return Held_Rows::rows_alike(a, b, &makers);
}

namespace {

// The waiting runs of one holder, in the model make_held_rows would make them from.
template <typename Run> struct Waiting_Runs {
    Held_Rows* model = nullptr;
    const Run* first = nullptr;
    const Run* last = nullptr;
};

} // namespace

bool Held_Rows::maker_of(const Ifc_Tree_Node* holder, Held_Maker& maker, bool& waits) {
    waits = false;
    if (holder == nullptr || (holder->view_flags & node_rows_held) == 0) return true;
    for (Held_Rows* model : held_models()) {
        auto [from, to] = model->runs_of(holder);
        bool found = false;
        for (auto it = from; it != to; ++it) {
            if (it->ids == 0) continue;
            found = true;
            if (it->maker == no_maker) continue;
            if (waits) return false;
            waits = true;
            maker = model->makers_.at(it->maker);
        }
        if (found) return true;
    }
    return true;
}

bool Held_Rows::rows_alike(const Ifc_Tree_Node* a, const Ifc_Tree_Node* b, Held_Makers* makers_apart) {
    if (makers_apart != nullptr) *makers_apart = Held_Makers{};
    if (a == nullptr || b == nullptr || (a->view_flags & node_rows_held) == 0 ||
        (b->view_flags & node_rows_held) == 0) {
        if (makers_apart != nullptr) makers_apart->told = false;
        return false;
    }
    using Runs = Waiting_Runs<Held_Rows::Run>;
    const auto runs_of = [](const Ifc_Tree_Node* holder) {
        Runs found;
        for (Held_Rows* model : held_models()) {
            auto [from, to] = model->runs_of(holder);
            for (auto it = from; it != to; ++it)
                if (it->ids != 0) {
                    if (found.model == nullptr) found.first = &*it;
                    found.model = model;
                    found.last = &*it;
                }
            if (found.model != nullptr) return found;
        }
        return found;
    };
    const Runs x = runs_of(a);
    const Runs y = runs_of(b);
    // A maker's rows are known only once made, unless the caller tells them apart.
    const Runs sides[2] = {x, y};
    for (int side = 0; side < 2; ++side) {
        if (sides[side].model == nullptr) continue;
        for (const Held_Rows::Run* run = sides[side].first; run != sides[side].last + 1; ++run) {
            if (run->ids == 0 || run->maker == no_maker) continue;
            if (makers_apart == nullptr) return false;
            if (makers_apart->waits[side]) makers_apart->told = false;
            makers_apart->waits[side] = true;
            makers_apart->maker[side] = sides[side].model->makers_.at(run->maker);
        }
    }
    if (x.model == nullptr || y.model == nullptr) return false;
    const Held_Row_Texts& tx = x.model->texts_;
    const Held_Row_Texts& ty = y.model->texts_;
    // The records of each side in the order make_runs_of makes them, one run after the other, the
    // runs made so far and those of makers passed by.
    const auto passed = [](const Held_Rows::Run* run, uint32_t k) {
        return k == run->ids || run->maker != no_maker;
    };
    const Held_Rows::Run* rx = x.first;
    const Held_Rows::Run* ry = y.first;
    uint32_t kx = 0, ky = 0;
    const auto advance = [&passed](const Held_Rows::Run*& run, uint32_t& k, const Held_Rows::Run* last) {
        while (run != last && passed(run, k)) {
            ++run;
            k = 0;
        }
    };
    bool set_kinds_asked = false;
    for (;;) {
        advance(rx, kx, x.last);
        advance(ry, ky, y.last);
        const bool x_done = rx == x.last && passed(rx, kx);
        const bool y_done = ry == y.last && passed(ry, ky);
        if (x_done || y_done) return x_done && y_done;
        if (!set_kinds_asked) {
            // The kind byte goes with the sets of records.
            if (tx.set_kind != ty.set_kind) return false;
            set_kinds_asked = true;
        }
        if (rx->ids == 0 || ry->ids == 0) return false;
        const Held_Row& p = x.model->rows_[rx->record + kx++];
        const Held_Row& q = y.model->rows_[ry->record + ky++];
        if (p.op != q.op || p.set != q.set || p.set >= held_set_count || p.caption >= held_caption_count ||
            q.caption >= held_caption_count)
            return false;
        if (p.op == Held_Row::set_start) {
            if (!same_text(tx.sets[p.set].text, ty.sets[q.set].text)) return false;
            continue;
        }
        if (!same_text(tx.captions[p.caption].text, ty.captions[q.caption].text)) return false;
        switch (p.op) {
        case Held_Row::text_row:
            if (!same_text(p.text, q.text)) return false;
            break;
        case Held_Row::measure_row: {
            // Read by value first: the records are packed, and bit_cast's reference would bind to a
            // double at a four-byte boundary.
            const double x = p.number, y = q.number;
            if (p.kind != q.kind || std::bit_cast<uint64_t>(x) != std::bit_cast<uint64_t>(y)) return false;
            break;
        }
        case Held_Row::bool_row:
            if (p.flag != q.flag) return false;
            break;
        default:
            return false;
        }
    }
}

void forget_held_rows(const Ifc_Tree_Node* holder) noexcept {
    const std::lock_guard lock(held_lock);
    for (Held_Rows* model : held_models())
        if (model->forget_runs_of(holder)) return;
}

void move_held_rows(Ifc_Tree_Node& holder, Ifc_Entity_Table& target, Ifc_Entity_Table& source) {
    const std::lock_guard lock(held_lock);
    if ((holder.view_flags & node_rows_held) == 0) return;
    if (source.held_rows == nullptr || &target == &source) {
        make_held_rows(&holder);
        return;
    }
    source.held_rows->move_runs_of(&holder, target, false);
}

void renumber_property_children(Ifc_Tree_Node& holder, Ifc_Entity_Table& target, Ifc_Entity_Table& source) {
    const std::lock_guard lock(held_lock);
    Held_Rows* from = nullptr;
    Held_Rows::Run* moving = nullptr;
    Held_Maker maker{};
    if ((holder.view_flags & node_rows_held) != 0) {
        std::size_t makers = 0;
        bool found = false;
        if (source.held_rows != nullptr && &target != &source) {
            from = source.held_rows.get();
            // Only the source's list is sorted here: the target's grows holder after holder, and
            // looking a holder up in it sorted it again every time.
            found = from->for_each_waiting_run_of(&holder, [&](Held_Rows::Run& run) {
                if (run.maker == Held_Rows::no_maker) return;
                ++makers;
                moving = &run;
            });
        }
        // The places of a second run's sets count the first's, and a run of sets at two places
        // with children between takes no one run of ids in the order they stand: made now, as are
        // the runs of a holder the source does not hold.
        bool two_places = false;
        if (moving != nullptr) {
            const Held_Maker& held = from->makers_.at(moving->maker);
            two_places = held.group_at != Held_Maker::no_second_place && held.at != held.group_at + 1;
        }
        if (makers != 1 || two_places) moving = nullptr;
        if (moving != nullptr)
            maker = from->makers_.at(moving->maker);
        else if (makers > 1 || two_places || !found)
            make_held_made_runs(&holder);
    }
    // The run's ids come where its sets stand when made: after the first `at` children. The
    // source's runs stay where they are meanwhile: what is moved goes to the target's list.
    uint32_t first = 0;
    bool in_run = true;
    bool reserved = moving == nullptr;
    const auto reserve = [&] {
        first = renumber_step_id(moving->first_id);
        for (uint32_t k = 1; k < moving->ids; ++k)
            in_run = renumber_step_id(moving->first_id + k) == first + k && in_run;
        reserved = true;
    };
    // Sets at two places stand one after the other here: their ids come where the first does.
    const uint32_t place = maker.group_at != Held_Maker::no_second_place ? maker.group_at : maker.at;
    uint32_t index = 0;
    for (Smp_Node* child = holder.first_child(); child != nullptr; child = child->next_sibling(), ++index) {
        if (!reserved && index == place) reserve();
        renumber_node_entities(target, source, static_cast<Ifc_Tree_Node*>(child));
    }
    if (!reserved) reserve();
    bool moved = false;
    if (moving != nullptr && in_run && first + uint64_t{moving->ids} - 1 <= uint64_t{max_entity_id}) {
        if (target.held_rows == nullptr) {
            target.held_rows =
                std::make_unique<Held_Rows>(Row_Tables{&target, nullptr}, 0, 0, Held_Row_Texts{});
            target.held_rows->publish();
        }
        if (first + moving->ids > target.count())
            target.set_at(static_cast<int32_t>(first + moving->ids - 1), nullptr);
        maker.renumbered = true;
        target.held_rows->hold_made(&holder, first, moving->ids, maker);
        from->run_done(*moving);
        moved = true;
    } else if (moving != nullptr) {
        // Ids given before to other rows (never so for ids a load took apart): made here and
        // renumbered as made, to the ids the map gives them.
        std::vector<const Smp_Node*> before;
        for (const Smp_Node* c = holder.first_child(); c != nullptr; c = c->next_sibling())
            before.push_back(c);
        std::sort(before.begin(), before.end(), std::less<const Smp_Node*>());
        {
            const Holder_Being_Made being_made(&holder);
            from->make_run(*moving);
        }
        for (Smp_Node* c = holder.first_child(); c != nullptr; c = c->next_sibling())
            if (!std::binary_search(before.begin(), before.end(), c, std::less<const Smp_Node*>()))
                renumber_node_entities(target, source, static_cast<Ifc_Tree_Node*>(c));
    }
    if ((holder.view_flags & node_rows_held) == 0) return;
    if (from != nullptr) {
        // The record runs after every set, as they would have been made.
        if (!from->for_each_waiting_run_of(&holder, [](Held_Rows::Run&) {})) {
            if (!moved && moving != nullptr) clear_rows_held_mark(&holder);
            if (moving != nullptr) return;
        } else {
            from->move_runs_of(&holder, target, moved);
            return;
        }
    }
    move_held_rows(holder, target, source);
}
