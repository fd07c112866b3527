// Files and widgets for the recipe translator's tests: binary recipes built
// byte by byte (big-endian header of 32 bytes, entries of index, sub-index,
// data type, length and value, CRC-16 over the entries), the translator made
// by the widget factory, its file dialogs answered by a stand-in, and the
// reports of the message handler.
#pragma once

#include "GPF/paramFileHandler.h"
#include "Pkg_Ui/Pkg_UiWidget/CGuiWidgetCreator.h"
#include "Pkg_Ui/Pkg_UiWidget/C_UiWidgetModuleBitField_Gui.h"
#include "Pkg_Ui/Pkg_UiWidget/C_UiWidgetRcpTranslator.h"
#include "Source_App/CAppStorageVisuDef.h"

#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>

#include <memory>
#include <string>
#include <vector>

namespace rcptest {

struct Entry {
    std::uint32_t index;
    std::uint8_t subIndex;
    std::uint32_t type;   // library data-type code: 6 UINT16, 7 UINT32, 95 VECTOR
    std::string value;    // as the file holds it
};

inline std::string be(std::uint64_t value, int count)
{
    std::string out;
    for (int i = count - 1; i >= 0; --i)
        out.push_back(static_cast<char>((value >> (8 * i)) & 0xFF));
    return out;
}

struct Recipe {
    std::vector<Entry> entries;
    std::uint16_t magic = 0x1234;
    int checksum = -1;   // -1: the CRC of the entries

    std::string body() const
    {
        std::string out;
        for (const Entry& e : entries)
            out += be(e.index, 4) + be(e.subIndex, 1) + be(e.type, 4) + be(e.value.size(), 2) + e.value;
        return out;
    }
    QByteArray bytes() const
    {
        const std::string entryBytes = body();
        const std::uint16_t crc = GPF::crcOfBytes(0xFFFF, entryBytes.data(), entryBytes.size());
        const std::string header = be(magic, 2) + be(1, 2) + be(2, 4) + be(4711, 4) + be(1796000000, 8) +
                                   be(0, 4) + be(0, 4) + be(checksum >= 0 ? checksum : crc, 2) +
                                   be(entries.size(), 2);
        const std::string all = header + entryBytes;
        return QByteArray(all.data(), static_cast<int>(all.size()));
    }
};

// A recipe of `count` entries of the kinds a parameter set holds.
inline Recipe recipeOf(int count)
{
    Recipe recipe;
    for (int i = 0; i < count; ++i) {
        const std::uint32_t index = 400 + static_cast<std::uint32_t>(i / 4);
        const std::uint8_t sub = static_cast<std::uint8_t>(1 + i % 4);
        switch (i % 3) {
        case 0: recipe.entries.push_back({index, sub, 6, be(static_cast<std::uint64_t>(i) & 0xFFFF, 2)}); break;
        case 1: recipe.entries.push_back({index, sub, 7, be(0x10000u + static_cast<std::uint64_t>(i), 4)}); break;
        default: recipe.entries.push_back({index, sub, 95, "text " + std::to_string(i)}); break;
        }
    }
    return recipe;
}

inline bool writeBytes(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(bytes) == bytes.size();
}

inline QByteArray readBytes(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// A translator of the kind as a tab gets it from the factory, initialised.
inline std::unique_ptr<C_UiWidgetRcpTranslator> makeTranslator(AppWidgetType::E_WidgetType_t kind)
{
    CGuiAbstractWidget* widget = CGuiWidgetCreator::createWidget(kind, WIDGET_COL_SPAN_NOT_GIVEN, nullptr, nullptr);
    return std::unique_ptr<C_UiWidgetRcpTranslator>(qobject_cast<C_UiWidgetRcpTranslator*>(widget));
}

// Whether the conversion-state LED is lit (its one bit).
inline bool ledLit(const C_UiWidgetRcpTranslator& translator)
{
    const C_UiWidgetModuleBitField_Gui* led = translator.convStateIndicator();
    if (!led || !led->getAppStorageParameter() || led->getAppStorageParameter()->getSlots().isEmpty())
        return false;
    const CAppStorageBit* bit = led->getAppStorageParameter()->getSlots().first()->getBit();
    return bit && bit->getValue();
}

// Names both files and presses Convert.
inline void convert(C_UiWidgetRcpTranslator& translator, const QString& source, const QString& destination)
{
    translator.sourceEdit()->setText(source);
    translator.destinationEdit()->setText(destination);
    translator.convertButton()->click();
}

// Answers the file dialogs: records each call and returns `answer`.
struct ChooserStandIn {
    struct Call {
        bool save;
        QString caption;
        QString startPath;
        QString filter;
    };
    std::vector<Call> calls;
    QString answer;
    C_UiWidgetRcpTranslator::FileChooser previous;

    ChooserStandIn()
    {
        previous = C_UiWidgetRcpTranslator::setFileChooser(
            [this](QWidget*, bool save, const QString& caption, const QString& startPath, const QString& filter) {
                calls.push_back({save, caption, startPath, filter});
                return answer;
            });
    }
    ~ChooserStandIn() { C_UiWidgetRcpTranslator::setFileChooser(previous); }
    ChooserStandIn(const ChooserStandIn&) = delete;
    ChooserStandIn& operator=(const ChooserStandIn&) = delete;
};

}  // namespace rcptest
