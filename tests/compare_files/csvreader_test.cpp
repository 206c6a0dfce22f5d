#include <QFile>
#include <QTemporaryDir>
#include <compare_files/readers/csvreader.h>
#include <compare_files/readers/numbertext.h>
#include <gtest/gtest.h>

using qv::readers::CsvField;
using qv::readers::CsvReader;
using qv::readers::CsvRow;
using qv::readers::NumberText;

namespace {

QString q(const char16_t *text)
{
    return QString::fromUtf16(text);
}

CsvField text(const char16_t *value)
{
    return CsvField{CsvField::Kind::Text, q(value)};
}
CsvField number(const char16_t *value)
{
    return CsvField{CsvField::Kind::Number, q(value)};
}
const CsvField empty{};

} // namespace

TEST(CsvReader, ParsesByTheRules)
{
    struct Case
    {
        const char *name;
        const char16_t *input;
        QList<CsvRow> rows;
        const char16_t *tabbed;
    };
    const Case cases[] = {
        {"one row", u"a,b,c", {{text(u"a"), text(u"b"), text(u"c")}}, u"\na\tb\tc\t"},
        {"rows end with CR LF; a final one adds no row",
         u"a,b\r\nc,d\r\n",
         {{text(u"a"), text(u"b")}, {text(u"c"), text(u"d")}},
         u"\na\tb\t\nc\td\t"},
        {"a lone LF or CR is text",
         u"a\nb,c\rd\r\ne",
         {{text(u"a\nb"), text(u"c\rd")}, {text(u"e")}},
         u"\na\nb\tc\rd\t\ne\t"},
        {"unquoted numbers in their own text form",
         u"1.50,007,-3,+4,.5,5.,1e3,-0,2.0",
         {{number(u"1.5"), number(u"7"), number(u"-3"), number(u"4"), number(u"0.5"), number(u"5"),
           number(u"1000"), number(u"0"), number(u"2")}},
         u"\n1.5\t7\t-3\t4\t0.5\t5\t1000\t0\t2\t"},
        {"not numbers",
         u" 5,5 ,0x10,1e,1.2.3,12345678901234567890,1e999,-",
         {{text(u" 5"), text(u"5 "), text(u"0x10"), text(u"1e"), text(u"1.2.3"),
           text(u"12345678901234567890"), text(u"1e999"), text(u"-")}},
         u"\n 5\t5 \t0x10\t1e\t1.2.3\t12345678901234567890\t1e999\t-\t"},
        {"quoted fields stay text",
         u"\"007\",\"1.50\"",
         {{text(u"007"), text(u"1.50")}},
         u"\n007\t1.50\t"},
        {"fields without value give two tabs",
         u"a,,b,",
         {{text(u"a"), empty, text(u"b"), empty}},
         u"\na\t\t\tb\t\t\t"},
        {"a quoted empty field is empty text", u"\"\",x", {{text(u""), text(u"x")}}, u"\n\tx\t"},
        {"quoted separators, line ends and doubled quotes",
         u"\"x,y\r\nz\"\"q\",2",
         {{text(u"x,y\r\nz\"q"), number(u"2")}},
         u"\nx,y\r\nz\"q\t2\t"},
        {"invalid quoting is accepted",
         u"ab\"c,\"de\"f,\"open,\r\nrest",
         {{text(u"ab\"c"), text(u"def"), text(u"open,\r\nrest")}},
         u"\nab\"c\tdef\topen,\r\nrest\t"},
        {"empty lines are rows of one field without value",
         u"\r\n\r\na",
         {{empty}, {empty}, {text(u"a")}},
         u"\n\t\t\n\t\t\na\t"},
        {"empty input", u"", {}, u""},
    };
    for (const Case &c : cases) {
        const QList<CsvRow> rows = CsvReader::parse(q(c.input));
        EXPECT_EQ(rows, c.rows) << c.name;
        EXPECT_EQ(CsvReader::tabbedText(rows), q(c.tabbed)) << c.name;
    }
}

TEST(CsvReader, ReadsFilesAsUtf8)
{
    QTemporaryDir dir;
    const auto write = [&](const char *name, const QByteArray &bytes) {
        QFile file(dir.filePath(QString::fromLatin1(name)));
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
        return file.fileName();
    };

    // The byte-order mark does not stick to the first field, which stays a number.
    const auto good = CsvReader::readFile(write("good.csv", "\xEF\xBB\xBF"
                                                            "12,\xC3\xA9t\xC3\xA9"));
    ASSERT_TRUE(good.ok()) << good.error().toStdString();
    EXPECT_EQ(good.value(), (QList<CsvRow>{{number(u"12"), text(u"\u00e9t\u00e9")}}));

    const auto latin1 = CsvReader::readFile(write("latin1.csv", "caf\xE9,1"));
    ASSERT_FALSE(latin1.ok());
    EXPECT_EQ(latin1.error(), QStringLiteral("The file latin1.csv is not valid UTF-8 text."));

    const auto missing = CsvReader::readFile(dir.filePath(QStringLiteral("missing.csv")));
    ASSERT_FALSE(missing.ok());
    EXPECT_TRUE(missing.error().startsWith(QStringLiteral("The file missing.csv cannot be read")))
        << missing.error().toStdString();
}

TEST(NumberText, ShortestFormLaidOutByExponent)
{
    const std::pair<double, const char *> cases[] = {
        {1.5, "1.5"},
        {100.0, "100"},
        {-0.0, "0"},
        {0.1 + 0.2, "0.30000000000000004"},
        {1e21, "1e+21"},
        {1.2345678901234568e20, "123456789012345680000"},
        {0.000001, "0.000001"},
        {1e-7, "1e-7"},
        {-2.5e-10, "-2.5e-10"},
        {123.456, "123.456"},
    };
    for (const auto &[value, expected] : cases)
        EXPECT_EQ(NumberText::fromDouble(value), QString::fromLatin1(expected)) << expected;
}
