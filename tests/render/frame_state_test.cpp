#include "render/frame_state.h"

#include <boost/test/data/test_case.hpp>
#include <boost/test/unit_test.hpp>

#include <ostream>
#include <string>
#include <utility>
#include <vector>

namespace bdata = boost::unit_test::data;

namespace {

// Time passes only when the fake passes draw.
struct Fake_Clock : Frame_Clock {
    double now = 0;
    double start = 0;
    int finishes = 0;
    void start_slice() override { start = now; }
    double finish_and_elapsed() override {
        ++finishes;
        return now - start;
    }
};

// A frame timed by a fake clock, for the cases that need nothing else set up first.
struct Clocked_Frame {
    Clocked_Frame() { f.clock = &clock; }
    Frame_State f;
    Fake_Clock clock;
};

// Every walking pass draws `products` items of weight `weight`, each costing seconds_per_weight.
struct Fake_Passes : Frame_Passes {
    Fake_Passes(Frame_State& f, Fake_Clock& c, std::size_t n) : frame(f), clock(c), products(n) {}

    bool draw(int pass) {
        return frame.walk(products, [&](std::size_t i) {
            drawn.push_back({pass, i});
            clock.now += weight * seconds_per_weight;
            return weight;
        });
    }
    bool opaque_products() override { return draw(0); }
    bool section_caps(uint32_t plane) override {
        cap_planes.push_back(plane);
        return plane < planes ? draw(1) : true;
    }
    bool product_lines() override { return draw(2); }
    bool transparent_products() override { return draw(12); }
    void overlay() override { inline_passes.push_back(11); }
    void measurement_labels() override { inline_passes.push_back(15); }
    void identification_image() override { inline_passes.push_back(16); }
    void plugin_phase(int phase) override { phases.push_back(phase); }
    uint32_t cutting_plane_count() const override { return planes; }
    bool slice_mode() const override { return slicing; }
    bool uses_offscreen_framebuffers() const override { return framebuffers; }

    Frame_State& frame;
    Fake_Clock& clock;
    std::size_t products;
    uint32_t weight = 100;
    double seconds_per_weight = 0;
    uint32_t planes = 0;
    bool slicing = false;
    bool framebuffers = true;
    std::vector<std::pair<int, std::size_t>> drawn;
    std::vector<uint32_t> cap_planes;
    std::vector<int> inline_passes;
    std::vector<int> phases;
};

// One draw_scene call as the renderer makes it.
bool draw_call(Frame_State& frame, Fake_Passes& passes, bool touch = false) {
    frame.begin_call(touch);
    const bool finished = frame.run_passes(passes);
    frame.end_call(passes.clock.now - passes.clock.start);
    return finished;
}

struct Budget_Row {
    bool restart, interaction, touch;
    double budget_before;
    uint32_t interval_before;
    double budget_after;
    uint32_t interval_after;
};
std::ostream& operator<<(std::ostream& os, const Budget_Row& r) {
    return os << "restart " << r.restart << " interaction " << r.interaction << " touch " << r.touch
              << " budget " << r.budget_before << " interval " << r.interval_before;
}
const Budget_Row budget_rows[] = {
    // A drag starts: the resting budget becomes the restart budget and the interval halves.
    {true, false, false, 0.25, 1000, 1.0 / 12, 500},
    {true, false, true, 0.25, 1000, 1.0 / 16, 500},
    // From the interaction budget to the restart budget the interval stays.
    {true, false, false, 1.0 / 8, 1000, 1.0 / 12, 1000},
    {true, true, false, 1.0 / 12, 1000, 1.0 / 12, 1000},
    // Zooming.
    {false, true, false, 0.25, 1000, 1.0 / 8, 500},
    {false, true, true, 0.25, 1000, 1.0 / 12, 500},
    {false, true, false, 1.0 / 12, 1000, 1.0 / 8, 1000},
    {false, true, false, 1.0 / 8, 700, 1.0 / 8, 700},
    // Back at rest the interval doubles.
    {false, false, false, 1.0 / 12, 500, 0.25, 1000},
    {false, false, false, 1.0 / 8, 500, 0.25, 1000},
    {false, false, false, 0.25, 1000, 0.25, 1000},
    // Halving keeps the floor of 10.
    {true, false, false, 0.25, 12, 1.0 / 12, 10},
};

} // namespace

BOOST_AUTO_TEST_SUITE(frame_state)

BOOST_DATA_TEST_CASE(budget_follows_restart_and_interaction, bdata::make(budget_rows), row) {
    Frame_State f;
    f.restart = row.restart;
    f.interaction = row.interaction;
    f.time_budget = row.budget_before;
    f.check_interval = row.interval_before;
    f.pass = 5;
    f.resume_index = 3;
    f.choose_budget(row.touch);
    BOOST_TEST(f.time_budget == row.budget_after);
    BOOST_TEST(f.check_interval == row.interval_after);
    // Only the restart flag starts the frame again.
    BOOST_TEST((f.pass == 0 && f.resume_index == 0) == row.restart);
}

