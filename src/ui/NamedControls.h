#pragma once
// Small builders for window controls that carry their name as object name: the name is the
// control's settings key, and its first word its kind (see ControlPersistence.h).

#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>

#include <initializer_list>

namespace sq::controls {

template <class T> T* named(T* w, const char* name)
{
    w->setObjectName(QString::fromUtf8(name));
    return w;
}

inline QLineEdit* edit(QWidget* parent, const char* name, const char* text, int width = 0)
{
    auto* e = named(new QLineEdit(QString::fromUtf8(text), parent), name);
    if (width > 0)
        e->setFixedWidth(width);
    return e;
}

inline QSpinBox* spin(QWidget* parent, const char* name, int minimum, int maximum, int value, int width = 0)
{
    auto* s = named(new QSpinBox(parent), name);
    s->setRange(minimum, maximum);
    s->setValue(value);
    if (width > 0)
        s->setFixedWidth(width);
    return s;
}

inline QCheckBox* check(QWidget* parent, const char* name, const char* caption)
{
    return named(new QCheckBox(QString::fromUtf8(caption), parent), name);
}

inline QRadioButton* radio(QWidget* parent, const char* name, const char* caption)
{
    return named(new QRadioButton(QString::fromUtf8(caption), parent), name);
}

inline QPushButton* button(QWidget* parent, const char* name, const char* caption)
{
    auto* b = named(new QPushButton(QString::fromUtf8(caption), parent), name);
    b->setAutoDefault(false);
    return b;
}

inline QComboBox* combo(QWidget* parent, const char* name, std::initializer_list<const char*> items)
{
    auto* c = named(new QComboBox(parent), name);
    for (const char* item : items)
        c->addItem(QString::fromUtf8(item));
    return c;
}

inline QLabel* label(QWidget* parent, const char* caption)
{
    return new QLabel(QString::fromUtf8(caption), parent);
}

// A row of widgets, with a trailing stretch unless stretch is false.
inline QHBoxLayout* row(std::initializer_list<QWidget*> widgets, bool stretch = true)
{
    auto* h = new QHBoxLayout;
    h->setSpacing(4);
    for (QWidget* w : widgets)
        h->addWidget(w);
    if (stretch)
        h->addStretch(1);
    return h;
}

// A caption followed by a field that takes the rest of the row.
inline QHBoxLayout* labelledRow(QWidget* parent, const char* caption, QWidget* field)
{
    auto* h = new QHBoxLayout;
    h->setSpacing(4);
    h->addWidget(label(parent, caption));
    h->addWidget(field, 1);
    return h;
}

} // namespace sq::controls
