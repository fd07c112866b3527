/*
 * Gives value labels, captions and drop-downs of parameter widgets their own accessible interfaces
 * and tells the accessibility layer when a value label changes. The first label constructed
 * installs a factory, which Qt asks for an interface when a widget is queried. The interfaces
 * store no text: they read it from the widget at each query, so a query always sees the present
 * state. Changes go the other way, from showText or setStateText through announce, which compares
 * reportedText with the text last told and sends events only when they differ.
 */
#include "Pkg_Ui/Pkg_UiWidget/CGuiValueLabel.h"

#include "Pkg_Ui/Pkg_UiWidget/CGuiAbstractWidget.h"
#include "Pkg_Ui/Pkg_UiWidget/C_UiWidgetLabelElided_Gui.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QComboBox>
#include <QPointer>
#include <QStringList>
#include <QRect>
#include <QVariant>

namespace {

// A read-only text: no selection, no cursor, no geometry per character.
class ReadOnlyAccessibleText : public QAccessibleTextInterface
{
public:
    // Equal offsets mean an empty selection, in line with the count of 0 below.
    void selection(int, int* startOffset, int* endOffset) const override { *startOffset = *endOffset = 0; }
    int selectionCount() const override { return 0; }
    void addSelection(int, int) override {}
    void removeSelection(int) override {}
    void setSelection(int, int, int) override {}
    int cursorPosition() const override { return 0; }
    void setCursorPosition(int) override {}
    QString text(int startOffset, int endOffset) const override
    {
        // The end offset is exclusive: for "Ready", offsets 1 and 3 give "ea".
        return shown().mid(startOffset, endOffset - startOffset);
    }
    int characterCount() const override { return shown().size(); }
    QRect characterRect(int) const override { return QRect(); }
    int offsetAtPoint(const QPoint&) const override { return -1; }
    void scrollToSubstring(int, int) override {}
    QString attributes(int, int* startOffset, int* endOffset) const override
    {
        *startOffset = 0;
        *endOffset = characterCount();
        // The whole text counts as one run without attributes, so a reader stepping from run to
        // run is done after one step.
        return QString();
    }

protected:
    // The one thing a derived interface supplies; text, character count and attribute range all
    // follow from it.
    virtual QString shown() const = 0;
};

// A value label: named by its caption, reporting what it shows.
class ValueLabelAccessible : public QAccessibleWidget, public ReadOnlyAccessibleText
{
public:
    explicit ValueLabelAccessible(CGuiValueLabel* label)
        : QAccessibleWidget(label, QAccessible::StaticText)
    {
    }
    void* interface_cast(QAccessible::InterfaceType type) override
    {
        // The cast matters: the text interface is a second base class at another address, and a
        // plain this returned as void pointer would point to the wrong part of the object.
        if (type == QAccessible::TextInterface)
            return static_cast<QAccessibleTextInterface*>(this);
        return QAccessibleWidget::interface_cast(type);
    }
    using ReadOnlyAccessibleText::text;
    QString text(QAccessible::Text role) const override
    {
        switch (role) {
        case QAccessible::Name:
            // A label without an accessible name is named by what it shows, so it is not left
            // nameless.
            return widget()->accessibleName().isEmpty() ? shown() : widget()->accessibleName();
        case QAccessible::Value:
            return shown();
        case QAccessible::Description:
            // The note takes precedence over an accessible description set on the widget: "Ready"
            // with the note "old" reads "Ready (old)".
            if (!label()->notCurrentNote().isEmpty())
                return QStringLiteral("%1 (%2)").arg(shown(), label()->notCurrentNote());
            return widget()->accessibleDescription().isEmpty() ? shown() : widget()->accessibleDescription();
        default:
            return QAccessibleWidget::text(role);
        }
    }
    QVector<QPair<QAccessibleInterface*, QAccessible::Relation>>
    relations(QAccessible::Relation match) const override
    {
        auto related = QAccessibleWidget::relations(match);
        QWidget* caption = label()->captionWidget();
        // match is a bit mask, so a query for several relations at once also gets the caption.
        // Label means that the returned widget is the label of this one.
        if ((match & QAccessible::Label) && caption) {
            if (QAccessibleInterface* captionInterface = QAccessible::queryAccessibleInterface(caption))
                related.append(qMakePair(captionInterface, QAccessible::Label));
        }
        return related;
    }

protected:
    QString shown() const override { return label()->reportedText(); }

private:
    // The static cast holds because the constructor accepts nothing but a CGuiValueLabel.
    CGuiValueLabel* label() const { return static_cast<CGuiValueLabel*>(widget()); }
};

// The caption of a parameter widget: its text, labelling the value field.
class CaptionAccessible : public QAccessibleWidget, public ReadOnlyAccessibleText
{
public:
    explicit CaptionAccessible(C_UiWidgetLabelElided_Gui* caption)
        : QAccessibleWidget(caption, QAccessible::StaticText)
    {
    }
    void* interface_cast(QAccessible::InterfaceType type) override
    {
        if (type == QAccessible::TextInterface)
            return static_cast<QAccessibleTextInterface*>(this);
        return QAccessibleWidget::interface_cast(type);
    }
    using ReadOnlyAccessibleText::text;
    QString text(QAccessible::Text role) const override
    {
        // Only the name falls back to the drawn text; the other roles are left to Qt's own
        // handling.
        if (role == QAccessible::Name && widget()->accessibleName().isEmpty())
            return shown();
        return QAccessibleWidget::text(role);
    }
    QVector<QPair<QAccessibleInterface*, QAccessible::Relation>>
    relations(QAccessible::Relation match) const override
    {
        auto related = QAccessibleWidget::relations(match);
        // The reverse of the value field's relation: the caption returns the widget that it
        // labels.
        if (!(match & QAccessible::Labelled))
            return related;
        auto* caption = static_cast<C_UiWidgetLabelElided_Gui*>(widget());
        const auto* owner = qobject_cast<const CGuiAbstractWidget*>(caption->parentWidget());
        QWidget* field = caption->labelFor();
        // A field set explicitly through labelFor wins. Otherwise the parent's value field is
        // used, but only if the parent names this very label as its caption, so that other elided
        // labels in the same widget do not claim the field.
        if (!field && owner && owner->captionWidget() == caption)
            field = owner->accessibleValueField();
        if (field) {
            if (QAccessibleInterface* fieldInterface = QAccessible::queryAccessibleInterface(field))
                related.append(qMakePair(fieldInterface, QAccessible::Labelled));
        }
        return related;
    }

protected:
    QString shown() const override { return static_cast<C_UiWidgetLabelElided_Gui*>(widget())->text(); }
};

// The drop-down of a parameter widget: named by its caption (Qt's own
// interface names a drop-down by its chosen text on this platform), its
// chosen text as value and description, labelled by the caption. Its list
// is not a child: the list is made when it is first opened.
class DropDownAccessible : public QAccessibleWidget
{
public:
    DropDownAccessible(QComboBox* comboBox, const CGuiAbstractWidget* owner)
        : QAccessibleWidget(comboBox, QAccessible::ComboBox)
        , m_owner(owner)
    {
    }
    QString text(QAccessible::Text role) const override
    {
        const QString chosen = comboBox()->currentText();
        switch (role) {
        case QAccessible::Name:
            // Qt's chosen text is only the fallback here, used when the widget has no accessible
            // name.
            return widget()->accessibleName().isEmpty() ? chosen : widget()->accessibleName();
        case QAccessible::Value:
            return chosen;
        case QAccessible::Description:
            // (a note that the choice shown is not current follows it)
            return widget()->accessibleDescription().isEmpty()
                       ? chosen
                       : QStringLiteral("%1 (%2)").arg(chosen, widget()->accessibleDescription());
        default:
            return QAccessibleWidget::text(role);
        }
    }
    QVector<QPair<QAccessibleInterface*, QAccessible::Relation>>
    relations(QAccessible::Relation match) const override
    {
        auto related = QAccessibleWidget::relations(match);
        // m_owner turns null when the parameter widget is destroyed, so an interface that outlives
        // it reports no caption.
        QWidget* caption = m_owner ? m_owner->captionWidget() : nullptr;
        if ((match & QAccessible::Label) && caption) {
            if (QAccessibleInterface* captionInterface = QAccessible::queryAccessibleInterface(caption))
                related.append(qMakePair(captionInterface, QAccessible::Label));
        }
        return related;
    }
    QStringList actionNames() const override
    {
        // Puts the action that opens the list in front of those the base offers; doAction must
        // handle the same name.
        return QStringList{showMenuAction()} + QAccessibleWidget::actionNames();
    }
    void doAction(const QString& action) override
    {
        if (action == showMenuAction())
            comboBox()->showPopup();
        else
            QAccessibleWidget::doAction(action);
    }

private:
    QComboBox* comboBox() const { return static_cast<QComboBox*>(widget()); }
    QPointer<const CGuiAbstractWidget> m_owner;
};

// Qt calls this for objects of all kinds. A null result means that this factory has no interface
// for the object and leaves it to Qt's other factories. Interfaces returned here belong to Qt,
// which deletes them.
QAccessibleInterface* parameterWidgetInterfaces(const QString&, QObject* object)
{
    if (auto* label = qobject_cast<CGuiValueLabel*>(object))
        return new ValueLabelAccessible(label);
    if (auto* comboBox = qobject_cast<QComboBox*>(object)) {
        const auto* owner = qobject_cast<const CGuiAbstractWidget*>(comboBox->parentWidget());
        // Only the drop-down that its parent names as value field gets the special interface;
        // other combo boxes keep Qt's own.
        if (owner && owner->accessibleValueField() == comboBox)
            return new DropDownAccessible(comboBox, owner);
        return nullptr;
    }
    if (auto* caption = qobject_cast<C_UiWidgetLabelElided_Gui*>(object))
        return new CaptionAccessible(caption);
    return nullptr;
}

bool g_accessibleFactoryInstalled = false;
}

