#include "simulation/WSimulationUserI.h"

#include <istream>
#include <ostream>

namespace {

struct Field {
    const char* label;  // the echo's 15 characters
    int CWSimulationUserI::* whole;
    double CWSimulationUserI::* real;
};

const Field kFields[] = {
    {" #simulations: ", &CWSimulationUserI::simulations, nullptr},
    {"       #genes: ", &CWSimulationUserI::genes, nullptr},
    {" #slides_ctrl: ", &CWSimulationUserI::slides_ctrl, nullptr},
    {" #slides_trt:  ", &CWSimulationUserI::slides_trt, nullptr},
    {" #de_sets:     ", &CWSimulationUserI::de_sets, nullptr},
    {" de_set_size:  ", &CWSimulationUserI::de_set_size, nullptr},
    {"       alpha:  ", nullptr, &CWSimulationUserI::alpha},
    {"    mean_ctrl: ", nullptr, &CWSimulationUserI::mean_ctrl},
    {"     str_ctrl: ", nullptr, &CWSimulationUserI::str_ctrl},
    {"    corr_ctrl: ", nullptr, &CWSimulationUserI::corr_ctrl},
    {"     mean_trt: ", nullptr, &CWSimulationUserI::mean_trt},
    {"mean_diff_trt: ", nullptr, &CWSimulationUserI::mean_diff_trt},
    {"      std_trt: ", nullptr, &CWSimulationUserI::std_trt},
    {"     corr_trt: ", nullptr, &CWSimulationUserI::corr_trt},
    {"        seed1: ", &CWSimulationUserI::seed1, nullptr},
    {"        seed2: ", &CWSimulationUserI::seed2, nullptr},
    {"        seed3: ", &CWSimulationUserI::seed3, nullptr},
    {"        seed4: ", &CWSimulationUserI::seed4, nullptr},
};

std::string Trimmed(const char* label)
{
    const std::string text(label);
    const std::size_t first = text.find_first_not_of(' ');
    const std::size_t last = text.find_last_not_of(' ');
    return text.substr(first, last - first + 1);
}

// Stores the value only when its extraction succeeds, so a failed or
// out-of-range number leaves the field as it was.
template <class T>
bool ReadValue(std::istream& is, T& field)
{
    T value;
    if (!(is >> value)) return false;
    field = value;
    return true;
}

}  // namespace

CWSimulationUserI::CWSimulationUserI()
    : simulations(10000),
      genes(1000),
      slides_ctrl(10),
      slides_trt(10),
      de_sets(3),
      de_set_size(4),
      alpha(0.05),
      mean_ctrl(1.0),
      str_ctrl(0.5),
      corr_ctrl(0.8),
      mean_trt(3.0),
      mean_diff_trt(1.0),
      std_trt(0.5),
      corr_trt(0.8),
      seed1(12),
      seed2(34),
      seed3(56),
      seed4(78),
      fieldsRead(0)
{
}

std::istream& operator>>(std::istream& is, CWSimulationUserI& ui)
{
    ui.fieldsRead = 0;
    ui.firstUnreadField.clear();
    for (const Field& field : kFields) {
        std::string label;
        const bool read = (is >> label) &&
                          (field.whole ? ReadValue(is, ui.*field.whole) : ReadValue(is, ui.*field.real));
        if (!read) {
            ui.firstUnreadField = Trimmed(field.label);
            break;
        }
        ++ui.fieldsRead;
    }
    return is;
}

std::ostream& operator<<(std::ostream& os, const CWSimulationUserI& ui)
{
    bool first = true;
    for (const Field& field : kFields) {
        if (!first) os << "\r\n";
        first = false;
        os << field.label;
        if (field.whole)
            os << ui.*field.whole;
        else
            os << ui.*field.real;
    }
    return os;
}
