/*
 * Checks the functions that rebuild an SQL statement kept as a list of lines, in which marker
 * lines show where the WHERE and ORDER BY blocks begin. lastMarkerLine finds a block, and
 * orderedStatement and conditionedStatement replace its content and return the new list. The cases
 * pin down what happens when a marker is absent, repeated or on the first line.
 */
#include "framework/ClausulasSql.h"
#include "platform/db/DbError.h"

#include <gtest/gtest.h>

namespace {

const QString kWhere = QString::fromLatin1(kClausulaWhere);
const QString kOrderBy = QString::fromLatin1(kClausulaOrderBy);

TEST(ClausulasSql, MarkerOnTheFirstLineCountsAsAbsent)
{
    EXPECT_EQ(lastMarkerLine({kWhere + " select 1", "from dual"}, kWhere), -1);
    // Lines are counted from 0 and the last marker wins, so the one at 3 is found and not the one
    // at 1.
    EXPECT_EQ(lastMarkerLine({"select 1", kWhere, "where 1 = 1", kWhere}, kWhere), 3);
    EXPECT_EQ(lastMarkerLine({"select 1"}, kWhere), -1);
}

TEST(ClausulasSql, QuotedIdentifierDoublesInnerQuotes)
{
    EXPECT_EQ(quotedIdentifier("Código"), "\"Código\"");
    EXPECT_EQ(quotedIdentifier("a\"b"), "\"a\"\"b\"");
}

// Every screen orders the same way; only where a WHERE marker goes differs.
TEST(ClausulasSql, OrderingReplacesTheOrderByBlockForEveryRule)
{
    // WhenAbsent adds a WHERE marker if there is none. WhenNoOrderBy looks at the ORDER BY marker
    // instead, so a statement that already has a WHERE block gets a second marker. Never adds
    // none.
    const struct {
        WhereMarkerRule rule;
        QStringList sql;
        QStringList expected;
    } cases[] = {
        {WhereMarkerRule::WhenAbsent, {"select *", "from t"},
         {"select *", "from t", kWhere, kOrderBy, "ORDER BY \"id\""}},
        {WhereMarkerRule::WhenAbsent, {"select *", "from t", kWhere, "WHERE x = 1", kOrderBy, "ORDER BY \"a\""},
         {"select *", "from t", kWhere, "WHERE x = 1", kOrderBy, "ORDER BY \"id\""}},
        {WhereMarkerRule::WhenNoOrderBy, {"select *", "from t", kWhere, "WHERE x = 1"},
         {"select *", "from t", kWhere, "WHERE x = 1", kWhere, kOrderBy, "ORDER BY \"id\""}},
        {WhereMarkerRule::WhenNoOrderBy, {"select *", "from t", kOrderBy, "ORDER BY \"a\""},
         {"select *", "from t", kOrderBy, "ORDER BY \"id\""}},
        {WhereMarkerRule::Never, {"SELECT * FROM (", "x", ") Q", kWhere, kOrderBy},
         {"SELECT * FROM (", "x", ") Q", kWhere, kOrderBy, "ORDER BY \"id\""}},
        // A marker on the first line is not a block to replace.
        {WhereMarkerRule::Never, {kOrderBy + " select *", "from t"},
         {kOrderBy + " select *", "from t", kOrderBy, "ORDER BY \"id\""}},
    };
    for (const auto& c : cases) EXPECT_EQ(orderedStatement(c.sql, "id", QString(), c.rule), c.expected) << c.sql.join('|').toStdString();
    // The suffix is put after the quoted name, outside the quotes.
    EXPECT_EQ(orderedStatement({"select *", "from t"}, "id", " DESC", WhereMarkerRule::Never).last(),
              "ORDER BY \"id\" DESC");
}

TEST(ClausulasSql, ConditionReplacesThePreviousOneAndKeepsTheOrdering)
{
    QStringList sql{"SELECT * FROM (", "x", ") Q", kWhere, kOrderBy, "ORDER BY \"b\""};
    // The condition goes between the two markers. The second call then replaces this line with its
    // own two, so conditions do not pile up.
    sql = conditionedStatement(sql, {"WHERE \"a\" = :v"});
    sql = conditionedStatement(sql, {"WHERE \"a\" LIKE :v", " AND ATIVO = 1 "});
    EXPECT_EQ(sql, (QStringList{"SELECT * FROM (", "x", ") Q", kWhere, "WHERE \"a\" LIKE :v", " AND ATIVO = 1 ",
                                kOrderBy, "ORDER BY \"b\""}));
    // Without an ORDER BY block the old condition goes up to the end.
    EXPECT_EQ(conditionedStatement({"select *", kWhere, "WHERE old = 1"}, {"WHERE new = 1"}),
              (QStringList{"select *", kWhere, "WHERE new = 1"}));
    // A marker on the first line counts as absent, which leaves no place for the condition; the
    // call throws instead of returning the statement unchanged.
    EXPECT_THROW(conditionedStatement({kWhere + " select *"}, {"WHERE a = 1"}), db::DbError);
}

} // namespace