void guiInstallAccessibleInterfaces()
{
    if (g_accessibleFactoryInstalled)
        return;
    // A plain flag without a lock, which relies on all callers being in the GUI thread.
    g_accessibleFactoryInstalled = true;
    QAccessible::installFactory(&parameterWidgetInterfaces);
}

CGuiValueLabel::CGuiValueLabel(QWidget* parent)
    : QLabel(parent)
{
    guiInstallAccessibleInterfaces();
}

CGuiValueLabel::~CGuiValueLabel() = default;

// Does not announce, although the reported text may change with the unit; a caller who wants that
// told calls announce afterwards.
void CGuiValueLabel::setUnitWidget(QWidget* unit) { m_unit = unit; }

void CGuiValueLabel::setStateText(const QString& text)
{
    m_stateText = text;
    announce();
}

void CGuiValueLabel::setNotCurrentNote(const QString& note)
{
    // An unchanged note sends no event, so it can be set again with every poll.
    if (note == m_notCurrentNote)
        return;
    m_notCurrentNote = note;
    if (QAccessible::isActive()) {
        QAccessibleEvent descriptionChange(this, QAccessible::DescriptionChanged);
        QAccessible::updateAccessibility(&descriptionChange);
    }
}

void CGuiValueLabel::showText(const QString& text)
{
    // The text must be set before announce, which reads it back through reportedText. A direct
    // setText shows the text as well but tells the accessibility layer nothing.
    setText(text);
    announce();
}

