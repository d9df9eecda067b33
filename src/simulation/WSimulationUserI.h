#ifndef ORVEX_SIMULATION_WSIMULATIONUSERI_H
#define ORVEX_SIMULATION_WSIMULATIONUSERI_H

#include <iosfwd>
#include <string>

// The simulation study's parameters, named after the labels of its file.
class CWSimulationUserI {
public:
    CWSimulationUserI();

    // Values the last extraction stored (0..18); 0 also for a stream that
    // delivered nothing, such as a file that did not open.
    int FieldsRead() const { return fieldsRead; }
    bool ValuesRead() const { return fieldsRead > 0; }
    // Label of the first field not read (as the echo spells it, blanks
    // trimmed, e.g. "#simulations:"); empty when all 18 were read.
    const std::string& FirstUnreadField() const { return firstUnreadField; }

    int simulations;
    int genes;
    int slides_ctrl;
    int slides_trt;
    int de_sets;
    int de_set_size;
    double alpha;
    double mean_ctrl;
    double str_ctrl;
    double corr_ctrl;
    double mean_trt;
    double mean_diff_trt;
    double std_trt;
    double corr_trt;
    int seed1;
    int seed2;
    int seed3;
    int seed4;

private:
    friend std::istream& operator>>(std::istream& is, CWSimulationUserI& ui);
    int fieldsRead;
    std::string firstUnreadField;
};

// 18 label/value pairs in the order of the fields; labels are any words and
// are not compared. Reading stops at the first value that cannot be read;
// that field and every later one keep their values.
std::istream& operator>>(std::istream& is, CWSimulationUserI& ui);

// One "label value" line per field, 15-character labels, "\r\n" between the
// lines and none after the last; reads back as a parameter file.
std::ostream& operator<<(std::ostream& os, const CWSimulationUserI& ui);

#endif
