/*
 * Packs measurement records into bytes and reads them back. The put_ and get_ helpers mirror each
 * other field by field, so a change to one needs the same change in its partner and in the record
 * size constants. A full state holds the same three lists whatever its type, while a detailed
 * state's body is chosen by detailed_body_of for both writer and reader.
 */
#include "plugins/measure_state_format.h"

#include "plugins/state_bytes.h"

namespace plugin {

namespace {

// Sum of the fields put_header writes before density: 4 + 4 + 24 + 4 + 1 = 37. It moves if any of
// them changes.
constexpr std::size_t density_offset = 37;

void put_header(State_Writer& w, const Measure_State_Header& h) {
    w.put(h.version);
    w.put(h.type);
    for (double c : h.origin)
        w.put(c);
    w.put(h.inter_unit);
    w.put(h.unit_kg);
    w.put(h.density);
    w.put(h.measure_round);
    // Bytes 49 to 52, which get_header skips; they bring the header to 53.
    w.put(std::uint32_t{0});
}

void put_area(State_Writer& w, const State_Area& a, bool timed) {
    for (float c : a.normal)
        w.put(c);
    w.put(a.d);
    // The normal and d end at byte 20; this gap puts object_id at 24 and makes the record 32
    // bytes, or 40 with selected_at.
    w.zeros(4);
    w.put(a.object_id);
    if (timed) w.put(a.selected_at);
}

void put_segment(State_Writer& w, const State_Segment& s) {
    for (double c : s.start)
        w.put(c);
    w.put(s.start_id);
    for (double c : s.end)
        w.put(c);
    w.put(s.end_id);
}

bool get_header(State_Reader& r, Measure_State_Header& h) {
    h.version = r.get<std::uint32_t>();
    // Checked before the other fields because detailed_body_of treats any version but 2 as 1.
    if (r.failed() || (h.version != 1 && h.version != 2)) return false;
    h.type = r.get<std::uint32_t>();
    for (double& c : h.origin)
        c = r.get<double>();
    h.inter_unit = r.get<std::uint32_t>();
    h.unit_kg = r.get<std::uint8_t>();
    h.density = r.get<double>();
    h.measure_round = r.get<std::uint32_t>();
    r.skip(4);
    return !r.failed();
}

State_Area get_area(State_Reader& r, bool timed) {
    State_Area a;
    for (float& c : a.normal)
        c = r.get<float>();
    a.d = r.get<double>();
    r.skip(4);
    a.object_id = r.get<std::uint64_t>();
    if (timed) a.selected_at = r.get<double>();
    return a;
}

State_Segment get_segment(State_Reader& r) {
    State_Segment s;
    for (double& c : s.start)
        c = r.get<double>();
    s.start_id = r.get<std::uint64_t>();
    for (double& c : s.end)
        c = r.get<double>();
    s.end_id = r.get<std::uint64_t>();
    return s;
}

bool get_segments(State_Reader& r, Measure_State_Body& b) {
    return read_list(r, b.segments, state_segment_size, [&r] { return get_segment(r); });
}

bool get_areas(State_Reader& r, Measure_State_Body& b, bool timed) {
    // The size given has to equal what get_area consumes for the same timed flag.
    return read_list(r, b.areas, timed ? state_timed_area_size : state_area_size,
                     [&r, timed] { return get_area(r, timed); });
}

} // namespace

// The version matters only for codes 5 and 16: in version 1 each holds one bare segment, in
// version 2 a segment list, which timed areas follow for code 5. Codes without a case, such as 2,
// hold one segment.
Detailed_Body detailed_body_of(std::uint32_t code, std::uint32_t version) {
    switch (code) {
    case 0:
    case 6:
    case 7:
        return Detailed_Body::product;
    case 1:
    case 9:
    case 10:
    case 11:
    case 17:
        return Detailed_Body::area;
    case 5:
        return version == 2 ? Detailed_Body::segments_then_timed_areas : Detailed_Body::segment;
    case 14:
        return Detailed_Body::segments_then_areas;
    case 15:
        return Detailed_Body::segments;
    case 16:
        return version == 2 ? Detailed_Body::segments : Detailed_Body::segment;
    default:
        return Detailed_Body::segment;
    }
}

std::vector<std::uint8_t> write_measure_state(const Measure_State_Header& header,
                                              const Measure_State_Body& body) {
    std::vector<std::uint8_t> out;
    State_Writer w(out);
    put_header(w, header);
    // Full states do not store selected_at, so get_area leaves it 0 on reading.
    write_list(w, body.areas, [&w](const State_Area& a) { put_area(w, a, false); });
    write_list(w, body.segments, [&w](const State_Segment& s) { put_segment(w, s); });
    write_list(w, body.products, [&w](std::uint64_t id) { w.put(id); });
    return out;
}

std::vector<std::uint8_t> write_detailed_measure_state(const Measure_State_Header& header,
                                                       const Measure_State_Body& body) {
    std::vector<std::uint8_t> out;
    State_Writer w(out);
    put_header(w, header);
    auto segments = [&] {
        write_list(w, body.segments, [&w](const State_Segment& s) { put_segment(w, s); });
    };
    // The layout is that of version 2 while put_header stores header.version as given, so codes 5
    // and 16 need a header with version 2 to be read back.
    switch (detailed_body_of(header.type, 2)) {
    case Detailed_Body::product:
        // An empty list still writes a zero id, keeping the body at 8 bytes; it reads back as one
        // product with id 0.
        w.put(body.products.empty() ? std::uint64_t{0} : body.products.front());
        break;
    case Detailed_Body::area:
        put_area(w, body.areas.empty() ? State_Area{} : body.areas.front(), false);
        break;
    case Detailed_Body::segment:
        put_segment(w, body.segments.empty() ? State_Segment{} : body.segments.front());
        break;
    case Detailed_Body::segments_then_timed_areas:
        segments();
        write_list(w, body.areas, [&w](const State_Area& a) { put_area(w, a, true); });
        break;
    case Detailed_Body::segments_then_areas:
        segments();
        write_list(w, body.areas, [&w](const State_Area& a) { put_area(w, a, false); });
        break;
    case Detailed_Body::segments:
        segments();
        break;
    }
    return out;
}

std::size_t read_measure_state(const std::uint8_t* data, std::size_t size, Measure_State_Header& header,
                               Measure_State_Body& body) {
    State_Reader r(data, size);
    // The calls follow the byte order of write_measure_state, and the first refusal ends the
    // reading.
    if (!get_header(r, header) || !get_areas(r, body, false) || !get_segments(r, body)) return 0;
    if (!read_list(r, body.products, state_product_size, [&r] { return r.get<std::uint64_t>(); })) return 0;
    return size - r.left();
}

bool read_detailed_measure_state(const std::uint8_t* data, std::size_t size, Measure_State_Header& header,
                                 Measure_State_Body& body) {
    State_Reader r(data, size);
    if (!get_header(r, header)) return false;
    // Cleared before the early return, so a state of the header alone leaves no records from an
    // earlier read.
    body = Measure_State_Body{};
    if (header.type > 20) return r.at_end();
    switch (detailed_body_of(header.type, header.version)) {
    case Detailed_Body::product:
        body.products.push_back(r.get<std::uint64_t>());
        break;
    case Detailed_Body::area:
        body.areas.push_back(get_area(r, false));
        break;
    case Detailed_Body::segment:
        body.segments.push_back(get_segment(r));
        break;
    case Detailed_Body::segments_then_timed_areas:
        body.has_area_list = get_segments(r, body) && get_areas(r, body, true);
        break;
    case Detailed_Body::segments_then_areas:
        body.has_area_list = get_segments(r, body) && get_areas(r, body, false);
        break;
    case Detailed_Body::segments:
        get_segments(r, body);
        break;
    }
    // The single-element cases push their record unchecked, so a short read is caught here. A
    // product state must be 53 + 8 = 61 bytes; one more is refused.
    return !r.failed() && r.at_end();
}

bool change_state_density(std::uint8_t* data, std::size_t size, double density) {
    State_Reader r(data, size);
    const auto version = r.get<std::uint32_t>();
    // Requiring the whole header keeps the eight bytes written from 37 to 44 inside the buffer.
    if (r.failed() || (version != 1 && version != 2) || size < measure_state_header_size) return false;
    // Copied bytewise because offset 37 is not aligned for a double.
    std::memcpy(data + density_offset, &density, sizeof density);
    return true;
}

} // namespace plugin
