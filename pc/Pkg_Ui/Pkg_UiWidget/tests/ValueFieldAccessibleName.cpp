// The value field of each parameter widget kind carries the caption (text
// slot 0) as its accessible name, so that a screen reader and a test through
// the accessibility tree find the field by the caption it shows; a language
// change renames it.
#include "Pkg_Ui/Pkg_UiWidget/CGuiWidgetEnumOutput.h"
#include "Pkg_Ui/Pkg_UiWidget/CGuiWidgetOutputField.h"
#include "Pkg_Ui/Pkg_UiWidget/CGuiWidgetTextOutput.h"
#include "Pkg_Ui/Pkg_UiWidget/C_UiWidgetModuleInputField_Gui.h"

#include "testsupport/TestTextCatalog.h"

#include <QLabel>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace {

struct AccessibleNameKind {
    const char* name;
    std::function<CGuiAbstractWidget*()> make;
};

// The widgets below `widget` whose accessible name is `name`.
QList<QWidget*> namedFields(QWidget& widget, const QString& name)
{
    QList<QWidget*> found;
    for (QWidget* child : widget.findChildren<QWidget*>()) {
        if (child->accessibleName() == name)
            found << child;
    }
    return found;
}

class ValueFieldAccessibleName : public ::testing::TestWithParam<AccessibleNameKind>
{
protected:
    void SetUp() override
    {
        testTextsClear();
        testTextsSet(QStringLiteral("LABEL_NOMINAL_PI"), QStringLiteral("Nominal value PI"));
        caption.setPosition(0);
        caption.setTextId(QStringLiteral("LABEL_NOMINAL_PI"));
        parameter.setId(5100);
        parameter.setSubId(1);
        parameter.setDataType(CComVariant::uint16);
        parameter.setMinValue(0);
        parameter.setMaxValue(1000);
        parameter.insertTextSlot(0, &caption);
    }
    void TearDown() override { testTextsClear(); }

    CAppStorageTextSlot caption;
    CAppStorageParameter parameter;
};

TEST_P(ValueFieldAccessibleName, ValueFieldIsNamedByItsCaption)
{
    std::unique_ptr<CGuiAbstractWidget> widget(GetParam().make());
    widget->initialize(&parameter);
    widget->updateTextSlots();
    const QList<QWidget*> named = namedFields(*widget, QStringLiteral("Nominal value PI"));
    ASSERT_EQ(named.size(), 1);
    // The field itself, not the caption's label.
    const auto* label = qobject_cast<QLabel*>(named.front());
    EXPECT_TRUE(label == nullptr || label->text() != QStringLiteral("Nominal value PI"));

    testTextsSet(QStringLiteral("LABEL_NOMINAL_PI"), QStringLiteral("Sollwert PI"));
    widget->updateTextSlots();
    EXPECT_EQ(named.front()->accessibleName(), QStringLiteral("Sollwert PI"));
}

INSTANTIATE_TEST_SUITE_P(
    Kinds, ValueFieldAccessibleName,
    ::testing::Values(AccessibleNameKind{"valueOutput", [] { return new CGuiWidgetOutputField(); }},
                      AccessibleNameKind{"textOutput", [] { return new CGuiWidgetTextOutput(nullptr, AppWidgetType::e_wt_TextOutput); }},
                      AccessibleNameKind{"enumOutput", [] { return new CGuiWidgetEnumOutput(); }},
                      AccessibleNameKind{"inputField", [] { return new C_UiWidgetModuleInputField_Gui(); }}),
    [](const ::testing::TestParamInfo<AccessibleNameKind>& info) { return std::string(info.param.name); });

}  // namespace
