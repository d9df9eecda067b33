#ifndef ORVEX_SIMULATION_WSAMPLE_H
#define ORVEX_SIMULATION_WSAMPLE_H

// A sample that can be drawn again: Realize produces a fresh random
// realization in place.
class IWSample {
public:
    IWSample() = default;
    IWSample(const IWSample&) = default;
    IWSample& operator=(const IWSample&) = default;
    virtual ~IWSample() = default;

    virtual void Realize() {}
};

#endif
