#include "plugins/Ifc_plugin_manager.h"

#include <QtWidgets/QMenu> // before the controls: their QPointer<QMenu> members need the class

#include "app/Form_skin.h"
#include "app/Ifc_view_3d.h"
#include "controls/Kv_captionpanel.h"
#include "controls/Kv_tree_grid.h"
#include "controls/grid_style_checkbox.h"
#include "core/Localization.h"
#include "core/command_line.h"
#include "core/ifc_config.h"
#include "core/text_reason.h"
#include "platform/forms/qt_strings.h"
#include "platform/processes.h"
#include "plugins/Ifc_plugin.h"
#include "plugins/Ifc_plugin_popup.h"
#include "plugins/plugin_help.h"
#include "plugins/plugin_start_failures.h"
#include "services/ui/web_link.h"

#include <QtCore/QDir>
#include <QtCore/QPointer>
#include <QtCore/QTimer>
#include <QtGui/QMouseEvent>
#include <QtWidgets/QBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QPushButton>

#include <string>
#include <string_view>

namespace {

constexpr int fixed_rows = 2;

QString text_of(const char* key) {
    return to_qstring(program_texts.get(key));
}

// The text with its first two "%d" replaced by a and b.
UnicodeString with_two_numbers(const UnicodeString& format, int a, int b) {
    QString text = to_qstring(format);
    for (const int n : {a, b}) {
        const qsizetype at = text.indexOf(QStringLiteral("%d"));
        if (at < 0) break;
        text.replace(at, 2, QString::number(n));
    }
    return to_unicode(text);
}

// The table of the grid.
const GRID_COLUMN plugin_columns[] = {
    {"COL_LP", u"plugin.col.Nr", u"Nr", 0, false},
    {"COL_ENABLED", u"plugin.col.Enabled", u"", 42, false},
    {"COL_DLL", u"plugin.col.DLL", u"888888888888888888888888", 0, false},
    {"COL_NAME", u"plugin.col.Name", u"888888888888888888888888", 0, false},
    {"COL_VERSION", u"plugin.col.Version", u"8888888888888888", 0, false},
    // The status takes the room the others leave (the loader's words run long), down to what the
    // smallest window leaves it.
    {"COL_STATUS", u"plugin.col.Status", u"8888888888888888", 0, false},
};

// The columns whose texts may run past them: the file (a plug-in in a folder of its own) and
// the status (the loader's words name the whole path).
constexpr int status_col_file = 2;
constexpr int status_col_status = 5;

void one_line_with_ellipsis(GridCellData& cell) {
    cell.textFormat = (cell.textFormat & ~KV::DT_WORDBREAK) | KV::DT_SINGLELINE | KV::DT_END_ELLIPSIS;
}

void set_link_style(QLabel& label) {
    QPalette palette = label.palette();
    palette.setColor(QPalette::WindowText, QColor(0, 0, 128));
    label.setPalette(palette);
    label.setCursor(Qt::PointingHandCursor);
}

void set_underline(QLabel& label, bool on) {
    QFont font = label.font();
    font.setUnderline(on);
    label.setFont(font);
}

// A start that failed on an exception, with what the plug-in said of it.
UnicodeString start_failure_text(const plugin::PluginInfo& p, const char* key) {
    const UnicodeString why =
        p.start_failure_text.is_empty() ? program_texts.get("plugin.start_exception") : p.start_failure_text;
    return program_texts.get(key).replace_all(u"%s", why);
}

// What the check box shows: a plug-in whose start failed is off until the user
// ticks it, whatever its own flag says.
bool shown_enabled(const plugin::PluginInfo& p) {
    return p.enabled && p.start_failure == plugin::start_failure_none;
}

// The system loader's words (dlerror) for a file that is no library, in the user's language: its
// text is a path and reasons separated by ": " ("p.so: undefined symbol: f", "p.so: cannot open
// shared object file: No such file or directory"); each reason the loader or the system gives in
// words the language files hold is given in the user's, the rest (paths, names) as it is.
struct Loader_Phrase {
    const char16_t* said;
    Reason_Text text;
};
constexpr Loader_Phrase loader_phrases[] = {
    {u"file too short", {"txt_loader_file_too_short", u"file too short"}},
    {u"cannot read file data", {"txt_loader_cannot_read_file_data", u"cannot read file data"}},
    {u"invalid ELF header", {"txt_loader_invalid_elf_header", u"invalid ELF header"}},
    {u"cannot open shared object file",
     {"txt_loader_cannot_open_shared_object", u"cannot open shared object file"}},
    {u"undefined symbol", {"txt_loader_undefined_symbol", u"undefined symbol"}},
    {u"wrong ELF class", {"txt_loader_wrong_elf_class", u"wrong ELF class"}},
    {u"ELF file version does not match current one",
     {"txt_loader_elf_version", u"ELF file version does not match current one"}},
    {u"only ET_DYN and ET_EXEC can be loaded",
     {"txt_loader_only_dyn_and_exec", u"only ET_DYN and ET_EXEC can be loaded"}},
};

UnicodeString loader_part_text(std::u16string_view part) {
    for (const Loader_Phrase& known : loader_phrases)
        if (part == known.said) return shown_text(known.text);
    for (const int code : system_errors_with_text())
        if (part == system_error_text(code, false).view()) return system_error_reason(code).shown().text();
    return UnicodeString(std::u16string(part));
}

UnicodeString loader_failure_text(const UnicodeString& failure) {
    const std::u16string_view said = failure.view();
    UnicodeString shown;
    std::size_t start = 0;
    while (true) {
        const std::size_t end = said.find(u": ", start);
        shown += loader_part_text(said.substr(start, end == std::u16string_view::npos ? end : end - start));
        if (end == std::u16string_view::npos) return shown;
        shown += u": ";
        start = end + 2;
    }
}

} // namespace

