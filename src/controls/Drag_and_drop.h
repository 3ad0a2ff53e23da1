// Handing files and texts to the program: the single-instance channel through
// which a second start (or the desktop) gives the running program a file or a
// "tessaline:" address, and drag and drop of texts and files onto a window and
// of texts out of it.
#pragma once

#include "platform/unicode_string.h"

#include <QtCore/QObject>

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

class Local_Socket;
class QMimeData;
class QSocketNotifier;
class QWidget;

// ---- The single-instance channel ---------------------------------------------

// Longest message (in bytes, its line end included) the channel takes; longer
// ones are refused unread.
inline constexpr int dde_max_message_bytes = 8192;

// Receives each accepted message. Set by the main window; empty until then (a
// message is then acknowledged without effect). GUI thread only.
using Dde_Execute_Handler = std::function<void(UnicodeString& command)>;
extern Dde_Execute_Handler dde_execute_handler;

// A message the channel accepts: not empty, valid UTF-8, and no control
// characters (so a path cannot carry line breaks, escapes or NULs).
bool is_acceptable_dde_text(std::string_view bytes, UnicodeString& text);

// The listening end, a local socket in a folder only this user can enter (the
// folder is named after the application, the socket after the topic). Every
// connection's peer must be this user; each message is one UTF-8 line, answered
// "1" when taken and "0" when refused.
class TDDE_window final : public QObject {
public:
    // folder is the runtime folder the private folder goes into (the user's
    // runtime folder in the program, a test folder in tests).
    TDDE_window(UnicodeString application, UnicodeString topic, const UnicodeString& runtime_folder);
    ~TDDE_window() override;

    const UnicodeString& application() const { return application_; }
    const UnicodeString& topic() const { return topic_; }
    // False when the socket could not be set up, or another copy of the program
    // already listens there (both then run; only the first takes messages).
    bool listening() const;
    // The socket's path; empty when no private folder could be had.
    const UnicodeString& socket_path() const { return socket_path_; }
    // Messages refused so far (another user, too long, bad text).
    int refused_count() const { return refused_; }

private:
    struct Connection;
    void listen();
    void on_new_connection();
    void on_ready_read(unsigned id);
    void refuse(unsigned id, bool answer);
    void drop(unsigned id);

    UnicodeString application_;
    UnicodeString topic_;
    UnicodeString socket_path_;
    std::unique_ptr<Local_Socket> server_;
    QSocketNotifier* server_notifier_ = nullptr;
    // By a number of their own: a connection's timer and notifier find it, or find it gone.
    std::map<unsigned, std::unique_ptr<Connection>> connections_;
    unsigned next_connection_ = 0; // wraps after 2^32 connections; the few open at once never share one
    int refused_ = 0;
};

// The socket path of application and topic under runtime_folder (the private
// folder is created); empty when it cannot be had.
UnicodeString dde_socket_path(const UnicodeString& application, const UnicodeString& topic,
                              const UnicodeString& runtime_folder);

// Creates the process-wide channel in the user's runtime folder when both names
// are non-empty; otherwise nothing. free_dde_window closes it (before a restart,
// so that the new copy does not hand its file to the old one).
void create_dde_window(const UnicodeString& application, const UnicodeString& topic);
void free_dde_window();
TDDE_window* dde_window();

enum class Hand_Over { delivered, no_program, refused };
// The sending end: gives text to the copy of the program that listens at path,
// waiting at most timeout_ms for each step. no_program when nobody of this user
// listens there; refused when the program answered "0" or did not answer.
Hand_Over send_to_running_program(const UnicodeString& path, const UnicodeString& text, int timeout_ms);

// ---- Drag and drop ------------------------------------------------------------

// Effect codes of the receiver: 0 none, 1 move, 2 copy.
inline constexpr int drop_none = 0;
inline constexpr int drop_move = 1;
inline constexpr int drop_copy = 2;

// The receiver of drops on a window. Texts are UTF-8; x and y are screen
// coordinates.
class TextDropTarget {
public:
    virtual ~TextDropTarget() = default;
    virtual int drag_enter(const std::string& text, int x, int y) = 0;
    virtual int drag_over(int x, int y, int effect) = 0;
    virtual void drag_leave() = 0;
    virtual int drop(const std::string& text, int x, int y, int effect) = 0;
    // After drop, for a dropped file: its path.
    virtual void open_dropped_file(const UnicodeString& path) = 0;
};

// The effect proposed for the modifier keys and the allowed effects (drop_move
// and drop_copy bits 1 and 2): Ctrl proposes copy, Shift move, each only when
// allowed; otherwise move if allowed, else copy if allowed, else none.
int proposed_drop_effect(bool ctrl, bool shift, int allowed);

// What a drop carries, read in the order of the formats: a local file (the first
// one) before plain text, since the desktop offers a dropped file's address as
// text too. The private format of drags out of this program counts only when
// the drag comes from this process (from_this_process). False when there is
// nothing to read.
struct Dropped_Data {
    std::string text;
    bool is_file = false;
    UnicodeString path;
};
bool read_dropped_data(const QMimeData& data, bool from_this_process, Dropped_Data& out);

// The drop target of one window: it watches the window's drag events and asks
// the receiver. Ends when destroyed.
class Drop_Registration final : public QObject {
public:
    Drop_Registration(QWidget& window, TextDropTarget& receiver);
    ~Drop_Registration() override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QWidget* window_;
    TextDropTarget& receiver_;
    bool accepting_ = false;
};

// Registers receiver for drops on window (which accepts drops from then on); the
// receiver must outlive the registration. revoke_drop_targets ends it.
std::unique_ptr<Drop_Registration> register_drop_targets(QWidget& window, TextDropTarget& receiver);
void revoke_drop_targets(std::unique_ptr<Drop_Registration>& registration);

// The MIME type of texts dragged out of the program.
inline constexpr char private_drag_mime_type[] = "application/x-tessaline-text";
// The data of a text dragged out: the private format and plain text.
QMimeData* make_text_drag_data(const std::string& text);
// Drags text out of source (allowed: drop_move | drop_copy bits); returns 0 not
// dropped, 1 moved, 2 copied. Runs the drag's own event loop.
int start_text_drag(QWidget& source, const std::string& text, int allowed);
