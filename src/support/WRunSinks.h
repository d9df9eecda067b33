#ifndef ORVEX_SUPPORT_WRUNSINKS_H
#define ORVEX_SUPPORT_WRUNSINKS_H

#include <functional>
#include <string_view>

// What a piece of message text is, so that a front end can choose its
// channel (the command line writes every kind to standard error):
//   Progress  how far the run is (lines rewritten in place on a terminal);
//   Note      what the run did that the user may want to know;
//   Warning   what may make the results wrong or meaningless;
//   Error     the text of a refusal or failure that ends the run (the front
//             end also receives it as the run's error).
enum class CWMessageKind { Progress, Note, Warning, Error };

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
    // standard error), each piece with its kind, with the same flush points
    // (an empty text of the kind whose text should reach its destination);
    // an empty function drops them.
    std::function<void(CWMessageKind, std::string_view)> messages;
    // Called while the run works, at most every 20 ms and at least every 100
    // ms wherever the run waits or searches (a binding checks for a user
    // interrupt here and requests the run's stop). May be empty.
    std::function<void()> poll;
};

#endif
