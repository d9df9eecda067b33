#ifndef ORVEX_API_WRUNCONTEXT_H
#define ORVEX_API_WRUNCONTEXT_H

#include <functional>
#include <string_view>

#include "support/WRunSinks.h"
#include "support/WStopToken.h"

// What a run talks to. Every callback is called on the thread that called
// Run, never on a worker thread, and none may throw.
struct CWRunContext {
    // The classic standard-output lines, in the bytes and order the command
    // line prints them, a piece at a time (the command line passes standard
    // output). An empty text marks a flush point (what came before it should
    // reach its destination now). Null: discarded.
    std::function<void(std::string_view)> classicOut;
    // Messages, warnings and progress text, each piece as the command line
    // writes it to standard error (line ends included), with its kind
    // (progress, note, warning, or the text of the error that ends the run)
    // and the same flush points. Null: discarded.
    std::function<void(CWMessageKind, std::string_view)> messages;
    // Called while a run works, at most every 20 ms and at least every 100 ms;
    // a binding checks for a user interrupt here and calls stop.Request().
    // Null: not called.
    std::function<void()> poll;
    // This run's stop request. The searches look at it at least every 10,000
    // proposals; a requested stop ends Run with CWRunStopped. The library
    // installs no signal handler: the command line's handler sets it. A run
    // does not clear it: stop.Clear() (or a new context) for the next run.
    CWStopToken stop;
    // Whether progress text is sent to messages.
    bool progress = false;
};

#endif
