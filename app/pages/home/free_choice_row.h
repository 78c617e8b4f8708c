/*
 * Value type that carries one option from FreeChoicesState::rows() to the sheet, wrapped in a
 * QVariant by optionList(); kind holds the option as an int, and equality compares all five
 * fields.
 */
#pragma once

#include <QColor>
#include <QMetaType>
#include <QString>
#include <QtQml/qqmlregistration.h>

// One option of the free plan's choices sheet.
struct FreeChoiceRow {
    Q_GADGET
    QML_VALUE_TYPE(freeChoiceRow)
    Q_PROPERTY(int kind MEMBER kind)
    Q_PROPERTY(QString icon MEMBER icon)
    Q_PROPERTY(QColor tint MEMBER tint)
    Q_PROPERTY(QString title MEMBER title)
    Q_PROPERTY(QString subtitle MEMBER subtitle)
public:
    int kind = 0; // a FreeChoicesState::Option
    QString icon;
    QColor tint;
    QString title;
    QString subtitle;

    bool operator==(const FreeChoiceRow&) const = default;
};
Q_DECLARE_METATYPE(FreeChoiceRow)