UnicodeString plugin_version_text(const plugin::PluginInfo& p) {
    if (p.state == plugin::state_not_dll) return {};
    const QString text =
        p.prerelease ? QStringLiteral("%1.%2.%3.%4").arg(p.major).arg(p.minor).arg(p.release).arg(p.build)
                     : QStringLiteral("%1.%2.%3").arg(p.major).arg(p.minor).arg(p.release);
    return to_unicode(text);
}

UnicodeString plugin_status_text(const plugin::PluginInfo& p) {
    switch (p.state) {
    case plugin::state_not_dll:
        // The loader's own words say what to mend (a symbol left undefined, a library missing).
        if (!p.open_failure.is_empty())
            return program_texts.get("plugin.not_a_dll") + u" (" + loader_failure_text(p.open_failure) + u")";
        return program_texts.get("plugin.not_a_dll");
    case plugin::state_not_plugin:
        if (p.start_failure != plugin::start_failure_none)
            return start_failure_text(p, "plugin.start_failed_now");
        return program_texts.get("plugin.not_a_plugin");
    case plugin::state_incompatible_api:
        // 0.0 is the pair the viewer hands over to be filled: the plug-in wrote none.
        if (p.api_major == 0 && p.api_minor == 0) return program_texts.get("plugin.no_api_version");
        return with_two_numbers(program_texts.get("plugin.incompatible"), p.api_major, p.api_minor);
    case plugin::state_loaded:
        return program_texts.get("plugin.loaded");
    case plugin::state_not_loaded:
        return program_texts.get("plugin.not_loaded");
    case plugin::state_unsafe_place:
    case plugin::state_same_name:
        return p.unsafe_place;
    case plugin::state_failed_start:
        if (p.start_failure == plugin::start_failure_none) return program_texts.get("plugin.start_retry");
        if (p.start_failure == plugin::start_failure_ended) return program_texts.get("plugin.start_ended");
        return start_failure_text(p, "plugin.start_failed");
    default:
        return {};
    }
}