QString CGuiValueLabel::reportedText() const
{
    QString reported = m_stateText.isEmpty() ? text() : m_stateText;
    // Reading the property by name works with different widget classes, and one without a text
    // property yields an empty unit. Example: the text "12.5" with the unit " bar " gives "12.5
    // bar".
    const QString unit = m_unit ? m_unit->property("text").toString().trimmed() : QString();
    if (!unit.isEmpty())
        reported += QLatin1Char(' ') + unit;
    return reported;
}

void CGuiValueLabel::announce()
{
    // Nobody listens: a page of thousands of fields pays nothing per poll.
    if (!QAccessible::isActive())
        return;
    const QString reported = reportedText();
    // Compares with the text last told, not the text last shown. If "1" was told and the value
    // went to 2 and 3 while the layer was off, the next call with the layer on reports one change
    // from "1" to "3".
    if (reported == m_announced)
        return;
    const QString before = m_announced;
    // Stored before the events go out, so that a call made while they are delivered finds nothing
    // new and does not send them again.
    m_announced = reported;
    QAccessibleValueChangeEvent valueChange(this, reported);
    QAccessible::updateAccessibility(&valueChange);
    // The description contains the reported text unless the widget has one of its own, so it
    // generally changes along with the value.
    QAccessibleEvent descriptionChange(this, QAccessible::DescriptionChanged);
    QAccessible::updateAccessibility(&descriptionChange);
    // Describes the change as a replacement of the whole old text from position 0, which is why
    // the previous text was kept.
    QAccessibleTextUpdateEvent textChange(this, 0, before, reported);
    QAccessible::updateAccessibility(&textChange);
}
