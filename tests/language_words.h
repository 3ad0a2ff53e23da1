// Which language a text a window shows is written in, told by the words of the program's own
// language files, and the texts of a window as a user reads them.
#pragma once

#include <QtCore/QString>
#include <QtCore/QStringList>
#include <QtGui/QAction>
#include <QtWidgets/QAbstractButton>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QGroupBox>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QMenu>
#include <QtWidgets/QTabBar>
#include <QtWidgets/QWidget>

#include <algorithm>
#include <fstream>
#include <set>
#include <string>
#include <vector>

namespace language_test {

// The words of a text: runs of three letters or more, in lower case; a run with digits in it
// ("rev2", "IFC4") is a name, not a word.
inline std::set<QString> words_of(const QString& text) {
    std::set<QString> out;
    QString word;
    bool digits = false;
    const auto end_word = [&] {
        if (word.size() >= 3 && !digits) out.insert(word.toLower());
        word.clear();
        digits = false;
    };
    for (const QChar c : text) {
        if (c.isLetter())
            word += c;
        else if (c.isDigit())
            digits = true;
        else
            end_word();
    }
    end_word();
    return out;
}

// The words of every text of a language's files.

inline std::set<QString> language_words(const char* language) {
    std::set<QString> out;
    for (const char* file : {"/src/app/lang/%1.lang.txt", "/src/app/lang/%1.ribbon.txt",
                             "/src/services/ui/lang/%1.services.txt"}) {
        const QString path = QString::fromStdString(TESSALINE_SOURCE_DIR + std::string(file));
        std::ifstream in(path.arg(QLatin1String(language)).toStdString());
        std::string line;
        while (std::getline(in, line)) {
            const std::size_t equals = line.find('=');
            if (line.rfind("//", 0) == 0 || equals == std::string::npos) continue;
            // A line break or a placeholder glued to a word is not part of it.
            QString value = QString::fromStdString(line.substr(equals + 1));
            value.replace(QLatin1String("\\n"), QLatin1String(" "))
                .replace(QLatin1String("%s"), QLatin1String(" "));
            for (const QString& w : words_of(value))
                out.insert(w);
        }
    }
    return out;
}

// The words of a text shown in one language that belong to the other one: a word with a Polish
// letter, or one of the Polish texts that no English text holds, in the English window; one of the
// English texts that no Polish text holds in the Polish window. Names the model brings are in
// neither file and pass.
struct Language_Words {
    std::set<QString> english = language_words("English");
    std::set<QString> polish = language_words("Polski");

    QStringList foreign(const QString& text, bool shown_in_english) const {
        static const QString polish_letters = QStringLiteral(u"ąćęłńóśźżĄĆĘŁŃÓŚŹŻ");
        QStringList out;
        for (const QString& w : words_of(text)) {
            const bool in_english = english.count(w) != 0, in_polish = polish.count(w) != 0;
            const bool polish_letter =
                std::any_of(w.begin(), w.end(), [&](QChar c) { return polish_letters.contains(c); });
            if (shown_in_english ? polish_letter || (in_polish && !in_english) : in_english && !in_polish)
                out << w;
        }
        return out;
    }
};

// A text a window shows, with where it is shown.
struct Shown_Text {
    QString where;
    QString text;
};

inline void menu_texts(const QString& where, const QList<QAction*>& actions, std::vector<Shown_Text>& out) {
    for (const QAction* a : actions) {
        if (!a->isVisible() || a->isSeparator()) continue;
        const QString at =
            where + QLatin1Char('/') + (a->objectName().isEmpty() ? a->text() : a->objectName());
        out.push_back({at, a->text()});
        if (a->toolTip() != a->text()) out.push_back({at + QLatin1String(" tip"), a->toolTip()});
        if (const QMenu* menu = a->menu()) menu_texts(at, menu->actions(), out);
    }
}

// The captions, labels, tips, tabs, list entries and menus of a window's shown widgets.
inline std::vector<Shown_Text> shown_texts(QWidget& window) {
    std::vector<Shown_Text> out;
    out.push_back({QStringLiteral("title"), window.windowTitle()});
    QList<QWidget*> widgets = window.findChildren<QWidget*>();
    widgets.prepend(&window);
    for (QWidget* w : widgets) {
        if (w != &window && !w->isVisibleTo(&window)) continue;
        const QString at =
            QString::fromLatin1(w->metaObject()->className()) + QLatin1Char(' ') + w->objectName();
        if (!w->toolTip().isEmpty()) out.push_back({at + QLatin1String(" tip"), w->toolTip()});
        if (const auto* label = qobject_cast<QLabel*>(w)) out.push_back({at, label->text()});
        if (const auto* button = qobject_cast<QAbstractButton*>(w)) out.push_back({at, button->text()});
        if (const auto* group = qobject_cast<QGroupBox*>(w)) out.push_back({at, group->title()});
        if (const auto* edit = qobject_cast<QLineEdit*>(w)) out.push_back({at, edit->placeholderText()});
        if (const auto* tabs = qobject_cast<QTabBar*>(w))
            for (int i = 0; i < tabs->count(); ++i)
                out.push_back({at, tabs->tabText(i)});
        if (const auto* combo = qobject_cast<QComboBox*>(w))
            for (int i = 0; i < combo->count(); ++i)
                out.push_back({at, combo->itemText(i)});
        menu_texts(at, w->actions(), out);
    }
    return out;
}

} // namespace language_test
