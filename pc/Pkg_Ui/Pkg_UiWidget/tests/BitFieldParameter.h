// A bit-field parameter as the definition reader leaves it, with the slots,
// bits and text slots that the model does not own kept here; and a drop-down
// parameter with its value texts.
#pragma once

#include "Source_App/CAppStorageParameter.h"

#include <QString>

#include <memory>
#include <vector>

struct BitFieldParameter {
    // One slot: a bit position (0: no bit), a text key (empty: no text
    // slot); `null` leaves a gap in the slot list.
    struct Slot {
        int position;
        const char* textKey;
        bool null = false;
    };

    std::unique_ptr<CAppStorageParameter> parameter = std::make_unique<CAppStorageParameter>();
    std::vector<std::unique_ptr<CAppStorageBit>> bits;
    std::vector<std::unique_ptr<CAppStorageTextSlot>> texts;

    BitFieldParameter(int id, CComVariant::E_Type type, bool writable, const std::vector<Slot>& slotRows)
    {
        parameter->setId(id);
        parameter->setSubId(1);
        parameter->setDataType(type);
        parameter->setDescription(QStringLiteral("word %1").arg(id));
        parameter->setWritable(writable);
        QList<CAppStorageSlotPtr> slotList;
        for (size_t i = 0; i < slotRows.size(); ++i) {
            const Slot& row = slotRows[i];
            if (row.null) {
                slotList.append(CAppStorageSlotPtr());
                continue;
            }
            CAppStorageSlotPtr slot(new CAppStorageSlot());
            slot->setPosition(int(i));
            if (row.position != 0) {
                bits.push_back(std::make_unique<CAppStorageBit>());
                bits.back()->setPosition(row.position);
                bits.back()->setColor(QStringLiteral("green"));
                slot->setBit(bits.back().get());
            }
            if (row.textKey && *row.textKey) {
                texts.push_back(std::make_unique<CAppStorageTextSlot>());
                texts.back()->setPosition(int(i));
                texts.back()->setTextId(QString::fromLatin1(row.textKey));
                slot->setTextSlot(texts.back().get());
            }
            slotList.append(slot);
        }
        parameter->setSlots(slotList);
    }

    // Slots at positions 1 .. n, without texts.
    static std::vector<Slot> positions(int n)
    {
        std::vector<Slot> rows;
        for (int i = 1; i <= n; ++i)
            rows.push_back({i, nullptr});
        return rows;
    }
};

// An enumeration parameter: values in definition order with their text ids.
inline std::unique_ptr<CAppStorageParameter> dropDownParameter(int id, const std::vector<std::pair<int, QString>>& entries,
                                                               bool writable = true)
{
    auto parameter = std::make_unique<CAppStorageParameter>();
    parameter->setId(id);
    parameter->setSubId(1);
    parameter->setDataType(CComVariant::uint16);
    parameter->setDescription(QStringLiteral("mode"));
    parameter->setWritable(writable);
    for (const auto& entry : entries) {
        parameter->enumOrder().append(entry.first);
        if (!parameter->enumTexts().contains(entry.first))
            parameter->enumTexts().insert(entry.first, entry.second);
    }
    return parameter;
}
