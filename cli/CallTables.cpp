#include "CallTables.h"

#include "platform/Exceptions.h"

namespace cli {

CallTables::CallTables(std::string details, std::string monthly) {
    if (!details.empty())
        m_tables.push_back({std::move(details), conversion::AnalysisTable::Kind::Details, nullptr});
    if (!monthly.empty())
        m_tables.push_back({std::move(monthly), conversion::AnalysisTable::Kind::Monthly, nullptr});
}

std::vector<std::string> CallTables::add(const conversion::RunResults& results,
                                         const conversion::TableSource& source) {
    std::vector<std::string> errors;
    ++m_inputs;
    for (Table& table : m_tables) {
        if (table.failed) continue;
        try {
            if (!table.file) table.file = std::make_unique<conversion::AnalysisTable>(table.path, table.kind);
            table.file->add(results, source);
        } catch (const platform::Exception& error) {
            // The hidden file goes with the table; what the rows of the earlier inputs were is lost with it.
            table.failed = true;
            table.file.reset();
            errors.push_back(error.what());
        }
    }
    return errors;
}

std::vector<std::string> CallTables::commit(std::vector<std::string>& written) {
    std::vector<std::string> errors;
    for (Table& table : m_tables) {
        if (!table.file) continue;
        try {
            table.file->commit();
            written.push_back(table.path);
        } catch (const platform::Exception& error) {
            errors.push_back(error.what());
        }
        table.file.reset();
    }
    return errors;
}

void writeTable(const std::string& path, conversion::AnalysisTable::Kind kind,
                const conversion::RunResults& results, const conversion::TableSource& source) {
    conversion::AnalysisTable table(path, kind);
    table.add(results, source);
    table.commit();
}

} // namespace cli
