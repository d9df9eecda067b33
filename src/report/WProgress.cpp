#include "report/WProgress.h"

#include <chrono>
#include <cmath>
#include <ostream>

CWProgress::CWProgress(std::string what_, std::ostream& out_, bool terminal_, Clock clock_)
    : what(std::move(what_)),
      out(out_),
      terminal(terminal_),
      clock(std::move(clock_))
{
    start = clock();
}

double CWProgress::SteadySeconds()
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

void CWProgress::Restart(long long newTotal)
{
    total = newTotal;
    start = clock();
    shown = 0;
}

std::string CWProgress::Duration(double seconds)
{
    if (!std::isfinite(seconds) || seconds < 0) seconds = 0;
    const long long s = std::llround(seconds);
    const long long h = s / 3600;
    const long long m = (s / 60) % 60;
    const long long r = s % 60;
    std::string text = h > 0 ? std::to_string(h) + ":" + (m < 10 ? "0" : "") + std::to_string(m) : std::to_string(m);
    return text + ":" + (r < 10 ? "0" : "") + std::to_string(r);
}

std::string CWProgress::Line(const std::string& what, long long done, long long total, double elapsed)
{
    std::string line = "orvex: " + what + " " + std::to_string(done) + "/" + std::to_string(total) + ", " +
                       Duration(elapsed) + " elapsed, ";
    if (done >= total) return line + "done";
    if (done <= 0) return line + "time left not known yet";
    return line + "about " + Duration(elapsed / done * static_cast<double>(total - done)) + " left";
}

void CWProgress::Step(long long done)
{
    const std::string line = Line(what, done, total, clock() - start);
    if (!terminal) {
        out << line << '\n' << std::flush;
        return;
    }
    out << '\r' << line;
    if (line.size() < shown) out << std::string(shown - line.size(), ' ');
    shown = line.size();
    if (done >= total) {
        out << '\n';
        shown = 0;
    }
    out << std::flush;
}
