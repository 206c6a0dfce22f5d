/*
 * Tests DocxTextExtractor::extract on DOCX archives built in memory with makeZip. It checks which
 * document markup becomes text and which damaged inputs are refused, and with what message. docx()
 * places a body fragment between kHead and kTail and stores it as word/document.xml next to a
 * content types entry. Results report ok(), value() and error(), and each refusal message checked
 * here starts with one common prefix.
 */
#include "zipfixture.h"

#include <compare_files/readers/docxtextextractor.h>
#include <gtest/gtest.h>

using qv::readers::DocxTextExtractor;
using qv::readers::ZipArchive;
using readers_test::makeZip;

namespace {

// Declares the w, mc and wps prefixes that the body fragments use, including the text box case.
const QByteArray kHead =
    "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
    "<w:document xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\""
    " xmlns:mc=\"http://schemas.openxmlformats.org/markup-compatibility/2006\""
    " xmlns:wps=\"http://schemas.microsoft.com/office/word/2010/wordprocessingShape\">"
    "<w:body>";
// Closes the body after a section properties element, which must add nothing to the extracted
// text.
const QByteArray kTail = "<w:sectPr><w:pgSz w:w=\"11906\"/></w:sectPr></w:body></w:document>";

QByteArray docx(const QByteArray &body)
{
    return makeZip({{QStringLiteral("[Content_Types].xml"), "<Types/>"},
                    {QStringLiteral("word/document.xml"), kHead + body + kTail}});
}

} // namespace

TEST(DocxTextExtractor, ParagraphsRunsTabsAndBreaks)
{
    const QByteArray body =
        // Runs split mid-word, a tab stop definition that is not text, a tab and breaks.
        "<w:p><w:pPr><w:tabs><w:tab w:val=\"left\" w:pos=\"720\"/></w:tabs></w:pPr>"
        "<w:r><w:rPr><w:b/></w:rPr><w:t>Hel</w:t></w:r><w:r><w:t>lo</w:t></w:r>"
        "<w:r><w:tab/><w:t xml:space=\"preserve\"> world &amp; more </w:t></w:r>"
        "<w:r><w:br/><w:t>next</w:t><w:br w:type=\"page\"/><w:cr/></w:r></w:p>"
        // An empty paragraph is an empty line.
        "<w:p/>"
        // Tracked changes: the inserted text counts, the deleted text does not.
        "<w:p><w:r><w:t>kept </w:t></w:r><w:ins><w:r><w:t>added</w:t></w:r></w:ins>"
        "<w:del><w:r><w:delText>gone</w:delText></w:r></w:del></w:p>"
        // A field: its result counts, its instruction does not.
        "<w:p><w:r><w:fldChar w:fldCharType=\"begin\"/></w:r>"
        "<w:r><w:instrText> PAGE </w:instrText></w:r>"
        "<w:r><w:fldChar w:fldCharType=\"separate\"/></w:r><w:r><w:t>7</w:t></w:r>"
        "<w:r><w:fldChar w:fldCharType=\"end\"/></w:r></w:p>"
        // Table cells are paragraphs.
        "<w:tbl><w:tblPr/><w:tblGrid><w:gridCol/></w:tblGrid>"
        "<w:tr><w:tc><w:tcPr/><w:p><w:r><w:t>A1</w:t></w:r></w:p></w:tc>"
        "<w:tc><w:p><w:r><w:t>B1</w:t></w:r></w:p></w:tc></w:tr></w:tbl>"
        // A text box: its paragraph once (the fallback copy is left out), before its anchor's.
        "<w:p><w:r><w:t>anchor</w:t></w:r><w:r><mc:AlternateContent><mc:Choice Requires=\"wps\">"
        "<w:drawing><wps:txbx><w:txbxContent><w:p><w:r><w:t>boxed</w:t></w:r></w:p>"
        "</w:txbxContent></wps:txbx></w:drawing></mc:Choice><mc:Fallback><w:pict>"
        "<w:txbxContent><w:p><w:r><w:t>boxed</w:t></w:r></w:p></w:txbxContent></w:pict>"
        "</mc:Fallback></mc:AlternateContent></w:r><w:r><w:t> end</w:t></w:r></w:p>"
        "<w:p><w:r><w:t>\xC3\xA9t\xC3\xA9</w:t></w:r></w:p>";
    const auto text = DocxTextExtractor::extract(docx(body));
    ASSERT_TRUE(text.ok()) << text.error().toStdString();
    // Paragraphs are joined by one newline, with none after the last. Breaks and carriage-return
    // marks each give a newline inside a paragraph, so "next" is followed by two of them before
    // the separator. The empty paragraph adds an empty line, and the text box paragraph comes out
    // once, before its anchor's text.
    EXPECT_EQ(text.value(), QString::fromUtf16(u"Hello\t world & more \nnext\n\n"
                                               u"\n"
                                               u"\nkept added"
                                               u"\n7"
                                               u"\nA1\nB1"
                                               u"\nboxed\nanchor end"
                                               u"\n\u00e9t\u00e9"));

    // An empty body is a valid document with no text, unlike an empty file, which is refused
    // below.
    const auto nothing = DocxTextExtractor::extract(docx(QByteArray()));
    ASSERT_TRUE(nothing.ok());
    EXPECT_EQ(nothing.value(), QString());
}

