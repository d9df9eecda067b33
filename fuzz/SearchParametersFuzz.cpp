// Fuzz target of the search parameter file reader. The input is the file. A
// file whose values the reader refuses is dropped; an accepted one is
// written, the text read back into a fresh default record and written again:
// the second reading must take every field and both texts must be the same.
#include <cstddef>
#include <cstdint>
#include <sstream>
#include <string>

#include "FuzzRoundTrip.h"
#include "search/WBrantUserI.h"

namespace {

std::string Written(const CWBrantUserI& ui)
{
    std::ostringstream os;
    os << ui;
    return os.str();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    CWBrantUserI ui;
    {
        std::istringstream is(std::string(reinterpret_cast<const char*>(data), size));
        is >> ui;
    }
    if (!ui.Refusal().empty()) return 0;
    const std::string first = Written(ui);

    CWBrantUserI again;
    {
        std::istringstream is(first);
        is >> again;
    }
    if (!again.Refusal().empty())
        fuzz::Failure("search parameters", "the written file is refused: " + again.Refusal(), first);
    // A negative `sets` leaves the increments unread by design.
    if (again.sets >= 0 && !again.FirstUnreadField().empty())
        fuzz::Failure("search parameters", "the written file leaves " + again.FirstUnreadField() + " unread", first);
    const std::string second = Written(again);
    if (first != second)
        fuzz::Failure("search parameters", "writing what was read back gives another text", first, second);
    return 0;
}
