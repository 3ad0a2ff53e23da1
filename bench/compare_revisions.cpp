// Compares two revisions of a generated model of N products (100,000 unless --products N): the
// revision moves one product in a hundred, changes a property value of another in a hundred,
// deletes 100 and adds 100. Prints one line: products=N marked=M ms=T, T the comparison alone
// (matching, marking, pruning and merging), without the loading of the two files.
// With --window the comparison window is then opened on the first moved product (under a display,
// Xvfb will do) and a second line follows: grid_shown_seconds=S grid_rows=R, S from the window's
// making to the first paint of its grid with the two versions' rows; --picture PATH saves the
// window as it then stands.
#include "bench_support.h"

#include "controls/Kv_tree_grid.h"
#include "core/ui_services.h"
#include "model/product/ifc_product.h"
#include "model/product/ifc_tree_node.h"
#include "platform/unicode_string.h"
#include "project/ui/Ifc_compare_form.h"
#include "trees/ifc_file_tree.h"
#include "trees/ifc_tree.h"
#include "trees/model_file_loading.h"
#include "trees/model_load_services.h"
#include "trees/revision_compare.h"
#include "trees/revisions.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QEvent>
#include <QtCore/QObject>
#include <QtGui/QPixmap>
#include <QtWidgets/QApplication>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

