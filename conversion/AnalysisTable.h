#pragma once

#include "RunResults.h"
#include "SolarRadiation.h"
#include "platform/ReplacingFile.h"

#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace conversion {

// Whose rows an input's are: the station that tells them apart in a table of several inputs, and its
// place, where the sun's columns are worked out (none where it is not known).
struct TableSource {
    std::string station;
    std::optional<solar::Site> site;
};

// Hands a table's text on a chunk at a time, so a long record never sits in memory as text.
struct RowSink {
    std::function<void(std::string_view)> write;

    // Passes the text on and empties it once it has grown to a chunk; flush passes on what is left.
    void take(std::string& text) const {
        if (text.size() < kChunk) return;
        flush(text);
    }
    void flush(std::string& text) const {
        write(text);
        text.clear();
    }

    static constexpr std::size_t kChunk = std::size_t{1} << 16;
};

// A table for analysis, one per call or one per input: the header, then the rows of each input added, in
// the order added. It replaces its file, through a hidden temporary one, only when committed; dropped
// before that, it leaves the file as it was.
class AnalysisTable {
public:
    enum class Kind { Details, Monthly };

    AnalysisTable(const std::string& path, Kind kind);

    // The results must have kept their days.
    void add(const RunResults& results, const TableSource& source);
    void commit() { m_file.commit(); }
    const std::string& path() const { return m_file.path(); }

private:
    platform::ReplacingFile m_file;
    Kind m_kind;
};

} // namespace conversion
