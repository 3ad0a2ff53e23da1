// Gallery pages of the planning chart: a plan of a few hundred works over several
// months, by days and by weeks.
#include "gallery.h"

#include "controls/Kv_plan.h"

#include <QtCore/QDate>
#include <QtGui/QPainter>
#include <QtWidgets/QVBoxLayout>

#include <map>
#include <memory>
#include <vector>

namespace gallery {

namespace {

using namespace KV;

// Days are counted from the start of the plan, with day 0 as the first. The length is end minus
// start, so a milestone has both equal.
struct Planned_Work {
    int start, end, id;
    bool critical;
};

// Owns the plan's tree and answers the chart's questions from it.
class Plan_Page : public QWidget {
public:
    // Prepares the data, columns and callbacks first and calls BuildRows last, since building the
    // rows draws on all of them.
    explicit Plan_Page(int zoom) {
        auto* layout = new QVBoxLayout(this);
        plan_ = new TPlan;
        plan_->setMinimumSize(980, 520);
        plan_->resize(980, 520);
        layout->addWidget(plan_);
        make_plan();
        set_up_columns();
        // Dates are whole days counted from 30 December 1899, which makes 1 March 2027 day 46447.
        plan_->StartDate = QDate(1899, 12, 30).daysTo(QDate(2027, 3, 1));
        plan_->NumberedLabels = false;
        plan_->OnWorkingDay = [this](TPlan& plan, int day) {
            // Weekday indexes 0 to 4 are working days unless the day is in holidays_, whose keys
            // are plan days like those of the works.
            const int weekday = plan.WeekdayIndex(day);
            return weekday < 5 && holidays_.count(day) == 0;
        };
        TDays& days = plan_->Days();
        days.MaxDay = 200;
        days.Zoom = static_cast<std::uint8_t>(zoom);
        if (zoom == 2) {
            // A unit of a week, four pixels a day.
            days.Step = 7;
            days.UnitWidth = 28;
        }
        // Markers take full dates, so StartDate must be set before them: plus 9 gives 10 March
        // 2027. The period below is given in plan days instead, without StartDate.
        plan_->DateMarkers.push_back({rgb_color(220, 60, 60), plan_->StartDate + 9});
        plan_->DateMarkers.push_back({rgb_color(60, 120, 220), plan_->StartDate + 24});
        plan_->ShowPeriod = true;
        plan_->PeriodFirst = 14;
        plan_->PeriodLast = 21;
        plan_->OnGetWorks = [this](TPlan&, TRow& row) { fill_works(row); };
        plan_->OnGetLinks = [this](TPlan& plan, TLinks& links) { fill_links(plan, links); };
        plan_->OnCellSetData = [this](TPlan&, TCell& cell) { fill_cell(cell); };
        // The chart gets a plain pointer; the page keeps ownership of the tree.
        plan_->BuildRows(root_.get());
        // The works are already filled in here, and front() needs at least one. The selection
        // points into the row's vector, so it holds only while that vector stays unchanged.
        if (plan_->Rows().Count() > 3) plan_->SelectWork(&plan_->Rows()[3].Works.front());
    }

private:
    // Numbers the nodes in one running sequence: the root is 1, the first phase 2, its tasks 3 to
    // 38, the second phase 39. The maps are all looked up by this key, except holidays_, so a key
    // must stay unique across phases and tasks.
    void make_plan() {
        root_ = std::make_unique<Smp_Node_Ex>();
        root_->Key = 1;
        names_[1] = QStringLiteral("Office building, structure");
        int key = 2, id = 1, day = 0;
        const char* phases[] = {"Site and foundations", "Ground floor",   "First floor", "Second floor",
                                "Roof",                 "Facade",         "Services",    "Fit-out"};
        for (int p = 0; p < 8; ++p) {
            auto* phase = new Smp_Node_Ex;
            phase->Key = key++;
            root_->add_child(phase);
            names_[phase->Key] = QString::fromLatin1(phases[p]);
            int d = day;
            for (int t = 0; t < 36; ++t) {
                auto* task = new Smp_Node_Ex;
                task->Key = key++;
                phase->add_child(task);
                names_[task->Key] = QStringLiteral("Task %1.%2").arg(p + 1).arg(t + 1);
                // Gives lengths from 2 to 7 days that vary but are the same on each run. Task 1.2
                // has t = 1 and p = 0, so 2 + 7 % 6 = 3.
                const int length = 2 + (t * 7 + p * 3) % 6;
                const bool milestone = t % 12 == 11;
                works_[task->Key] = {{d, milestone ? d : d + length, id++, t % 5 == 0}};
                // A milestone takes no time. Every third task is followed at its end, while after
                // the others the next may start earlier: Task 1.2 runs from day 2 to 5, but d
                // moves on by 1 + 3 / 2 = 2, so Task 1.3 starts on day 4.
                d += milestone ? 0 : (t % 3 == 0 ? length : 1 + length / 2);
            }
            summaries_[phase->Key] = {day, d};
            // Phases start at fixed, growing intervals, on days 0, 12, 27, 45 and so on,
            // regardless of where the previous one ended.
            day += 12 + p * 3;
            phase->set_expanded(p < 2);
        }
        root_->set_expanded(true);
        // Only the keys matter; the test for a holiday uses count and never reads the value.
        for (int h : {18, 47, 61}) holidays_.insert({h, true});
    }

