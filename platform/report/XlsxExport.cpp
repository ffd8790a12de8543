/*
 * Writes datasets into an xlsx workbook with libxlsxwriter. An export opens one Workbook on a
 * temporary file in the destination's folder, escreveFolha fills the current sheet record by
 * record, and save closes the workbook and renames it to the target. If an export stops before
 * save has finished, the Workbook destructor removes the temporary file. The walk moves each
 * dataset's own cursor and does not put it back.
 */
#include "platform/report/XlsxExport.h"

#include "platform/db/Dataset.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QTemporaryFile>
#include <cmath>
#include <optional>
#include <stdexcept>
#include <vector>
#include <xlsxwriter.h>

namespace report {

namespace {

[[noreturn]] void fail(const QString& what)
{
    throw std::runtime_error(what.toStdString());
}

void check(lxw_error e, const char* step)
{
    if (e != LXW_NO_ERROR)
        fail(QStringLiteral("%1: %2").arg(QLatin1String(step), QString::fromUtf8(lxw_strerror(e))));
}

lxw_datetime toLxw(const QDateTime& dt)
{
    const QDate d = dt.date();
    const QTime t = dt.time();
    // Only whole seconds are passed on: 10:15:30.750 becomes 10:15:30.
    return lxw_datetime{d.year(), d.month(), d.day(), t.hour(), t.minute(), double(t.second())};
}

// A text as the user's locale writes numbers, or nothing. The locale also
// reads "inf" and "nan", which are words here: only finite numbers count.
std::optional<double> localNumber(const QString& text)
{
    bool ok = false;
    const QString t = text.trimmed();
    if (t.isEmpty())
        return std::nullopt;
    // Under a Brazilian locale "1.234,5" gives 1234.5.
    const double v = QLocale().toDouble(t, &ok);
    if (ok && std::isfinite(v))
        return v;
    return std::nullopt;
}

std::optional<QDateTime> localDate(const QString& text)
{
    const QString t = text.trimmed();
    // Each form must match the whole text: "25/12/2024" fails both forms with a time and matches
    // the third, which yields midnight.
    for (const char* f : {"dd/MM/yyyy HH:mm:ss", "dd/MM/yyyy HH:mm", "dd/MM/yyyy"}) {
        const QDateTime dt = QDateTime::fromString(t, QString::fromLatin1(f));
        if (dt.isValid())
            return dt;
    }
    const QDateTime shortForm = QLocale().toDateTime(t, QLocale::ShortFormat);
    if (shortForm.isValid())
        return shortForm;
    return std::nullopt;
}

// One workbook written to a temporary file beside the destination.
class Workbook {
public:
    explicit Workbook(const QString& caminho, const QString& sheetName)
        : m_target(QFileInfo(caminho).absoluteFilePath())
    {
        // Reserves a unique name and shows at once whether the folder can be written. Being in the
        // target's folder, the file is later renamed within one file system.
        QTemporaryFile probe(QFileInfo(m_target).absolutePath() + QStringLiteral("/.exportacao-XXXXXX.xlsx"));
        if (!probe.open())
            fail(QStringLiteral("Não foi possível gravar na pasta %1").arg(QFileInfo(m_target).absolutePath()));
        m_temp = probe.fileName();
        // The file must outlive the probe, as the library writes to the same name.
        probe.setAutoRemove(false);
        probe.close();
        m_wb = workbook_new(QFile::encodeName(m_temp).constData());
        if (!m_wb)
            fail(QStringLiteral("Não foi possível criar o arquivo %1").arg(m_target));
        addSheet(sheetName);
        m_dateTime = workbook_add_format(m_wb);
        format_set_num_format(m_dateTime, "dd/mm/yyyy hh:mm:ss");
        m_date = workbook_add_format(m_wb);
        format_set_num_format(m_date, "dd/mm/yyyy");
        m_title = workbook_add_format(m_wb);
        format_set_bold(m_title);
    }
    ~Workbook()
    {
        if (m_wb)
            workbook_close(m_wb);   // after a failure: only frees it
        // Closing writes the temporary file, so the removal has to come after it.
        if (!m_done)
            QFile::remove(m_temp);
    }

    // Later cells go to this new sheet.
    void addSheet(const QString& name)
    {
        // The library returns null for a name it refuses, such as a duplicate or one over 31
        // characters.
        m_ws = workbook_add_worksheet(m_wb, name.toUtf8().constData());
        if (!m_ws)
            fail(QStringLiteral("Não foi possível criar a planilha %1").arg(name));
    }
    void text(int row, int col, const QString& v, bool title = false)
    {
        check(worksheet_write_string(m_ws, row, col, cabe(v).toUtf8().constData(), title ? m_title : nullptr),
              "texto");
    }
    int cortados() const { return m_cortados; }
    void number(int row, int col, double v) { check(worksheet_write_number(m_ws, row, col, v, nullptr), "número"); }
    void dateTime(int row, int col, const QDateTime& v)
    {
        lxw_datetime dt = toLxw(v);
        // A time of exactly midnight is shown as a date alone.
        check(worksheet_write_datetime(m_ws, row, col, &dt, v.time() == QTime(0, 0) ? m_date : m_dateTime),
              "data");
    }
    void width(int col, double chars) { worksheet_set_column(m_ws, col, col, chars, nullptr); }

