// The "being built" state of a model. The progress window of a long load pumps window
// messages, so menu commands can start while the model is half built; commands that change
// the model go through this state and either wait until the build ends or are refused.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>

class Model_Build_State {
public:
    using Command = std::function<void()>;

    Model_Build_State() = default;
    Model_Build_State(const Model_Build_State&) = delete;
    Model_Build_State& operator=(const Model_Build_State&) = delete;
    // Commands still waiting are dropped with the model they were meant for.
    ~Model_Build_State();

    bool being_built() const { return depth_ > 0; }
    // Runs the command at once when no build runs; otherwise keeps it and runs it when the
    // outermost build ends, after the commands queued before it. True when it ran at once.
    // An exception of a command that ran later is shown in the error box (the command is the
    // boundary), so that it cannot end the build's scope. GUI thread.
    bool run_or_wait(Command command);
    // Runs the command at once when no build runs; false, running nothing, otherwise.
    bool run_or_refuse(const Command& command);
    std::size_t waiting() const { return waiting_.size(); }

private:
    friend class Model_Build_Scope;
    void begin();
    void end();
    void run_waiting();

    std::uint32_t depth_ = 0;
    bool running_waiting_ = false;
    std::deque<Command> waiting_;
};

// Marks a model as being built for the scope; scopes nest (a file loaded inside load_files).
class Model_Build_Scope {
public:
    explicit Model_Build_Scope(Model_Build_State& state) : state_(state) { state_.begin(); }
    ~Model_Build_Scope() { state_.end(); }
    Model_Build_Scope(const Model_Build_Scope&) = delete;
    Model_Build_Scope& operator=(const Model_Build_Scope&) = delete;

private:
    Model_Build_State& state_;
};

// True while any model of the process is being built.
bool model_is_being_built();
