/*
 * Extracts the plain text of a DOCX body. extract() opens the bytes as a zip archive within the
 * given limits, reads word/document.xml and streams it through BodyText. BodyText checks that the
 * root is a word-processing document and keeps a stack of open paragraphs. It adds text only
 * inside t elements, maps tab, br and cr to characters, and skips properties, field instructions
 * and deleted or moved-away content. Finished paragraphs are joined with line feeds, and any
 * archive, part or XML error becomes one logged failure message.
 */
#include "docxtextextractor.h"

#include "readerslog_p.h"
#include "xmlpartreader.h"

#include <QStringList>

namespace qv::readers {

namespace {

const QString kDocumentPart = QStringLiteral("word/document.xml");

bool isWordNamespace(QStringView uri)
{
    // Both the transitional and the strict namespace of the word-processing vocabulary are
    // accepted.
    return uri == QLatin1String("http://schemas.openxmlformats.org/wordprocessingml/2006/main") ||
           uri == QLatin1String("http://purl.oclc.org/ooxml/wordprocessingml/main");
}

bool isMarkupCompatibility(QStringView uri)
{
    return uri == QLatin1String("http://schemas.openxmlformats.org/markup-compatibility/2006");
}

// Elements whose content is never document text.
bool isSkippedWordElement(QStringView name)
{
    static const QLatin1String skipped[] = {
        QLatin1String("pPr"),     QLatin1String("rPr"),     QLatin1String("tblPr"),
        QLatin1String("tblPrEx"), QLatin1String("trPr"),    QLatin1String("tcPr"),
        QLatin1String("sectPr"),  QLatin1String("tblGrid"), QLatin1String("instrText"),
        QLatin1String("delText"), QLatin1String("del"),     QLatin1String("moveFrom"),
    };
    for (const QLatin1String &candidate : skipped) {
        if (name == candidate)
            return true;
    }
    return false;
}

class BodyText
{
public:
    explicit BodyText(XmlPartReader &xml)
        : m_xml(xml)
    {}

    QString read()
    {
        while (!m_xml.atEnd()) {
            m_xml.next();
            if (m_xml.isStartElement()) {
                // Only the root element is checked. A root with another name or namespace stops
                // reading with an error that extract() turns into a failure.
                if (m_firstElement) {
                    m_firstElement = false;
                    if (!isWordNamespace(m_xml.namespaceUri()) ||
                        m_xml.name() != QLatin1String("document")) {
                        m_xml.raiseError(QStringLiteral("it is not a word-processing document"));
                        break;
                    }
                    continue;
                }
                startElement();
            } else if (m_xml.isEndElement()) {
                endElement();
            } else if (m_xml.isCharacters() && m_inText > 0 && !m_open.isEmpty()) {
                m_open.last() += m_xml.text();
            }
        }
        return m_paragraphs.join(QLatin1Char('\n'));
    }

private:
    void startElement()
    {
        const QStringView uri = m_xml.namespaceUri();
        const QStringView name = m_xml.name();
        if (isMarkupCompatibility(uri) && name == QLatin1String("Fallback")) {
            m_xml.skipElement(); // the same content again, for older programs
            return;
        }
        // Elements of other namespaces are passed over but not skipped, so Word elements nested in
        // them, such as those inside mc:Choice, are still read.
        if (!isWordNamespace(uri))
            return;
        if (isSkippedWordElement(name)) {
            m_xml.skipElement();
        } else if (name == QLatin1String("p")) {
            // Paragraphs can nest. A new entry goes on top of the stack so inner text does not mix
            // into the outer paragraph.
            m_open.append(QString());
        } else if (name == QLatin1String("t")) {
            // This is a counter rather than a flag, so a nested t closing does not end text
            // capture for the outer one.
            ++m_inText;
        } else if (name == QLatin1String("tab")) {
            // A tab or break outside any paragraph is dropped by append().
            append(QLatin1Char('\t'));
        } else if (name == QLatin1String("br") || name == QLatin1String("cr")) {
            append(QLatin1Char('\n'));
        }
    }

    void endElement()
    {
        if (!isWordNamespace(m_xml.namespaceUri()))
            return;
        const QStringView name = m_xml.name();
        if (name == QLatin1String("t") && m_inText > 0) {
            --m_inText;
        } else if (name == QLatin1String("p") && !m_open.isEmpty()) {
            m_paragraphs.append(m_open.takeLast());
        }
    }

    void append(QChar c)
    {
        if (!m_open.isEmpty())
            m_open.last() += c;
    }

    XmlPartReader &m_xml;
    QStringList m_paragraphs;
    QStringList m_open; // paragraphs being read, innermost last
    int m_inText = 0;
    bool m_firstElement = true;
};

ReadResult<QString> failed(const QString &reason)
{
    const QString error =
        QStringLiteral("The file is not a readable DOCX document: ") + reason + QLatin1Char('.');
    qCWarning(lcFileReaders).noquote() << error;
    return ReadResult<QString>::failure(error);
}

} // namespace

ReadResult<QString> DocxTextExtractor::extract(const QByteArray &bytes, ZipArchive::Limits limits)
{
    ReadResult<ZipArchive> archive = ZipArchive::open(bytes, limits);
    if (!archive.ok())
        return failed(archive.error());
    ZipArchive zip = std::move(archive).value();
    // Only the main document part is read, so headers, footers and notes add no text.
    ReadResult<QByteArray> part = zip.read(kDocumentPart);
    if (!part.ok())
        return failed(part.error());

    XmlPartReader xml(kDocumentPart, part.value());
    QString text = BodyText(xml).read();
    // Errors raised by BodyText and XML syntax errors both surface here, and any partial text is
    // discarded.
    if (xml.hasError())
        return failed(xml.errorText());
    return ReadResult<QString>::success(std::move(text));
}

} // namespace qv::readers
