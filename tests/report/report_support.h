#pragma once
// Reading back what the reports and exports wrote, with tools that did not
// write it: poppler's pdftotext / pdftoppm and Python's zipfile over the
// xlsx XML.
#include <QDir>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QString>
#include <QStringList>
#include <gtest/gtest.h>

namespace reportsupport {

inline QString run(const QString& program, const QStringList& args)
{
    QProcess p;
    p.start(program, args);
    EXPECT_TRUE(p.waitForFinished(60000)) << program.toStdString();
    EXPECT_EQ(p.exitCode(), 0) << program.toStdString() << ": " << p.readAllStandardError().toStdString();
    return QString::fromUtf8(p.readAllStandardOutput());
}

// Text of a PDF as pdftotext lays it out (a page range when given), with the
// typographic ligatures the fonts draw ("fi", "fl") spelled out.
inline QString pdfText(const QString& pdf, int firstPage = 0, int lastPage = 0)
{
    QStringList args{QStringLiteral("-layout")};
    if (firstPage > 0)
        args << QStringLiteral("-f") << QString::number(firstPage) << QStringLiteral("-l")
             << QString::number(lastPage > 0 ? lastPage : firstPage);
    args << pdf << QStringLiteral("-");
    return run(QStringLiteral("pdftotext"), args)
        .replace(QChar(0xFB01), QStringLiteral("fi"))
        .replace(QChar(0xFB02), QStringLiteral("fl"));
}

inline int pdfPages(const QString& pdf)
{
    const QString info = run(QStringLiteral("pdfinfo"), {pdf});
    for (const QString& line : info.split('\n'))
        if (line.startsWith(QStringLiteral("Pages:")))
            return line.mid(6).trimmed().toInt();
    return -1;
}

inline QString artifactsDir()
{
    QString dir = qEnvironmentVariable("TEST_ARTIFACTS");
    if (dir.isEmpty())
        dir = QDir::tempPath() + QStringLiteral("/test-artifacts");
    QDir().mkpath(dir);
    return dir;
}

// One page of the PDF as <artifacts>/<name>.png; returns the path.
inline QString pagePng(const QString& pdf, int page, const QString& name)
{
    const QString base = artifactsDir() + '/' + name;
    const QString n = QString::number(page);
    run(QStringLiteral("pdftoppm"), {QStringLiteral("-png"), QStringLiteral("-r"), QStringLiteral("80"),
                                     QStringLiteral("-f"), n, QStringLiteral("-l"), n,
                                     QStringLiteral("-singlefile"), pdf, base});
    return base + QStringLiteral(".png");
}

inline QString firstPagePng(const QString& pdf, const QString& name) { return pagePng(pdf, 1, name); }

// Cells of the first sheet, one line each: "A1|type|value" where type is
// "s" (shared text), "n" (number), "d" (number with a date format) or the
// cell's own type attribute; texts resolved from the shared strings.
inline QStringList xlsxCells(const QString& xlsx)
{
    static const char* script = R"PY(
import sys, zipfile, re
import xml.etree.ElementTree as ET
ns = {'m': 'http://schemas.openxmlformats.org/spreadsheetml/2006/main'}
z = zipfile.ZipFile(sys.argv[1])
shared = []
if 'xl/sharedStrings.xml' in z.namelist():
    for si in ET.fromstring(z.read('xl/sharedStrings.xml')).findall('m:si', ns):
        shared.append(''.join(t.text or '' for t in si.iter('{%s}t' % ns['m'])))
styles = ET.fromstring(z.read('xl/styles.xml'))
fmts = {int(f.get('numFmtId')): f.get('formatCode') for f in styles.iter('{%s}numFmt' % ns['m'])}
xfs = [int(x.get('numFmtId', 0)) for x in styles.find('m:cellXfs', ns).findall('m:xf', ns)]
def is_date(s):
    fid = xfs[s] if s < len(xfs) else 0
    code = fmts.get(fid, '')
    return (14 <= fid <= 22) or bool(re.search('[dy]', code))
sheet = ET.fromstring(z.read('xl/worksheets/sheet1.xml'))
for c in sheet.iter('{%s}c' % ns['m']):
    v = c.find('m:v', ns)
    t = c.get('t', 'n')
    val = v.text if v is not None else ''
    if t == 's':
        val = shared[int(val)]
    elif t == 'n' and is_date(int(c.get('s', 0))):
        t = 'd'
    print('%s|%s|%s' % (c.get('r'), t, val))
names = [ET.fromstring(z.read('xl/workbook.xml')).find('m:sheets', ns)[0].get('name')]
print('sheet|' + names[0])
)PY";
    return run(QStringLiteral("python3"), {QStringLiteral("-c"), QString::fromLatin1(script), xlsx})
        .split('\n', Qt::SkipEmptyParts);
}

} // namespace reportsupport
