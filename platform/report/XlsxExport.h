#pragma once
#include <QString>
#include <QVector>

namespace db { class Dataset; }

namespace report {

// How the cells of an exported sheet get their types.
enum class CellTyping {
    // From the column's type: numbers, integers and date-times as such,
    // everything else as text.
    ByColumnType,
    // From each value: numbers and date-times as such, and a text that reads
    // as a number or a date in the local format as that number or date.
    ByValueText,
};

// The most characters a cell holds; a longer text is cut and ends with the mark.
inline constexpr int kXlsxCellLimit = 32767;
inline const QString kXlsxCutMark = QStringLiteral("[…]");

// Writes the rows of the dataset (from its first record) into an xlsx file:
// row 1 holds the column titles, one row per record after it. `columns` > 0
// limits the export to the first columns. Null values are left as empty
// cells. The file appears only complete; on failure nothing is left behind
// and std::runtime_error is thrown. Returns how many texts were cut.
int exportarXlsx(db::Dataset& dataset, const QString& caminho, CellTyping typing, int columns = 0,
                  const QString& sheetName = QStringLiteral("Relatório"));

// Several datasets into one xlsx file, a sheet each, cells typed from the
// column types; `columns` > 0 limits every sheet to its first columns. Returns how many texts
// were cut.
struct Folha {
    QString nome;
    db::Dataset* dataset = nullptr;
};
int exportarXlsxFolhas(const QVector<Folha>& folhas, const QString& caminho, int columns = 0);

} // namespace report
