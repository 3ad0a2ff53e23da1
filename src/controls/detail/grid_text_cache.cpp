#include "controls/detail/grid_text_cache.h"

#include <QtCore/QHash>
#include <QtGui/QFont>
#include <QtGui/QFontMetricsF>
#include <QtGui/QPainter>
#include <QtGui/QStaticText>

#include <utility>

using namespace KV;

namespace detail {

namespace {

// Set on the format of a marked-up text, whose mark is not part of its text.
constexpr unsigned marked_up_flag = 0x80000000u;

struct Text_Key {
    QString text;
    QFont font;
    int width;
    unsigned format;
    int padding;

    bool operator==(const Text_Key& o) const {
        return width == o.width && format == o.format && padding == o.padding && text == o.text &&
               font == o.font;
    }
};

// The font is left out of the hash: a grid has a handful of fonts, and equal
// texts in two of them only share a bucket.
size_t qHash(const Text_Key& k, size_t seed = 0) {
    return qHashMulti(seed, k.text, k.width, k.format, k.padding);
}

// Two generations: a text found only in the old one moves to the young one, and
// when the young one is full it becomes the old one. What a few pages show stays;
// what was shown long ago goes, at the cost of a bounded burst of layouts.
template <typename Value> class Text_Cache {
public:
    static constexpr qsizetype generation_size = 4096;

    const Value* find(const Text_Key& key) {
        if (const auto it = young_.constFind(key); it != young_.cend()) return &it.value();
        const auto old = old_.constFind(key);
        if (old == old_.cend()) return nullptr;
        Value value = old.value();
        return &put(key, std::move(value));
    }

    // The reference holds until the next put.
    const Value& put(const Text_Key& key, Value value) {
        if (young_.size() >= generation_size) {
            old_ = std::move(young_);
            young_ = QHash<Text_Key, Value>();
        }
        return young_.insert(key, std::move(value)).value();
    }

    void clear() {
        young_.clear();
        old_.clear();
    }

private:
    QHash<Text_Key, Value> young_;
    QHash<Text_Key, Value> old_;
};

struct Prepared_Text {
    QStaticText layout;
    QSizeF size;
    // Where the text painter aligns one line: the sum of its glyph advances.
    qreal advance = 0;
    // A plain text that fits the width of its box on one line, or wrapped into
    // lines from the top left: drawn from the layout.
    bool prepared = false;
    // The layout is made (a plain text), also when it is wider than its box.
    bool made = false;
};

Text_Cache<int>& height_cache() {
    static Text_Cache<int> cache;
    return cache;
}

Text_Cache<Prepared_Text>& prepared_cache() {
    static Text_Cache<Prepared_Text> cache;
    return cache;
}

// Setting a font the painter already has still copies it.
void use_font(QPainter& p, const QFont& font) {
    if (!(p.font() == font)) p.setFont(font);
}

Text_Key key_of(const QFont& font, int padding, unsigned format, const UTF_Text& text, int width) {
    return Text_Key{text.text, font, width, format | (text.marked_up ? marked_up_flag : 0u), padding};
}

// Texts the layout would not draw in the same place as the text
// painter does: breaks and tabs, white space at the ends (alignment leaves it
// out), and right-to-left runs.
bool plain_text(const QString& text) {
    if (text.isEmpty() || text.front().isSpace() || text.back().isSpace()) return false;
    for (const QChar c : text)
        if (c == u'\n' || c == u'\r' || c == u'\t' || c == QChar::LineSeparator ||
            c == QChar::ParagraphSeparator)
            return false;
    return !text.isRightToLeft();
}

// Wrapped lines stand where the text painter puts them only from the top left and
// without leading: it adds the leading between lines, the layout into each line.
bool wraps_in_place(QPainter& p, unsigned format) {
    return (format & DT_WORDBREAK) &&
           !(format & (DT_SINGLELINE | DT_CENTER | DT_RIGHT | DT_VCENTER | DT_BOTTOM)) &&
           QFontMetricsF(p.font()).leading() == 0;
}

Prepared_Text prepare(QPainter& p, const QFont& font, const QString& text, unsigned format, int box_width) {
    Prepared_Text prepared;
    if (!plain_text(text)) return prepared;
    use_font(p, font);
    prepared.layout.setText(text);
    prepared.layout.setTextFormat(Qt::PlainText);
    if (wraps_in_place(p, format)) {
        QTextOption option;
        option.setWrapMode(QTextOption::WordWrap);
        prepared.layout.setTextOption(option);
        prepared.layout.setTextWidth(box_width);
    }
    // Prepared with the painter's own copy of the font, so that drawing it finds
    // the same font and dots per inch and keeps the layout.
    prepared.layout.prepare(QTransform(), p.font());
    prepared.size = prepared.layout.size();
    prepared.made = true;
    prepared.advance = QFontMetricsF(p.font()).horizontalAdvance(text);
    // A line, or a word of wrapped lines, wider than the box is clipped by the text painter.
    prepared.prepared = prepared.size.width() <= box_width;
    return prepared;
}

} // namespace

int cached_text_box_height(QPainter& p, const QFont& font, int padding, unsigned format, const UTF_Text& text,
                           int width) {
    format |= DT_CALCRECT;
    const Text_Key key = key_of(font, padding, format, text, width);
    if (const int* h = height_cache().find(key)) return *h;
    use_font(p, font);
    const int h = draw_text_box(p, padding, clBlack, format, text, QRect(0, 0, width, 20));
    return height_cache().put(key, h);
}

int cached_draw_text_box(QPainter& p, const QFont& font, int padding, TColor c, unsigned format,
                         const UTF_Text& text, const QRect& r) {
    const QRect box = r.adjusted(padding / 2, 2, -(padding / 2), -2);
    const Prepared_Text* prepared = nullptr;
    if (!text.marked_up) {
        const Text_Key key = key_of(font, 0, format & ~DT_CALCRECT, text, box.width());
        prepared = prepared_cache().find(key);
        if (prepared == nullptr)
            prepared = &prepared_cache().put(key, prepare(p, font, text.text, format, box.width()));
    }
    // One line wider than its box is cut at the box as the text painter cuts it, unless the painter
    // would wrap it or end it in an ellipsis.
    const bool wide_line = prepared != nullptr && prepared->made && !prepared->prepared &&
                           !(format & (DT_WORDBREAK | DT_END_ELLIPSIS | DT_NOCLIP));
    if (prepared == nullptr || (!prepared->prepared && !wide_line)) {
        use_font(p, font);
        return draw_text_box(p, padding, c, format, text, r);
    }
    // A text taller than its box is cut at the box too.
    const bool cut = wide_line || (!(format & DT_NOCLIP) && prepared->size.height() > box.height());
    // The text painter's placement: the free room split by the alignment, in
    // fractions of a pixel (wrapped texts stand at the top left).
    const qreal h = prepared->size.height();
    QRectF room(box);
    if ((format & DT_VCENTER) && (format & DT_WORDBREAK)) {
        const int measured = cached_text_box_height(p, font, padding, format, text, r.width()) - 4;
        const int spare = (box.height() - measured) / 2;
        if (spare > 0) room.adjust(0, spare, 0, -spare);
    }
    const qreal a = prepared->advance;
    // Centring wins over the right and the bottom, as in the text painter.
    const qreal x = (format & DT_CENTER)  ? (room.width() - a) / 2
                    : (format & DT_RIGHT) ? room.width() - a
                                          : 0;
    const qreal y = (format & DT_VCENTER)  ? (room.height() - h) / 2
                    : (format & DT_BOTTOM) ? room.height() - h
                                           : 0;
    use_font(p, font);
    const QColor color = to_qcolor(c);
    if (p.pen().color() != color || p.pen().style() != Qt::SolidLine) p.setPen(color);
    if (p.backgroundMode() != Qt::TransparentMode) p.setBackgroundMode(Qt::TransparentMode);
    const QPointF at(room.x() + x, room.y() + y);
    if (cut) {
        p.save();
        p.setClipRect(box, Qt::IntersectClip);
        p.drawStaticText(at, prepared->layout);
        p.restore();
    } else {
        p.drawStaticText(at, prepared->layout);
    }
    return QRectF(at, prepared->size).toAlignedRect().height() + 4;
}

void clear_grid_text_cache() {
    height_cache().clear();
    prepared_cache().clear();
}

} // namespace detail
