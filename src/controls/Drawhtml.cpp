/*
 * Draws or measures text with Windows-style format flags, and on top of that lays out text with
 * simple tags word by word. DrawHTML empties the shared colour stack and runs one Html_Painter,
 * whose loop cuts the text into white space, tags and words. A known tag only changes state (style
 * bits, colours, position), and draw_word applies that state when the next word comes. Measuring
 * with DT_CALCRECT takes the same path as drawing and leaves out only the painting, so both break
 * lines at the same places.
 */
#include "controls/Drawhtml.h"

#include "controls/Cmpt_common.h"

#include <QtGui/QFontMetrics>
#include <QtGui/QPaintDevice>
#include <QtGui/QPainter>

#include <algorithm>
#include <array>

using namespace KV;

int draw_text(QPainter& p, QRect& r, unsigned format, const QString& text) {
    // When several alignments are given, centre wins over right and vertical centre over bottom;
    // left and top are the defaults.
    int flags = (format & DT_CENTER)  ? Qt::AlignHCenter
                : (format & DT_RIGHT) ? Qt::AlignRight
                                      : Qt::AlignLeft;
    flags |= (format & DT_VCENTER) ? Qt::AlignVCenter : (format & DT_BOTTOM) ? Qt::AlignBottom : Qt::AlignTop;
    if (format & DT_WORDBREAK) flags |= Qt::TextWordWrap;
    if (format & DT_SINGLELINE) flags |= Qt::TextSingleLine;
    if (format & DT_EXPANDTABS) flags |= Qt::TextExpandTabs;
    if (format & DT_NOCLIP) flags |= Qt::TextDontClip;
    if (!(format & DT_NOPREFIX)) flags |= Qt::TextShowMnemonic;
    const QFontMetrics fm(p.font());
    QString shown = text;
    // The text is shortened before it is measured, so DT_CALCRECT together with DT_END_ELLIPSIS
    // gives the size of the shortened text.
    if ((format & DT_END_ELLIPSIS) && !(format & DT_WORDBREAK))
        shown = fm.elidedText(text, Qt::ElideRight, std::max(0, r.width()));
    if ((format & DT_CALCRECT) && !(format & DT_WORDBREAK)) {
        // Unwrapped text measures by the advance of its widest line.
        QString plain = shown;
        // A doubled ampersand is parked as character 1 while the single ones are removed, then
        // comes back as one: "A&&B &C" is measured as "A&B C".
        if (!(format & DT_NOPREFIX))
            plain.replace(QLatin1String("&&"), QString(QChar(1))).remove(u'&').replace(QChar(1), u'&');
        // Splitting an empty text still gives one element, so it measures one line high. With
        // DT_SINGLELINE a line feed adds no height.
        const QStringList lines = (format & DT_SINGLELINE) ? QStringList{plain} : plain.split(u'\n');
        int w = 0;
        for (const QString& line : lines)
            w = std::max(w, fm.horizontalAdvance(line));
        r.setWidth(w);
        r.setHeight(fm.height() * static_cast<int>(lines.size()));
        return r.height();
    }
    // The height of 100000 leaves room for the wrapped lines, and the alignment is dropped because
    // only the size is wanted. The width can shrink to the widest wrapped line but does not grow.
    if (format & DT_CALCRECT) {
        // Wrapped text keeps the rectangle's width.
        const QRect bound = fm.boundingRect(
            QRect(r.left(), r.top(), std::max(1, r.width()), 100000),
            flags & ~(Qt::AlignHCenter | Qt::AlignRight | Qt::AlignVCenter | Qt::AlignBottom), shown);
        const int h = shown.isEmpty() ? fm.height() : bound.height();
        r.setWidth((format & DT_WORDBREAK) ? std::min(r.width(), bound.width()) : bound.width());
        r.setHeight(h);
        return h;
    }
    QRect used;
    p.drawText(r, flags, shown, &used);
    return shown.isEmpty() ? fm.height() : used.height();
}