Tfrm_plugin_manager::Tfrm_plugin_manager(QWidget* owner, plugin::PluginContainer& container, Links links)
    : TSizeForm(owner), container_(container), links_(std::move(links)) {
    setObjectName(QStringLiteral("frm_plugin_manager"));
    setWindowFlag(Qt::Tool, true);
    QFont font = this->font();
    font.setPixelSize(11);
    setFont(font);
    set_min_size(700, 400);
    resize(825, 565);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    grid = new KV_tree_grid(this);
    grid->setObjectName(QStringLiteral("grid"));
    INIT_GRID init;
    init.col_count = 6;
    init.row_count = 3;
    init.align_col_id = status_col_status;
    init.fixed_cols = 1;
    init.fixed_rows = fixed_rows;
    std::snprintf(init.name, sizeof init.name, "%s", "Wtyczki");
    grid->init_grid(init, plugin_columns, false, nullptr);
    // A plug-in's file and status stay on one line each, so that the rows stay a list: a path or a
    // loader's reason longer than its column ends in an ellipsis and shows whole under the mouse
    // (wrapped, a path of one word was cut at the column's edge with nothing to say so).
    for (const int id : {status_col_file, status_col_status})
        if (id < static_cast<int>(grid->Columns.size()))
            grid->Columns[static_cast<std::size_t>(id)].Hint = true;
    grid->setShowButtonAndMenu(false);
    grid->setUseChecks(false);
    grid->OnCellData = [this](KV_standard_grid* sender, GridCellData& cell) { gridCellData(sender, cell); };
    grid->OnSelectCell = [this](KV_standard_grid*, int, int row, bool&) { gridSelectCell(row); };
    grid->OnDrawCheckbox = draw_style_checkbox;
    grid->OnCheckboxClick = [this](KV_standard_grid*, const GridCellData& cell) {
        gridCheckboxClick(cell.row);
    };
    column->addWidget(grid, 1);

    KV_Panel1 = new KV_Panel(this);
    KV_Panel1->setObjectName(QStringLiteral("KV_Panel1"));
    KV_Panel1->setFixedHeight(170);
    KV_Panel1->BevelOuter = bvNone;
    auto* details = new QGridLayout(KV_Panel1);
    details->setContentsMargins(12, 8, 12, 8);
    details->setHorizontalSpacing(10);
    lbl_selected_plugin = new QLabel(KV_Panel1);
    lbl_selected_plugin->setObjectName(QStringLiteral("lbl_selected_plugin"));
    QFont bold = lbl_selected_plugin->font();
    bold.setBold(true);
    lbl_selected_plugin->setFont(bold);
    details->addWidget(lbl_selected_plugin, 0, 0, 1, 2);
    const auto caption = [this](const char* name, const QString& text) {
        auto* label = new QLabel(text, KV_Panel1);
        label->setObjectName(QString::fromLatin1(name));
        return label;
    };
    lbl_producer = caption("lbl_producer", QString());
    lbl_producer_txt = caption("lbl_producer_txt", QString());
    lbl_www = caption("lbl_www", QStringLiteral("www:"));
    lbl_www_txt = add_link_label("lbl_www_txt", KV_Panel1);
    lbl_email = caption("lbl_email", QStringLiteral("e-mail:"));
    lbl_email_txt = add_link_label("lbl_email_txt", KV_Panel1);
    lbl_description = caption("lbl_description", QString());
    lbl_description_txt = caption("lbl_description_txt", QString());
    lbl_description_txt->setWordWrap(true);
    lbl_description_txt->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    lbl_description->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    int row = 1;
    for (auto [left, right] :
         {std::pair{lbl_producer, lbl_producer_txt}, std::pair{lbl_www, lbl_www_txt},
          std::pair{lbl_email, lbl_email_txt}, std::pair{lbl_description, lbl_description_txt}}) {
        details->addWidget(left, row, 0);
        details->addWidget(right, row, 1);
        ++row;
    }
    details->setRowStretch(4, 1);
    details->setColumnStretch(1, 1);
    btn_help = new QPushButton(KV_Panel1);
    btn_help->setObjectName(QStringLiteral("btn_help"));
    btn_help->setFixedSize(100, 25);
    details->addWidget(btn_help, 0, 2, Qt::AlignRight | Qt::AlignTop);
    connect(btn_help, &QPushButton::clicked, this, [this] { btn_helpClick(); });
    column->addWidget(KV_Panel1);

    pnl_bottom_line = new KV_Panel(this);
    pnl_bottom_line->setObjectName(QStringLiteral("pnl_bottom_line"));
    pnl_bottom_line->setFixedHeight(2);
    pnl_bottom_line->BevelOuter = bvLowered;
    column->addWidget(pnl_bottom_line);

    // The bottom bar is as high as its hint needs: one line at the first size in the languages
    // shipped, two where a narrower window or a longer text needs them.
    pnl_bottom = new KV_Panel(this);
    pnl_bottom->setObjectName(QStringLiteral("pnl_bottom"));
    pnl_bottom->setMinimumHeight(33);
    pnl_bottom->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Minimum);
    pnl_bottom->BevelOuter = bvNone;
    auto* bottom = new QHBoxLayout(pnl_bottom);
    bottom->setContentsMargins(8, 4, 4, 4);
    lbl_plugin_restart = new QLabel(pnl_bottom);
    lbl_plugin_restart->setObjectName(QStringLiteral("lbl_plugin_restart"));
    lbl_plugin_restart->setWordWrap(true);
    lbl_plugin_restart->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    bottom->addWidget(lbl_plugin_restart, 1);
    // The link and the buttons take the width their texts need (the buttons at least their
    // usual sizes): a fixed width cut the longer captions of other languages, or the hint.
    pnl_buttons = new KV_Panel(pnl_bottom);
    pnl_buttons->setObjectName(QStringLiteral("pnl_buttons"));
    pnl_buttons->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Preferred);
    pnl_buttons->BevelOuter = bvNone;
    auto* buttons = new QHBoxLayout(pnl_buttons);
    buttons->setContentsMargins(0, 0, 0, 0);
    btn_get_plugins = add_link_label("btn_get_plugins", pnl_buttons);
    btn_get_plugins->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    buttons->addWidget(btn_get_plugins);
    buttons->addSpacing(6);
    btn_restart_app = new QPushButton(pnl_buttons);
    btn_restart_app->setObjectName(QStringLiteral("btn_restart_app"));
    btn_restart_app->setMinimumWidth(129);
    btn_restart_app->setFixedHeight(25);
    buttons->addWidget(btn_restart_app);
    btn_close = new QPushButton(pnl_buttons);
    btn_close->setObjectName(QStringLiteral("btn_close"));
    btn_close->setMinimumWidth(75);
    btn_close->setFixedHeight(25);
    btn_close->setDefault(true);
    buttons->addWidget(btn_close);
    bottom->addWidget(pnl_buttons);
    column->addWidget(pnl_bottom);
    connect(btn_restart_app, &QPushButton::clicked, this, [this] { btn_restart_appClick(); });
    // Both the default and the cancel button: Escape ends the window the same way.
    connect(btn_close, &QPushButton::clicked, this, &QDialog::reject);
}