TEST(DocxTextExtractor, RefusesDamagedDocuments)
{
    const QByteArray good = docx("<w:p><w:r><w:t>text</w:t></w:r></w:p>");
    // A 64 KiB cap per unpacked entry, used only by the last row; the other rows use default
    // limits.
    ZipArchive::Limits small;
    small.maxEntryBytes = 64 * 1024;

    struct Case
    {
        const char *name;
        QByteArray bytes;
        const char *errorPart;
        ZipArchive::Limits limits;
    };
    const Case cases[] = {
        {"empty file", QByteArray(), "the file is empty", {}},
        {"not a ZIP archive",
         QByteArray("PK\x03\x04 this is not really a zip", 30),
         "not a readable ZIP archive",
         {}},
        {"truncated archive", good.left(good.size() / 2), "not a readable ZIP archive", {}},
        {"no main part",
         makeZip({{QStringLiteral("word/other.xml"), "<x/>"}}),
         "the part word/document.xml is missing",
         {}},
        {"broken XML",
         makeZip({{QStringLiteral("word/document.xml"), kHead + "<w:p><w:r><w:t>open"}}),
         "the part word/document.xml is damaged",
         {}},
        {"not a word-processing document",
         makeZip({{QStringLiteral("word/document.xml"), "<html><body/></html>"}}),
         "not a word-processing document",
         {}},
        {"entity expansion bomb",
         makeZip({{QStringLiteral("word/document.xml"), readers_test::entityBomb("w:document")}}),
         "document type declarations are not accepted",
         {}},
        {"entry unpacking past the cap",
         docx("<w:p><w:r><w:t>" + QByteArray(1024 * 1024, 'a') + "</w:t></w:r></w:p>"),
         "unpacks to more than", small},
    };
    // Each row must fail, its message must start with the shared prefix, and it must contain the
    // row's own reason.
    for (const Case &c : cases) {
        const auto text = DocxTextExtractor::extract(c.bytes, c.limits);
        ASSERT_FALSE(text.ok()) << c.name;
        EXPECT_TRUE(
            text.error().startsWith(QStringLiteral("The file is not a readable DOCX document: ")))
            << c.name << ": " << text.error().toStdString();
        EXPECT_TRUE(text.error().contains(QString::fromLatin1(c.errorPart)))
            << c.name << ": " << text.error().toStdString();
    }
}

TEST(DocxTextExtractor, DetectsCorruptedCompressedData)
{
    QByteArray bytes = docx("<w:p><w:r><w:t>" + QByteArray(4000, 'x') + "y</w:t></w:r></w:p>");
    // Flip bytes inside the deflated data of the main part, after its local header.
    const qsizetype header = bytes.indexOf("word/document.xml");
    ASSERT_GT(header, 0);
    for (qsizetype i = header + 40; i < header + 60; ++i)
        bytes[i] = char(bytes[i] ^ 0x5A);
    const auto text = DocxTextExtractor::extract(bytes);
    ASSERT_FALSE(text.ok());
    EXPECT_TRUE(text.error().contains(QStringLiteral("word/document.xml")))
        << text.error().toStdString();
}