namespace {

// The id has 22 characters, the length of an IFC GlobalId: a prefix of six and sixteen digits, so
// 5 gives 0Bench0000000000000005. The same i gives the same id in both files, so a product keeps
// its identity across the revision.
std::string id_of(int i) {
    char text[32];
    std::snprintf(text, sizeof text, "0Bench%016d", i);
    return text;
}

// Products i in [first, last) of the revision r (0 the base).
void write_model(const std::string& path, int products, int r) {
    std::ofstream out(path, std::ios::binary);
    out << "ISO-10303-21;\nHEADER;\nFILE_DESCRIPTION((''),'2;1');\nFILE_NAME('b.ifc','',(''),(''),'','','');"
           "\n"
           "FILE_SCHEMA(('IFC4'));\nENDSEC;\nDATA;\n"
           "#1=IFCGEOMETRICREPRESENTATIONCONTEXT($,'Model',3,1.E-05,#3,$);\n"
           "#2=IFCCARTESIANPOINT((0.,0.,0.));\n#3=IFCAXIS2PLACEMENT3D(#2,$,$);\n#4=IFCDIRECTION((0.,0.,1.));"
           "\n"
           "#5=IFCGEOMETRICREPRESENTATIONSUBCONTEXT('Body','Model',*,*,*,*,#1,$,.MODEL_VIEW.,$);\n"
           "#6=IFCSIUNIT(*,.LENGTHUNIT.,$,.METRE.);\n#7=IFCUNITASSIGNMENT((#6));\n"
           "#10=IFCPROJECT('0BenchProject000000000',$,'Bench',$,$,$,$,(#1),#7);\n#11=IFCLOCALPLACEMENT($,#3);"
           "\n"
           "#12=IFCSITE('0BenchSite000000000000',$,'Site',$,$,#11,$,$,.ELEMENT.,$,$,$,$,$);\n"
           "#13=IFCLOCALPLACEMENT(#11,#3);\n"
           "#14=IFCBUILDING('0BenchBuilding00000000',$,'B',$,$,#13,$,$,.ELEMENT.,$,$,$);\n"
           "#15=IFCLOCALPLACEMENT(#13,#3);\n"
           "#16=IFCBUILDINGSTOREY('0BenchStorey0000000000',$,'G',$,$,#15,$,$,.ELEMENT.,0.);\n"
           "#17=IFCRELAGGREGATES('0BenchAgg1000000000000',$,$,$,#10,(#12));\n"
           "#18=IFCRELAGGREGATES('0BenchAgg2000000000000',$,$,$,#12,(#14));\n"
           "#19=IFCRELAGGREGATES('0BenchAgg3000000000000',$,$,$,#14,(#16));\n"
           "#20=IFCCARTESIANPOINT((0.,0.));\n#21=IFCAXIS2PLACEMENT2D(#20,$);\n"
           "#22=IFCRECTANGLEPROFILEDEF(.AREA.,$,#21,0.3,0.3);\n#23=IFCMATERIAL('Concrete',$,$);\n";
    // The revision's range is shifted by 100: products 0 to 99 are gone and 100 new ones follow
    // the old last one, so the total stays the same.
    const int first = r == 0 ? 0 : 100;
    const int last = r == 0 ? products : products + 100;
    std::string contained, materials;
    // A product takes ten consecutive record numbers, clear of the fixed records #1 to #23, #90
    // and #91. Both files start at 100, so product 100 begins at #1100 in the base but at #100 in
    // the revision; the global ids correspond, the record numbers do not.
    long long id = 100;
    for (int i = first; i < last; ++i, id += 10) {
        // Columns stand 1 m apart. In the revision product 101 goes from x = 101.0 to 101.5, which
        // one decimal still shows and which leaves the 0.3 m column clear of its neighbour.
        const double x = (i % 1000) * 1.0 + (r != 0 && i % 100 == 1 ? 0.5 : 0.0);
        // The integer division gives the row: product 2345 stands at x = 345, y = 2.
        const double y = (i / 1000) * 1.0;
        // A remainder of 2, not the 1 of the moved products, so that no product is both moved and
        // changed.
        const double value = r != 0 && i % 100 == 2 ? 11.0 : 10.0;
        char text[1024];
        // Record id + 6 is the column, and id + 9 ties it to the property set id + 8. The offsets
        // of ten and twenty million keep the global ids of sets and relations apart from those of
        // the products while i stays below ten million.
        std::snprintf(text, sizeof text,
                      "#%lld=IFCCARTESIANPOINT((%.1f,%.1f,0.));\n#%lld=IFCAXIS2PLACEMENT3D(#%lld,$,$);\n"
                      "#%lld=IFCLOCALPLACEMENT(#15,#%lld);\n#%lld=IFCEXTRUDEDAREASOLID(#22,$,#4,3.);\n"
                      "#%lld=IFCSHAPEREPRESENTATION(#5,'Body','SweptSolid',(#%lld));\n"
                      "#%lld=IFCPRODUCTDEFINITIONSHAPE($,$,(#%lld));\n"
                      "#%lld=IFCCOLUMN('%s',$,'C%d',$,$,#%lld,#%lld,$,$);\n"
                      "#%lld=IFCPROPERTYSINGLEVALUE('Load',$,IFCREAL(%.1f),$);\n"
                      "#%lld=IFCPROPERTYSET('%s',$,'Pset_Bench',$,(#%lld));\n"
                      "#%lld=IFCRELDEFINESBYPROPERTIES('%s',$,$,$,(#%lld),#%lld);\n",
                      id, x, y, id + 1, id, id + 2, id + 1, id + 3, id + 4, id + 3, id + 5, id + 4, id + 6,
                      id_of(i).c_str(), i, id + 2, id + 5, id + 7, value, id + 8, id_of(i + 10000000).c_str(),
                      id + 7, id + 9, id_of(i + 20000000).c_str(), id + 6, id + 8);
        out << text;
        // Collects the columns as "#106,#116", with no comma before the first.
        contained += (contained.empty() ? "#" : ",#") + std::to_string(id + 6);
    }
    // Written last because the list is complete only after the loop; the same columns go into
    // storey #16 and get material #23.
    out << "#90=IFCRELCONTAINEDINSPATIALSTRUCTURE('0BenchContained0000000',$,$,$,(" << contained
        << "),#16);\n"
        << "#91=IFCRELASSOCIATESMATERIAL('0BenchMaterial00000000',$,$,$,(" << contained << "),#23);\n"
        << "ENDSEC;\nEND-ISO-10303-21;\n";
}

// Stands in for the installed load services while it lives, to time the comparison from inside the
// loading of a revision.
class Timed_Services final : public Model_Load_Services {
public:
    Timed_Services() : previous_(install_model_load_services(this)) {}
    ~Timed_Services() override { install_model_load_services(previous_); }
    // A copy's destructor would put the previous services back while the original was still in
    // use.
    Timed_Services(const Timed_Services&) = delete;
    Timed_Services& operator=(const Timed_Services&) = delete;
    Ifc_Tree_Node* compare_revision(Ifc_Tree& model, Ifc_File_Node& base, Ifc_Tree& revision,
                                    int number) override {
        const auto start = std::chrono::steady_clock::now();
        // The leading :: is needed: the bare name would find this member and recurse without end.
        Ifc_Tree_Node* root = ::compare_revision(model, base, revision, number);
        seconds = seconds_since(start);
        return root;
    }
    double seconds = 0;

private:
    Model_Load_Services* previous_;
};

// Notes the first paint of a widget.
class First_Paint final : public QObject {
public:
    // The filter sees the event before the grid does. Passing on the base class's result, false,
    // lets the grid still paint itself.
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Paint) painted = true;
        return QObject::eventFilter(watched, event);
    }
    bool painted = false;
};

