/*
 * Runs both ends of a local-socket channel that carries one line of text per connection, and turns
 * Qt drag events into calls on a receiver with its own effect codes. On the channel, a connection
 * is accepted, checked for its user and read until a line end; it is then answered and dropped,
 * and only after that does the global handler get the text. The sending end connects, writes its
 * line and reduces the outcome to three values. For drops, an event filter remembers from the
 * enter event whether the drag was taken, and move and drop events depend on that. Channel state
 * lives in the single window object and its map of connections.
 */
#include "controls/Drag_and_drop.h"

#include "platform/forms/qt_strings.h"
#include "platform/local_channel.h"

#include <QtCore/QMimeData>
#include <QtCore/QSocketNotifier>
#include <QtCore/QTimer>
#include <QtCore/QUrl>
#include <QtGui/QDrag>
#include <QtGui/QDragEnterEvent>
#include <QtGui/QDragMoveEvent>
#include <QtGui/QDropEvent>
#include <QtWidgets/QWidget>

Dde_Execute_Handler dde_execute_handler;

namespace {

// A peer that connects and then says nothing is dropped after this long.
constexpr int idle_connection_ms = 5000;

TDDE_window* the_dde_window = nullptr;

// Covers the C0 range, DEL with the C1 range (0x7F to 0x9F), and the Unicode line and paragraph
// separators, which also break lines.
bool is_control_character(char32_t c) {
    return c < 0x20 || (c >= 0x7F && c <= 0x9F) || c == 0x2028 || c == 0x2029;
}

} // namespace

// Writes text only on success, so a caller's string is unchanged after a refusal.
bool is_acceptable_dde_text(std::string_view bytes, UnicodeString& text) {
    if (bytes.empty()) return false;
    const QString decoded = QString::fromUtf8(bytes.data(), static_cast<qsizetype>(bytes.size()));
    // Invalid UTF-8 decodes to replacement characters and does not encode back.
    if (decoded.toUtf8() != QByteArray(bytes.data(), static_cast<qsizetype>(bytes.size()))) return false;
    // Goes by whole code points rather than UTF-16 units, so a character outside the basic plane
    // is tested once, not as two surrogates.
    for (const char32_t c : decoded.toUcs4())
        if (is_control_character(c)) return false;
    text = to_unicode(decoded);
    return true;
}

UnicodeString dde_socket_path(const UnicodeString& application, const UnicodeString& topic,
                              const UnicodeString& runtime_folder) {
    // The topic becomes a file name, so a slash in it would point into another folder.
    if (application.is_empty() || topic.is_empty() || topic.pos(u'/') > 0) return {};
    const UnicodeString folder = private_folder(runtime_folder, application);
    return folder.is_empty() ? UnicodeString() : folder + u"/" + topic;
}

// One connected peer: what it has sent so far (never more than one message's worth) and the
// notifier that says more has come.
struct TDDE_window::Connection {
    Local_Socket socket;
    // Stays null until the peer's user has been checked. The window object is its parent, so
    // erasing the connection does not delete it; drop and the destructor do.
    QSocketNotifier* notifier = nullptr;
    std::string received;
};

// With an empty path nothing is opened: the object exists, but listening() stays false.
TDDE_window::TDDE_window(UnicodeString application, UnicodeString topic, const UnicodeString& runtime_folder)
    : application_(std::move(application)), topic_(std::move(topic)) {
    socket_path_ = dde_socket_path(application_, topic_, runtime_folder);
    if (!socket_path_.is_empty()) listen();
}

void TDDE_window::listen() {
    bool taken = false;
    Local_Socket server = Local_Socket::listen_at(socket_path_, taken);
    if (!server.is_open() && taken) {
        // A socket file left by a copy that ended without closing it blocks the
        // name; a copy that still answers keeps it.
        if (Local_Socket::connect_to(socket_path_, 500).is_open()) return;
        // Reached only when the name is taken and nobody answered the probe. The second attempt is
        // the last; if it fails too, server_ stays null.
        remove_local_socket_file(socket_path_);
        server = Local_Socket::listen_at(socket_path_, taken);
    }
    if (!server.is_open()) return;
    server_ = std::make_unique<Local_Socket>(std::move(server));
    server_notifier_ = new QSocketNotifier(server_->descriptor(), QSocketNotifier::Read, this);
    connect(server_notifier_, &QSocketNotifier::activated, this, [this] { on_new_connection(); });
}

TDDE_window::~TDDE_window() {
    // Notifiers go before their descriptors close.
    for (auto& [id, connection] : connections_)
        delete connection->notifier;
    connections_.clear();
    delete server_notifier_;
    // server_ is set only when this object won the name, so a copy that found another one
    // listening leaves that copy's socket file in place.
    if (server_ != nullptr) {
        server_->close();
        remove_local_socket_file(socket_path_);
    }
}

