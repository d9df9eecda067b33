#ifndef ORVEX_REPORT_WPROGRESS_H
#define ORVEX_REPORT_WPROGRESS_H

#include <functional>
#include <iosfwd>
#include <string>

// One line per committed step on a stream (standard error): done/total, the
// time elapsed since Restart and the estimated time left (the mean time per
// step so far times the steps left). On a terminal the line is rewritten in
// place (carriage return) and ended after the last step; elsewhere each step
// is a line of its own.
class CWProgress {
public:
    using Clock = std::function<double()>;  // seconds on a monotonic clock

    CWProgress(std::string what, std::ostream& out, bool terminal, Clock clock = SteadySeconds);

    // Steps from now on count towards `total`.
    void Restart(long long total);
    void Step(long long done);

    // "orvex: permutation 3/200, 0:12 elapsed, about 13:20 left"
    static std::string Line(const std::string& what, long long done, long long total, double elapsed);
    // m:ss below an hour, h:mm:ss from there.
    static std::string Duration(double seconds);
    static double SteadySeconds();

private:
    std::string what;
    std::ostream& out;
    bool terminal;
    Clock clock;
    long long total = 0;
    double start = 0.0;
    size_t shown = 0;  // length of the line on the terminal
};

#endif
