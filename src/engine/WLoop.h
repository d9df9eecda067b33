#ifndef ORVEX_ENGINE_WLOOP_H
#define ORVEX_ENGINE_WLOOP_H

// Common interface of the search loops, with the emergency-stop flag.
class IWLoop {
public:
    IWLoop() = default;
    virtual ~IWLoop() = default;

    virtual void Run() {}
    // Loops that renew cross-validation draws override this; the default throws.
    virtual void CreateNewCrossValidation();
    virtual int EmergencyStopRequested() const { return emergencyStopFlag; }
    virtual void SetEmergencyStopFlag(int flag) { emergencyStopFlag = flag; }

protected:
    int emergencyStopFlag = 0;
};

#endif
