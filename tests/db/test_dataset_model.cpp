/*
 * Checks what Qt sees of a dataset through DatasetModel: formatted cells, row colours, edit flags,
 * row counts and header signals. Each test builds a two-row table with halves(), wraps it in a
 * model and then drives either side, because edits made in the model must land in the table and
 * cursor moves in the table must show in the model. The table is declared before the model, so the
 * model is destroyed first, while its table still exists.
 */
#include "platform/db/DatasetModel.h"
#include "platform/db/DbError.h"
#include "platform/db/Query.h"
#include <QSignalSpy>
#include <QTableView>
#include <gtest/gtest.h>

using namespace db;

namespace {

// The caller owns the returned table, which is open and on its first row. The two rows differ on
// purpose: a pH against a null, an unset flag against a set one, midnight against a time with
// seconds.
MemoryTable* halves()
{
    auto* t = new MemoryTable({{"banda", FieldType::Integer}, {"valor_ph", FieldType::Float},
                               {"conferido", FieldType::Integer}, {"data", FieldType::DateTime},
                               {"peso", FieldType::Float}});
    t->open();
    const QList<QVariantList> rows{{1, 5.8, 0, QDateTime(QDate(2026, 12, 1), QTime(0, 0)), 1234.5},
                                   {2, QVariant(), 1, QDateTime(QDate(2026, 12, 1), QTime(7, 5, 9)), 98.0}};
    for (const auto& r : rows) {
        t->append();
        for (int i = 0; i < r.size(); ++i) t->field(i).setValue(r[i]);
        t->post();
    }
    // Appending leaves the cursor on the last row, and the tests expect row 0 to be the focused
    // one.
    t->first();
    return t;
}

TEST(DatasetModel, FormatsValuesAndMarksTheFocusedRow)
{
    std::unique_ptr<MemoryTable> t(halves());
    // Each column gives field, caption, editable, check box and number format, so banda, with only
    // two entries, comes out read-only below.
    DatasetModel m(t.get(), {{"banda", "Banda"}, {"valor_ph", "pH", true, false, "0.00"},
                             {"conferido", "Conf.", true, true}, {"data", "Data"}, {"peso", "Peso", false, false, "#,##0.000"}});
    ASSERT_EQ(m.rowCount(), 2);
    EXPECT_EQ(m.headerData(1, Qt::Horizontal, Qt::DisplayRole).toString(), "pH");
    EXPECT_EQ(m.data(m.index(0, 1), Qt::DisplayRole).toString(), "5,80");
    EXPECT_EQ(m.data(m.index(1, 1), Qt::DisplayRole).toString(), "");              // null shows blank
    EXPECT_EQ(m.data(m.index(0, 3), Qt::DisplayRole).toString(), "01/12/2026");   // midnight: date only
    EXPECT_EQ(m.data(m.index(1, 3), Qt::DisplayRole).toString(), "01/12/2026 07:05:09");
    // 1234.5 under "#,##0.000" gets a point between thousands, a decimal comma and padding to
    // three places.
    EXPECT_EQ(m.data(m.index(0, 4), Qt::DisplayRole).toString(), "1.234,500");
    EXPECT_EQ(m.data(m.index(0, 2), Qt::CheckStateRole).toInt(), Qt::Unchecked);
    EXPECT_EQ(m.data(m.index(1, 2), Qt::CheckStateRole).toInt(), Qt::Checked);
    EXPECT_FALSE(m.data(m.index(1, 2), Qt::DisplayRole).isValid());

    EXPECT_EQ(m.data(m.index(0, 0), Qt::BackgroundRole).value<QColor>(), m.focusedBackground);
    EXPECT_EQ(m.data(m.index(1, 0), Qt::BackgroundRole).value<QColor>(), m.evenBackground);
    // Only the table's cursor moves here, and the highlight has to follow it.
    t->next();
    EXPECT_EQ(m.data(m.index(1, 0), Qt::BackgroundRole).value<QColor>(), m.focusedBackground);

    EXPECT_FALSE(m.flags(m.index(0, 0)) & Qt::ItemIsEditable);
    EXPECT_TRUE(m.flags(m.index(0, 1)) & Qt::ItemIsEditable);
    EXPECT_TRUE(m.flags(m.index(0, 2)) & Qt::ItemIsUserCheckable);
}

TEST(DatasetModel, EditsGoThroughTheDatasetAndItsEvents)
{
    std::unique_ptr<MemoryTable> t(halves());
    int posts = 0;
    t->beforePost = [&](Dataset& ds) {
        // The throw comes before the count, so posts holds accepted rows only.
        if (ds.fieldByName("valor_ph").asFloat() > 14) throw Abort();
        ++posts;
    };
    DatasetModel m(t.get(), {{"banda"}, {"valor_ph", "pH", true}, {"conferido", "", true, true}});
    EXPECT_TRUE(m.setData(m.index(1, 1), "6,1", Qt::EditRole));
    EXPECT_EQ(t->recNo(), 1);                         // the edited row became current
    EXPECT_DOUBLE_EQ(t->fieldByName("valor_ph").asFloat(), 6.1);
    EXPECT_TRUE(m.setData(m.index(0, 2), Qt::Checked, Qt::CheckStateRole));
    EXPECT_EQ(t->fieldByName("conferido").asInteger(), 1);
    EXPECT_EQ(posts, 2);
    EXPECT_FALSE(m.setData(m.index(0, 1), "15", Qt::EditRole));   // refused by the dataset
    // A refused post leaves the row in Edit, so it must be cancelled before the next check.
    EXPECT_EQ(t->state(), DatasetState::Edit);
    t->cancel();
    EXPECT_FALSE(m.setData(m.index(0, 0), 2, Qt::EditRole));      // column not editable
    EXPECT_EQ(t->fieldByName("banda").asInteger(), 1);
}

TEST(DatasetModel, FollowsOpeningAndInsertion)
{
    std::unique_ptr<MemoryTable> t(halves());
    DatasetModel m(t.get(), {{"banda"}});
    QTableView view;
    view.setModel(&m);
    t->append();
    EXPECT_EQ(m.rowCount(), 3);
    t->cancel();
    EXPECT_EQ(m.rowCount(), 2);
    t->close();
    EXPECT_EQ(m.rowCount(), 0);
    t->open();
    EXPECT_EQ(m.rowCount(), 0);   // a memory table starts empty again
}

TEST(DatasetModel, ReTitlesOneColumnWithoutTouchingTheRows)
{
    std::unique_ptr<MemoryTable> t(halves());
    DatasetModel m(t.get(), {{"banda", "Banda"}, {"valor_ph", "pH"}});
    QSignalSpy titulos(&m, &QAbstractItemModel::headerDataChanged);
    // A title change must not reset the model, since a reset makes attached views drop their
    // selection.
    QSignalSpy reinicios(&m, &QAbstractItemModel::modelReset);
    m.setCaption(0, "Half");
    EXPECT_EQ(m.headerData(0, Qt::Horizontal, Qt::DisplayRole).toString(), "Half");
    EXPECT_EQ(m.columns()[0].caption, "Half");
    ASSERT_EQ(titulos.size(), 1);
    EXPECT_EQ(titulos[0][1].toInt(), 0);
    EXPECT_EQ(titulos[0][2].toInt(), 0);
    m.setCaption(0, "Half");   // unchanged: no repaint
    m.setCaption(5, "none");   // no such column
    EXPECT_EQ(titulos.size(), 1);
    EXPECT_EQ(reinicios.size(), 0);
    EXPECT_EQ(m.rowCount(), 2);
}

} // namespace
