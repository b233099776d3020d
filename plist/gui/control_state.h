#pragma once
// Values of the user interface kept in the entries of a property-list node and brought back: a colour, a
// window's title and frame, the rows and selection of a list box or popup menu, a list of texts, and the
// content of an edit field, label, check box or radio button.
//
// Each Set stores the object's current state under a key of `node`; each Get sets the object from what is
// stored and, when nothing is stored yet, first stores its current state. The Append calls add the same data
// as the next element of an array node. Failures are reported through the file's error state, never thrown.
#include <QColor>
#include <QString>
#include <QStringList>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QRadioButton;
class QWidget;
class plistDict;

namespace gui {
class ListBox;
}

namespace plistui {

// "RRGGBB", two upper-case hexadecimal digits per component.
QString ColorText(const QColor& color);

void SetColor(plistDict& node, const QString& key, const QColor& color);
QColor GetColor(plistDict& node, const QString& key, const QColor& defaultColor = QColor(0, 0, 0));
void AppendColor(plistDict& node, const QColor& color);

void SetWindow(plistDict& node, const QString& name, const QWidget& window);
void GetWindow(plistDict& node, const QString& name, QWidget& window);
void AppendWindow(plistDict& node, const QWidget& window);

// The key of a list box or popup menu: its name, ".", and its element index.
QString ControlKey(const QWidget& control);

void SetListbox(plistDict& node, const gui::ListBox& box);
void GetListbox(plistDict& node, gui::ListBox& box, bool select);
void AppendListbox(plistDict& node, const gui::ListBox& box);
void SetPopup(plistDict& node, const QComboBox& popup);
void GetPopup(plistDict& node, QComboBox& popup, bool select);
void AppendPopup(plistDict& node, const QComboBox& popup);

void SetList(plistDict& node, const QString& name, const QStringList& list, int first, int last);
// A new list: the stored texts, after one empty element when `base` is not 0.
QStringList GetList(plistDict& node, const QString& name, int base);
void AppendList(plistDict& node, const QStringList& list, int first, int last);

void SetEditField(plistDict& node, const QLineEdit& field);
void GetEditField(plistDict& node, QLineEdit& field);
void SetStaticText(plistDict& node, const QLabel& label);
void GetStaticText(plistDict& node, QLabel& label);
void SetCheckbox(plistDict& node, const QCheckBox& box);
void GetCheckbox(plistDict& node, QCheckBox& box);
void SetRadio(plistDict& node, const QRadioButton& button);
void GetRadio(plistDict& node, QRadioButton& button);

} // namespace plistui
