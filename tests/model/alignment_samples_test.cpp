// Alignments and linear placements of the shared sample models, and the display
// lines of alignments.
#include "alignment_nesting.h"
#include "model_test_support.h"

#include "model/core/ifc_model_globals.h"
#include "model/geometry/ifc_alignment_layouts.h"
#include "model/geometry/ifc_alignment_segments.h"
#include "model/geometry/ifc_alignments.h"
#include "model/geometry/ifc_composite_curves.h"
#include "model/geometry/ifc_gradient_curve.h"
#include "model/geometry/ifc_linear_placement.h"

#include "step/generated/ifc_entity_types.h"

#include <boost/test/unit_test.hpp>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

namespace {

struct Radian_Sample : Model_Fixture {
    Radian_Sample() { plane_angle_factor = 1.0; }
    ~Radian_Sample() { plane_angle_factor = degrees_to_radians; }
    Radian_Sample(const Radian_Sample&) = delete;
    Radian_Sample& operator=(const Radian_Sample&) = delete;

    int load_sample(const std::string& relative) {
        std::ifstream in(std::string(TESSALINE_SAMPLES_DIR) + "/" + relative, std::ios::binary);
        if (!in) return -1;
        text.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        return load_text(u"sample.ifc", text.data(), text.size());
    }

    template <typename T> std::vector<T*> all() const {
        std::vector<T*> found;
        for (uint32_t id = 0; id < entities.count(); ++id)
            if (T* t = dynamic_cast<T*>(entities.at(static_cast<int32_t>(id)))) found.push_back(t);
        return found;
    }
};

double gap(const OpenGL::Vector3d& a, const OpenGL::Vector3d& b) {
    return std::hypot(a.x - b.x, a.y - b.y);
}

} // namespace

BOOST_AUTO_TEST_SUITE(alignment_samples)

// Each segment's computed end must meet the next segment's start point as the
// file gives it (within 2 cm: the files round their points, and the trapezoid
// rule of the spirals leaves millimetres); that checks position, direction and
// turning sense of every kind.
BOOST_AUTO_TEST_CASE(ifc4x1_sample_gives_six_alignments_whose_segments_meet) {
    Radian_Sample model;
    BOOST_REQUIRE_EQUAL(model.load_sample("xBimTeam-XbimEssentials/horizontal-alignment.ifc"), 0);
    const std::vector<Ifc_Alignment*> alignments = model.all<Ifc_Alignment>();
    BOOST_TEST_REQUIRE(alignments.size() == 6u);
    int joints = 0;
    for (Ifc_Alignment* alignment : alignments) {
        auto* curve = dynamic_cast<Ifc_Alignment_Curve*>(alignment->Axis);
        BOOST_REQUIRE(curve != nullptr);
        BOOST_REQUIRE(curve->horizontal != nullptr);
        BOOST_REQUIRE_NO_THROW(alignment->build_alignment_geometry(OpenGL::Matrix()));
        BOOST_TEST_REQUIRE(alignment->solids.size() == 1u);
        BOOST_TEST(alignment->solids[0]->edges.size() >= 2u);
        const auto& segments = curve->horizontal->segments;
        for (uint32_t i = 0; i + 1 < segments.count(); ++i) {
            const Ifc_Curve_Segment2D* a = segments[i]->curve_geometry;
            const Ifc_Curve_Segment2D* b = segments[i + 1]->curve_geometry;
            OpenGL::Vector3d end;
            BOOST_REQUIRE(a->position_at(a->segment_length, end));
            BOOST_TEST(gap(end, b->start()) < 0.02,
                       "segment " << a->id << " ends " << gap(end, b->start()) << " from the next start");
            ++joints;
        }
    }
    BOOST_TEST(joints == 23 - 6);
}