QLabel* Tfrm_plugin_manager::add_link_label(const char* name, QWidget* parent) {
    auto* label = new QLabel(parent);
    label->setObjectName(QString::fromLatin1(name));
    set_link_style(*label);
    label->installEventFilter(this);
    return label;
}

void Tfrm_plugin_manager::showEvent(QShowEvent* event) {
    FormShow();
    TSizeForm::showEvent(event);
}

void Tfrm_plugin_manager::FormShow() {
    closing_ = false;
    form_skin().skin_components(*this);
    list_ = container_.infos();
    grid->AdditionalsRows = static_cast<int>(list_.size());
    grid->ForceRedraw(true);
    btn_close->setText(text_of("common.close"));
    lbl_plugin_restart->setText(text_of("plugin.restart_app"));
    lbl_selected_plugin->setText(text_of("lbl_selected_plugin"));
    lbl_producer->setText(text_of("lbl_producer"));
    lbl_description->setText(text_of("lbl_description"));
    btn_get_plugins->setText(text_of("btn_get_plugins"));
    btn_restart_app->setText(text_of("btn_restart_app"));
    btn_help->setText(text_of("btn_help"));
    UnicodeString caption = with_two_numbers(program_texts.get("plugin.namager_caption"),
                                             plugin::host_api_major, plugin::host_api_minor);
    if (has_command_line_switch(u"-dont_load_plugins")) caption += u" - " + program_texts.get("safe_mode");
    setWindowTitle(to_qstring(caption));
    btn_get_plugins->setEnabled(!links_.internet_disabled);
    if (grid->getRow() < fixed_rows && !list_.empty()) grid->setRow(fixed_rows);
    update_info(grid->getRow() - fixed_rows);
}