bool TDDE_window::listening() const {
    return server_ != nullptr && server_->is_open();
}

void TDDE_window::on_new_connection() {
    // One notification can stand for several waiting peers, so connections are taken until
    // accept_next has no open socket to give.
    while (true) {
        Local_Socket socket = server_->accept_next();
        if (!socket.is_open()) return;
        const unsigned id = next_connection_++;
        auto connection = std::make_unique<Connection>();
        connection->socket = std::move(socket);
        Connection& c = *connection;
        connections_.emplace(id, std::move(connection));
        unsigned peer = 0;
        // The check comes before any notifier exists, so nothing a different user sends is ever
        // treated as a message. Such a peer gets no answer, but it is counted as refused.
        if (!local_socket_peer_user(c.socket.descriptor(), peer) || peer != current_user_id()) {
            refuse(id, false);
            continue;
        }
        c.notifier = new QSocketNotifier(c.socket.descriptor(), QSocketNotifier::Read, this);
        connect(c.notifier, &QSocketNotifier::activated, this, [this, id] { on_ready_read(id); });
        // The time runs from acceptance and is not extended by arriving bytes, so a peer that
        // sends slowly is dropped as well. With the notifier as context, the timer dies with it;
        // if it fires before the deferred deletion, drop finds no such id and returns.
        QTimer::singleShot(idle_connection_ms, c.notifier, [this, id] { drop(id); });
    }
}

void TDDE_window::on_ready_read(unsigned id) {
    const auto found = connections_.find(id);
    if (found == connections_.end()) return;
    Connection& c = *found->second;
    // Never more than one message's worth is kept: a peer that sends more without a line
    // end is refused once the limit is reached.
    char buffer[dde_max_message_bytes];
    // Never zero here, because a connection that reaches the limit without a line end is refused
    // below. For example, 8000 bytes already held leave room for 192. The line end counts, so the
    // longest text is 8191 bytes.
    const std::size_t room = static_cast<std::size_t>(dde_max_message_bytes) - c.received.size();
    const long long n = c.socket.read_some(buffer, room);
    // Nothing to read at the moment: the connection stays and the notifier will call again.
    if (n == -1) return;
    if (n <= 0) {
        drop(id); // the peer went away (or the socket failed) before a whole line
        return;
    }
    c.received.append(buffer, static_cast<std::size_t>(n));
    // Only the text before the first line end is used; a connection carries a single message.
    const std::size_t end = c.received.find('\n');
    if (end == std::string::npos) {
        if (c.received.size() >= static_cast<std::size_t>(dde_max_message_bytes)) refuse(id, true);
        return;
    }
    UnicodeString command;
    if (!is_acceptable_dde_text(std::string_view(c.received.data(), end), command)) {
        refuse(id, true);
        return;
    }
    // Answer first: the handler may open a model for a long time, and the
    // sending copy only waits to hear that the text arrived.
    c.socket.write_all("1\n", 0);
    // Destroys the connection, so c must not be used after this. The command is a local string and
    // survives, and the handler runs with no connection of its own still open.
    drop(id);
    if (dde_execute_handler) dde_execute_handler(command);
}

void TDDE_window::refuse(unsigned id, bool answer) {
    // Counted before the lookup, so the total rises even when the connection is already gone.
    ++refused_;
    const auto found = connections_.find(id);
    if (found == connections_.end()) return;
    if (answer) found->second->socket.write_all("0\n", 0);
    drop(id);
}

// Harmless for an id that is no longer in the map, which lets the timer, the notifier and refuse
// all call it without coordinating.
void TDDE_window::drop(unsigned id) {
    const auto found = connections_.find(id);
    if (found == connections_.end()) return;
    // This may run inside the notifier's own signal: it goes later, switched off now, before
    // its descriptor closes.
    if (QSocketNotifier* notifier = found->second->notifier) {
        notifier->setEnabled(false);
        notifier->deleteLater();
    }
    // Bytes left unread when a local socket closes reset the peer's end, which may then lose the
    // answer: what has come already is taken first, a bounded amount.
    char sink[4096];
    // At most 16 reads of 4096 bytes, 65536 in all, so a peer that keeps sending cannot hold the
    // GUI thread here. The loop ends early once nothing more is waiting.
    for (int i = 0; i < 16 && found->second->socket.read_some(sink, sizeof sink) > 0; ++i) {
    }
    connections_.erase(found);
}