BOOST_AUTO_TEST_CASE(alignment_axis_lines_move_with_the_product_matrix) {
    Radian_Sample model;
    BOOST_REQUIRE_EQUAL(model.load_sample("xBimTeam-XbimEssentials/horizontal-alignment.ifc"), 0);
    Ifc_Alignment* alignment = model.all<Ifc_Alignment>().front();
    alignment->build_axis_lines(OpenGL::Matrix());
    OpenGL::Matrix moved;
    moved.translate(1000, -50, 7);
    alignment->build_axis_lines(moved);
    BOOST_TEST_REQUIRE(alignment->solids.size() == 2u);
    const auto& plain = alignment->solids[0]->edges;
    const auto& shifted = alignment->solids[1]->edges;
    BOOST_TEST_REQUIRE(plain.size() == shifted.size());
    for (std::size_t i = 0; i < plain.size(); ++i) {
        BOOST_TEST(std::fabs(shifted[i].x - plain[i].x - 1000) < 1e-6);
        BOOST_TEST(std::fabs(shifted[i].y - plain[i].y + 50) < 1e-6);
        BOOST_TEST(std::fabs(shifted[i].z - plain[i].z - 7) < 1e-6);
    }
}

// The IFC4X3 layouts of the signal model: segment ends meet the next starts, the
// vertical layout gives heights along the whole horizontal, the lines reach the
// layout products only when they are attached, and the 25 signals are placed by
// distances that lie on the alignment.
BOOST_AUTO_TEST_CASE(ifc4x3_signal_sample_layouts_meet_and_signals_lie_along_them) {
    Radian_Sample model;
    BOOST_REQUIRE_EQUAL(
        model.load_sample("buildingSMART-IFC4.3.x-sample-models/linear-placement-of-signal.ifc"), 0);
    nest_alignment_parts(model.records.items());
    const std::vector<Ifc_Alignment*> alignments = model.all<Ifc_Alignment>();
    BOOST_TEST_REQUIRE(alignments.size() == 1u);
    Ifc_Alignment& alignment = *alignments.front();
    BOOST_REQUIRE(alignment.horizontal != nullptr);
    BOOST_REQUIRE(alignment.vertical != nullptr);
    const auto& segments = alignment.horizontal->segments;
    BOOST_TEST_REQUIRE(segments.count() == 10u);
    double length = 0;
    for (uint32_t i = 0; i + 1 < segments.count(); ++i) {
        const auto* a = dynamic_cast<const Ifc_Alignment_Horizontal_Segment*>(segments[i]->DesignParameters);
        const auto* b =
            dynamic_cast<const Ifc_Alignment_Horizontal_Segment*>(segments[i + 1]->DesignParameters);
        BOOST_REQUIRE(a != nullptr);
        BOOST_REQUIRE(b != nullptr);
        length += a->SegmentLength;
        OpenGL::Vector3d end;
        BOOST_REQUIRE(a->position_at(a->SegmentLength, end));
        BOOST_TEST(gap(end, b->StartPoint->Coordinates) < 0.02,
                   "segment " << i << " ends " << gap(end, b->StartPoint->Coordinates)
                              << " from the next start");
    }
    if (const auto* last = dynamic_cast<const Ifc_Alignment_Horizontal_Segment*>(
            segments[segments.count() - 1]->DesignParameters))
        length += last->SegmentLength;
    OpenGL::Vector3d p(0, 0, 0);
    BOOST_TEST(alignment.vertical->height_at(length / 2, p));
    BOOST_TEST(std::fabs(p.z - 5) < 1);

    alignment.build_alignment_geometry(OpenGL::Matrix());
    BOOST_TEST(alignment.horizontal->solids.empty());
    BOOST_TEST_REQUIRE(alignment.pending_layout_lines.horizontal != nullptr);
    BOOST_TEST(alignment.pending_layout_lines.horizontal->edges.size() > 10u);
    alignment.attach_layout_lines();
    BOOST_TEST(alignment.horizontal->solids.size() == 1u);
    BOOST_TEST(alignment.vertical->solids.size() == 1u);
    BOOST_TEST(alignment.pending_layout_lines.horizontal == nullptr);

    const std::vector<Ifc_Linear_Placement_4x3*> placements = model.all<Ifc_Linear_Placement_4x3>();
    int signals = 0;
    for (Ifc_Linear_Placement_4x3* placement : placements) {
        auto* linear = dynamic_cast<Ifc_Axis2_Placement_Linear*>(placement->relative_placement);
        if (linear == nullptr) continue;
        auto* point = dynamic_cast<Ifc_Point_By_Distance_Expression*>(linear->location);
        BOOST_REQUIRE(point != nullptr);
        BOOST_TEST(point->distance_along.value_type == length_measure_type);
        BOOST_TEST(point->basis_curve != nullptr);
        BOOST_TEST(point->distance_along.value >= 0);
        BOOST_TEST(point->distance_along.value <= length + 1e-6);
        OpenGL::Matrix m;
        BOOST_REQUIRE_NO_THROW(placement->get_matrix(m));
        ++signals;
    }
    BOOST_TEST(signals == 25);
}