    void set_up_columns() {
        TColumns& cols = plan_->Columns();
        auto add = [&](const char* caption, int width, TEditorType editor, bool tree) {
            TColumn& c = cols.Add();
            c.FixedWidth = width;
            c.setCaption(QString::fromLatin1(caption));
            c.Editor = editor;
            c.setDrawTree(tree);
        };
        // The order of these calls sets the column indexes that fill_cell switches on, so change
        // both together.
        add("No.", 36, etNone, false);
        add("Work", 190, etText, true);
        add("Days", 44, etNumber, false);
        add("Done", 40, etBool, false);
    }

    // Tells the three kinds of row apart by key: a phase has an entry in summaries_, the root has
    // key 1, and the rest are tasks. Phases and the root get Kind 1, which fill_links uses to
    // leave them out.
    void fill_works(TRow& row) {
        const int key = row.Node->Key;
        if (auto s = summaries_.find(key); s != summaries_.end()) {
            TWork w;
            w.Start = s->second.first;
            w.End = s->second.second;
            w.Kind = 1;
            w.Color = rgb_color(120, 140, 170);
            w.Row = &row;
            row.Works.push_back(w);
            return;
        }
        if (key == 1) {
            TWork w;
            w.Start = 0;
            w.End = 190;
            w.Kind = 1;
            w.Color = clNone;
            w.Row = &row;
            row.Works.push_back(w);
            return;
        }
        // For a key without works, operator[] adds an empty list, and the row then stays without
        // bars.
        for (const Planned_Work& p : works_[key]) {
            TWork w;
            w.Start = p.start;
            w.End = p.end;
            w.Id = p.id;
            w.Critical = p.critical;
            w.Color = rgb_color(110, 170, 230);
            // Puts a limit one day inside the bar: work 4 runs from day 7 to 12 and gets 8 as its
            // earliest start. Work 6 likewise ends on 23 with 22 as its latest end.
            if (p.id == 4) w.EarliestStart = p.start + 1;
            if (p.id == 6) w.LatestEnd = p.end - 1;
            w.Row = &row;
            row.Works.push_back(w);
        }
    }

    // Links each row to the next when both hold an ordinary work, so no link crosses a phase row.
    // The links keep pointers to the rows' first works, whose vectors must not change while the
    // links are in use.
    void fill_links(TPlan& plan, TLinks& links) {
        TRows& rows = plan.Rows();
        for (int i = 1; i + 1 < rows.Count(); ++i) {
            TRow& a = rows[i];
            TRow& b = rows[i + 1];
            if (a.Works.empty() || b.Works.empty() || a.Works[0].Kind != 0 || b.Works[0].Kind != 0) continue;
            auto link = std::make_unique<TLink>();
            const bool start_to_start = i % 4 == 0;
            link->First = {start_to_start ? ltStart : ltStop, start_to_start ? a.Works[0].Start : a.Works[0].End, a.Index, 0,
                           &a.Works[0]};
            link->Second = {ltStart, b.Works[0].Start, b.Index, 0, &b.Works[0]};
            // The lag is the distance between the two linked ends and is negative on overlap: a
            // work ending on day 5 before one starting on day 4 gives -1. For i = 3, 10, 17 and so
            // on, one more day is taken off, so the stored lag differs from the drawn distance.
            link->Lag = link->Second.Day - link->First.Day;
            if (i % 7 == 3) link->Lag -= 1;
            link->Critical = a.Works[0].Critical && b.Works[0].Critical;
            link->ShowNonWorking = true;
            link->Color = rgb_color(70, 70, 90);
            links.Add(std::move(link));
        }
    }

    void fill_cell(TCell& cell) {
        if (cell.Column == nullptr || cell.Row == nullptr) return;
        const int key = cell.Row->Node->Key;
        switch (cell.Column->Index()) {
        case 0:
            cell.Text = QString::number(cell.Row->Index + 1);
            cell.Format = DT_RIGHT;
            break;
        case 1:
            cell.Text = names_[key];
            cell.Bold = summaries_.count(key) != 0 || key == 1;
            break;
        case 2:
            // Takes the first work only; a milestone shows 0 and a row without works stays blank.
            if (!cell.Row->Works.empty())
                cell.Text = QString::number(cell.Row->Works[0].End - cell.Row->Works[0].Start);
            cell.Format = DT_RIGHT;
            break;
        case 3: cell.Checked = key % 3 == 0; break;
        default: break;
        }
    }

    // The layout makes the page the parent of the chart, so there is no delete for it here.
    TPlan* plan_;
    std::unique_ptr<Smp_Node_Ex> root_;
    std::map<int, QString> names_;
    std::map<int, std::vector<Planned_Work>> works_;
    std::map<int, std::pair<int, int>> summaries_;
    std::map<int, bool> holidays_;
};

} // namespace

void add_planning_pages(Registry& registry) {
    registry.add(QStringLiteral("planning_chart"), [] { return new Plan_Page(1); });
    registry.add(QStringLiteral("planning_chart_weeks"), [] { return new Plan_Page(2); });
}

} // namespace gallery