void create_dde_window(const UnicodeString& application, const UnicodeString& topic) {
    // The first channel stays: a later call with other names changes nothing until free_dde_window
    // has run.
    if (application.is_empty() || topic.is_empty() || the_dde_window != nullptr) return;
    the_dde_window = new TDDE_window(application, topic, user_runtime_folder());
}

void free_dde_window() {
    delete the_dde_window;
    the_dde_window = nullptr;
}

TDDE_window* dde_window() {
    return the_dde_window;
}

Hand_Over send_to_running_program(const UnicodeString& path, const UnicodeString& text, int timeout_ms) {
    if (path.is_empty()) return Hand_Over::no_program;
    const Local_Socket socket = Local_Socket::connect_to(path, timeout_ms);
    if (!socket.is_open()) return Hand_Over::no_program;
    // The other end must be this user's program too.
    unsigned peer = 0;
    if (!local_socket_peer_user(socket.descriptor(), peer) || peer != current_user_id())
        return Hand_Over::no_program;
    const std::string message = text.to_utf8() + '\n';
    // From here on a program of this user is known to be there, so failures are reported as
    // refused and no longer as no_program.
    if (!socket.write_all(message, timeout_ms)) return Hand_Over::refused;
    // The answer is one short line; a longer one is no answer of the program's.
    std::string answer;
    char buffer[8];
    // The answer may arrive in pieces, so "1" and its line end are collected over several reads.
    // Eight bytes without a line end stop the loop and compare as refused.
    while (answer.find('\n') == std::string::npos && answer.size() < sizeof buffer) {
        // Each wait gets the full timeout again, so an answer in pieces can take longer than
        // timeout_ms altogether.
        if (!socket.wait_readable(timeout_ms)) return Hand_Over::refused;
        const long long n = socket.read_some(buffer, sizeof buffer - answer.size());
        if (n == -1) continue;
        if (n <= 0) return Hand_Over::refused;
        answer.append(buffer, static_cast<std::size_t>(n));
    }
    return answer == "1\n" ? Hand_Over::delivered : Hand_Over::refused;
}

// ---- Drag and drop ------------------------------------------------------------

int proposed_drop_effect(bool ctrl, bool shift, int allowed) {
    // Ctrl wins when both keys are held. A key whose effect is not allowed is ignored: Ctrl with
    // allowed 1 falls through to move, and no key with allowed 3 also gives move.
    if (ctrl && (allowed & drop_copy) != 0) return drop_copy;
    if (shift && (allowed & drop_move) != 0) return drop_move;
    if ((allowed & drop_move) != 0) return drop_move;
    if ((allowed & drop_copy) != 0) return drop_copy;
    return drop_none;
}

bool read_dropped_data(const QMimeData& data, bool from_this_process, Dropped_Data& out) {
    // Clears what an earlier read left, so is_file and path cannot linger when this one finds
    // plain text or nothing.
    out = Dropped_Data{};
    for (const QUrl& url : data.urls()) {
        if (!url.isLocalFile()) continue;
        const QString path = url.toLocalFile();
        out.is_file = true;
        out.path = to_unicode(path);
        // The path doubles as the text, so a receiver that only looks at texts still sees what is
        // dragged.
        out.text = path.toStdString();
        return true;
    }
    // From another process this format is passed over and the plain text, if present, is read
    // instead.
    if (from_this_process && data.hasFormat(QString::fromLatin1(private_drag_mime_type))) {
        out.text = data.data(QString::fromLatin1(private_drag_mime_type)).toStdString();
        return true;
    }
    if (data.hasText()) {
        out.text = data.text().toStdString();
        return true;
    }
    return false;
}

namespace {

// Other Qt actions, such as link, have no code here and are left out; a drag offering only those
// yields 0.
int effects_of(Qt::DropActions actions) {
    return (actions.testFlag(Qt::MoveAction) ? drop_move : 0) |
           (actions.testFlag(Qt::CopyAction) ? drop_copy : 0);
}

Qt::DropAction action_of(int effect) {
    return effect == drop_move ? Qt::MoveAction : effect == drop_copy ? Qt::CopyAction : Qt::IgnoreAction;
}

// The receiver's answer limited to what the drag allows.
int allowed_answer(int answer, int allowed) {
    // The answer must be exactly one code, so 3 becomes none. The mask then removes what the
    // source does not offer: copy (2) against allowed move (1) gives 0.
    const int effect = answer == drop_move ? drop_move : answer == drop_copy ? drop_copy : drop_none;
    return effect & allowed;
}

void answer_drag(QDropEvent* event, int effect) {
    if (effect == drop_none) {
        event->ignore();
        return;
    }
    // The source learns the action set here as the result of its drag, so it has to be the
    // receiver's choice and not Qt's proposal.
    event->setDropAction(action_of(effect));
    event->accept();
}

} // namespace