// The tree build makes the cant layout a product, so the model cache writes it and must read
// it back as the same class.
BOOST_AUTO_TEST_CASE(cant_layout_of_the_signal_sample_round_trips_through_the_cache) {
    Radian_Sample model;
    BOOST_REQUIRE_EQUAL(
        model.load_sample("buildingSMART-IFC4.3.x-sample-models/linear-placement-of-signal.ifc"), 0);
    auto* cant = model.get<Ifc_Alignment_Cant>(2388);
    BOOST_TEST_REQUIRE(cant != nullptr);
    BOOST_TEST(cant->is_product());
    std::unique_ptr<Ifc_Node> empty(new_empty_entity(cant->type_code));
    BOOST_TEST_REQUIRE(dynamic_cast<Ifc_Alignment_Cant*>(empty.get()) != nullptr);
    BOOST_TEST(cache_round_trips(*cant, *empty));
}

// The exporters write every curve segment's start where the segment before ends: each segment's
// end, in plan and in height, must land on the next one's start. The widest gaps, before the
// clothoid's integral took its end correction and the gradient's heights their tangents and
// circles: 1.5 mm in plan and 30 mm in height on the railway, 0.37 mm and 0.12 mm on the signal
// (3E-8 and 3E-11, 3E-6 and 1E-12 since).
BOOST_AUTO_TEST_CASE(curve_segments_of_the_ifc4x3_samples_end_where_the_next_ones_start) {
    const struct {
        const char* path;
        double plan, height; // the widest gaps allowed
    } samples[] = {
        {"buildingSMART-IFC4.x-IF/01-ACCA-RFI-Track-Cancello-San-Felice-a-Cancello.ifc", 1e-5, 1e-5},
        {"buildingSMART-IFC4.3.x-sample-models/linear-placement-of-signal.ifc", 1e-5, 1e-5},
    };
    for (const auto& sample : samples) {
        Radian_Sample model;
        BOOST_REQUIRE_EQUAL(model.load_sample(sample.path), 0);
        double widest_plan = 0, widest_height = 0;
        int joints = 0;
        for (Ifc_Gradient_Curve* gradient : model.all<Ifc_Gradient_Curve>()) {
            auto* plan = dynamic_cast<Ifc_Composite_Curve*>(gradient->BaseCurve);
            BOOST_REQUIRE(plan != nullptr);
            for (uint32_t i = 0; i + 1 < plan->Segments.count(); ++i) {
                auto* a = plan->Segments[i]->as_curve_segment();
                auto* b = plan->Segments[i + 1]->as_curve_segment();
                OpenGL::Vector3d end;
                if (a == nullptr || b == nullptr ||
                    !a->point_at_local_distance(std::fabs(a->SegmentLength.value), end))
                    continue;
                widest_plan = std::max(widest_plan, gap(end, b->location()));
                ++joints;
            }
            for (uint32_t i = 0; i + 1 < gradient->Segments.count(); ++i) {
                auto* a = gradient->Segments[i]->as_curve_segment();
                auto* b = gradient->Segments[i + 1]->as_curve_segment();
                if (a == nullptr || b == nullptr) continue;
                const OpenGL::Vector3d next = b->location();
                widest_height = std::max(widest_height, std::fabs(a->vertical_height(next.x) - next.y));
                ++joints;
            }
        }
        BOOST_TEST_MESSAGE(sample.path << ": " << joints << " joints, widest gaps " << widest_plan
                                       << " in plan, " << widest_height << " in height");
        BOOST_TEST_CONTEXT(sample.path) {
            BOOST_TEST(joints > 10);
            BOOST_TEST(widest_plan <= sample.plan, "widest gap in plan " << widest_plan);
            BOOST_TEST(widest_height <= sample.height, "widest gap in height " << widest_height);
        }
    }
}

BOOST_AUTO_TEST_SUITE_END()
