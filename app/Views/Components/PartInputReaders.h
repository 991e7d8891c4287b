#pragma once

#include <QObject>
#include <functional>
#include <utility>
#include <vector>

namespace halvet {

// What a page reads of the view model's parts, field by field: each reader fills its fields of
// the page's inputs and is added beside the signals of its part that tell of their change, so
// what a page reads and what it follows stand side by side.
template <typename Inputs>
class PartInputReaders
{
public:
    // Adds the reader (none: the signals change no field, only what the page derives) and calls
    // `readAgain` on each of the part's signals, for as long as `receiver` lives.
    template <typename Part, typename... Signal>
    void follow(const QObject *receiver, const std::function<void()> &readAgain, std::function<void(Inputs &)> read,
                const Part *part, Signal... changes)
    {
        if (read)
            m_readers.push_back(std::move(read));
        (QObject::connect(part, changes, receiver, readAgain), ...);
    }

    // Fills the inputs with what every reader reads.
    void readInto(Inputs &inputs) const
    {
        for (const auto &read : m_readers)
            read(inputs);
    }

private:
    std::vector<std::function<void(Inputs &)>> m_readers;
};

} // namespace halvet