void Tfrm_plugin_manager::gridCellData(KV_standard_grid*, GridCellData& cell) {
    const int id = grid->get_col_id(cell.col);
    // The number column is the first one shown.
    const bool first_visible = cell.col == 0;
    const auto check_box = [&cell](int state) {
        if (!cell.forEditor) cell.set_editable();
        cell.set_flags(gcsCheckBox);
        cell.checkState = static_cast<std::uint8_t>(state);
    };
    if (cell.row == 0) return;
    if (cell.row == 1) {
        if (first_visible) cell.set_draw_flags(KV::DT_CENTER);
        // No plug-in: nothing to switch on or off.
        if (id == 1 && !list_.empty()) {
            std::size_t enabled = 0;
            for (const plugin::PluginInfo& p : list_)
                enabled += shown_enabled(p) ? 1 : 0;
            check_box(enabled == 0 ? 0 : enabled == list_.size() ? 1 : 2);
        }
        return;
    }
    const std::size_t index = static_cast<std::size_t>(cell.row - fixed_rows);
    // The grid keeps one row below its fixed ones: without plug-ins it says so, not a blank row.
    if (list_.empty() && index == 0 && id == 3) cell.text = text_of("plugin.none_found");
    if (index >= list_.size()) return;
    const plugin::PluginInfo& p = list_[index];
    if (!first_visible) {
        cell.clear_flags(gcsFocused);
        if (cell.row == grid->getRow()) cell.set_flags(gcsSelected);
    }
    switch (id) {
    case 0:
        cell.text = QString::number(index + 1) + QStringLiteral(".");
        cell.set_draw_flags(KV::DT_CENTER);
        break;
    case 1:
        check_box(shown_enabled(p) ? 1 : 0);
        break;
    case status_col_file:
        cell.text = to_qstring(p.dll_path);
        one_line_with_ellipsis(cell);
        break;
    case 3:
        // A plug-in that gave no name (no get_plugin_info, a null name, a start that failed
        // before it was asked) is named by its file, as one of another interface version is.
        cell.text = to_qstring(p.display_name.is_empty() ? p.file_name : p.display_name);
        break;
    case 4:
        cell.text = to_qstring(plugin_version_text(p));
        cell.set_draw_flags(KV::DT_CENTER);
        break;
    case status_col_status:
        cell.text = to_qstring(plugin_status_text(p));
        one_line_with_ellipsis(cell);
        break;
    default:
        break;
    }
}

void Tfrm_plugin_manager::gridSelectCell(int row) {
    update_info(row - fixed_rows);
    grid->viewport()->update();
}

void Tfrm_plugin_manager::gridCheckboxClick(int row) {
    // Ticking a plug-in whose start failed has it tried again at the next start.
    const auto set = [](plugin::PluginInfo& p, bool on) {
        p.enabled = on;
        if (on) p.start_failure = plugin::start_failure_none;
    };
    if (row == 1) {
        bool any = false;
        for (const plugin::PluginInfo& p : list_)
            any = any || shown_enabled(p);
        for (plugin::PluginInfo& p : list_)
            set(p, !any);
    } else if (row >= fixed_rows && static_cast<std::size_t>(row - fixed_rows) < list_.size()) {
        plugin::PluginInfo& p = list_[static_cast<std::size_t>(row - fixed_rows)];
        set(p, !shown_enabled(p));
    }
    grid->viewport()->update();
}

void Tfrm_plugin_manager::update_info(int index) {
    const bool inside = index >= 0 && static_cast<std::size_t>(index) < list_.size();
    const plugin::PluginInfo* p = inside ? &list_[static_cast<std::size_t>(index)] : nullptr;
    lbl_producer_txt->setText(p ? to_qstring(p->vendor) : QString());
    lbl_www_txt->setText(p ? to_qstring(p->web_address) : QString());
    lbl_email_txt->setText(p ? to_qstring(p->email_address) : QString());
    lbl_description_txt->setText(p ? to_qstring(p->description) : QString());
    // The help file found at start, or one in the plug-in's data folder.
    btn_help->setVisible(p != nullptr &&
                         (!p->help_file.is_empty() ||
                          !find_help_file(p->data_folder, program_texts.get(".language.id")).is_empty()));
    if (links_.internet_disabled) {
        btn_get_plugins->setEnabled(false);
        lbl_www_txt->setEnabled(false);
    }
}

void Tfrm_plugin_manager::lbl_www_txtClick() {
    const QString address = lbl_www_txt->text().trimmed();
    if (address.isEmpty() || !lbl_www_txt->isEnabled()) return;
    // A plug-in names its page as a host name or as a whole web address; nothing else
    // opens, and a bare host name is asked for encrypted.
    open_web_link(address.contains(QStringLiteral("://")) ? address : QStringLiteral("https://") + address);
}

void Tfrm_plugin_manager::lbl_email_txtClick() {
    if (!lbl_email_txt->text().trimmed().isEmpty()) open_mail_link(lbl_email_txt->text());
}

