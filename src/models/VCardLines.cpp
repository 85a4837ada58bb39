/*
 * Splits vCard content lines into Property records and turns their values into text.
 * parseContentLine separates the optional group, the name, the parameters and the still-encoded
 * value, and the caller passes in the Prop it chose, for example with propOf. decodedText first
 * undoes quoted-printable or base64, then applies the declared charset, and throws a QString
 * reason when either step fails. On the decoded text, splitUnescaped cuts components at unescaped
 * separators and unescaped then resolves each one, in that order, so an escaped separator stays
 * inside its part.
 */
#include "VCardLines.h"

#include <QStringDecoder>

namespace VCard::detail {
namespace {
// Upper-cases ASCII letters only, so the bytes of a multibyte UTF-8 sequence never change.
char upper(char c) { return c >= 'a' && c <= 'z' ? char(c - 'a' + 'A') : c; }
} // namespace

bool sameCi(QByteArrayView a, QByteArrayView b)
{
    // Strings of different lengths never match; otherwise "bday" equals "BDAY" byte by byte.
    if (a.size() != b.size())
        return false;
    for (qsizetype i = 0; i < a.size(); ++i) {
        if (upper(a[i]) != upper(b[i]))
            return false;
    }
    return true;
}

bool containsCi(QByteArrayView hay, QByteArrayView needle)
{
    // Tries each start where the needle still fits: a haystack shorter than the needle gives
    // false, and an empty needle matches at 0.
    for (qsizetype i = 0; i + needle.size() <= hay.size(); ++i) {
        if (sameCi(hay.sliced(i, needle.size()), needle))
            return true;
    }
    return false;
}

// The bytes allowed in group, property and parameter names.
bool isNameChar(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '_'; }

QByteArray upperCopy(QByteArrayView v)
{
    QByteArray out(v.data(), v.size());
    for (char &c : out)
        c = upper(c);
    return out;
}

Prop propOf(QByteArrayView name)
{
    static constexpr struct
    {
        const char *name;
        Prop prop;
    } kProps[] = {
        {"BEGIN", Prop::Begin},     {"END", Prop::End},
        {"VERSION", Prop::Version}, {"FN", Prop::Fn},
        {"N", Prop::N},             {"BDAY", Prop::Bday},
        {"ANNIVERSARY", Prop::Anniversary}, {"X-ANNIVERSARY", Prop::XAnniversary},
        {"X-ABDATE", Prop::XAbDate}, {"X-ABLABEL", Prop::XAbLabel},
        {"X-ALTBDAY", Prop::XAltBday},
    };
    // Linear, case-insensitive search; any name not listed, such as "TEL", gives Prop::Other.
    for (const auto &p : kProps) {
        if (sameCi(name, QByteArrayView(p.name)))
            return p.prop;
    }
    return Prop::Other;
}

namespace {
// RFC 6868: ^n is a line break, ^^ a caret, ^' a double quote.
QByteArray caretDecoded(QByteArrayView v)
{
    if (!v.contains('^'))
        return QByteArray(v.data(), v.size());
    QByteArray out;
    out.reserve(v.size());
    for (qsizetype i = 0; i < v.size(); ++i) {
        // A caret that is last, or that is followed by any other byte, is copied as it is: "a^b"
        // stays "a^b", while "a^nb" becomes "a", a line break and "b".
        if (v[i] == '^' && i + 1 < v.size()) {
            const char n = v[i + 1];
            if (n == 'n' || n == 'N' || n == '^' || n == '\'') {
                out += n == '^' ? '^' : n == '\'' ? '"' : '\n';
                ++i;
                continue;
            }
        }
        out += v[i];
    }
    return out;
}
} // namespace

// [group "."] name *(";" param) ":" value; nothing when the line is not one.
std::optional<Property> parseContentLine(QByteArrayView line, Prop prop)
{
    Property out;
    out.prop = prop;
    qsizetype pos = 0;
    // Advances pos over name characters and returns that run, which is empty when none is there.
    auto readName = [&] {
        const qsizetype start = pos;
        while (pos < line.size() && isNameChar(line[pos]))
            ++pos;
        return line.sliced(start, pos - start);
    };
    QByteArrayView name = readName();
    // For "item1.X-ABDATE:…" the first run, "item1", becomes the group and the name is read again,
    // so only one group level is taken.
    if (pos < line.size() && line[pos] == '.') {
        out.group = QByteArray(name.data(), name.size());
        ++pos;
        name = readName();
    }
    if (name.isEmpty())
        return std::nullopt;
    while (pos < line.size() && line[pos] == ';') {
        ++pos;
        const QByteArrayView paramName = readName();
        if (paramName.isEmpty())
            return std::nullopt;
        if (pos < line.size() && line[pos] == '=') {
            ++pos;
            QByteArray value;
            bool quoted = false;
            // Inside quotes ';' and ':' belong to the value, and the quote marks themselves are
            // dropped: TYPE="a;b" gives a;b. An unclosed quote rejects the whole line.
            while (pos < line.size() && (quoted || (line[pos] != ';' && line[pos] != ':'))) {
                if (line[pos] == '"')
                    quoted = !quoted;
                else
                    value += line[pos];
                ++pos;
            }
            if (quoted)
                return std::nullopt;
            // Names are stored upper case because Property::param compares exact bytes. Values are
            // caret-decoded but keep their case.
            out.params.push_back({upperCopy(paramName), caretDecoded(value)});
        } else {
            // 2.1 writes parameters by their value alone.
            const QByteArray bare = upperCopy(paramName);
            // For example "TEL;HOME;QUOTED-PRINTABLE:…" gives TYPE=HOME and
            // ENCODING=QUOTED-PRINTABLE.
            const bool encoding = bare == "QUOTED-PRINTABLE" || bare == "BASE64" || bare == "8BIT" || bare == "7BIT";
            out.params.push_back({encoding ? QByteArray("ENCODING") : QByteArray("TYPE"), bare});
        }
    }
    // The value is everything after the first colon that follows the parameters, so later colons
    // stay in it.
    if (pos >= line.size() || line[pos] != ':')
        return std::nullopt;
    const QByteArrayView value = line.sliced(pos + 1);
    out.value = QByteArray(value.data(), value.size());
    return out;
}

namespace {
int hexDigit(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    c = upper(c);
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

std::optional<QByteArray> quotedPrintableDecoded(QByteArrayView v)
{
    QByteArray out;
    out.reserve(v.size());
    for (qsizetype i = 0; i < v.size(); ++i) {
        if (v[i] != '=') {
            out += v[i];
            continue;
        }
        // Each '=' needs two hex digits after it, or the whole value fails: "=41" gives 4*16+1 =
        // 65, while a trailing "=4" gives nothing.
        if (i + 2 >= v.size())
            return std::nullopt;
        const int hi = hexDigit(v[i + 1]), lo = hexDigit(v[i + 2]);
        if (hi < 0 || lo < 0)
            return std::nullopt;
        out += char(hi * 16 + lo);
        i += 2;
    }
    return out;
}
} // namespace

// The property's value as text, before unescaping; raises the reason when it cannot be decoded.
QString decodedText(const Property &p)
{
    QByteArray bytes = p.value;
    const QByteArray encoding = p.paramUpper("ENCODING");
    if (encoding == "QUOTED-PRINTABLE") {
        auto decoded = quotedPrintableDecoded(bytes);
        if (!decoded)
            throw QStringLiteral("quoted-printable 编码有误");
        bytes = std::move(*decoded);
    } else if (encoding == "B" || encoding == "BASE64") {
        // Surrounding whitespace is trimmed, and any other bad byte aborts instead of being
        // skipped.
        auto decoded = QByteArray::fromBase64Encoding(bytes.trimmed(), QByteArray::AbortOnBase64DecodingErrors);
        if (!decoded)
            throw QStringLiteral("base64 编码有误");
        bytes = std::move(*decoded);
    }
    const QByteArray charset = p.paramUpper("CHARSET");
    // No charset, or one of these UTF-8 or ASCII names, decodes as UTF-8. Invalid sequences throw,
    // and the message depends on whether a charset was named.
    if (charset.isEmpty() || charset == "UTF-8" || charset == "UTF8" || charset == "US-ASCII") {
        QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
        QString text = utf8.decode(bytes);
        if (utf8.hasError())
            throw charset.isEmpty() ? QStringLiteral("文字不是 UTF-8，也没有注明字符集") : QStringLiteral("文字不是所注明的 %1").arg(QLatin1String(charset));
        return text;
    }
    // Other charsets are looked up by name, and a name the decoder does not know throws.
    QStringDecoder decoder(charset.constData(), QStringDecoder::Flag::Stateless);
    if (!decoder.isValid())
        throw QStringLiteral("不支持的字符集 %1").arg(QString::fromLatin1(charset));
    QString text = decoder.decode(bytes);
    if (decoder.hasError())
        throw QStringLiteral("文字不是所注明的 %1").arg(QString::fromLatin1(charset));
    return text;
}

// The text of one value component: escapes resolved.
QString unescaped(QStringView v)
{
    if (!v.contains(u'\\'))
        return v.toString();
    QString out;
    out.reserve(v.size());
    for (qsizetype i = 0; i < v.size(); ++i) {
        // A backslash and n or N give a line break, and any other escaped character is kept
        // without its backslash ("\," gives ","). A lone trailing backslash is kept.
        if (v[i] == u'\\' && i + 1 < v.size()) {
            const QChar n = v[i + 1];
            out += (n == u'n' || n == u'N') ? QChar(u'\n') : n;
            ++i;
        } else {
            out += v[i];
        }
    }
    return out;
}

// Splits at separators that are not escaped; the parts keep their escapes.
QList<QStringView> splitUnescaped(QStringView v, QChar separator)
{
    QList<QStringView> parts;
    qsizetype start = 0;
    // The character after a backslash is skipped, so "a\;b;c" split at ';' gives "a\;b" and "c".
    // Empty input gives one empty part, and a trailing separator gives a trailing empty part.
    for (qsizetype i = 0; i < v.size(); ++i) {
        if (v[i] == u'\\') {
            ++i;
        } else if (v[i] == separator) {
            parts << v.sliced(start, i - start);
            start = i + 1;
        }
    }
    parts << v.sliced(start);
    return parts;
}

} // namespace VCard::detail
