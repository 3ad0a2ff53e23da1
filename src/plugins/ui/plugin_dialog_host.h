// The windows' side of the plug-ins' dialogs: a message box that answers with the
// message-box button codes, and the toolkit's file and folder dialogs, all modal
// over the owner window. GUI thread only.
#pragma once

#include "plugins/plugin_dialogs.h"

#include <QtCore/QPointer>
#include <QtCore/QString>
#include <QtCore/QStringList>

class QWidget;

namespace plugin {

class Qt_Plugin_Dialog_Host final : public Plugin_Dialog_Host {
public:
    // owner may be null (the dialogs then have no parent); it may go before the host.
    explicit Qt_Plugin_Dialog_Host(QWidget* owner) : owner_(owner) {}

    std::int32_t message_box(const UnicodeString& caption, const UnicodeString& text,
                             std::int32_t flags) override;
    std::vector<UnicodeString> open_files(const UnicodeString& filter, const UnicodeString& folder,
                                          bool multiple) override;
    UnicodeString save_file(const UnicodeString& filter, const UnicodeString& folder,
                            const UnicodeString& name, const UnicodeString& extension) override;
    UnicodeString choose_folder(const UnicodeString& folder) override;

private:
    QPointer<QWidget> owner_;
};

// A filter of "|"-separated description and pattern pairs ("Models|*.ifc;*.ifczip")
// as the toolkit's name filters ("Models (*.ifc *.ifczip)"); a description without
// its pattern list is dropped.
QStringList qt_name_filters(const UnicodeString& filter);

// The object names of the dialogs, by which tests find them.
inline constexpr char plugin_message_box_name[] = "plugin_message_box";
inline constexpr char plugin_open_dialog_name[] = "plugin_open_dialog";
inline constexpr char plugin_save_dialog_name[] = "plugin_save_dialog";
inline constexpr char plugin_folder_dialog_name[] = "plugin_folder_dialog";

} // namespace plugin