struct Check_Row {
    bool offscreen, restart;
    uint32_t interval, checks_before, weight;
    double elapsed, budget;
    bool stops;
    uint32_t interval_after, checks_after, finishes;
};
std::ostream& operator<<(std::ostream& os, const Check_Row& r) {
    return os << "offscreen " << r.offscreen << " restart " << r.restart << " interval " << r.interval
              << " checks " << r.checks_before << " weight " << r.weight << " elapsed " << r.elapsed;
}
const Check_Row check_rows[] = {
    // Below the interval no time is read.
    {false, false, 1000, 0, 999, 1.0, 0.25, false, 1000, 0, 0},
    // The first check of a call already over budget shrinks the interval by 1.5.
    {false, false, 1000, 0, 1000, 0.3, 0.25, true, 666, 1, 1},
    // A later check over budget stops without shrinking.
    {false, false, 1000, 1, 1000, 0.3, 0.25, true, 1000, 2, 1},
    // In time: the third check grows the interval by 1.5 and counts from 1 again.
    {false, false, 1000, 1, 1000, 0.1, 0.25, false, 1000, 2, 1},
    {false, false, 1000, 2, 1000, 0.1, 0.25, false, 1500, 1, 1},
    {false, false, 1001, 2, 1001, 0.1, 0.25, false, 1501, 1, 1},
    // While restarting the interval never grows.
    {false, true, 1000, 2, 1000, 0.01, 1.0 / 12, false, 1000, 3, 1},
    // Never below 10.
    {false, false, 12, 0, 12, 0.5, 0.25, true, 10, 1, 1},
    {false, false, 10, 0, 10, 0.5, 0.25, true, 10, 1, 1},
    // The off-screen draw never stops and never waits for the GPU.
    {true, false, 10, 0, 100000, 100.0, 0.25, false, 10, 0, 0},
};

BOOST_DATA_TEST_CASE_F(Clocked_Frame, time_check_adapts_the_interval, bdata::make(check_rows), row) {
    f.offscreen = row.offscreen;
    f.restart = row.restart;
    f.check_interval = row.interval;
    f.time_budget = row.budget;
    clock.start_slice();
    clock.now = row.elapsed;
    Pass_Counters c{row.checks_before, row.weight};
    BOOST_TEST(f.pass_time_exceeded(c) == row.stops);
    BOOST_TEST(f.check_interval == row.interval_after);
    BOOST_TEST(c.checks == row.checks_after);
    BOOST_TEST(clock.finishes == static_cast<int>(row.finishes));
    BOOST_TEST(f.visit_count == 1u);
    if (row.finishes != 0) BOOST_TEST(c.weight == 0u);
}

BOOST_FIXTURE_TEST_CASE(small_budget_draws_the_frame_in_several_slices_each_product_once, Clocked_Frame) {
    Fake_Passes p(f, clock, 50);
    p.seconds_per_weight = 0.0005; // 0.05 s per product: five products fill the resting budget
    f.check_interval = 100;
    int calls = 0;
    while (!draw_call(f, p)) {
        ++calls;
        BOOST_REQUIRE(calls < 1000);
    }
    BOOST_TEST(calls > 3);
    BOOST_TEST(f.is_complete());
    // Resumed slices neither skip nor repeat a product.
    for (int pass : {0, 2, 12}) {
        std::vector<std::size_t> seen;
        for (const auto& [q, i] : p.drawn)
            if (q == pass) seen.push_back(i);
        BOOST_REQUIRE(seen.size() == 50u);
        for (std::size_t i = 0; i < seen.size(); ++i)
            BOOST_TEST(seen[i] == i);
    }
    BOOST_TEST(f.frame_time == -1.0);
    BOOST_TEST(f.last_frame_time == clock.now, boost::test_tools::tolerance(1e-9));
}

// A model's first picture is drawn in one call without waiting for the GPU; the frame after it is
// sliced again, and a call that restarts or interacts (the user moves the view) is sliced at once.
struct Whole_Frame_Row {
    bool restart, interaction;
    bool one_call;
};
std::ostream& operator<<(std::ostream& os, const Whole_Frame_Row& r) {
    return os << "restart " << r.restart << " interaction " << r.interaction;
}
const Whole_Frame_Row whole_frame_rows[] = {
    {false, false, true},
    {true, false, false},
    {false, true, false},
};