namespace {

enum Tag_Code {
    tag_bold = 1,
    tag_break,
    tag_font,
    tag_green,
    tag_italic,
    tag_paragraph,
    tag_pink,
    tag_sub,
    tag_sup,
    tag_underline,
    tag_blue
};

// with_parameters allows text between the name and the closing bracket; block makes the tag
// swallow the white space after it.
struct Tag {
    const char* name;
    int code;
    bool with_parameters;
    bool block;
};

// Searched from the last entry down; the first whose name begins the written name wins.
constexpr std::array<Tag, 13> tags = {{{"b", tag_bold, false, false},
                                       {"br", tag_break, false, true},
                                       {"em", tag_italic, false, false},
                                       {"font", tag_font, true, false},
                                       {"hl", tag_green, false, false},
                                       {"i", tag_italic, false, false},
                                       {"p", tag_paragraph, false, true},
                                       {"sl", tag_pink, false, false},
                                       {"strong", tag_bold, false, false},
                                       {"sub", tag_sub, false, false},
                                       {"sup", tag_sup, false, false},
                                       {"u", tag_underline, false, false},
                                       {"mk", tag_blue, false, false}}};

// One bit for each style, so that several can be on together.
enum Style : int { style_bold = 1, style_italic = 2, style_underline = 4, style_sup = 8, style_sub = 16 };

// The colour stack is shared by every call (GUI thread only); each call starts it empty.
constexpr int colour_stack_size = 12;
QColor colour_stack[colour_stack_size];
int colour_depth = 0;

// The no-break space counts as ordinary white space, so it separates words and collapses with its
// neighbours.
bool is_white(QChar c) {
    return c == u'\t' || c == u'\n' || c == u' ' || c == QChar(0x00A0);
}

bool is_name_end(QChar c) {
    return is_white(c) || c == u'<' || c == u'>';
}

// The order of the table matters: "br" stands after "b" so that the downward search tries it
// first. Case is ignored and a prefix is enough, so "BOLD" is found as "b"; an empty name matches
// nothing.
const Tag* find_tag(const QString& written) {
    for (int i = static_cast<int>(tags.size()) - 1; i >= 0; --i) {
        const QString name = QString::fromLatin1(tags[i].name);
        if (written.left(name.size()).compare(name, Qt::CaseInsensitive) == 0 &&
            written.size() >= name.size())
            return &tags[i];
    }
    return nullptr;
}

int hex_digit(QChar c) {
    const char16_t u = c.unicode();
    if (u >= '0' && u <= '9') return u - '0';
    if (u >= 'a' && u <= 'f') return u - 'a' + 10;
    if (u >= 'A' && u <= 'F') return u - 'A' + 10;
    return 0;
}

// The state of one call.
class Html_Painter {
public:
    Html_Painter(QPainter& p, const QString& text, QRect* r, unsigned format);
    int run();

private:
    void skip_white();
    void read_tag();
    void apply_tag(const Tag& tag, bool closing, const QString& params);
    void push_colour(const QColor& c);
    void pop_colour();
    void new_line(int height);
    void draw_word(const QString& word);
    void select_style();