    void save()
    {
        const lxw_error e = workbook_close(m_wb);
        // workbook_close frees the workbook even when it reports an error; clearing the pointer
        // before check can throw keeps the destructor from closing it twice.
        m_wb = nullptr;
        check(e, "gravação");
        // QFile::rename does not overwrite, so an earlier export has to go first.
        QFile::remove(m_target);
        if (!QFile::rename(m_temp, m_target))
            fail(QStringLiteral("Não foi possível gravar o arquivo %1").arg(m_target));
        m_done = true;
    }

private:
    QString m_target;
    QString m_temp;
    lxw_workbook* m_wb = nullptr;
    lxw_worksheet* m_ws = nullptr;
    lxw_format* m_dateTime = nullptr;
    lxw_format* m_date = nullptr;
    lxw_format* m_title = nullptr;
    bool m_done = false;
    int m_cortados = 0;

    // A text over the cell limit (in characters, as the sheet counts them) cut with the mark.
    QString cabe(const QString& v)
    {
        // size() counts UTF-16 units, which are never fewer than the characters, so a text within
        // the limit here needs no conversion.
        if (v.size() <= kXlsxCellLimit) return v;
        const QList<uint> caracteres = v.toUcs4();
        if (caracteres.size() <= kXlsxCellLimit) return v;
        ++m_cortados;
        // The mark counts towards the limit: its 3 characters leave room for 32764 of the text, so
        // 40000 characters come out as 32767.
        const int manter = kXlsxCellLimit - int(kXlsxCutMark.toUcs4().size());
        return QString::fromUcs4(reinterpret_cast<const char32_t*>(caracteres.constData()), manter) + kXlsxCutMark;
    }
};

constexpr double kStandardWidth = 8.43;   // a new sheet's column width, in characters

} // namespace

namespace {

void escreveFolha(Workbook& wb, db::Dataset& ds, CellTyping typing, int columns)
{
    // With 8 fields, 5 exports the first 5, 20 exports all 8, and 0 or less means no limit.
    const int n = columns > 0 ? std::min(columns, ds.fieldCount()) : ds.fieldCount();
    std::vector<double> widths(size_t(n), kStandardWidth);
    const bool widen = typing == CellTyping::ByValueText;

    for (int c = 0; c < n; ++c) {
        const QString title = ds.fieldDefs()[c].name.toUpper();
        wb.text(0, c, title, true);
        // A title wider than the standard gets 3 characters to spare: 12 letters give width 15.
        if (widen && widths[size_t(c)] < title.size())
            widths[size_t(c)] = title.size() + 3;
    }
    // Rows count from 0 here, and row 0 holds the titles.
    int row = 1;
    for (ds.first(); !ds.eof(); ds.next(), ++row) {
        for (int c = 0; c < n; ++c) {
            db::Field& f = ds.field(c);
            if (f.isNull())
                continue;
            const QVariant v = f.value();
            switch (f.type()) {
            case db::FieldType::Float:
            case db::FieldType::Integer:
                // A numeric NaN or infinity has no number cell: it goes as its text.
                if (std::isfinite(v.toDouble()))
                    wb.number(row, c, v.toDouble());
                else
                    wb.text(row, c, f.asString());
                break;
            case db::FieldType::DateTime:
                wb.dateTime(row, c, v.toDateTime());
                break;
            case db::FieldType::Blob:
                break;
            case db::FieldType::String: {
                const QString text = v.toString();
                if (typing == CellTyping::ByValueText) {
                    // The number reading is tried first, then the date; what fits neither stays
                    // text.
                    if (const auto num = localNumber(text)) {
                        wb.number(row, c, *num);
                    } else if (const auto dt = localDate(text)) {
                        wb.dateTime(row, c, *dt);
                    } else {
                        wb.text(row, c, text);
                    }
                } else {
                    wb.text(row, c, text);
                }
                break;
            }
            }
            // 19 is the length of dd/mm/yyyy hh:mm:ss. A value longer than the width sets it to
            // its length plus 5, so 20 characters in a column of width 15 make it 25.
            const int len = f.type() == db::FieldType::DateTime ? 19 : f.asString().size();
            if (widen && widths[size_t(c)] < len)
                widths[size_t(c)] = len + 5;
        }
    }
    if (widen)
        for (int c = 0; c < n; ++c)
            wb.width(c, widths[size_t(c)]);
}

} // namespace

int exportarXlsx(db::Dataset& ds, const QString& caminho, CellTyping typing, int columns,
                 const QString& sheetName)
{
    Workbook wb(caminho, sheetName);
    escreveFolha(wb, ds, typing, columns);
    wb.save();
    return wb.cortados();
}

int exportarXlsxFolhas(const QVector<Folha>& folhas, const QString& caminho, int columns)
{
    // Checked before any file is created; first() below also needs an element.
    if (folhas.isEmpty())
        throw std::runtime_error("nenhuma planilha para exportar");
    Workbook wb(caminho, folhas.first().nome);
    for (int i = 0; i < folhas.size(); ++i) {
        // The constructor already made the first sheet.
        if (i > 0)
            wb.addSheet(folhas[i].nome);
        // Each entry must carry a dataset, as the pointer is dereferenced here.
        escreveFolha(wb, *folhas[i].dataset, CellTyping::ByColumnType, columns);
    }
    wb.save();
    // One Workbook serves all sheets, so this counts the cuts of the whole file.
    return wb.cortados();
}

} // namespace report
