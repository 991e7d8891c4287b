// The fast reader of "ls --json" lines against the full parser it stands in for: for every line
// the same node (or nothing) or the same error. One reader reads all lines of an input, so the
// texts it shares between nodes are met again.

#include "Engine/ResticEngineError.h"
#include "Engine/ResticJSONStreamParser.h"
#include "Engine/ResticNodeLineReader.h"
#include "FuzzInput.h"

#include <variant>

using namespace halvet;

namespace {

using Outcome = std::variant<std::optional<ResticNode>, ResticEngineError>;

template <typename Read>
Outcome outcomeOf(Read read)
{
    try {
        return read();
    } catch (const ResticEngineError &error) {
        return error;
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    ResticNodeLineReader reader;
    for (const QString &line : fuzz::text(data, size).split(QLatin1Char('\n'))) {
        const Outcome fast = outcomeOf([&] { return reader.read(line); });
        const Outcome full = outcomeOf([&] { return ResticJSONStreamParser::parseListNode(line); });
        fuzz::check(fast.index() == full.index(), "both read the line or both refuse it", line);
        if (const auto *node = std::get_if<0>(&full))
            fuzz::check(std::get<0>(fast) == *node, "both read the same node", line);
        else
            fuzz::check(std::get<1>(fast) == std::get<1>(full), "both refuse it with the same error", line);
    }
    return 0;
}