BOOST_DATA_TEST_CASE_F(Clocked_Frame, a_whole_frame_is_drawn_in_one_call_until_the_view_moves,
                       bdata::make(whole_frame_rows), row) {
    Fake_Passes p(f, clock, 50);
    p.seconds_per_weight = 0.0005; // five products fill the resting budget
    f.check_interval = 100;
    f.whole_frame = 1;
    f.restart = row.restart;
    f.interaction = row.interaction;
    BOOST_TEST(draw_call(f, p) == row.one_call);
    BOOST_TEST(f.whole_frame == 0);
    if (!row.one_call) return;
    BOOST_TEST(f.is_complete());
    BOOST_TEST(clock.finishes == 0);
    BOOST_TEST(p.drawn.size() == 150u);
    BOOST_TEST(f.last_frame_time == clock.now, boost::test_tools::tolerance(1e-9));
    // The next frame is the resting one, in slices.
    f.reset();
    BOOST_TEST(!draw_call(f, p));
    BOOST_TEST(clock.finishes > 0);
}

// Work no check can cut (the worker contexts' stages at the top of the line pass) is left out of
// the call's budget: the light passes after it finish in the same call, a heavy one is cut at the
// budget counted from there, and the next call counts its own time whole.
struct Left_Out_Row {
    bool left_out;
    double transparent_seconds; // the transparent pass's 50 products together
    bool one_call;
};
std::ostream& operator<<(std::ostream& os, const Left_Out_Row& r) {
    return os << "left out " << r.left_out << ", transparent " << r.transparent_seconds << " s";
}
const Left_Out_Row left_out_rows[] = {
    {true, 0.01, true},
    {false, 0.01, false},
    {true, 0.5, false},
};

struct Worker_Lines_Passes : Fake_Passes {
    using Fake_Passes::Fake_Passes;
    // The workers' faces: their time passes in the line pass's stage, as the GUI thread waits there.
    bool opaque_products() override {
        const double each = std::exchange(seconds_per_weight, 0.0);
        const bool done = draw(0);
        seconds_per_weight = each;
        return done;
    }
    bool product_lines() override {
        clock.now += 0.4; // the workers' stages, longer than the resting budget
        if (left_out) frame.leave_out_of_budget_so_far();
        return true;
    }
    bool left_out = true;
};

BOOST_DATA_TEST_CASE_F(Clocked_Frame, work_left_out_of_the_budget_lets_the_passes_after_it_finish,
                       bdata::make(left_out_rows), row) {
    Worker_Lines_Passes p(f, clock, 50);
    p.left_out = row.left_out;
    p.seconds_per_weight = row.transparent_seconds / (50.0 * p.weight);
    f.check_interval = 100;
    BOOST_TEST(draw_call(f, p) == row.one_call);
    BOOST_TEST(f.is_complete() == row.one_call);
    BOOST_TEST(clock.finishes > 0);
    if (!row.one_call) {
        // Cut in the transparent pass, the opaque one drawn whole.
        BOOST_TEST(f.pass == 12);
        BOOST_TEST(f.resume_index < 50u);
    }
    // The next call counts its time from its own start.
    f.reset();
    f.begin_call(false);
    BOOST_TEST(f.budget_left_out == 0.0);
}

BOOST_FIXTURE_TEST_CASE(an_offscreen_draw_leaves_the_whole_frame_to_the_view, Clocked_Frame) {
    Fake_Passes p(f, clock, 5);
    f.whole_frame = 1;
    f.offscreen = 1;
    BOOST_TEST(draw_call(f, p));
    BOOST_TEST(f.whole_frame == 1);
}

BOOST_FIXTURE_TEST_CASE(painting_a_complete_frame_again_keeps_its_time, Clocked_Frame) {
    Fake_Passes p(f, clock, 3);
    p.seconds_per_weight = 0.0001;
    BOOST_TEST(draw_call(f, p));
    const double time = f.last_frame_time;
    BOOST_TEST(time > 0.0);
    // An expose repaints the finished frame without drawing a pass; its time must not become -1.
    BOOST_TEST(draw_call(f, p));
    BOOST_TEST(f.last_frame_time == time);
}

BOOST_FIXTURE_TEST_CASE(offscreen_draw_completes_in_one_call, Clocked_Frame) {
    Fake_Passes p(f, clock, 50);
    p.seconds_per_weight = 1.0; // every product far over any budget
    f.check_interval = 10;
    f.offscreen = 1;
    BOOST_TEST(draw_call(f, p));
    BOOST_TEST(f.is_complete());
    BOOST_TEST(p.drawn.size() == 150u);
    BOOST_TEST(clock.finishes == 0);
    // An off-screen frame does not count as the view's last frame time.
    BOOST_TEST(f.last_frame_time == 0.0);
}

struct Plane_Row {
    uint32_t planes;
    bool slicing;
    std::vector<uint32_t> cap_planes;
};
std::ostream& operator<<(std::ostream& os, const Plane_Row& r) {
    return os << r.planes << " planes, slicing " << r.slicing;
}
const Plane_Row plane_rows[] = {
    {0, false, {0}},
    {3, false, {0, 1, 2, 3}},
    {1, false, {0, 1}},
    // Slice mode caps one plane only.
    {3, true, {0}},
};

