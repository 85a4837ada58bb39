#pragma once

// The reader's line layer, shared by its parts and kept out of VCard.h:
// content lines, their parameters, and the decoding of their values.

#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QString>
#include <QStringView>

#include <optional>
#include <vector>

namespace VCard::detail {

bool sameCi(QByteArrayView a, QByteArrayView b);
bool containsCi(QByteArrayView hay, QByteArrayView needle);
bool isNameChar(char c);
QByteArray upperCopy(QByteArrayView v);

enum class Prop { Other, Begin, End, Version, Fn, N, Bday, Anniversary, XAnniversary, XAbDate, XAbLabel, XAltBday };

Prop propOf(QByteArrayView name);

struct Param
{
    QByteArray name; // upper case
    QByteArray value;
};

struct Property
{
    Prop prop = Prop::Other;
    QByteArray group;
    std::vector<Param> params;
    QByteArray value; // still encoded

    const QByteArray *param(QByteArrayView name) const
    {
        for (const Param &p : params) {
            if (p.name == name)
                return &p.value;
        }
        return nullptr;
    }
    QByteArray paramUpper(QByteArrayView name) const
    {
        const QByteArray *v = param(name);
        return v ? upperCopy(*v) : QByteArray();
    }
};

std::optional<Property> parseContentLine(QByteArrayView line, Prop prop);
QString decodedText(const Property &p);
QString unescaped(QStringView v);
QList<QStringView> splitUnescaped(QStringView v, QChar separator);

} // namespace VCard::detail
