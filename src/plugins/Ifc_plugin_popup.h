// Tfrm_plugin_popup: the small window that advertises the plug-in store while only
// the maker's own plug-ins are installed; its picture and its text open the
// store's page (the window stays open), its title opens nothing.
#pragma once

#include <QtWidgets/QDialog>

#include <string>

class QLabel;

class Tfrm_plugin_popup : public QDialog {
public:
    // store_address: the store's home page (https), opened without a query.
    Tfrm_plugin_popup(QWidget* owner, std::string store_address = "https://tessaline.org/plugins");

    void imageClick();
    void lbl_plugins_popup_textClick();

    QLabel* image = nullptr;
    QLabel* lbl_plugins_popup_title = nullptr;
    QLabel* lbl_plugins_popup_text = nullptr;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    std::string store_address_;
};

// The store's advertising picture, drawn: a shelf of plug-in boxes on the
// program's colours.
QPixmap plugin_store_picture(QSize size);