    QPainter& p_;
    // A reference, so the text must outlive this object; DrawHTML runs it within one expression.
    const QString& s_;
    QRect* rect_;
    unsigned format_;
    int pos_ = 0;
    int tag_start_ = 0;
    int origin_x_ = 0, origin_y_ = 0, width_ = 0;
    // x_ and y_ are relative to the origin; widest_ is the largest x_ that a word has reached, on
    // any line.
    int x_ = 0, y_ = 0, widest_ = 0, line_height_ = 0;
    // White space was seen since the last word. The flag outlives inline tags, so "a <b> b" gets
    // one blank between the letters, not two.
    bool space_precedes_ = false;
    // drawn_style_ is the style the painter's font was last set for; it trails style_ until the
    // next word.
    int style_ = 0, drawn_style_ = 0;
    int blank_width_ = 0;
    QFont base_font_;
    QColor text_colour_;
    bool opaque_ = false;
    QColor background_;
};

Html_Painter::Html_Painter(QPainter& p, const QString& text, QRect* r, unsigned format)
    : p_(p), s_(text), rect_(r), format_(format) {
    if (r != nullptr) {
        origin_x_ = r->left();
        origin_y_ = r->top();
        width_ = r->width();
    } else {
        width_ = p.device() != nullptr ? p.device()->width() : 0;
    }
    width_ = std::max(width_, 0);
    // Each word's box reaches to the right edge, so an alignment flag would move the word away
    // from x_. With DT_NOPREFIX ampersands are plain text.
    format_ &= ~(DT_CENTER | DT_RIGHT | DT_VCENTER | DT_TABSTOP);
    format_ |= DT_NOPREFIX;
    base_font_ = p.font();
    text_colour_ = p.pen().color();
    background_ = p.background().color();
    opaque_ = p.backgroundMode() == Qt::OpaqueMode;
    // The line height comes from the base font and stays fixed, whatever styles a line contains.
    line_height_ = QFontMetrics(base_font_).height();
    blank_width_ = QFontMetrics(base_font_).horizontalAdvance(u' ');
}

void Html_Painter::skip_white() {
    while (pos_ < s_.size() && is_white(s_[pos_])) {
        space_precedes_ = true;
        ++pos_;
    }
}

void Html_Painter::new_line(int height) {
    y_ += height;
    x_ = 0;
}

// Saves the current colour, then replaces it. When the stack is full the new colour still applies
// but nothing is saved.
void Html_Painter::push_colour(const QColor& c) {
    if (colour_depth < colour_stack_size) colour_stack[colour_depth++] = text_colour_;
    text_colour_ = c;
}

void Html_Painter::pop_colour() {
    if (colour_depth > 0) --colour_depth;
    text_colour_ = colour_stack[colour_depth];
}

void Html_Painter::apply_tag(const Tag& tag, bool closing, const QString& params) {
    // Styles are switches and not counters: after two opening bold tags, one closing tag ends
    // bold.
    auto set_style = [&](int flag) { style_ = closing ? (style_ & ~flag) : (style_ | flag); };
    switch (tag.code) {
    case tag_bold:
        set_style(style_bold);
        break;
    case tag_italic:
        set_style(style_italic);
        break;
    case tag_underline:
        set_style(style_underline);
        break;
    case tag_sub:
        set_style(style_sub);
        break;
    case tag_sup:
        set_style(style_sup);
        break;
    case tag_break:
        if (!closing && !(format_ & DT_SINGLELINE)) new_line(line_height_);
        break;
    case tag_paragraph:
        // A paragraph moves down one and a half lines, 24 pixels for a line height of 16. A tag at
        // the very start of the text adds no gap.
        if (!closing && !(format_ & DT_SINGLELINE) && tag_start_ > 0) new_line(line_height_ * 3 / 2);
        break;
    case tag_font:
        if (closing) {
            pop_colour();
        } else if (params.size() > 0 && params[0] == u' ' &&
                   params.mid(1, 6).compare(QStringLiteral("color="), Qt::CaseInsensitive) == 0) {
            // Index 7 is just past " color=". For the parameters " color='#FF8000'" the quote and
            // the # are skipped, i becomes 9, and the digits 15, 15, 8, 0, 0, 0 give red 255,
            // green 128, blue 0. Missing digits count as 0.
            int i = 7;
            if (i < params.size() && (params[i] == u'"' || params[i] == u'\'')) ++i;
            if (i < params.size() && params[i] == u'#') ++i;
            int v[6] = {};
            for (int k = 0; k < 6 && i + k < params.size(); ++k)
                v[k] = hex_digit(params[i + k]);
            push_colour(QColor(v[0] * 16 + v[1], v[2] * 16 + v[3], v[4] * 16 + v[5]));
        }
        break;
    // Highlights use the same colour stack as the font tag, so the two kinds have to be closed in
    // the reverse order of their opening.
    default: {
        // Highlights: white text on a coloured background.
        if (closing) {
            opaque_ = false;
            pop_colour();
        } else {
            const TColor c = tag.code == tag_green ? 0x78D838 : tag.code == tag_pink ? 0xC40FFF : 0xFFC000;
            background_ = to_qcolor(c);
            opaque_ = true;
            push_colour(Qt::white);
        }
    }
    }
}

// Handles the text from a '<' on. The position moves by at least one character whatever follows,
// which keeps the loop in run from standing still.
void Html_Painter::read_tag() {
    const int start = pos_;
    tag_start_ = start;
    const bool closing = pos_ + 1 < s_.size() && s_[pos_ + 1] == u'/';
    int name_start = pos_ + (closing ? 2 : 1);
    int name_end = name_start;
    while (name_end < s_.size() && !is_name_end(s_[name_end]))
        ++name_end;
    const QString written = s_.mid(name_start, name_end - name_start);
    const bool closed = name_end < s_.size() && s_[name_end] == u'>';
    const Tag* tag = find_tag(written);
    int end = name_end + (closed ? 1 : 0);
    QString params;
    if (tag != nullptr && tag->with_parameters && !closing) {
        const int name_length = static_cast<int>(std::char_traits<char>::length(tag->name));
        int e = name_start + name_length;
        // Parameters end at '>' or at the next '<'; the latter is left in place to start a tag of
        // its own.
        while (e < s_.size() && s_[e] != u'>' && s_[e] != u'<')
            ++e;
        params = s_.mid(name_start + name_length, e - name_start - name_length);
        end = e < s_.size() && s_[e] == u'>' ? e + 1 : e;
    } else if (tag != nullptr && !closed) {
        // Without its '>' right after the name this is no tag: in "x <b y" the "<b" is drawn as
        // text.
        tag = nullptr;
    }
    pos_ = end;
    if (tag == nullptr) {
        // An unknown opening tag is shown as written; an unknown closing tag disappears.
        if (!closing) draw_word(s_.mid(start, end - start));
        return;
    }
    apply_tag(*tag, closing, params);
    if (tag->block) {
        // The next word must start at the left margin, so white space on either side of a block
        // tag is dropped.
        space_precedes_ = false;
        while (pos_ < s_.size() && is_white(s_[pos_]))
            ++pos_;
    }
}

// Changes the font only when a word needs it. The blank is measured again because its width
// depends on the font.
void Html_Painter::select_style() {
    if (style_ == drawn_style_) return;
    drawn_style_ = style_;
    QFont f = base_font_;
    f.setBold((style_ & style_bold) != 0);
    f.setItalic((style_ & style_italic) != 0);
    f.setUnderline((style_ & style_underline) != 0);
    // QFontInfo gives a pixel size even when the font was set in points. The product is cut to a
    // whole number: 13 pixels become 11.
    if (style_ & (style_sub | style_sup))
        f.setPixelSize(std::max(1, static_cast<int>(QFontInfo(base_font_).pixelSize() * 0.92)));
    p_.setFont(f);
    blank_width_ = QFontMetrics(f).horizontalAdvance(u' ');
}

void Html_Painter::draw_word(const QString& word) {
    select_style();
    const int w = QFontMetrics(p_.font()).horizontalAdvance(word);
    // A word is not broken. One wider than the area widens the area for the rest of the text.
    width_ = std::max(width_, w);
    const bool spaced = space_precedes_;
    if (spaced) x_ += blank_width_;
    // A line breaks only where white space was, so "foo<b>bar</b>" stays together. With width 100,
    // x_ 60, a blank of 4 and a word of 40, the end would be 104, so the word moves to the next
    // line.
    if (x_ + w > width_ && spaced) {
        if (format_ & DT_WORDBREAK)
            new_line(line_height_);
        else
            width_ = x_ + w;
    }
    if (!(format_ & DT_CALCRECT)) {
        // With a negative top the lines are stacked upwards from the origin instead of downwards.
        QRect box = origin_y_ >= 0 ? QRect(QPoint(origin_x_ + x_, origin_y_ + y_),
                                           QPoint(origin_x_ + width_ - 1, origin_y_ + y_ + line_height_ - 1))
                                   : QRect(QPoint(origin_x_ + x_, origin_y_ - y_ - line_height_),
                                           QPoint(origin_x_ + width_ - 1, origin_y_ - y_ - 1));
        unsigned f = format_;
        // Superscript raises the top of the box by a quarter line. Subscript lowers the bottom by
        // as much and aligns the word there.
        if (style_ & style_sup) box.setTop(box.top() - line_height_ / 4);
        if (style_ & style_sub) {
            box.setBottom(box.bottom() + line_height_ / 4);
            f |= DT_SINGLELINE | DT_BOTTOM;
        }
        f &= ~DT_WORDBREAK;
        p_.setPen(text_colour_);
        // The blank before an underlined word is drawn too, so the underline has no gaps. After a
        // wrap x_ is 0 and the blank is left out, as it would lie outside the margin.
        if (spaced && (style_ & style_underline) && x_ >= blank_width_) {
            QRect gap(box.left() - blank_width_, box.top(), blank_width_, box.height());
            draw_text(p_, gap, f, QStringLiteral(" "));
        }
        // The fill has to come before the word, or it would cover it.
        if (opaque_) p_.fillRect(QRect(box.left(), box.top(), w, box.height()), background_);
        draw_text(p_, box, f, word);
    }
    x_ += w;
    widest_ = std::max(widest_, x_);
    space_precedes_ = false;
}

// The painter's font, pen and background mode are put back by the save and restore around the
// loop.
int Html_Painter::run() {
    p_.save();
    p_.setBackgroundMode(Qt::TransparentMode);
    while (true) {
        skip_white();
        if (pos_ >= s_.size()) break;
        if (s_[pos_] == u'<') {
            read_tag();
            continue;
        }
        const int start = pos_;
        while (pos_ < s_.size() && !is_white(s_[pos_]) && s_[pos_] != u'<')
            ++pos_;
        draw_word(s_.mid(start, pos_ - start));
    }
    p_.restore();
    if ((format_ & DT_CALCRECT) && rect_ != nullptr) {
        // The right and bottom edges of a QRect are inclusive, hence the - 1. Two lines of 16
        // leave y_ at 16, so the height is 32 and the result 34.
        rect_->setRight(rect_->left() + widest_ - 1);
        if (rect_->top() >= 0)
            rect_->setBottom(rect_->top() + y_ + line_height_ - 1);
        else
            rect_->setBottom(rect_->top() - y_ - line_height_ - 1);
        return rect_->height() + 2;
    }
    return y_;
}

} // namespace

int DrawHTML(QPainter& p, const QString& text, QRect* r, unsigned format) {
    if (!p.isActive()) return 0;
    // Tags left open by an earlier call would otherwise leave their colours on the stack.
    colour_depth = 0;
    return Html_Painter(p, text, r, format).run();
}
