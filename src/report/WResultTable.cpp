/*
 * Counts the values of result columns and writes them out as TSV text. A column's kind picks the
 * one vector that is read, both for its size and for its fields, so values pushed into a vector of
 * another kind are neither counted nor written.
 */
#include "report/WResultTable.h"

#include "report/WTsvWriter.h"

std::size_t CWResultColumn::Size() const
{
    switch (kind) {
    case Text:
        return texts.size();
    case Real:
        return reals.size();
    case Whole:
        return wholes.size();
    case Logical:
        return logicals.size();
    }
    return 0;
}

const CWResultColumn* CWResultTable::Column(const std::string& name) const
{
    for (const CWResultColumn& column : columns)
        if (column.name == name) return &column;
    return nullptr;
}

std::string CWResultTable::Tsv() const
{
    std::vector<std::string> header;
    for (const CWResultColumn& column : columns) header.push_back(column.name);
    CWTsvWriter table(header);
    // The first column alone gives the row count and the others are indexed up to it without a
    // check, so each column needs at least as many values by now.
    const std::size_t rows = Rows();
    for (std::size_t r = 0; r < rows; ++r) {
        for (const CWResultColumn& column : columns) {
            switch (column.kind) {
            case CWResultColumn::Text:
                table.Text(column.texts[r]);
                break;
            case CWResultColumn::Real:
                table.Number(column.reals[r]);
                break;
            case CWResultColumn::Whole:
                table.Whole(column.wholes[r]);
                break;
            case CWResultColumn::Logical:
                table.Text(column.logicals[r] ? "true" : "false");
                break;
            }
        }
        table.EndRow();
    }
    return table.Result();
}