BOOST_DATA_TEST_CASE_F(Clocked_Frame, section_caps_pass_runs_once_per_plane_and_once_more,
                       bdata::make(plane_rows), row) {
    Fake_Passes p(f, clock, 2);
    p.planes = row.planes;
    p.slicing = row.slicing;
    p.weight = 1; // no time check in the whole frame, so only the pass rules move the interval
    f.check_interval = 400;
    BOOST_TEST(draw_call(f, p));
    BOOST_TEST(p.cap_planes == row.cap_planes);
    // Passes 2 to 8 run with twice the interval of pass 0, which pass 8 gives back.
    BOOST_TEST(f.check_interval == 400u);
    BOOST_TEST(f.saved_interval == 400u);
}

BOOST_FIXTURE_TEST_CASE(inline_passes_and_plugin_phases_come_in_order, Clocked_Frame) {
    Fake_Passes p(f, clock, 1);
    f.interaction = 1;
    BOOST_TEST(draw_call(f, p));
    BOOST_TEST(p.inline_passes == (std::vector<int>{11, 15, 16}));
    BOOST_TEST(p.phases == (std::vector<int>{0, 1, 2}));
    // A complete frame ends the interaction.
    BOOST_TEST(f.interaction == 0);
}

BOOST_FIXTURE_TEST_CASE(restarting_frame_skips_identification_and_plugin_phases_wait_for_the_load_notice,
                        Clocked_Frame) {
    Fake_Passes p(f, clock, 1);
    f.restart = 1;
    f.model_loaded_pending = 1;
    BOOST_TEST(draw_call(f, p));
    BOOST_TEST(p.inline_passes == (std::vector<int>{11, 15}));
    BOOST_TEST(p.phases.empty());
    // While restarting, every call starts over.
    BOOST_TEST(draw_call(f, p));
    BOOST_TEST(p.inline_passes.size() == 4u);
    BOOST_TEST(p.drawn.size() == 6u);
}

BOOST_FIXTURE_TEST_CASE(identification_image_needs_offscreen_framebuffers, Clocked_Frame) {
    Fake_Passes p(f, clock, 1);
    p.framebuffers = false;
    BOOST_TEST(draw_call(f, p));
    BOOST_TEST(p.inline_passes == (std::vector<int>{11, 15}));
}

BOOST_FIXTURE_TEST_CASE(offscreen_option_8_leaves_out_the_plugin_phases, Clocked_Frame) {
    Fake_Passes p(f, clock, 1);
    f.offscreen = 1;
    f.offscreen_options = offscreen_no_plugins;
    BOOST_TEST(draw_call(f, p));
    BOOST_TEST(p.phases.empty());
}

BOOST_FIXTURE_TEST_CASE(interval_never_drops_below_ten_over_many_slow_calls, Clocked_Frame) {
    Fake_Passes p(f, clock, 1000);
    p.weight = 1;
    p.seconds_per_weight = 1.0;
    f.restart = 1;
    for (int i = 0; i < 30; ++i) {
        draw_call(f, p);
        BOOST_TEST(f.check_interval >= min_check_interval);
    }
    BOOST_TEST(f.check_interval == min_check_interval);
}

BOOST_FIXTURE_TEST_CASE(redraw_starts_a_fresh_frame, Clocked_Frame) {
    f.pass = 7;
    f.resume_index = 12;
    f.visit_count = 99;
    BOOST_TEST(!f.begin_call(false));
    BOOST_TEST(f.visit_count == 99u);
    f.reset();
    BOOST_TEST(f.begin_call(false));
    BOOST_TEST(f.visit_count == 0u);
    BOOST_TEST(f.frame_time == 0.0);
}

struct Estimate_Row {
    Visit_Estimate_Input in;
    std::size_t visits;
};
std::ostream& operator<<(std::ostream& os, const Estimate_Row& r) {
    return os << "products " << r.in.products << " -> " << r.visits;
}
const Estimate_Row estimate_rows[] = {
    {{10, true, true, false, false, false, false}, 30}, {{10, false, false, false, false, false, false}, 10},
    {{10, true, true, true, false, false, false}, 40},  {{10, true, true, true, true, false, false}, 50},
    {{10, true, true, false, false, true, true}, 60},   {{0, true, true, true, true, true, true}, 0},
};

BOOST_DATA_TEST_CASE(visit_estimate_counts_the_passes_that_walk_products, bdata::make(estimate_rows), row) {
    BOOST_TEST(estimate_frame_visits(row.in) == row.visits);
}

BOOST_AUTO_TEST_SUITE_END()