Drop_Registration::Drop_Registration(QWidget& window, TextDropTarget& receiver)
    : QObject(&window), window_(&window), receiver_(receiver) {
    // Qt sends drag events only to widgets that accept drops; the filter would otherwise see none.
    window.setAcceptDrops(true);
    window.installEventFilter(this);
}

Drop_Registration::~Drop_Registration() {
    if (window_ != nullptr) window_->removeEventFilter(this);
}

// Returning true keeps the four drag events from the window's own handlers; everything else passes
// through.
bool Drop_Registration::eventFilter(QObject* watched, QEvent* event) {
    if (watched != window_) return false;
    switch (event->type()) {
    case QEvent::DragEnter: {
        auto* e = static_cast<QDragEnterEvent*>(event);
        // Reset before reading, so a refusal on this enter cannot inherit the acceptance of an
        // earlier drag.
        accepting_ = false;
        Dropped_Data data;
        if (!read_dropped_data(*e->mimeData(), e->source() != nullptr, data)) {
            e->ignore();
            return true;
        }
        // Qt gives positions relative to the window, while the receiver expects screen
        // coordinates.
        const QPoint at = window_->mapToGlobal(e->position().toPoint());
        const int effect =
            allowed_answer(receiver_.drag_enter(data.text, at.x(), at.y()), effects_of(e->possibleActions()));
        accepting_ = effect != drop_none;
        answer_drag(e, effect);
        return true;
    }
    case QEvent::DragMove: {
        auto* e = static_cast<QDragMoveEvent*>(event);
        // A drag refused on entering stays refused until the next enter, and the receiver is not
        // asked about its moves.
        if (!accepting_) {
            e->ignore();
            return true;
        }
        const int allowed = effects_of(e->possibleActions());
        const QPoint at = window_->mapToGlobal(e->position().toPoint());
        const int proposed = proposed_drop_effect(e->modifiers().testFlag(Qt::ControlModifier),
                                                  e->modifiers().testFlag(Qt::ShiftModifier), allowed);
        answer_drag(e, allowed_answer(receiver_.drag_over(at.x(), at.y(), proposed), allowed));
        return true;
    }
    case QEvent::DragLeave:
        receiver_.drag_leave();
        return true;
    case QEvent::Drop: {
        auto* e = static_cast<QDropEvent*>(event);
        Dropped_Data data;
        // The data is read again because the copy made on entering was not kept.
        if (!accepting_ || !read_dropped_data(*e->mimeData(), e->source() != nullptr, data)) {
            e->ignore();
            return true;
        }
        accepting_ = false;
        const int allowed = effects_of(e->possibleActions());
        const QPoint at = window_->mapToGlobal(e->position().toPoint());
        const int proposed = proposed_drop_effect(e->modifiers().testFlag(Qt::ControlModifier),
                                                  e->modifiers().testFlag(Qt::ShiftModifier), allowed);
        answer_drag(e, allowed_answer(receiver_.drop(data.text, at.x(), at.y(), proposed), allowed));
        // A dropped file reaches the receiver twice: drop had its path as text, and this call
        // passes it as a path.
        if (data.is_file) receiver_.open_dropped_file(data.path);
        return true;
    }
    default:
        return false;
    }
}

std::unique_ptr<Drop_Registration> register_drop_targets(QWidget& window, TextDropTarget& receiver) {
    return std::make_unique<Drop_Registration>(window, receiver);
}

void revoke_drop_targets(std::unique_ptr<Drop_Registration>& registration) {
    registration.reset();
}

QMimeData* make_text_drag_data(const std::string& text) {
    auto* data = new QMimeData;
    data->setData(QString::fromLatin1(private_drag_mime_type), QByteArray::fromStdString(text));
    // Plain text goes along for other programs; this program's own windows find the private format
    // first.
    data->setText(QString::fromStdString(text));
    return data;
}

int start_text_drag(QWidget& source, const std::string& text, int allowed) {
    auto* drag = new QDrag(&source);
    // The drag takes ownership of the data, and Qt deletes the drag object itself once it is over,
    // so neither is freed here.
    drag->setMimeData(make_text_drag_data(text));
    Qt::DropActions actions;
    if ((allowed & drop_move) != 0) actions |= Qt::MoveAction;
    if ((allowed & drop_copy) != 0) actions |= Qt::CopyAction;
    // Blocks until the drag ends, while other events go on being handled, so state the caller read
    // beforehand may have changed.
    const Qt::DropAction result = drag->exec(actions);
    return result == Qt::MoveAction ? drop_move : result == Qt::CopyAction ? drop_copy : drop_none;
}
