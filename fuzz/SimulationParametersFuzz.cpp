// Fuzz target of the simulation parameter file reader. The input is the
// file. A file whose values the reader refuses is dropped; an accepted one is
// written, the text read back into a fresh default record and written again:
// the second reading must take all 18 fields and both texts must be the same.
#include <cstddef>
#include <cstdint>
#include <sstream>
#include <string>

#include "FuzzRoundTrip.h"
#include "simulation/WSimulationUserI.h"

namespace {

std::string Written(const CWSimulationUserI& ui)
{
    std::ostringstream os;
    os << ui;
    return os.str();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    CWSimulationUserI ui;
    {
        std::istringstream is(std::string(reinterpret_cast<const char*>(data), size));
        is >> ui;
    }
    if (!ui.Refusal().empty()) return 0;
    const std::string first = Written(ui);

    CWSimulationUserI again;
    {
        std::istringstream is(first);
        is >> again;
    }
    if (!again.Refusal().empty())
        fuzz::Failure("simulation parameters", "the written file is refused: " + again.Refusal(), first);
    if (again.FieldsRead() != 18)
        fuzz::Failure("simulation parameters",
                      "the written file gives " + std::to_string(again.FieldsRead()) + " of 18 fields", first);
    const std::string second = Written(again);
    if (first != second)
        fuzz::Failure("simulation parameters", "writing what was read back gives another text", first, second);
    return 0;
}
