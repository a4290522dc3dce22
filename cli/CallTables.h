#pragma once

#include "conversion/AnalysisTable.h"

#include <memory>
#include <string>
#include <vector>

namespace cli {

// The analysis tables of one call: a --details or --monthly FILE without {stem} is one long table for every
// input of the call, whose station column tells their rows apart; with {stem}, each input has its own.
// A call-wide table takes each input's rows as it is converted and replaces its file once, at the end.
class CallTables {
public:
    // Empty paths for tables that are not asked for, or that each input writes for itself.
    CallTables(std::string details, std::string monthly);

    bool empty() const { return m_tables.empty(); }
    // Adds an input's rows; the error that ends a table (it is then dropped, its file left as it was).
    std::vector<std::string> add(const conversion::RunResults& results,
                                 const conversion::TableSource& source);
    // Puts in place each table that holds an input's rows; the errors. written receives the paths.
    std::vector<std::string> commit(std::vector<std::string>& written);
    std::size_t inputs() const { return m_inputs; }

private:
    struct Table {
        std::string path;
        conversion::AnalysisTable::Kind kind;
        std::unique_ptr<conversion::AnalysisTable> file; // opened with the first rows
        bool failed = false;
    };
    std::vector<Table> m_tables;
    std::size_t m_inputs = 0;
};

// Writes one input's own table at path, replacing the file once it is complete.
void writeTable(const std::string& path, conversion::AnalysisTable::Kind kind,
                const conversion::RunResults& results, const conversion::TableSource& source);

} // namespace cli
