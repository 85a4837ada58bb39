#pragma once

#include <QQuickPaintedItem>
#include <QString>

#include <vector>

// Draws a text as a QR code (libqrencode: automatic version, error
// correction L), square black modules on white, centred in the item.
class QrCodeItem : public QQuickPaintedItem
{
    Q_OBJECT
    QML_NAMED_ELEMENT(QrCode)
    Q_PROPERTY(QString text READ text WRITE setText NOTIFY textChanged)
    Q_PROPERTY(int modules READ modules NOTIFY textChanged)
public:
    explicit QrCodeItem(QQuickItem *parent = nullptr);

    QString text() const { return m_text; }
    void setText(const QString &text);
    // Modules per side; 0 when the text could not be encoded.
    int modules() const { return m_width; }
    bool isDark(int x, int y) const { return m_dark[size_t(y) * size_t(m_width) + size_t(x)]; }

    void paint(QPainter *painter) override;

signals:
    void textChanged();

private:
    QString m_text;
    int m_width = 0;
    std::vector<bool> m_dark;
};
