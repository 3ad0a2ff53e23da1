// The set-up shared by the screenshot programs: one pinned style and font, so that text
// metrics are the same on every machine, and the texts of one language.
#pragma once

#include "core/Kv_localization.h"
#include "core/Localization.h"
#include "platform/forms/font_mapping.h"
#include "platform/forms/qt_strings.h"

#include <QtGui/QFont>
#include <QtWidgets/QApplication>
#include <QtWidgets/QStyleFactory>

#include <cstdio>

inline void pin_screenshot_style() {
    QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
    pin_font_family(QStringLiteral("DejaVu Sans"));
    QApplication::setFont(QFont(QStringLiteral("DejaVu Sans"), 9));
}

// Reads LANGUAGE.lang and LANGUAGE.ribbon from folder into the text table; false (with a
// message on stderr) when one cannot be read.
inline bool load_screenshot_texts(const QString& folder, const QString& language) {
    set_kv_text_callback(get_program_text);
    for (const char* suffix : {".lang", ".ribbon"})
        if (!program_texts.load_file(
                to_unicode(folder + QLatin1Char('/') + language + QLatin1String(suffix)))) {
            std::fprintf(stderr, "cannot read the %s texts\n", suffix);
            return false;
        }
    return true;
}