// Opens the comparison window on node's versions; the seconds until its grid has painted them.
double grid_shown_seconds(Ifc_Tree_Node* node, int& rows, const char* picture) {
    const auto start = std::chrono::steady_clock::now();
    Tfrm_ifc_compare w(nullptr);
    First_Paint paint;
    w.grid->installEventFilter(&paint);
    w.resize(1040, 640);
    w.set_revision_mode(0x1FE);
    w.show();
    w.show_object(node);
    // processEvents returns when nothing is pending, so the bound on the rounds ends the wait for
    // a grid that is never painted; the result is then -1.
    for (int i = 0; i < 100000 && !paint.painted; ++i)
        QApplication::processEvents();
    // Taken before the picture is grabbed and saved, so that neither counts.
    const double took = seconds_since(start);
    rows = w.grid->RowCount();
    if (picture != nullptr) w.grab().save(QString::fromUtf8(picture));
    return paint.painted ? took : -1;
}

} // namespace

// Returns 1 when either file fails to load, and 0 otherwise, even if the window's grid was never
// shown.
int main(int argc, char** argv) {
    int products = 100000;
    bool window = false;
    const char* picture = nullptr;
    for (int i = 1; i < argc; ++i) {
        if (i + 1 < argc && std::strcmp(argv[i], "--products") == 0) products = std::atoi(argv[i + 1]);
        if (std::strcmp(argv[i], "--window") == 0) window = true;
        // The picture is saved only along with --window.
        if (i + 1 < argc && std::strcmp(argv[i], "--picture") == 0) picture = argv[i + 1];
    }
    const std::filesystem::path folder = std::filesystem::temp_directory_path() / "tessaline_compare_bench";
    std::filesystem::create_directories(folder);
    const std::string base = (folder / "base.ifc").string(), revised = (folder / "rev.ifc").string();
    write_model(base, products, 0);
    write_model(revised, products, 1);

    Recording_Ui_Services ui;
    Scoped_Ui_Services scope(ui);
    // Must be installed before load_revisions runs, or the printed time stays 0. Declared before
    // the model, it also outlives it.
    Timed_Services timed;
    Ifc_Tree model;
    Ifc_File_Tree pending;
    pending.add(new Ifc_File_Node(UnicodeString::from_utf8(base), UnicodeString()));
    if (load_files(model, pending, {}).loaded != 1u) {
        std::fprintf(stderr, "the base did not load\n");
        return 1;
    }
    Ifc_File_Tree queue;
    queue.add(new Ifc_File_Node(UnicodeString::from_utf8(revised), UnicodeString::from_utf8("rev")));
    if (load_revisions(model, queue, model.files.first_file(), {}) != model_load_ok) {
        std::fprintf(stderr, "the revision did not load\n");
        return 1;
    }
    int marked = 0;
    // Nodes without a product are passed over; any state other than unchanged counts.
    for (Smp_Node* n = model.first(); n != nullptr; n = n->next())
        if (const Ifc_Product* p = static_cast<Ifc_Tree_Node*>(n)->get_product();
            p != nullptr && p->revision_state != revision_unchanged)
            ++marked;
    std::printf("products=%d marked=%d ms=%.1f\n", products, marked, timed.seconds * 1000.0);
    if (window) {
        // The product must have new geometry and a previous version with a tree node of its own,
        // so that there are two versions to show.
        Ifc_Tree_Node* moved = nullptr;
        for (Smp_Node* n = model.first(); n != nullptr && moved == nullptr; n = n->next())
            if (Ifc_Product* p = static_cast<Ifc_Tree_Node*>(n)->get_product();
                p != nullptr && (p->revision_state & revision_geometry_new) &&
                p->previous_revision != nullptr && p->previous_revision->tree_node != nullptr &&
                p->tree_node == n)
                moved = p->tree_node;
        // Qt is told of the program name only, not the benchmark's options. QApplication keeps a
        // reference to the count, so the variable must outlive it.
        int qt_argc = 1;
        QApplication app(qt_argc, argv);
        int rows = 0;
        const double shown = moved != nullptr ? grid_shown_seconds(moved, rows, picture) : -1;
        std::printf("grid_shown_seconds=%.3f grid_rows=%d\n", shown, rows);
    }
    // With an error code remove_all does not throw, so a failed clean-up leaves the result as it
    // is.
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
    return 0;
}