UnicodeString Tfrm_plugin_manager::find_help_file(const UnicodeString& data_folder,
                                                  const UnicodeString& language) {
    return to_unicode(plugin::find_help_file(to_qstring(data_folder), to_qstring(language)));
}

void Tfrm_plugin_manager::btn_helpClick() {
    const int index = grid->getRow() - fixed_rows;
    if (index < 0 || static_cast<std::size_t>(index) >= list_.size()) return;
    const plugin::PluginInfo& p = list_[static_cast<std::size_t>(index)];
    UnicodeString file = find_help_file(p.data_folder, program_texts.get(".language.id"));
    if (file.is_empty()) file = p.help_file;
    if (!file.is_empty()) open_local_file(to_qstring(file));
}

void Tfrm_plugin_manager::FormClose() {
    std::vector<plugin::PluginInfo>& records = container_.plugin_infos;
    bool retried = false;
    KV_config_list* failures = main_config == nullptr     ? nullptr
                               : container_.options().x64 ? &main_config->plugins_x64_failed
                                                          : &main_config->plugins_failed;
    for (std::size_t i = 0; i < list_.size() && i < records.size(); ++i) {
        records[i].enabled = list_[i].enabled;
        // Ticked again after a failed start: the next start opens it.
        if (records[i].start_failure != plugin::start_failure_none &&
            list_[i].start_failure == plugin::start_failure_none) {
            records[i].start_failure = plugin::start_failure_none;
            if (failures != nullptr)
                retried =
                    plugin::forget_start_failure(*failures, records[i].folder + u"/" + records[i].dll_path) ||
                    retried;
        }
    }
    if (main_config == nullptr) return;
    if (retried) store_plugin_failures(*main_config);
    Cfg_Plugins& settings = container_.options().x64 ? main_config->plugins_x64 : main_config->plugins;
    settings.clear();
    for (const plugin::PluginInfo& p : list_)
        settings.set_active(p.dll_path, p.enabled);
}

void Tfrm_plugin_manager::done(int result) {
    // However the window closes: the button, Escape, the window's frame, the restart.
    if (!closing_) {
        closing_ = true;
        FormClose();
    }
    TSizeForm::done(result);
}

void Tfrm_plugin_manager::btn_restart_appClick() {
    reject();
    if (links_.restart) links_.restart();
}

void Tfrm_plugin_manager::btn_get_pluginsClick() {
    if (links_.internet_disabled) return;
    open_web_link(QString::fromStdString(links_.store_address) + QStringLiteral("?branding=TS"));
}

bool Tfrm_plugin_manager::eventFilter(QObject* watched, QEvent* event) {
    auto* label = qobject_cast<QLabel*>(watched);
    if (label != nullptr && (label == lbl_www_txt || label == lbl_email_txt || label == btn_get_plugins)) {
        switch (event->type()) {
        case QEvent::Enter:
            set_underline(*label, true);
            break;
        case QEvent::Leave:
            set_underline(*label, false);
            break;
        case QEvent::MouseButtonRelease:
            if (static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton && label->isEnabled()) {
                if (label == lbl_www_txt)
                    lbl_www_txtClick();
                else if (label == lbl_email_txt)
                    lbl_email_txtClick();
                else
                    btn_get_pluginsClick();
                return true;
            }
            break;
        default:
            break;
        }
    }
    return TSizeForm::eventFilter(watched, event);
}

// The container's side: the one manager window of the run and the store's popup.
namespace {

QPointer<Tfrm_plugin_manager> frm_plugin_manager;

} // namespace

namespace plugin {

bool PluginContainer::show_plugin_manager(Tfrm_ifc_view& window) {
    if (plugin_infos.empty()) return false;
    if (!frm_plugin_manager) {
        Tfrm_plugin_manager::Links links;
        links.internet_disabled = window.internet_disabled;
        links.store_address = Tfrm_ifc_view::plugin_store_address;
        // Once the manager's modal loop has ended: the main window closes outside it.
        links.restart = [&window] {
            QTimer::singleShot(0, &window, [&window] { window.request_restart(); });
        };
        frm_plugin_manager = new Tfrm_plugin_manager(&window, *this, std::move(links));
    }
    frm_plugin_manager->exec();
    return true;
}

void PluginContainer::show_store_popup(Tfrm_ifc_view& window) {
    Tfrm_plugin_popup popup(&window, Tfrm_ifc_view::plugin_store_address);
    popup.exec();
}

} // namespace plugin
