#ifndef ORVEX_SUPPORT_WRUNSINKS_H
#define ORVEX_SUPPORT_WRUNSINKS_H

#include <functional>
#include <string_view>

// What a run talks to while a CWRunScope (support/WRunScope.h) has it
// installed. Every function is called on the thread that installed the
// scope, never on a worker's, and must not throw.
struct CWRunSinks {
    // The classic standard-output lines, in order, as the text is written (a
    // piece at a time). An empty text marks a flush point: the text before
    // it should reach its destination now (a commit's lines are known
    // written after it). An empty function drops the text.
    std::function<void(std::string_view)> out;
    // Messages, warnings and progress text (what the command line writes on
    // standard error), with the same flush points; an empty function drops them.
    std::function<void(std::string_view)> messages;
    // Called while the run works, at most every 20 ms and at least every 100
    // ms wherever the run waits or searches (a binding checks for a user
    // interrupt here and requests the run's stop). May be empty.
    std::function<void()> poll;
};

#endif
